#pragma once
// The scan driver reaches identification only through here; the bodies, in
// ponte_identificacao.cpp, call the identification module (fingerprint).
#include <map>
#include <string>
#include <vector>

#include "core/base/json_util.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/rede/motor.hpp"

namespace oskel::scanner::ponte {

// Whether identification is built in. The command line says so in its help and runs
// without it while it is not.
bool identificacao_disponivel();

// Identification of one address whose open TCP ports (ascending, maybe none) are known,
// run on the scan's engine. The identification map, with every key present:
//   nome, modelo, fabricante_fp              text
//   onvif                                    boolean
//   server (at most 90 characters), title (80), realm (90), rtsp (80), extra (80)   text
//   tipo_modelo, desc_modelo, pista_mdns     text
//   servicos_mdns                            list of text, ascending
//   mac_aleatorio                            false (identification does not set it)
//   porta_web                                integer port, or null
//   esquema_web                              "http", "https" or empty text
// Never throws; a technique that fails leaves its fields at their empty values.
asio::awaitable<Json> identificar(rede::Motor& m, std::string ip, std::vector<int> portas);
// The same map and, found at the same time, what the address announces beyond the rules
// (fingerprint::identificar_com_anuncios): `ssdp_multicast` gives its multicast SSDP answer
// (empty when it gave none) once the multicast question ended; the rules' techniques do
// not wait for it. With the time each technique took. Never throws.
asio::awaitable<fingerprint::Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip,
                                                                     std::vector<int> portas,
                                                                     fingerprint::RespostaSsdp ssdp_multicast);

// One ONVIF WS-Discovery probe to the multicast group 239.255.255.250:3702 (address
// reuse, time-to-live 2), replies gathered until `prazo` has passed since sending:
// responder address → ONVIF result map
//   onvif                                    true
//   nome, hardware, local, tipo_onvif        text, each present only when its scope was found
//   xaddr                                    text (the first service address, maybe empty)
// A later reply from the same address replaces an earlier one. Empty on any failure.
asio::awaitable<std::map<std::string, Json>> onvif_multicast(rede::Motor& m, rede::Duracao prazo);

// What the multicast questions of one scan heard.
struct Multicast {
  std::map<std::string, Json> onvif;  // as onvif_multicast gives it
  std::map<std::string, Json> ssdp;   // responder → SSDP headers (fingerprint::ssdp_multicast)
  std::vector<Json> fabricantes;      // SADP and DHDiscover answers, in the order they came
};
// Every multicast question at once, each part of `r` written as its question ends: the ONVIF
// probe for `prazo_onvif`, the SSDP search for `prazo_ssdp` (its answers come within a
// second: MX 1), `ssdp_ouvido` cut once it ended, and the two vendor probes until `fim` is
// cut (which also ends the SSDP search). Each failure leaves its part empty.
asio::awaitable<void> perguntar_multicast(rede::Motor& m, rede::Duracao prazo_onvif, rede::Duracao prazo_ssdp,
                                          Multicast& r, rede::Corte& fim, rede::Corte& ssdp_ouvido);

}  // namespace oskel::scanner::ponte
