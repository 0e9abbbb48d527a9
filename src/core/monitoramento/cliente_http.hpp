#pragma once
// One HTTP request through libcurl on the calling thread, for the recorder client and the
// hub push (and whatever else talks to an application over HTTP). It never throws: the
// outcome is the status and body, or why nothing usable came back, in Portuguese.
#include <cstddef>
#include <functional>
#include <string>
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
                                      // system's authorities, or those of the PEM file named
                                      // by OSKEL_HUB_CA (a self-hosted hub, the tests)
  bool sem_proxy = false;             // devices of the local network: never through a proxy
  std::size_t limite_corpo = 8u << 20;  // a longer body fails ("resposta grande demais")
  std::function<bool()> interromper;  // true: end now (checked about every second)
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

}  // namespace oskel::cliente_http
