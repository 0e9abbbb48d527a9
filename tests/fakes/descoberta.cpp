// The two discovery protocols a camera or router answers on its own: ONVIF WS-Discovery
// (UDP 3702, unicast and the 239.255.255.250 group) and SSDP (UDP 1900, same group), both
// replying by unicast to whoever asked, as real firmware does.
#include <random>

#include "falso.hpp"

namespace oskel::falso {

namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using asio::ip::udp;
constexpr std::string_view GRUPO = "239.255.255.250";

// Content of the first element whose tag ends in `local` (any prefix); empty when absent.
std::string elemento(std::string_view xml, std::string_view local) {
  std::size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    auto fim_tag = xml.find('>', pos);
    if (fim_tag == std::string_view::npos) return {};
    std::string_view tag = xml.substr(pos + 1, fim_tag - pos - 1);
    tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    auto dois_pontos = tag.find(':');
    std::string_view nome = dois_pontos == std::string_view::npos ? tag : tag.substr(dois_pontos + 1);
    if (nome == local && xml[fim_tag - 1] != '/') {
      auto fecha = xml.find("</", fim_tag);
      if (fecha == std::string_view::npos) return {};
      return texto_util::aparar(xml.substr(fim_tag + 1, fecha - fim_tag - 1));
    }
    pos = fim_tag;
  }
  return {};
}

std::string sem_prefixo(std::string_view t) {
  auto p = t.find(':');
  return std::string(p == std::string_view::npos ? t : t.substr(p + 1));
}

std::string uuid_aleatorio() {
  static std::mt19937 gerador{std::random_device{}()};
  auto g = [] { return static_cast<unsigned>(gerador()); };
  char b[40];
  std::snprintf(b, sizeof b, "%08x-%04x-%04x-%04x-%08x%04x", g(), g() & 0xFFFF, (g() & 0x0FFF) | 0x4000,
                (g() & 0x3FFF) | 0x8000, g(), g() & 0xFFFF);
  return b;
}

struct Onvif {
  std::string tipos, escopos, xaddrs, endereco;
  std::string env = "SOAP-ENV", wsa = "wsa", wsdd = "wsdd";  // prefixes vary by vendor
  int atraso_ms = 0;
  unsigned versao = 1;
  std::chrono::milliseconds inundacao{0};
};

bool procura_me(const Onvif& cfg, std::string_view sonda) {
  if (sonda.find("Probe") == std::string_view::npos || sonda.find("ProbeMatch") != std::string_view::npos) return false;
  std::string pedidos = elemento(sonda, "Types");
  if (pedidos.empty()) return true;
  auto meus = texto_util::dividir(cfg.tipos, ' ');
  for (const auto& p : texto_util::dividir(pedidos, ' '))
    for (const auto& m : meus)
      if (!p.empty() && sem_prefixo(p) == sem_prefixo(m)) return true;
  return false;
}

std::string resposta_onvif(const Onvif& c, std::string_view sonda) {
  std::string relaciona = elemento(sonda, "MessageID");
  const std::string &e = c.env, &a = c.wsa, &d = c.wsdd;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + e + ":Envelope xmlns:" + e +
         "=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:" + a +
         "=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" xmlns:" + d +
         "=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><" +
         e + ":Header><" + a + ":MessageID>uuid:" + uuid_aleatorio() + "</" + a + ":MessageID><" + a + ":RelatesTo>" +
         relaciona + "</" + a + ":RelatesTo><" + a + ":To " + e +
         ":mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</" + a + ":To><" +
         a + ":Action " + e +
         ":mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</" + a + ":Action><" +
         d + ":AppSequence InstanceId=\"1\" MessageNumber=\"" + std::to_string(c.versao) + "\"/></" + e + ":Header><" +
         e + ":Body><" + d + ":ProbeMatches><" + d + ":ProbeMatch><" + a + ":EndpointReference><" + a +
         ":Address>urn:uuid:" + c.endereco + "</" + a + ":Address></" + a + ":EndpointReference><" + d + ":Types>" +
         c.tipos + "</" + d + ":Types><" + d + ":Scopes>" + c.escopos + "</" + d + ":Scopes><" + d + ":XAddrs>" +
         c.xaddrs + "</" + d + ":XAddrs><" + d + ":MetadataVersion>10</" + d + ":MetadataVersion></" + d +
         ":ProbeMatch></" + d + ":ProbeMatches></" + e + ":Body></" + e + ":Envelope>";
}

