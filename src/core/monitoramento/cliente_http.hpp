#pragma once
// One HTTP request through libcurl on the calling thread, for the recorder client and the
// hub push (and whatever else talks to an application over HTTP). It never throws: the
// outcome is the status and body, or why nothing usable came back, in Portuguese.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::cliente_http {

struct Pedido {
  std::string metodo = "GET";         // "GET" or "POST"
  std::string url;                    // sent as written: nothing in it is escaped
  std::vector<std::string> cabecalhos;  // "Nome: valor"
  std::string corpo;                  // POST body
  std::string user_agent;
  double timeout = 10.0;              // seconds for the whole request (connecting included)
  std::string usuario;                // with a user name: Digest; Basic only as below
  std::string senha;
  // Basic puts the password on the wire readable by anyone on the way: it goes over HTTPS,
  // and over plain HTTP only to the device a login was stored for, when the address answers
  // with that MAC (12 hex digits) at the moment of asking. Empty: never over plain HTTP.
  std::string basic_em_claro_para_mac;
  bool verificar_tls = true;          // false: no certificate or host-name check; true: the
                                      // system's authorities, or those of `autoridades`
  std::string autoridades;            // a PEM file of the authorities trusted in place of the
                                      // system's (a self-hosted hub's); empty: the system's, or
                                      // the file named by OSKEL_HUB_CA (the tests)
  bool sem_proxy = false;             // devices of the local network: never through a proxy
  std::size_t limite_corpo = 8u << 20;  // a longer body fails ("resposta grande demais")
  std::function<bool()> interromper;  // true: end now (checked about every second)
  bool seguir_redirecionamentos = true;  // false: a 3xx answer is the answer (the hub's calls)
};

struct Resposta {
  bool respondeu = false;  // an HTTP answer arrived whole: `status` and `corpo` hold it
  long status = 0;
  std::string corpo;
  std::string motivo;      // when it did not: why, in Portuguese ("tempo esgotado (6 s)", ...)
  bool prazo = false;      // the reason is the time limit
  bool interrompido = false;
  // A 401 whose server asked only for Basic, which was not sent, and why, in Portuguese
  // ("só vai por HTTPS", "o endereço responde com outro MAC"...).
  bool basic_recusado = false;
  std::string por_que_sem_basic;
};

Resposta executar(const Pedido& pedido);

namespace detalhe {
// The MAC (12 upper-case hex digits) the system's neighbour table holds for an address now;
// empty when it holds none. Tests put a stand-in in its place (an empty function is the
// system's table); the one it replaces is returned.
using ConsultaMac = std::function<std::string(const std::string& ip)>;
ConsultaMac trocar_consulta_mac(ConsultaMac consulta);
std::string mac_do_endereco(const std::string& ip);
// What a WWW-Authenticate offers: Basic only (no Digest), from every such header of one answer.
bool so_basic(const std::vector<std::string>& desafios);
}  // namespace detalhe

// The parts of an http(s) URL that decide where it goes; nothing when it is no such URL.
struct Destino {
  std::string esquema;  // "http" or "https", lower case
  std::string host;     // lower case, without the brackets of an IPv6 address
};
std::optional<Destino> destino_de(const std::string& url);
// Whether the host is this computer itself (127.0.0.0/8, ::1, "localhost").
bool eh_loopback(std::string_view host);
// Why a URL must not receive a site key or a pairing code, or nothing when it may: HTTPS,
// or plain HTTP to this computer itself (a hub on this PC, the tests' stand-in).
std::optional<std::string> recusa_para_chave(const std::string& url);
// The failure a redirect is, for a call that follows none.
std::string recusa_redirecionamento(long status);

}  // namespace oskel::cliente_http
