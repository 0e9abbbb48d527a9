#pragma once
// What units say about themselves beyond what the identification rules read: the multicast
// SSDP search, the details of the mDNS services (instance names and TXT records) and the
// two vendor discovery protocols (Hikvision's on UDP 37020, Dahua/Intelbras' on UDP 37810).
//
// The one rule: a value found here fills only a field the rules left empty, and the record
// says which technique gave it (`origem_ident`: field → technique). The name a unit
// announces for itself goes into `nome_anunciado`, which the automatic naming reads after
// the rules' sources; `nome` keeps the rules' value, except a host name that is a UUID or a
// bare serial, which the mDNS friendly name replaces.
//
// Readers are pure functions over bytes that never throw; every text they return is
// cleaned (control characters out, invalid UTF-8 out, white space collapsed) and capped.
// The coroutines only move bytes, each with its own deadline; none throws.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/base/json_util.hpp"
#include "core/identificacao/fingerprint/fingerprint.hpp"
#include "core/identificacao/fingerprint/tecnicas.hpp"
#include "core/rede/motor.hpp"

namespace oskel::rede {
class Corte;
}

namespace oskel::fingerprint {

inline constexpr int PORTA_SADP = 37020;
inline constexpr std::string_view GRUPO_SADP = "239.255.255.250";
inline constexpr int PORTA_DHDISCOVER = 37810;
inline constexpr std::string_view GRUPO_DHDISCOVER = "239.255.255.251";
inline constexpr std::string_view GRUPO_SSDP = "239.255.255.250";

// Protocol names of the wrong-subnet list.
inline constexpr std::string_view PROTOCOLO_SADP = "SADP";
inline constexpr std::string_view PROTOCOLO_DHDISCOVER = "DHDiscover";
inline constexpr std::string_view PROTOCOLO_ONVIF = "ONVIF";
inline constexpr std::string_view PROTOCOLO_SSDP = "SSDP";

// The service types whose instances and TXT records are read, asked in one question (the web
// service last: NAS and printers put their model in its TXT).
inline constexpr std::string_view SERVICOS_DETALHADOS[] = {"_device-info._tcp.local", "_airplay._tcp.local",
                                                           "_googlecast._tcp.local", "_ipp._tcp.local",
                                                           "_http._tcp.local"};

// One value a technique found: it goes into `campo` only while the record's is empty, or,
// with `trocar_sem_sentido`, only over a name that names nothing (see nome_sem_sentido). An
// evidence (`campo` CAMPO_EVIDENCIAS) is added to the record's list instead.
struct Achado {
  std::string campo;  // modelo, nome, nome_anunciado, nome_canal, serial, firmware, ativado, server, evidencias
  Json valor;         // text; a boolean for `ativado`
  std::string tecnica;
  bool trocar_sem_sentido = false;
};
using Achados = std::vector<Achado>;

// One service instance a device announced over mDNS.
struct InstanciaMdns {
  std::string tipo;       // "_googlecast._tcp.local"
  std::string instancia;  // the instance's own label: "TV Sala"
  std::vector<std::pair<std::string, std::string>> txt;  // key (lower case) → value, in order
};

// ---- the questions ---------------------------------------------------------------------

// One M-SEARCH (ssdp:all) to the group: responder address → its first answer's headers
// (server, location, usn, st; an answer with a location preferred).
asio::awaitable<std::map<std::string, Json>> ssdp_multicast(rede::Motor& m, rede::Duracao prazo,
                                                            rede::Corte* corte = nullptr,
                                                            std::string grupo = std::string(GRUPO_SSDP),
                                                            int porta = 1900);
// The vendor discovery probes, answered by unicast or to the group; every distinct answer
// (see ler_sadp, ler_dhdiscover), in the order they came.
asio::awaitable<std::vector<Json>> sadp(rede::Motor& m, rede::Duracao prazo, rede::Corte* corte = nullptr,
                                        std::string grupo = std::string(GRUPO_SADP), int porta = PORTA_SADP);
asio::awaitable<std::vector<Json>> dhdiscover(rede::Motor& m, rede::Duracao prazo, rede::Corte* corte = nullptr,
                                              std::string grupo = std::string(GRUPO_DHDISCOVER),
                                              int porta = PORTA_DHDISCOVER);
// The instances of SERVICOS_DETALHADOS one device announces, with their TXT records.
asio::awaitable<std::vector<InstanciaMdns>> mdns_servicos(rede::Motor& m, std::string ip, rede::Duracao prazo,
                                                        int porta = 5353);

// The rules' identification of one address (`identificar`) and, at the same time, the
// questions beyond them: the mDNS service details, and the UPnP description at the location
// of the address's multicast SSDP answer (`ssdp_multicast`, maybe empty), used only when the
// unicast search gave nothing. The rules' map as `identificar` gives it, and the findings in
// order of precedence, not yet applied.
struct Identificacao {
  Json regras;
  Achados achados;
  std::map<std::string, double> tempos;  // technique → the seconds it took
};
asio::awaitable<Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                        Json ssdp_multicast, Enderecos enderecos = {});
// The same, with the multicast SSDP answer asked for only where it is used (beside the rules'
// techniques, which do not wait for it): a scan that is still listening to its multicast
// question gives it once the question ended.
using RespostaSsdp = std::function<asio::awaitable<Json>()>;
asio::awaitable<Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                        RespostaSsdp ssdp_multicast, Enderecos enderecos = {});

