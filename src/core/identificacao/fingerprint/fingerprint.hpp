#pragma once
// Layer identificacao: what a device is and what to call it — the probes and reply parsers of
// this file, the model rules, the classifier and the automatic naming. It may use base and
// rede; it never calls the scan driver.
//
// Identification of one device: its name, model and banners through every technique at
// once (reverse DNS, NetBIOS, mDNS, SSDP/UPnP, ONVIF, HTTP/RTSP banners, greetings and the
// model pages of common firmwares). Each probe is a coroutine on the scan's engine with its
// own deadline; none throws: silence or any failure gives its empty value. Replies are
// read by the pure functions of protocolos.hpp.
//
// The fixed ports of the protocols are parameters with their standard value as default,
// so tests on loopback can use free ports.
#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/rede/motor.hpp"

namespace oskel::fingerprint {

using namespace std::chrono_literals;
using rede::Duracao;
using rede::Motor;

// ---- names ----
asio::awaitable<std::string> dns_reverso(Motor& m, std::string ip, Duracao prazo = 1s);
asio::awaitable<std::string> netbios(Motor& m, std::string ip, Duracao prazo = 1s, int porta = PORTA_NETBIOS);
asio::awaitable<ResultadoMdns> mdns(Motor& m, std::string ip, Duracao prazo = 1600ms, int porta = PORTA_MDNS);

// ---- self-description ----
asio::awaitable<Json> ssdp(Motor& m, std::string ip, Duracao prazo = 1500ms, int porta = PORTA_SSDP);
asio::awaitable<Json> upnp_descricao(Motor& m, std::string location, Duracao prazo = 2s);
asio::awaitable<Json> onvif_unicast(Motor& m, std::string ip, Duracao prazo = 1500ms, int porta = PORTA_WS_DISCOVERY);
// Responder address -> ONVIF result; a later reply from the same address replaces an earlier one.
asio::awaitable<std::map<std::string, Json>> onvif_multicast(Motor& m, Duracao prazo = 3s,
                                                             std::string grupo = std::string(GRUPO_WS_DISCOVERY),
                                                             int porta = PORTA_WS_DISCOVERY);

// ---- banners and model pages ----
asio::awaitable<Json> banner_http(Motor& m, std::string ip, int porta = 80, Duracao prazo = 1500ms);
asio::awaitable<std::string> banner_rtsp(Motor& m, std::string ip, int porta = PORTA_RTSP, Duracao prazo = 1500ms);
asio::awaitable<std::string> banner_generico(Motor& m, std::string ip, int porta, Duracao prazo = 1200ms);
asio::awaitable<Json> sondar_modelo(Motor& m, std::string ip, int porta = 80, bool https = false,
                                    Duracao prazo = 1400ms);

// Where each technique is asked. The defaults are the standard ports; tests move them.
struct Enderecos {
  int netbios = PORTA_NETBIOS;
  int mdns = PORTA_MDNS;
  int ssdp = PORTA_SSDP;
  int ws_discovery = PORTA_WS_DISCOVERY;
  // The real port behind an open TCP port of the device (identity by default).
  std::function<int(int)> tcp;
};

// Every technique for one address with its open TCP ports, merged in the fixed order of
// precedence; a device that answers nothing still gets the complete map of initial values.
asio::awaitable<Json> identificar(Motor& m, std::string ip, std::vector<int> portas, Enderecos enderecos = {});

namespace detalhe {
// Writes into `(*destino)[nome]` the seconds from its making to its end (a technique's time,
// whether it ended well or not); nothing without a destination.
class Cronometro {
 public:
  Cronometro(std::map<std::string, double>* destino, const char* nome);
  ~Cronometro();
  Cronometro(const Cronometro&) = delete;
  Cronometro& operator=(const Cronometro&) = delete;

 private:
  std::map<std::string, double>* destino_;
  const char* nome_;
  rede::Relogio::time_point inicio_;
};
// A plain (or TLS, certificate not checked) page fetch: (0, "", "") on any failure.
asio::awaitable<RespostaHttp> get_http(Motor& m, std::string ip, int porta, std::string caminho, Duracao prazo = 1400ms,
                                       bool https = false);
// `identificar` in its two halves: every technique's answer gathered, then merged (with the
// web model probe when it is worth running).
// With `tempos`, each technique's seconds there under its name.
asio::awaitable<Coleta> coletar(Motor& m, std::string ip, std::vector<int> portas, Enderecos e,
                                std::map<std::string, double>* tempos = nullptr);
asio::awaitable<Json> concluir(Motor& m, std::string ip, std::vector<int> portas, Enderecos e, const Coleta& c);
}  // namespace detalhe

}  // namespace oskel::fingerprint
