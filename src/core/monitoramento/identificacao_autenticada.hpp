#pragma once
// Identification with the site's credentials, after a scan: for devices of a known family the
// model, serial, firmware and device name read over their authenticated interfaces (the
// Intelbras/Dahua CGI of the recorder client, also on Dahua-made brands, Hikvision's ISAPI
// device information, Axis' VAPIX parameters), and the cameras a recorder's channel list shows
// by address named by their channel titles. What is found fills only what the scan left empty
// (fingerprint::aplicar_achados).
//
// Credentials come from the identification store (the device's own `usuario`/`senha`,
// first) and from the list given (the command line's --login), each tried at most once per
// device: a refusal (401) ends that credential for the device, and nothing else is asked with
// it; a device that does not answer is not asked again. No credential is ever written into a
// record, a message or a log line. They go by Digest, or by Basic over HTTPS; by Basic over
// plain HTTP only the stored one, to the device whose MAC it was stored for. A device that
// refuses Digest gets no password, and its record says so (`aviso_login`).
//
// It runs here, beside the recorder client, because the scan driver (varredura) may not call
// this layer: the callers run it between the scan and the finishing (pos_varredura::preparar).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::identificacao_autenticada {

struct Credencial {
  std::string usuario;
  std::string senha;
  // Stored for this device (by its MAC): the one login that may go by Basic over plain HTTP.
  bool do_equipamento = false;
  bool operator==(const Credencial&) const = default;
};

// "USUARIO:SENHA", split at the first colon (a password may hold more); nothing for a text
// without a colon or with an empty user.
std::optional<Credencial> ler_login(std::string_view texto);

struct Opcoes {
  std::vector<Credencial> logins;  // besides the store's, in this order
  bool usar_armazenadas = true;    // the identification store's usuario/senha by MAC
  double timeout = 4.0;            // seconds for each request
  std::size_t em_paralelo = 8;     // devices at once
};

struct Resumo {
  std::size_t tentados = 0;      // devices of a known family with a credential to try
  std::size_t identificados = 0; // devices a credential was accepted by
  std::size_t recusados = 0;     // devices that refused every credential tried
  std::size_t senha_retida = 0;  // devices that asked for the password in the clear: not sent
  std::size_t cameras_nomeadas = 0;  // records named by a recorder's channel title
};

// Status-line text: "Login: 2 equipamento(s) identificado(s), 1 recusou as credenciais" and so on.
std::string resumo(const Resumo& r);

// The family whose authenticated interface is known: "intelbras" (the recorder CGI, also
// Dahua and the brands Dahua makes for), "hikvision" (ISAPI), "axis" (VAPIX) or empty text.
std::string familia(const Dispositivo& d);

// Reads what the devices' authenticated interfaces say and applies it to the records.
Resumo identificar(std::vector<Dispositivo>& dispositivos, const Opcoes& opcoes);

namespace detalhe {
// The credentials to try on one device, in order and each once: the stored one (marked as
// the device's own), then the list.
std::vector<Credencial> credenciais_do(const Dispositivo& d, const Opcoes& opcoes);
}  // namespace detalhe

}  // namespace oskel::identificacao_autenticada