// ---- findings and how they are applied ----------------------------------------------------

// What each answer said, as the record keeps it for what comes after the rules (the model's
// ranking and the kind's clues): `evidencias`, a list of {tecnica, campo, valor}, one entry
// per distinct answer, in the order found.
inline constexpr std::string_view CAMPO_EVIDENCIAS = "evidencias";
Achado evidencia(std::string_view tecnica, std::string campo, const std::string& valor);
// The answers the rules read (web page, greetings, RTSP, the SSDP answer to the search sent to
// the device, its UPnP description, ONVIF) and D-Link's HNAP device settings, as evidence.
Achados evidencias_da_coleta(const detalhe::Coleta& c, const Json& hnap);
// A multicast SSDP answer and the UPnP description at its location, as evidence.
Achados evidencias_upnp(const Json& ssdp, const Json& descricao, std::string_view tecnica);

// What the mDNS services say: the friendly name (`fn`, else the instance name of
// _device-info, _airplay, _googlecast, _ipp), as `nome_anunciado` and as the replacement of a
// useless `nome`; the model (`md`, `model`, `ty`, `product`; a value the model rules know wins).
Achados achados_mdns(const std::vector<InstanciaMdns>& servicos);
// What a UPnP description fetched from a multicast answer says (plus the answer's server).
Achados achados_upnp(const Json& ssdp, const Json& descricao);
// What one vendor discovery answer says about a unit in the scanned range.
Achados achados_fabricante(const Json& resposta);

// Applies the findings in order: each fills its field as its kind says and writes
// `origem_ident` (an evidence joins `evidencias`, once). A model brings the model rules' type
// and description into empty `tipo_modelo`/`desc_modelo`. Returns the fields it filled.
std::vector<std::string> aplicar_achados(Dispositivo& d, const Achados& achados);

// The vendor discovery answer for a record: the one with its MAC, else the one with its
// address; nullptr when none.
const Json* resposta_do_registro(const Dispositivo& d, const std::vector<Json>& respostas);

// With the site's credentials: what a device's authenticated interface says about it
// (`dispositivo`: nome, modelo, serial, firmware; any may be empty).
Achados achados_login(const Json& dispositivo, std::string_view tecnica);
// A recorder's channel list (rows with `nome` and `ip`): the camera at each address, by the
// title the installer gave its channel; generic titles ("CAM 3", "Canal 3") name nothing.
std::map<std::string, std::string> titulos_por_endereco(const std::vector<Json>& canais);
// The channel title as findings for the camera: an empty `nome`, and `nome_canal`.
Achados achados_canal(const std::string& titulo);

// A host name that is no name: a UUID or a bare serial (one run of upper-case letters and
// digits, or of hexadecimal digits, that reads as a code, not a word).
bool nome_sem_sentido(std::string_view nome);

// ---- units outside the scanned range ------------------------------------------------------

// An entry of the wrong-subnet list: ip, mascara, gateway, mac, fabricante, modelo, serial,
// ativado (true, false or null), protocolo (the protocols that heard it, joined by ", ").
using ForaDaFaixa = Json;

// Adds one answer to the list, merged with an entry of the same MAC, else of the same address.
void juntar_fora_da_faixa(std::vector<ForaDaFaixa>& lista, Json entrada);
// Entries in address order.
void ordenar_fora_da_faixa(std::vector<ForaDaFaixa>& lista);

namespace detalhe {

// Cleaned and capped text (see above); empty text for bytes that hold nothing readable.
std::string limpar_campo(std::string_view bruto, std::size_t maximo);

// ---- Hikvision discovery (SADP) ----
std::string sonda_sadp();
// A ProbeMatch: protocolo, fabricante ("Hikvision"), modelo, serial, mac (canonical), ip,
// mascara, gateway, firmware, ativado (true, false or null). Empty for anything else (the
// probe itself included) and for an answer without a valid address or MAC.
Json ler_sadp(std::string_view dados);

// ---- Hikvision device information (ISAPI, with a login) ----
// nome (deviceName), modelo, serial, firmware (version and release date); empty texts when absent.
Json ler_isapi_dispositivo(std::string_view xml);

// ---- Dahua/Intelbras discovery ----
std::string sonda_dhdiscover();
// A device's notification: protocolo, fabricante, modelo, serial, mac, ip, mascara, gateway,
// firmware, nome (the machine name), classe. Empty for anything else.
Json ler_dhdiscover(std::string_view dados);

// ---- mDNS service details ----
// The one question for the instances of SERVICOS_DETALHADOS (PTR, unicast reply wanted).
std::string pergunta_servicos_mdns();
// The instances and TXT records of one mDNS answer, at most 16 instances of 32 entries each.
std::vector<InstanciaMdns> ler_servicos_mdns(std::string_view dados);

}  // namespace detalhe

}  // namespace oskel::fingerprint
