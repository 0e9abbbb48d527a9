#pragma once
// Pairing this computer with the Oskel Hub by a one-time installation code. Of the hub's
// three calls (all through cliente_http), registration is here, the document upload in
// sync_hub and the status push in the monitor's EnviadorNuvem. The base URL is a build setting; the environment
// variable OSKEL_HUB overrides it at run time (self-hosted hubs, tests), and OSKEL_HUB_CA names a PEM file of the
// authorities trusted for its certificate in place of the system's.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"

namespace oskel::hub {

// The build's hub functions base URL and the fixed prefix of every site key it hands out.
std::string_view hub_funcoes();
std::string_view prefixo_chave();
// OSKEL_HUB when set, else the build's base URL; trailing "/" removed.
std::string base_url();
// base + "/corvexa-registro", base + "/corvexa".
std::string endpoint_registro(std::string_view base);
std::string endpoint_status(std::string_view base);

// Every registration failure; the text is ready for the technician.
class ErroRegistro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view EXEMPLO_CODIGO = "AB12-CD34-EF56";

// Twelve upper-case letters and digits in three dashed groups; ErroRegistro otherwise.
std::string normalizar_codigo(std::string_view codigo);
// Sends the code, saves the site's URL, key and identity into the agent configuration
// (nothing is saved unless the hub answered with a valid key) and returns {local_id, nome,
// cliente, projeto}. An empty `hub` means base_url().
Json registrar(std::string_view codigo, std::string_view nome = "", std::string_view hub = "");
// Forgets the registration locally; `ativo` and `projeto` stay.
void desconectar();

// Compact JSON with every non-ASCII character as a \u escape.
std::string json_ascii(const Json& valor);

}  // namespace oskel::hub
