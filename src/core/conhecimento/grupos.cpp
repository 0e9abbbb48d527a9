/*
 * Keeps recorder groups and devices linked through text fields in two lists the caller owns: a
 * device's `grupo` holds a group id, and a group's `gravador` holds a device key. Changes edit
 * those fields in place, and limpar_orfaos clears the references that no longer resolve. organizar
 * runs that cleanup first and then builds its blocks from copies, so a block stays valid when the
 * lists change later.
 */
#include "core/conhecimento/grupos.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/base/texto.hpp"

namespace oskel::grupos {

namespace {

// Takes the first unused number, so gaps are refilled: with g1 and g3 present the result is g2.
// Run limpar_orfaos after deleting a group, since a device still naming the freed id would fall
// into the next group that gets it.
std::string novo_id(const std::vector<Grupo>& grupos) {
  std::set<std::string> usados;
  for (const auto& g : grupos) usados.insert(texto(g, "id"));
  for (int n = 1;; ++n) {
    auto id = "g" + std::to_string(n);
    if (!usados.count(id)) return id;
  }
}

// A device without MAC and address has no key: it is never anyone's recorder.
const Dispositivo* gravador_de(const Grupo& g, const std::vector<Dispositivo>& dispositivos) {
  auto chave = texto(g, "gravador");
  if (chave.empty()) return nullptr;
  // Two records of one box share its MAC key; the first in list order is taken.
  for (const auto& d : dispositivos)
    if (chave_disp(d) == chave) return &d;
  return nullptr;
}

}  // namespace

std::string chave_disp(const Dispositivo& d) { return dispositivo::chave_grupo(d); }

Grupo criar(std::vector<Grupo>& grupos, std::string_view nome, Dispositivo* gravador_disp) {
  auto aparado = texto_util::aparar(nome);
  Grupo g = Json::object();
  g["id"] = novo_id(grupos);
  g["nome"] = aparado.empty() ? std::string("Grupo") : aparado;
  // A recorder with an empty key leaves the group without one, yet the device still joins as a
  // member.
  g["gravador"] = gravador_disp ? chave_disp(*gravador_disp) : std::string();
  if (gravador_disp) (*gravador_disp)["grupo"] = g["id"];
  grupos.push_back(g);
  return g;
}

const Grupo* por_id(const std::vector<Grupo>& grupos, std::string_view gid) {
  for (const auto& g : grupos)
    if (texto(g, "id") == gid) return &g;
  return nullptr;
}

Grupo* por_id(std::vector<Grupo>& grupos, std::string_view gid) {
  // The cast is sound because the list came in as non-const. The pointer lasts until the vector
  // reallocates, as push_back in criar may cause.
  return const_cast<Grupo*>(por_id(std::as_const(grupos), gid));
}

std::string nome_de(const std::vector<Grupo>& grupos, std::string_view gid) {
  const Grupo* g = por_id(grupos, gid);
  return g ? texto(*g, "nome") : std::string();
}

void definir_gravador(std::vector<Grupo>& grupos, std::string_view gid, Dispositivo& disp) {
  Grupo* g = por_id(grupos, gid);
  if (!g) return;
  (*g)["gravador"] = chave_disp(disp);
  disp["grupo"] = std::string(gid);
}

void atribuir(Dispositivo& disp, std::string_view gid) { disp["grupo"] = std::string(gid); }

void remover_do_grupo(std::vector<Grupo>& grupos, Dispositivo& disp) {
  // Read before the field is cleared, as it is the only way back to the group.
  auto anterior = texto(disp, "grupo");
  disp["grupo"] = "";
  Grupo* g = por_id(grupos, anterior);
  auto chave = chave_disp(disp);
  if (g && !chave.empty() && texto(*g, "gravador") == chave) (*g)["gravador"] = "";
}

void limpar_orfaos(std::vector<Grupo>& grupos, std::vector<Dispositivo>& dispositivos) {
  for (auto& d : dispositivos) {
    auto gid = texto(d, "grupo");
    if (!gid.empty() && !por_id(grupos, gid)) d["grupo"] = "";
  }
  for (auto& g : grupos)
    if (!texto(g, "gravador").empty() && !gravador_de(g, dispositivos)) g["gravador"] = "";
}

std::vector<Bloco> organizar(std::vector<Grupo>& grupos, std::vector<Dispositivo>& dispositivos) {
  limpar_orfaos(grupos, dispositivos);
  std::vector<Bloco> blocos;
  // The recorders' own records; another address of the same box (same MAC) is a device of
  // its own and stays in the view.
  std::set<const Dispositivo*> gravadores;
  for (const auto& g : grupos) {
    Bloco b;
    b.id = texto(g, "id");
    b.nome = texto(g, "nome");
    const Dispositivo* gravador = gravador_de(g, dispositivos);
    if (gravador) {
      b.gravador = *gravador;
      gravadores.insert(gravador);
    }
    for (const auto& d : dispositivos) {
      if (texto(d, "grupo") != b.id) continue;
      ++b.total;
      // Compared by address, not by key, so only the recorder's own record is held out. A recorder
      // whose `grupo` names another group heads this block but is counted in the other one.
      if (&d != gravador) b.cameras.push_back(d);
    }
    blocos.push_back(std::move(b));
  }

  Bloco soltos;
  soltos.nome = std::string(SEM_GRUPO);
  for (const auto& d : dispositivos) {
    if (!texto(d, "grupo").empty() || gravadores.count(&d)) continue;
    soltos.cameras.push_back(d);
  }
  soltos.total = static_cast<int>(soltos.cameras.size());
  if (soltos.total > 0) blocos.push_back(std::move(soltos));
  return blocos;
}

}  // namespace oskel::grupos
