#pragma once
// monitor_config.json in the data folder: everything the background agent needs to run on
// its own. The window and the installer commands write it, the agent re-reads it on every
// cycle, and the hub's remote settings reach it through the agent. The hub key passes
// through the secret store on every write and read, so it is never on disk in clear.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/json_util.hpp"

namespace oskel::config_monitor {

inline constexpr std::string_view NOME_ARQUIVO = "monitor_config.json";

// The keys the hub may set, in this order.
inline constexpr std::array<std::string_view, 6> CHAVES_REMOTAS = {"intervalo",  "inventario_horas", "redes",
                                                                   "canais_nvr", "so_cftv",          "auto_inventario"};

// Every key with its default.
const Json& padrao();

// A save that could not be written; the message is ready for the technician.
class ErroConfig : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path caminho();
// The defaults overlaid with the file, the token deciphered. Never fails: a missing,
// unreadable or malformed file gives the defaults.
Json carregar();
// What a save did.
struct Salvo {
  std::filesystem::path arquivo;
  // Set when the hub key given could not be protected on this PC: everything else was saved
  // and the key stored before was kept as it was (the log says so too). Ready for the
  // technician.
  std::string aviso;
};
// Writes the defaults, overlaid with the file's content, overlaid with `cfg` (only the keys
// given change), the token ciphered. The stored token changes only when `cfg` brings a new
// one: a token that this process could not decipher (carregar gave it empty) is kept as it
// was found, never overwritten with what this process failed to read. Saves of one process
// are serialised, so two threads saving at once lose neither change. Throws ErroConfig when
// the file cannot be written.
Salvo salvar(const Json& cfg);
// Stores only the remote keys that `config` holds, with config_aplicada = versao; returns
// what was stored.
Json aplicar_remota(const Json& config, std::int64_t versao);
// The six remote keys in their order (null where absent), as the hub is told them.
Json resumo_para_hub(const Json& cfg);
// hub_local_id, nuvem_token and nuvem_url all set; with no (or an empty) map, the file's.
bool registrado_no_hub(const Json& cfg = Json());

// Readers for values that may arrive in any JSON type (the hub's remote settings are
// stored as sent): a whole number (a fractional one cut, a numeric text read), else the
// default; a flag that only a boolean sets, else the default.
std::int64_t numero_de(const Json& cfg, std::string_view chave, std::int64_t padrao);
bool flag_de(const Json& cfg, std::string_view chave, bool padrao);

}  // namespace oskel::config_monitor
