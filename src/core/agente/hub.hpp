#pragma once
// Pairing this computer with the Oskel Hub by a one-time installation code. Of the hub's
// three calls (all through cliente_http), registration is here, the document upload in
// sync_hub and the status push in the monitor's EnviadorNuvem. The hub is the build's (a build setting) unless the
// technician pairs with one of the company's own (--registrar ... --hub URL [--hub-ca ARQ]): its address and its
// authorities are then settings kept with the pairing (hub_url, hub_ca), so the agent started by the system finds
// the hub the installer paired with. The environment variables OSKEL_HUB and OSKEL_HUB_CA stand in for them in tests.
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
// OSKEL_HUB when set (tests), else the hub paired with (hub_url), else the build's base URL;
// trailing "/" removed.
std::string base_url();
// The PEM file of the paired hub's authorities in the data folder (hub_ca), for every call to
// the hub; empty: the system's authorities.
std::string autoridades();
// Its name in the data folder.
inline constexpr std::string_view ARQUIVO_AUTORIDADES = "hub-ca.pem";
// base + "/corvexa-registro", base + "/corvexa".
std::string endpoint_registro(std::string_view base);
std::string endpoint_status(std::string_view base);

// Every registration failure; the text is ready for the technician.
class ErroRegistro : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view EXEMPLO_CODIGO = "AB12-CD34-EF56";
// The most of the site's name the hub sends that is kept (code points).
inline constexpr std::size_t MAX_NOME_LOCAL = 120;

// Twelve upper-case letters and digits in three dashed groups; ErroRegistro otherwise.
std::string normalizar_codigo(std::string_view codigo);
// Sends the code, saves the site's URL, key and identity into the agent configuration
// (nothing is saved unless the hub answered with a valid key) and returns {local_id, nome,
// cliente, projeto}. An empty `hub` means base_url(), which must be HTTPS (plain HTTP only to
// this computer itself), as must the push URL the hub answers, on the same host; no redirect
// is followed. When the key could not be protected on this PC the rest is saved and
// ErroRegistro says so. `autoridades_pem`: a PEM file of the authorities to trust for that hub
// in place of the system's, copied into the data folder with the pairing; without it a
// re-pairing with the same hub keeps the ones stored, and another hub uses the system's.
Json registrar(std::string_view codigo, std::string_view nome = "", std::string_view hub = "",
               std::string_view autoridades_pem = "");
// Forgets the registration locally; `ativo` and `projeto` stay.
void desconectar();

// Compact JSON with every non-ASCII character as a \u escape.
std::string json_ascii(const Json& valor);

namespace detalhe {
// The hub's answer to a registration, as its status and body: the reply object, or
// ErroRegistro with the hub's own message (or the status) for the technician.
Json ler_resposta_registro(int status, std::string_view corpo);
// What an accepted reply registers: the site key (ErroRegistro unless it is one), the push
// URL (the status endpoint of `base` when the hub names none), the site's identity and name
// (the typed name, else "Local", when the hub gives none) and the client's data.
struct Registro {
  std::string chave, url_envio, local_id, nome;
  Json cliente;
};
Registro dados_do_registro(const Json& resposta, std::string_view nome_digitado, std::string_view base);
}  // namespace detalhe

}  // namespace oskel::hub
