/*
 * Remembers the devices seen on each network and tells from that who is new and who is missing. A
 * typical operation locks the one Estado, gets the data through mapa, which reloads it when the
 * file's stamp changed, edits it and notes the touched keys in Pendentes. gravar_agora then lays
 * the noted keys over what the file holds, so a change must be noted before gravar runs. A Lote
 * postpones only the write: the edits are visible to other threads at once.
 */
#include "core/conhecimento/historico.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "core/base/ipv4.hpp"
#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"

namespace oskel::historico {

namespace {

// Changes made here and not yet written. A save puts them on top of what the file holds
// then, so another process's networks and devices are never dropped.
struct Pendentes {
  // Erased from the file's map before the other two are applied, so a network cleared and then
  // scanned again keeps only its new entries.
  std::set<std::string> redes_limpas;
  std::map<std::string, std::set<std::string>> alteradas;   // replace the file's entry
  std::map<std::string, std::set<std::string>> importadas;  // only where the file has none
  bool vazio() const { return redes_limpas.empty() && alteradas.empty() && importadas.empty(); }
};

// One per process. `trava` guards the other fields and is not recursive, so code that holds it
// must use the helpers here and not the public functions that lock it again.
struct Estado {
  std::mutex trava;
  bool carregado = false;
  Json mapa = Json::object();
  Carimbo carimbo;
  Pendentes pendentes;
  std::optional<std::filesystem::path> arquivo;
};

Estado& estado() {
  static Estado e;
  return e;
}

// Saves held back on this thread by a Lote.
thread_local int lotes_abertos = 0;

const std::filesystem::path& arquivo(Estado& e) {
  if (!e.arquivo) e.arquivo = paths::caminho_dados({"historico.json"});
  return *e.arquivo;
}

// A value of another type under the network's name is replaced by an empty object, in step with
// rede_em, which treats it as no network.
Json& rede_objeto(Json& m, const std::string& cidr) {
  auto& r = m[cidr];
  if (!r.is_object()) r = Json::object();
  return r;
}

// This process's pending changes over the file's map; without a readable file, the copy
// held here is all there is.
Json mesclado(const Estado& e, std::optional<Json> no_disco) {
  if (!no_disco) return e.mapa;
  Json base = std::move(*no_disco);
  const auto& p = e.pendentes;
  for (const auto& cidr : p.redes_limpas) base.erase(cidr);
  // The notes store only keys; the values come from the copy held here. With `substituir` false
  // the file's entry wins: a device imported here while another process scanned it ends with the
  // scanned entry.
  auto copiar = [&](const std::map<std::string, std::set<std::string>>& quais, bool substituir) {
    for (const auto& [cidr, chaves] : quais) {
      auto rede = e.mapa.find(cidr);
      if (rede == e.mapa.end() || !rede->is_object()) continue;
      auto& destino = rede_objeto(base, cidr);
      for (const auto& k : chaves)
        if (auto it = rede->find(k); it != rede->end() && (substituir || !destino.contains(k))) destino[k] = *it;
    }
  };
  copiar(p.alteradas, true);
  copiar(p.importadas, false);
  return base;
}

// The map, read on first use and again whenever another process rewrote the file; anything
// unreadable starts an empty history (the file is moved aside before the first save over it).
Json& mapa(Estado& e) {
  // The stamp is taken before the read. If the file is rewritten between the two, the older stamp
  // is kept and the next call reads again instead of missing the change.
  auto agora = carimbo_de(arquivo(e));
  if (!e.carregado || agora != e.carimbo) {
    auto lido = ler_json_guardado(arquivo(e), Json::value_t::object);
    // A later read that fails leaves the loaded copy in place, and the new stamp stops further
    // attempts until the file changes again.
    if (lido.situacao == Situacao::valido)
      e.mapa = mesclado(e, std::move(lido.valor));
    else if (!e.carregado)
      e.mapa = Json::object();
    e.carregado = true;
    e.carimbo = agora;
  }
  return e.mapa;
}

bool gravar_agora(Estado& e) {
  mapa(e);
  // The merged map is written where it lies: a copy of a /16's history is a hundred megabytes.
  bool ok = gravar_mesclando_guardado(arquivo(e), Json::value_t::object,
                                      [&](std::optional<Json> no_disco) -> const Json& {
                                        // Without a file the copy held here is all there is.
                                        if (no_disco) e.mapa = mesclado(e, std::move(no_disco));
                                        return e.mapa;
                                      });
  if (!ok) return false;
  e.pendentes = {};
  // Stamped after the write, so the next mapa call does not take this process's own save for a
  // foreign change.
  e.carimbo = carimbo_de(arquivo(e));
  return true;
}

// Each change is written at once, unless a Lote of this thread holds it back.
bool gravar(Estado& e) { return lotes_abertos > 0 || gravar_agora(e); }

// The network's object, or nothing when it has none (or it is not an object).
template <typename J>
J* rede_em(J& m, std::string_view cidr) {
  auto it = m.find(std::string(cidr));
  if (it == m.end() || !it->is_object()) return nullptr;
  return &*it;
}

Json* rede_de(Estado& e, std::string_view cidr) { return rede_em(mapa(e), cidr); }

Json& rede_criada(Estado& e, std::string_view cidr) {
  if (auto* r = rede_de(e, cidr)) return *r;
  auto& m = mapa(e);
  m[std::string(cidr)] = Json::object();
  return m[std::string(cidr)];
}

Json campos_de(const Dispositivo& d) {
  Json entrada = Json::object();
  if (!d.is_object()) return entrada;
  // Copying by list keeps the marks of a single scan, such as `novo`, `offline` and `vivo`, out of
  // the history.
  for (auto campo : CAMPOS) {
    auto it = d.find(std::string(campo));
    if (it != d.end() && !it->is_null()) entrada[std::string(campo)] = *it;
  }
  return entrada;
}

std::string agora() { return tempo::data_hora(tempo::agora()); }

}  // namespace

std::filesystem::path caminho_arquivo() {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  return arquivo(e);
}

void registrar(std::string_view cidr, std::vector<Dispositivo>& dispositivos) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  // The reference holds through the loop because nothing there calls mapa, which may replace the
  // whole map.
  Json& rede = rede_criada(e, cidr);
  // Naming the network before it has a key makes the merge create it even when the scan found
  // nothing.
  auto& alteradas = e.pendentes.alteradas[std::string(cidr)];
  // Decided before the loop fills the network; tested inside it, the second device of a first scan
  // would count as new.
  const bool primeira = rede.empty();
  const std::string momento = agora();
  for (auto& d : dispositivos) {
    // ausentes sets this mark on its copies; recording them would move `visto_em` to now for a
    // device that did not show up.
    if (!d.is_object() || flag(d, "offline")) continue;
    const std::string chave = dispositivo::chave_historico(d);
    // A second record with the same key finds the entry the first one has just made, so it is not
    // marked `novo`, and its fields replace the earlier ones.
    const Json* anterior = rede.contains(chave) && rede[chave].is_object() ? &rede[chave] : nullptr;
    std::string primeira_vez = anterior ? texto(*anterior, "primeira_vez") : "";
    if (!primeira && !anterior) {
      d["novo"] = true;
      d["visto_primeira_vez"] = momento;
    } else if (!primeira_vez.empty()) {
      d["visto_primeira_vez"] = primeira_vez;
    }
    Json entrada = campos_de(d);
    entrada["visto_em"] = momento;
    // A device first seen on Monday and again on Friday keeps Monday here and has Friday in
    // `visto_em`.
    entrada["primeira_vez"] = primeira_vez.empty() ? momento : primeira_vez;
    rede[chave] = std::move(entrada);
    alteradas.insert(chave);
  }
  gravar(e);
}

