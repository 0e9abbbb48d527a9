#pragma once
// Per network (/24), every device ever seen there, so that a scan can show who went missing
// (listed again as offline, with when it was last seen) and who is new. One JSON file,
// historico.json in the data folder, held in memory after the first use: one copy per
// process behind one lock, each change followed by a rewrite of the whole file. Other
// processes (the agent, a second scan) write it too: the copy is read again when the file
// changed, and each save re-reads it under a lock between processes and puts this process's
// changes on top. A file that cannot be read starts an empty history and is moved aside
// (historico.json.corrompido-AAAAMMDD-HHMMSS) before the first save over it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::historico {

// The fields an entry keeps (those the device has with a value other than null).
inline constexpr std::string_view CAMPOS[] = {"ip",        "mac",       "fabricante",  "categoria_oui", "tipo",
                                              "confianca", "modelo",    "tipo_modelo", "desc_modelo",   "nome",
                                              "portas",    "porta_web", "esquema_web", "onvif"};

// historico.json in the data folder (decided once).
std::filesystem::path caminho_arquivo();

// Records the devices found on a network (a device marked `offline` is skipped). Unless
// this is the network's first scan, a device never seen there gets `novo` true and
// `visto_primeira_vez` now; a known one gets its first date in `visto_primeira_vez`.
void registrar(std::string_view cidr, std::vector<Dispositivo>& dispositivos);
// Copies of the network's entries whose key is not among the devices, marked `offline`
// true, `visto_por_ultimo` (their last `visto_em`), `vivo` false and `latencia_ms` null,
// by address (addresses that do not read sort last). With `no_alvo`, only the entries whose
// last address it accepts (the ones the scan looked at): a scan of one camera reports no
// other device of the network missing.
std::vector<Dispositivo> ausentes(std::string_view cidr, const std::vector<Dispositivo>& dispositivos,
                                  const std::function<bool(std::string_view ip)>& no_alvo = {});
// Removes a network's whole history; true when it had one.
bool limpar_rede(std::string_view cidr);
std::size_t total(std::string_view cidr);
bool esta_vazio(std::string_view cidr);
// Adds entries (marked `importado`) for listed devices the network lacks; never overwrites.
// The date is `data_referencia` (dd/mm/yyyy HH:MM) or now. Saves only when it added any.
std::size_t restaurar_de_lista(std::string_view cidr, const std::vector<Dispositivo>& dispositivos,
                               std::optional<std::string> data_referencia = std::nullopt);
// The network's raw entries (device key → entry), an empty object when it has none.
Json entradas(std::string_view cidr);
// Writes the whole in-memory history; false on any failure (the changes stay for the next save).
bool salvar();

// While one lives, the changes this thread makes are written once, when the last Lote of
// the thread goes: a scan registers each /24 it found and writes the file one time.
class Lote {
 public:
  Lote();
  ~Lote();
  Lote(const Lote&) = delete;
  Lote& operator=(const Lote&) = delete;
};
// Forgets the in-memory copy: the next operation reads the file again (after a restore).
void descartar();

namespace detalhe {
// Points the store at another file and forgets the in-memory copy (tests).
void usar_arquivo(const std::filesystem::path& arquivo);
// ausentes over a loaded history.
std::vector<Dispositivo> ausentes_de(const Json& mapa, std::string_view cidr,
                                     const std::vector<Dispositivo>& dispositivos,
                                     const std::function<bool(std::string_view ip)>& no_alvo = {});
}  // namespace detalhe

}  // namespace oskel::historico
