/*
 * Keeps technician-entered device data in one process-wide JSON object, keyed by MAC, and merges
 * it with the file that other processes may also rewrite. Public operations take the mutex and
 * then go through the loader, which resolves the path and rereads the file when its stamp has
 * changed. An edit alters the copy in memory, marks its key as pending and saves; the save lays
 * pending records over the disk's current content. The internal helpers that take the state expect
 * the mutex to be held already, and it is not recursive.
 */
#include "core/conhecimento/devices_db.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>

#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/classifier.hpp"

namespace oskel::devices_db {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> EDITAVEIS = {"apelido",     "local",         "obs",     "ip_definido_manual",
                                                       "tipo_manual", "modelo_manual", "usuario", "senha"};

struct Estado {
  std::mutex trava;
  std::optional<fs::path> arquivo_fixo;
  std::optional<fs::path> arquivo;
  std::optional<Json> dados;
  Carimbo carimbo;
  // Records changed here and not yet written: they go on top of what is on the disk.
  std::set<std::string> pendentes;
};

Estado& estado() {
  static Estado e;
  return e;
}

// Resolved once and cached until a reset clears it; a fixed path, when set, wins over the data
// folder.
const fs::path& arquivo(Estado& e) {
  if (!e.arquivo) e.arquivo = e.arquivo_fixo ? *e.arquivo_fixo : paths::caminho_dados({NOME_ARQUIVO});
  return *e.arquivo;
}

// This process's unsaved records over what the disk holds; without a readable file, the
// copy held here is all there is.
Json mesclado(const Estado& e, std::optional<Json> no_disco) {
  if (!no_disco) return e.dados ? *e.dados : Json::object();
  Json base = std::move(*no_disco);
  if (e.dados)
    for (const auto& k : e.pendentes)
      if (auto it = e.dados->find(k); it != e.dados->end()) base[k] = *it;
  return base;
}

// Loaded once, and read again when another process (the agent, the window) rewrote the
// file since, so that a change here is made on top of theirs instead of erasing it. A file
// that cannot be read loads as empty; it is moved aside before the first save over it.
Json& dados(Estado& e) {
  const auto& caminho = arquivo(e);
  // The stamp is taken before the read: if another process writes in between, the stored stamp is
  // already old and the next call reads again.
  auto agora = carimbo_de(caminho);
  if (!e.dados || agora != e.carimbo) {
    auto lido = ler_json_guardado(caminho, Json::value_t::object);
    if (lido.situacao == Situacao::valido)
      e.dados = mesclado(e, std::move(lido.valor));
    else if (!e.dados)
      e.dados = Json::object();
    // Updated even when the read failed, so an unreadable file is not parsed again until its stamp
    // changes.
    e.carimbo = agora;
  }
  return *e.dados;
}

// The logins make it a file for its owner only.
bool salvar_travado(Estado& e) {
  dados(e);
  bool ok = gravar_mesclando(
      arquivo(e), Json::value_t::object,
      [&](std::optional<Json> no_disco) {
        // The merged result also becomes the copy in memory, so records added by other processes
        // show up here after a save.
        e.dados = mesclado(e, std::move(no_disco));
        return *e.dados;
      },
      Acesso::privado);
  if (!ok) return false;
  // Reached only after a successful write; on failure the keys stay pending and go into the next
  // save.
  e.pendentes.clear();
  e.carimbo = carimbo_de(arquivo(e));
  return true;
}

// Only letter case is unified: "aa:bb" and "AA:BB" share a record, while "AA-BB" is a different
// key.
std::string chave(std::string_view mac) { return texto_util::maiusculas(mac); }

Json editaveis(const Json& registro) {
  Json r = Json::object();
  for (auto campo : EDITAVEIS) r[std::string(campo)] = texto(registro, campo);
  return r;
}

Json registro_de(const Json& d, std::string_view mac) {
  auto it = mac.empty() ? d.end() : d.find(chave(mac));
  return it == d.end() ? Json::object() : *it;
}

}  // namespace

fs::path caminho_arquivo() {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return arquivo(e);
}

Json obter(std::string_view mac) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return editaveis(registro_de(dados(e), mac));
}