std::vector<Dispositivo> ausentes(std::string_view cidr, const std::vector<Dispositivo>& dispositivos,
                                  const std::function<bool(std::string_view ip)>& no_alvo) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  return detalhe::ausentes_de(mapa(e), cidr, dispositivos, no_alvo);
}

// Takes no lock, so a caller passing the shared map must hold `trava` for the whole call. With
// keys A, B and C recorded and A and C in the list, the result is a marked copy of B.
std::vector<Dispositivo> detalhe::ausentes_de(const Json& mapa, std::string_view cidr,
                                              const std::vector<Dispositivo>& dispositivos,
                                              const std::function<bool(std::string_view ip)>& no_alvo) {
  std::vector<Dispositivo> r;
  const Json* rede = rede_em(mapa, cidr);
  if (!rede || rede->empty()) return r;
  std::set<std::string> presentes;
  for (const auto& d : dispositivos) presentes.insert(dispositivo::chave_historico(d));
  for (const auto& [chave, entrada] : rede->items()) {
    if (presentes.count(chave) || !entrada.is_object()) continue;
    if (no_alvo && !no_alvo(texto(entrada, "ip"))) continue;
    Dispositivo copia = entrada;
    copia["offline"] = true;
    copia["visto_por_ultimo"] = texto(entrada, "visto_em");
    copia["vivo"] = false;
    copia["latencia_ms"] = nullptr;
    r.push_back(std::move(copia));
  }
  std::stable_sort(r.begin(), r.end(), [](const Dispositivo& a, const Dispositivo& b) {
    return ipv4::menor(texto(a, "ip"), texto(b, "ip"));
  });
  return r;
}