awaitable<void> esperar(int ms) {
  if (ms <= 0) co_return;
  asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
  co_await t.async_wait(as_tuple(use_awaitable));
}

struct Ssdp {
  std::string server, location, uuid;
  std::vector<std::string> tipos;  // device and service types besides upnp:rootdevice
  // Messages a real device sent, answered as they are: an answer, or a NOTIFY made into one.
  std::vector<std::string> gravadas;
  int atraso_ms = 0;
  bool so_multicast = false;  // silent to a search sent to the device itself
};

std::string resposta_ssdp(const Ssdp& c, const std::string& st, const std::string& usn) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nDATE: Sat, 01 Mar 2025 10:00:00 GMT\r\nEXT:\r\n"
         "LOCATION: " +
         c.location + "\r\nSERVER: " + c.server + "\r\nST: " + st + "\r\nUSN: " + usn + "\r\n\r\n";
}

// A recorded message as the answer to a search: a NOTIFY gets the answer's status line, its
// NT becomes ST and its NTS goes; the LOCATION names this device's address. The rest
// stays byte for byte.
std::string resposta_gravada(std::string_view gravada, const std::string& ip) {
  const bool notify = gravada.substr(0, 7) == "NOTIFY ";
  std::string r = notify ? "HTTP/1.1 200 OK\r\n" : "";
  std::size_t inicio = 0;
  bool primeira = true;
  while (inicio < gravada.size()) {
    auto fim = gravada.find("\r\n", inicio);
    if (fim == std::string_view::npos) fim = gravada.size();
    std::string linha(gravada.substr(inicio, fim - inicio));
    inicio = fim + 2;
    if (primeira) {
      primeira = false;
      if (notify) continue;
    }
    if (linha.empty()) break;
    auto dois_pontos = linha.find(':');
    std::string nome = texto_util::minusculas(linha.substr(0, dois_pontos));
    if (notify && nome == "nts") continue;
    if (notify && nome == "nt") linha = "ST" + linha.substr(2);
    if (nome == "location") {
      auto host = linha.find("://");
      auto fim_host = host == std::string::npos ? host : linha.find_first_of(":/", host + 3);
      if (fim_host != std::string::npos) linha = linha.substr(0, host + 3) + ip + linha.substr(fim_host);
    }
    r += linha + "\r\n";
  }
  return r + "\r\n";
}

// The target a recorded answer is for (its ST, or its NT for a NOTIFY).
std::string alvo_gravado(std::string_view gravada) {
  auto st = cabecalho(gravada, "ST");
  return st.empty() ? cabecalho(gravada, "NT") : st;
}

// The answers to one M-SEARCH: one per matching target, like UPnP stacks send.
std::vector<std::string> respostas_ssdp(const Ssdp& c, std::string_view pedido, const std::string& ip) {
  std::vector<std::string> r;
  if (pedido.substr(0, 8) != "M-SEARCH" || texto_util::minusculas(cabecalho(pedido, "MAN")) != "\"ssdp:discover\"")
    return r;
  // A search to the group names the group in HOST; one sent to the device, the device.
  if (c.so_multicast && cabecalho(pedido, "HOST").rfind(std::string(GRUPO), 0) != 0) return r;
  std::string st = cabecalho(pedido, "ST");
  if (!c.gravadas.empty()) {
    for (const auto& g : c.gravadas)
      if (st == "ssdp:all" || st == alvo_gravado(g)) r.push_back(resposta_gravada(g, ip));
    return r;
  }
  std::string uuid = "uuid:" + c.uuid;
  bool todos = st == "ssdp:all";
  if (todos || st == "upnp:rootdevice") r.push_back(resposta_ssdp(c, "upnp:rootdevice", uuid + "::upnp:rootdevice"));
  if (todos || st == uuid) r.push_back(resposta_ssdp(c, uuid, uuid));
  for (const auto& t : c.tipos)
    if (todos || st == t) r.push_back(resposta_ssdp(c, t, uuid + "::" + t));
  return r;
}

}  // namespace

