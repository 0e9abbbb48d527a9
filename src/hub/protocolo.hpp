#pragma once
// The agent's three calls, as the agent makes them: the registration by a one-time code,
// the status push with its reply (edits, settings, site data, a command, the document's
// date) and the PDF upload. Pure functions from a request to an answer on top of the storage;
// the server only moves bytes.
#include <cstddef>
#include <string>
#include <variant>

#include "core/base/servidor_http.hpp"
#include "hub/armazem.hpp"

namespace oskel::central {

using servidor_http::Pedido;
using servidor_http::Resposta;

inline constexpr std::string_view ROTA_REGISTRO = "/functions/v1/corvexa-registro";
inline constexpr std::string_view ROTA_STATUS = "/functions/v1/corvexa";
inline constexpr std::string_view ROTA_DOCUMENTO = "/functions/v1/corvexa-doc";

struct OpcoesProtocolo {
  std::size_t limite_registro = 16 * 1024;
  std::size_t limite_envio = 8u << 20;
  std::size_t limite_documento = 32u << 20;
  std::size_t maximo_dispositivos = 20000;
  // The address the agents reach the hub at ("https://hub.empresa.com.br"); when set, the
  // registration hands out its push URL. Empty: the agent pushes to where it registered.
  std::string url_publica;
  // Behind a reverse proxy the source address of a request is the last one of X-Forwarded-For.
  bool atras_de_proxy = false;
};

// A push that cannot be taken; the text says why, for the answer's "erro".
class ErroEnvio : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The push checked and made ready to store: ErroEnvio for anything the agent never sends
// (a list that is not one, a device row without its key, an acknowledgement that is not a
// whole number…). Nothing that names a password survives into it.
EnvioValido validar_envio(Json corpo);

// The request's source address (see OpcoesProtocolo::atras_de_proxy).
std::string origem_de(const Pedido& p, bool atras_de_proxy);

// A JSON answer {"erro": texto}.
Resposta erro_json(int status, const std::string& texto);

class Protocolo {
 public:
  Protocolo(Armazem& armazem, OpcoesProtocolo opcoes);

  // True for the three paths (any method).
  static bool eh_rota(std::string_view caminho);
  // Before the body: wrong method, wrong key (401) and a body past the route's limit (413)
  // are answered here, so such a body is never read.
  std::variant<Resposta, std::size_t> triagem(const Pedido& p);
  Resposta tratar(const Pedido& p);

 private:
  Resposta registro(const Pedido& p);
  Resposta status(const Pedido& p);
  Resposta documento(const Pedido& p);

  Armazem& armazem_;
  OpcoesProtocolo opcoes_;
};

}  // namespace oskel::central