bool limpar_rede(std::string_view cidr) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  auto& m = mapa(e);
  if (!m.contains(std::string(cidr))) return false;
  m.erase(std::string(cidr));
  e.pendentes.alteradas.erase(std::string(cidr));
  e.pendentes.importadas.erase(std::string(cidr));
  // Without this note the next merge would bring the network back from the file. It stays until a
  // save succeeds.
  e.pendentes.redes_limpas.insert(std::string(cidr));
  gravar(e);
  return true;
}

std::size_t total(std::string_view cidr) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  const Json* rede = rede_de(e, cidr);
  return rede ? rede->size() : 0;
}

bool esta_vazio(std::string_view cidr) { return total(cidr) == 0; }

std::size_t restaurar_de_lista(std::string_view cidr, const std::vector<Dispositivo>& dispositivos,
                               std::optional<std::string> data_referencia) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  Json& rede = rede_criada(e, cidr);
  const std::string data = data_referencia.value_or(agora());
  std::size_t adicionados = 0;
  for (const auto& d : dispositivos) {
    if (!d.is_object()) continue;
    const std::string chave = dispositivo::chave_historico(d);
    // A bare "IP:" identifies no device, and unrelated ones would share its entry. A key repeated
    // in the list is added once, from its first record.
    if (chave.empty() || chave == "IP:" || rede.contains(chave)) continue;
    Json entrada = campos_de(d);
    entrada["visto_em"] = data;
    entrada["primeira_vez"] = data;
    entrada["importado"] = true;
    rede[chave] = std::move(entrada);
    // Noted only for a key really added, so a list that brings nothing new leaves nothing to save.
    e.pendentes.importadas[std::string(cidr)].insert(chave);
    ++adicionados;
  }
  if (adicionados) gravar(e);
  return adicionados;
}

Json entradas(std::string_view cidr) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  const Json* rede = rede_de(e, cidr);
  return rede ? *rede : Json::object();
}

bool salvar() {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  // Bypasses gravar, so it writes even while a Lote is open on this thread.
  return gravar_agora(e);
}

void descartar() {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  e.carregado = false;
  e.mapa = Json::object();
  // Unsaved changes go too; kept, they would be laid over the file that is read next.
  e.pendentes = {};
}

Lote::Lote() { ++lotes_abertos; }

Lote::~Lote() {
  // With two nested, the inner one brings the count to 1 and leaves the write to the outer one.
  if (--lotes_abertos > 0) return;
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  // The notes are shared, so another thread's save may have written them already, and then nothing
  // is left to do.
  if (!e.pendentes.vazio()) gravar_agora(e);
}

namespace detalhe {

void usar_arquivo(const std::filesystem::path& arquivo) {
  auto& e = estado();
  std::lock_guard<std::mutex> l(e.trava);
  // An empty path goes back to the default: arquivo looks up the data folder again on its next
  // call.
  e.arquivo = arquivo.empty() ? std::nullopt : std::optional<std::filesystem::path>(arquivo);
  e.carregado = false;
  e.mapa = Json::object();
  e.pendentes = {};
}

}  // namespace detalhe

}  // namespace oskel::historico
