#pragma once
// What the identification probes send and how their replies are read: pure functions from
// bytes or text to results, with no I/O, so every reply format is tested with byte vectors
// and malformed input. The coroutines of fingerprint.hpp only move bytes.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/base/json_util.hpp"
#include "core/identificacao/models_db.hpp"

namespace oskel::fingerprint {

struct ServicoMdns {
  std::string_view fragmento;
  std::string_view pista;
};

// Service fragment -> kind of device; the first fragment found wins.
inline constexpr std::array<ServicoMdns, 21> SERVICOS_MDNS = {{
    {"_apple-mobdev", "Apple móvel (iPhone/iPad)"},
    {"_airplay", "AirPlay (Apple TV / iPhone / Mac)"},
    {"_raop", "AirPlay áudio"},
    {"_companion-link", "Apple (iPhone/iPad/Mac)"},
    {"_touch-able", "Apple móvel"},
    {"_homekit", "HomeKit"},
    {"_ipp", "Impressora"},
    {"_ipps", "Impressora"},
    {"_pdl-datastream", "Impressora"},
    {"_printer", "Impressora"},
    {"_googlecast", "Chromecast / Android TV"},
    {"_androidtvremote", "Android TV"},
    {"_spotify-connect", "Media player"},
    {"_smb", "Compartilhamento de arquivos"},
    {"_afpovertcp", "Apple File Sharing"},
    {"_workstation", "Computador"},
    {"_ssh", "Computador/servidor"},
    {"_sftp-ssh", "Computador/servidor"},
    {"_device-info", "Informação de dispositivo"},
    {"_rdlink", "Apple"},
    {"_sleep-proxy", "Apple"},
}};

struct PortaWeb {
  int porta;
  std::string_view esquema;
};

// The web ports in order of preference.
inline constexpr std::array<PortaWeb, 8> PORTAS_WEB = {{
    {80, "http"},
    {8080, "http"},
    {81, "http"},
    {8000, "http"},
    {9000, "http"},
    {8081, "http"},
    {443, "https"},
    {8443, "https"},
}};

// Model-information pages of common camera and recorder firmwares, fetched in this order.
inline constexpr std::array<std::string_view, 10> ENDPOINTS_MODELO = {
    "/",
    "/cgi-bin/magicBox.cgi?action=getDeviceType",
    "/cgi-bin/magicBox.cgi?action=getSystemInfo",
    "/ISAPI/System/deviceInfo",
    "/doc/page/login.asp",
    "/device.rsp",
    "/api/system/deviceInfo",
    "/cgi-bin/api.cgi?cmd=GetDevInfo",
    "/login.html",
    "/web/login.html",
};

// The WS-Discovery probe, the same message (same MessageID) for unicast and multicast.
extern const std::string_view WS_PROBE;

inline constexpr int PORTA_NETBIOS = 137;
inline constexpr int PORTA_MDNS = 5353;
inline constexpr int PORTA_SSDP = 1900;
inline constexpr int PORTA_WS_DISCOVERY = 3702;
inline constexpr int PORTA_RTSP = 554;
inline constexpr std::string_view GRUPO_WS_DISCOVERY = "239.255.255.250";

struct ResultadoMdns {
  std::string nome;
  std::vector<std::string> servicos;  // distinct, ascending
  std::string pista;
};

struct RespostaHttp {
  int status = 0;
  std::string cabecalho;
  std::string corpo;
};

// Hint of the device's kind from its mDNS services; empty text when none is known.
std::string pista_mdns(const std::vector<std::string>& servicos);

// The device's web address ("http://10.0.0.5", "https://10.0.0.5:8443"), or empty text when
// the record holds no web port, a scheme other than http/https or no dotted IPv4 address.
std::string url_acesso(const Dispositivo& d);
// Whether a text is such an address: http or https, a dotted IPv4 address, an optional port
// (1-65535) and at most a final "/", nothing else.
bool url_de_equipamento(std::string_view url);

namespace detalhe {

// ---- DNS names, mDNS and NetBIOS ----
std::string codificar_nome_dns(std::string_view nome);
// (name, position after it); follows compression pointers, at most 8 deep.
std::pair<std::string, std::size_t> ler_nome_dns(std::string_view dados, std::size_t pos, int profundidade = 0);

struct NomesMdns {
  std::vector<std::string> nomes;
  std::vector<std::string> servicos;
};
NomesMdns parse_mdns(std::string_view dados);
// "10.1.168.192.in-addr.arpa" for 192.168.1.10.
std::string nome_reverso(std::string_view ip);
// One PTR question asking for a unicast reply (class 0x8001).
std::string pergunta_mdns(std::string_view nome);
// Name, services and hint from everything both questions gathered.
ResultadoMdns resumir_mdns(const NomesMdns& juntos);

// The 50-byte node-status query for the wildcard name.
std::string consulta_netbios();
// The first unique workstation name (suffix 0x00) of a node-status reply.
std::string ler_netbios(std::string_view resposta);

// ---- SSDP, UPnP, ONVIF ----
std::string pedido_ssdp(std::string_view ip, int porta = PORTA_SSDP);
// server, location, usn, st: each present only when its header was found.
Json ler_ssdp(std::string_view resposta);

struct Localizacao {
  std::string host;
  int porta = 80;
  std::string caminho;
};
// Only plain-HTTP locations on a numeric IPv4 host with a path.
std::optional<Localizacao> ler_location(std::string_view location);
std::string pedido_upnp(const Localizacao& l);
// fabricante, modelo, descricao, nome, serial, numero_modelo (modelNumber), tipo_upnp
// (deviceType), of the root device (empty when missing).
Json ler_upnp(std::string_view resposta);

// onvif, nome, hardware, local, tipo_onvif, xaddr; empty map when it is no WS-Discovery reply.
Json parse_onvif(std::string_view xml);

// ---- Banners and model pages ----
std::string pedido_banner_http(std::string_view ip);
// server, realm (at most 90 characters) and title (at most 80), only those found.
Json ler_banner_http(std::string_view resposta);
std::string pedido_rtsp(std::string_view ip);
std::string ler_banner_rtsp(std::string_view resposta);
// The first line of what an FTP, SSH or Telnet server says first, at most 80 characters.
std::string ler_saudacao(std::string_view bytes);
std::string pedido_get(std::string_view ip, std::string_view caminho);
RespostaHttp ler_resposta_http(std::string_view resposta);
// D-Link's HNAP: the request for the device settings, and what the answer says (ModelName,
// ModelDescription, VendorName, DeviceName, Type, ModuleTypes joined by ", "; only those
// found); empty for anything but a GetDeviceSettings answer.
inline constexpr std::string_view CAMINHO_HNAP = "/HNAP1/";
Json ler_hnap(std::string_view corpo);
// The realm of a WWW-Authenticate value ("TP-LINK IP-Camera" of `Basic realm="TP-LINK
// IP-Camera"`); the whole value when it names none.
std::string valor_realm(std::string_view www_authenticate);
// The model probe's answer from the pages that answered, in the order they arrived.
Json modelo_das_paginas(const std::vector<RespostaHttp>& respostas);
models_db::Modelo modelo_de_banners(const Json& res);

// ---- Merging the techniques ----
struct Coleta {
  std::string netbios;
  std::string dns;
  std::optional<ResultadoMdns> mdns;
  Json onvif = Json::object();
  Json ssdp = Json::object();
  Json upnp = Json::object();
  Json http = Json::object();
  std::string rtsp;
  std::array<std::string, 3> saudacoes;  // ports 21, 22, 23
};
// The identification map with its initial values and the web port of the open ports.
Json mapa_inicial(const std::vector<int>& portas);
// Every technique's answer into the map, in the fixed order of precedence.
void mesclar(Json& res, const Coleta& c);
// The web model probe is worth running: a web port and no model or no type yet.
bool precisa_sondar(const Json& res);
void aplicar_sondagem(Json& res, const Json& sondagem);

}  // namespace detalhe
}  // namespace oskel::fingerprint