bool definir(std::string_view mac, const Campos& campos) {
  if (mac.empty()) return false;
  auto& e = estado();
  std::lock_guard lk(e.trava);
  auto& d = dados(e);
  auto k = chave(mac);
  // Starts from a copy of the stored record, so members not edited here survive; a stored value
  // that is not an object is replaced.
  Json registro = d.contains(k) && d[k].is_object() ? d[k] : Json::object();

  auto guardar = [&](const char* campo, const std::optional<std::string>& valor) {
    if (valor) registro[campo] = texto_util::aparar(*valor);
  };
  guardar("apelido", campos.apelido);
  guardar("local", campos.local);
  guardar("obs", campos.obs);
  auto guardar_ou_apagar = [&](const char* campo, const std::optional<std::string>& valor) {
    if (!valor) return;
    auto aparado = texto_util::aparar(*valor);
    if (aparado.empty())
      registro.erase(campo);
    else
      registro[campo] = aparado;
  };
  guardar_ou_apagar("ip_definido_manual", campos.ip_definido_manual);
  guardar_ou_apagar("tipo_manual", campos.tipo_manual);
  guardar_ou_apagar("modelo_manual", campos.modelo_manual);
  guardar_ou_apagar("usuario", campos.usuario);
  guardar_ou_apagar("senha", campos.senha);
  registro["atualizado"] = tempo::data_hora(tempo::agora());

  d[k] = std::move(registro);
  // Must come before the save, which may reload the file and would drop a change whose key is not
  // pending.
  e.pendentes.insert(k);
  return salvar_travado(e);
}

std::vector<Dispositivo>& aplicar(std::vector<Dispositivo>& dispositivos) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return detalhe::aplicar_de(dados(e), dispositivos);
}

std::vector<Dispositivo>& detalhe::aplicar_de(const Json& d, std::vector<Dispositivo>& dispositivos) {
  for (auto& disp : dispositivos) {
    if (!disp.is_object()) continue;
    auto r = editaveis(registro_de(d, texto(disp, "mac")));
    disp["apelido"] = r["apelido"];
    disp["local"] = r["local"];
    disp["obs_disp"] = r["obs"];
    // Manual values replace scanned ones only when filled in, whereas the name, place, notes and
    // login are overwritten even with empty text.
    if (!texto(r, "ip_definido_manual").empty()) disp["ip_definido_manual"] = r["ip_definido_manual"];
    if (!texto(r, "tipo_manual").empty()) {
      disp["tipo"] = r["tipo_manual"];
      disp["tipo_manual"] = r["tipo_manual"];
      disp["confianca"] = 100;
    }
    if (!texto(r, "modelo_manual").empty()) {
      disp["modelo"] = r["modelo_manual"];
      disp["modelo_manual"] = r["modelo_manual"];
    }
    disp["usuario"] = r["usuario"];
    disp["senha"] = r["senha"];
  }
  return dispositivos;
}

std::size_t total() {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return dados(e).size();
}

std::vector<std::string> tipos_personalizados() {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return detalhe::tipos_de(dados(e));
}

std::vector<std::string> detalhe::tipos_de(const Json& dados) {
  // The set both sorts and removes repeats: two devices with the same custom type give one entry.
  std::set<std::string> tipos;
  for (const auto& [mac, registro] : dados.items()) {
    auto t = texto(registro, "tipo_manual");
    const auto& padrao = classifier::TIPOS_DISPONIVEIS;
    if (!t.empty() && std::find(padrao.begin(), padrao.end(), t) == padrao.end()) tipos.insert(t);
  }
  return {tipos.begin(), tipos.end()};
}

bool salvar() {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  return salvar_travado(e);
}

void descartar() {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  e.dados.reset();
  e.arquivo.reset();
  e.carimbo = {};
  // Unsaved changes are dropped too; otherwise the next save would put them over the restored
  // file.
  e.pendentes.clear();
}

namespace detalhe {

void usar_arquivo(const fs::path& arquivo) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  e.arquivo_fixo = arquivo.empty() ? std::nullopt : std::optional<fs::path>(arquivo);
  e.dados.reset();
  e.arquivo.reset();
  e.carimbo = {};
  e.pendentes.clear();
}

}  // namespace detalhe

}  // namespace oskel::devices_db