void iniciar_onvif(Contexto& ctx, const Json& j) {
  Onvif c;
  c.tipos = texto_perfil(j, "tipos", ctx);
  if (c.tipos.empty()) c.tipos = "dn:NetworkVideoTransmitter tds:Device";
  c.escopos = texto_perfil(j, "escopos", ctx);
  c.xaddrs = texto_perfil(j, "xaddrs", ctx);
  if (c.xaddrs.empty()) c.xaddrs = "http://" + ctx.ip + "/onvif/device_service";
  c.endereco = texto_perfil(j, "uuid", ctx);
  if (c.endereco.empty()) c.endereco = uuid_aleatorio();
  if (auto v = texto(j, "prefixo_envelope"); !v.empty()) c.env = v;
  if (auto v = texto(j, "prefixo_descoberta"); !v.empty()) c.wsdd = v;
  c.atraso_ms = static_cast<int>(inteiro(j, "atraso_ms").value_or(0));
  c.inundacao = duracao_inundacao(j);
  auto cfg = std::make_shared<Onvif>(c);
  asio::co_spawn(ctx.io,
                 escutar(udp_ligado(ctx, 3702, GRUPO),
                         [cfg](udp::socket& s, udp::endpoint origem, std::string_view msg) -> awaitable<void> {
                           if (!procura_me(*cfg, msg)) co_return;
                           std::string r = resposta_onvif(*cfg, msg);
                           co_await esperar(cfg->atraso_ms);
                           if (cfg->inundacao.count() > 0) {
                             inundar(s, origem, std::move(r), cfg->inundacao);
                             co_return;
                           }
                           co_await s.async_send_to(asio::buffer(r), origem, as_tuple(use_awaitable));
                         }),
                 asio::detached);
}

void iniciar_ssdp(Contexto& ctx, const Json& j) {
  Ssdp c;
  c.server = texto_perfil(j, "server", ctx);
  c.location = texto_perfil(j, "location", ctx);
  c.uuid = texto_perfil(j, "uuid", ctx);
  if (c.uuid.empty()) c.uuid = uuid_aleatorio();
  for (const auto& t : lista_texto(j, "tipos")) c.tipos.push_back(preencher(t, ctx));
  c.atraso_ms = static_cast<int>(inteiro(j, "atraso_ms").value_or(0));
  c.so_multicast = flag(j, "so_multicast");
  for (const auto& g : lista_texto(j, "gravadas")) c.gravadas.push_back(bytes_perfil(preencher(g, ctx)));
  auto cfg = std::make_shared<Ssdp>(c);
  asio::co_spawn(ctx.io,
                 escutar(udp_ligado(ctx, 1900, GRUPO),
                         [cfg, ip = ctx.ip](udp::socket& s, udp::endpoint origem,
                                            std::string_view msg) -> awaitable<void> {
                           auto respostas = respostas_ssdp(*cfg, msg, ip);
                           if (respostas.empty()) co_return;
                           co_await esperar(cfg->atraso_ms);
                           for (const auto& r : respostas)
                             co_await s.async_send_to(asio::buffer(r), origem, as_tuple(use_awaitable));
                         }),
                 asio::detached);
}

}  // namespace oskel::falso
