// The identification probes against real servers on loopback: exact requests, replies
// read, silence ending at the deadline, and the whole identification of one device.
#include "core/identificacao/fingerprint/fingerprint.hpp"

#include "core/identificacao/fingerprint/anuncios.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <fstream>
#include <mutex>

#include "suporte/pasta_temporaria.hpp"
#include "suporte/rede_isolada.hpp"
#include "suporte/servidores_rede.hpp"

#include <sys/mount.h>

namespace oskel::fingerprint {
namespace {

using namespace std::string_literals;
using teste::Conexao;
using teste::ServidorTcp;
using teste::ServidorTls;

constexpr const char* LOCAL = "127.0.0.1";

// What a server received, in order of arrival.
class Pedidos {
 public:
  // The lock lets a server callback append while a test reads. Callers store the request before
  // they reply, so a test that already holds the answer will find the request here too.
  void guardar(std::string p) {
    std::lock_guard l(m_);
    v_.push_back(std::move(p));
  }
  // Hands back a copy made under the lock, so a test can sort or index it while the server goes on
  // receiving. Two calls may differ if a datagram arrives in between.
  std::vector<std::string> todos() {
    std::lock_guard l(m_);
    return v_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> v_;
};

// A UDP responder that also keeps every datagram it got.
class ServidorUdp {
 public:
  // The callback captures `this`, so the object has to stay at one address; the mutex inside
  // `pedidos_` already rules out copying. An empty vector from `responder` means the datagram is
  // kept but nothing is sent back.
  explicit ServidorUdp(std::function<std::vector<std::string>(const std::string&)> responder)
      : srv_([this, r = std::move(responder)](const std::string& q) {
          pedidos_.guardar(q);
          return r(q);
        }) {}
  int porta() const { return srv_.porta(); }
  std::vector<std::string> pedidos() { return pedidos_.todos(); }

 private:
  // Declared before `srv_` on purpose: members are built in this order and destroyed in reverse,
  // so the list exists for as long as the server's callback can write to it.
  Pedidos pedidos_;
  teste::ServidorUdp srv_;
};

// Reads a request up to its empty line, keeps it and answers `resposta(pedido)`.
std::function<void(Conexao&)> responder(Pedidos& pedidos, std::function<std::string(const std::string&)> resposta) {
  // `pedidos` is held by reference and must outlive the server, which is why the tests declare it
  // first. The answering function is moved in and belongs to the handler.
  return [&pedidos, resposta = std::move(resposta)](Conexao& c) {
    std::string pedido;
    while (pedido.find("\r\n\r\n") == std::string::npos) {
      // A request may arrive in several pieces, so reading goes on until the blank line. An empty
      // read ends the loop early, and whatever came so far, even nothing, is still recorded and
      // answered, so it counts in tests that check the number of requests.
      auto parte = c.ler();
      if (parte.empty()) break;
      pedido += parte;
    }
    pedidos.guardar(pedido);
    c.enviar(resposta(pedido));
  };
}

// Speaks first, like an FTP, SSH or Telnet server, and keeps the line open.
std::function<void(Conexao&)> saudar(std::string texto) {
  return [texto = std::move(texto)](Conexao& c) {
    c.enviar(texto);
    // The result is ignored; the read only keeps the handler from returning, and so the connection
    // from ending, right after the greeting.
    c.ler(3000);
  };
}

// Runs a probe on a fresh engine and returns its result with the time it took.
template <class F>
auto medir(F f) {
  // `f` receives the engine and returns the coroutine to run on it. The time is taken before `m`
  // is destroyed, so a slow engine shutdown does not show in it; the resolver test below times its
  // engine by hand for that reason.
  Motor m;
  auto inicio = std::chrono::steady_clock::now();
  auto r = m.rodar(f(m));
  return std::pair{std::move(r), std::chrono::steady_clock::now() - inicio};
}

// Two bytes, high one first, as DNS wants them: 0x8400 gives 0x84 then 0x00. The brace list builds
// the string from two characters, so a zero byte is kept rather than ending the text.
std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// One DNS answer record in a packet with no question: id 0, flags 0x8400 (an authoritative
// response), counts 0, 1, 0, 0, then owner, type, class 1, a TTL of 10 seconds and the data with
// its length. The `s` suffix on the TTL literal is essential, since a plain C string would stop at
// its first zero byte. Type 12 (PTR) needs `dados` already encoded as a DNS name; type 16 (TXT)
// needs length-prefixed strings.
std::string resposta_mdns(const std::string& dono, unsigned tipo, const std::string& dados) {
  return u16(0) + u16(0x8400) + u16(0) + u16(1) + u16(0) + u16(0) + detalhe::codificar_nome_dns(dono) + u16(tipo) +
         u16(1) + "\x00\x00\x00\x0a"s + u16(static_cast<unsigned>(dados.size())) + dados;
}

std::string resposta_netbios(const std::string& nome) {
  std::string nb = nome;
  // The name field is exactly 15 bytes: shorter names are padded with spaces and longer ones cut.
  // "DVR-PORTARIA" has 12 letters and gets three spaces, which the probe must strip again.
  nb.resize(15, ' ');
  // The first 46 bytes of the query, a 12-byte header and the 34-byte encoded name, are reused so
  // that the reply echoes them. The record's length 0x0013 is 19: one count byte, 15 of name, one
  // suffix byte and two of flags. Changing the name's width means changing that length.
  return detalhe::consulta_netbios().substr(0, 46) + "\x00\x21\x00\x01\x00\x00\x00\x00\x00\x13\x01"s + nb +
         "\x00\x04\x00"s;
}

// Each line in `cabecalhos` must carry its own CRLF, because Content-Length is appended straight
// after it. The length counts bytes, not characters: "type=NVR4104-P\r\n" gives 16, and an
// accented letter in UTF-8 counts as two.
std::string http(const std::string& status, const std::string& cabecalhos, const std::string& corpo) {
  return "HTTP/1.1 " + status + "\r\n" + cabecalhos + "Content-Length: " + std::to_string(corpo.size()) +
         "\r\nConnection: close\r\n\r\n" + corpo;
}

// Scopes are separated by spaces, so `nome` and `hardware` must not contain one; the callers use
// an underscore or percent escapes instead.
std::string probe_match(const std::string& nome, const std::string& hardware) {
  return "<?xml version=\"1.0\"?><s:Envelope><s:Body><d:ProbeMatches><d:ProbeMatch><d:Scopes>"
         "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/" +
         nome + " onvif://www.onvif.org/hardware/" + hardware +
         "</d:Scopes><d:XAddrs>http://127.0.0.1/onvif/device_service</d:XAddrs></d:ProbeMatch></d:ProbeMatches>"
         "</s:Body></s:Envelope>";
}

TEST(SondasUdp, NetBiosPerguntaExataENome) {
  ServidorUdp srv([](const std::string&) { return std::vector<std::string>{resposta_netbios("DVR-PORTARIA")}; });
  auto [nome, _] = medir([&](Motor& m) { return netbios(m, LOCAL, 1s, srv.porta()); });
  EXPECT_EQ(nome, "DVR-PORTARIA");
  ASSERT_EQ(srv.pedidos().size(), 1u);
  EXPECT_EQ(srv.pedidos()[0], detalhe::consulta_netbios());
}

TEST(SondasUdp, SilencioTerminaNoPrazo) {
  ServidorUdp srv([](const std::string&) { return std::vector<std::string>{}; });
  // The deadline is 300 ms, while the check allows 3 s, so a loaded machine does not fail the test
  // but a probe that ignores its deadline does.
  auto [nome, tempo] = medir([&](Motor& m) { return netbios(m, LOCAL, 300ms, srv.porta()); });
  EXPECT_EQ(nome, "");
  EXPECT_LT(tempo, 3s);
  auto [onvif, _] = medir([&](Motor& m) { return onvif_unicast(m, LOCAL, 300ms, srv.porta()); });
  EXPECT_TRUE(onvif.empty());
}

TEST(SondasUdp, MdnsJuntaAsRespostasDasDuasPerguntas) {
  ServidorUdp srv([](const std::string& q) {
    // Only the reverse question carries "in-addr", which tells the two apart. Its reply is
    // followed by a datagram that is not DNS at all, which must be ignored without losing the good
    // one.
    if (q.find("in-addr") != std::string::npos)
      return std::vector<std::string>{
          resposta_mdns("1.0.0.127.in-addr.arpa", 12, detalhe::codificar_nome_dns("Sala-TV.local")), "lixo"s};
    return std::vector<std::string>{
        resposta_mdns("_services._dns-sd._udp.local", 12, detalhe::codificar_nome_dns("_googlecast._tcp.local")),
        resposta_mdns("_services._dns-sd._udp.local", 12, detalhe::codificar_nome_dns("_airplay._tcp.local"))};
  });
  auto [r, tempo] = medir([&](Motor& m) { return mdns(m, LOCAL, 500ms, srv.porta()); });
  EXPECT_EQ(r.nome, "Sala-TV");
  // The server sends _googlecast first, yet the list is expected in alphabetical order, so the
  // result does not depend on which datagram arrives first.
  EXPECT_EQ(r.servicos, (std::vector<std::string>{"_airplay._tcp.local", "_googlecast._tcp.local"}));
  EXPECT_EQ(r.pista, "AirPlay (Apple TV / iPhone / Mac)");
  auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  // The two questions may arrive in either order, so they are sorted before comparing. The reverse
  // name comes first because its first label, "1", has length byte 1, against 9 for "_services".
  std::sort(pedidos.begin(), pedidos.end());
  EXPECT_EQ(pedidos[0], detalhe::pergunta_mdns("1.0.0.127.in-addr.arpa"));
  EXPECT_EQ(pedidos[1], detalhe::pergunta_mdns("_services._dns-sd._udp.local"));
  EXPECT_LT(tempo, 3s);  // the two questions wait together
}

TEST(SondasUdp, OnvifUnicastEMulticastComRespostaMaisRecente) {
  ServidorUdp srv([](const std::string&) {
    return std::vector<std::string>{probe_match("Primeira", "IPC_A"), "<nada/>", probe_match("Segunda", "IPC_B")};
  });
  // The unicast probe settles for the first usable answer, "Primeira". The underscore in the
  // hardware scope becomes a space, so IPC_A is read as "IPC A".
  auto [u, _u] = medir([&](Motor& m) { return onvif_unicast(m, LOCAL, 1s, srv.porta()); });
  EXPECT_EQ(texto(u, "nome"), "Primeira");
  EXPECT_EQ(texto(u, "hardware"), "IPC A");
  EXPECT_EQ(srv.pedidos().at(0), std::string(WS_PROBE));
  // Loopback stands in for the group here: the gathering is what is tested.
  auto [todos, _t] = medir([&](Motor& m) { return onvif_multicast(m, 400ms, LOCAL, srv.porta()); });
  // All three datagrams come from one address, so there is a single entry. "<nada/>" leaves no
  // trace, and the later match replaces the earlier one, hence "Segunda".
  ASSERT_EQ(todos.size(), 1u);
  EXPECT_EQ(texto(todos.at(LOCAL), "nome"), "Segunda");
}

TEST(SondasSsdp, CabecalhosEDescricaoUpnp) {
  Pedidos recebidos;
  ServidorTcp desc(responder(recebidos, [](const std::string&) {
    return http("200 OK", "Content-Type: text/xml\r\n",
                "<root><device><manufacturer>Intelbras</manufacturer><modelName>NVD 1304</modelName>"
                "<friendlyName>NVR Recepção</friendlyName></device></root>");
  }));
  // The port is chosen at run time, so the description's address can only be built once `desc` is
  // listening. `ssdp` reports this location without fetching it; `upnp_descricao` makes the
  // request afterwards.
  const std::string local = "http://127.0.0.1:" + std::to_string(desc.porta()) + "/rootDesc.xml";
  ServidorUdp srv([&](const std::string&) {
    return std::vector<std::string>{"HTTP/1.1 200 OK\r\nSERVER: Linux UPnP/1.0 NVR\r\nLOCATION: " + local +
                                    "\r\nST: upnp:rootdevice\r\n\r\n"};
  });
  auto [s, _s] = medir([&](Motor& m) { return ssdp(m, LOCAL, 1s, srv.porta()); });
  EXPECT_EQ(texto(s, "location"), local);
  EXPECT_EQ(srv.pedidos().at(0), detalhe::pedido_ssdp(LOCAL, srv.porta()));
  auto [d, _d] = medir([&](Motor& m) { return upnp_descricao(m, local, 1s); });
  EXPECT_EQ(texto(d, "modelo"), "NVD 1304");
  EXPECT_EQ(texto(d, "nome"), "NVR Recepção");
  // The path comes from the location, while the Host header carries the address alone, without the
  // port.
  EXPECT_EQ(recebidos.todos().at(0), "GET /rootDesc.xml HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(SondasTcp, BannerHttpPedidoExato) {
  Pedidos recebidos;
  ServidorTcp srv(responder(recebidos, [](const std::string&) {
    // A refusal still identifies the device: the banner is read from the 401's headers and page.
    // The realm field keeps the whole challenge, including the word Basic.
    return http("401 Unauthorized", "Server: Boa/0.94\r\nWWW-Authenticate: Basic realm=\"NVR4104-P\"\r\n",
                "<html><title>Login</title></html>");
  }));
  auto [r, _] = medir([&](Motor& m) { return banner_http(m, LOCAL, srv.porta(), 1s); });
  EXPECT_EQ(r, (Json{{"server", "Boa/0.94"}, {"realm", "Basic realm=\"NVR4104-P\""}, {"title", "Login"}}));
  EXPECT_EQ(recebidos.todos().at(0), detalhe::pedido_banner_http(LOCAL));
}

TEST(SondasTcp, CabecalhosSemFecharAConexaoAindaContam) {
  // Answers and keeps the connection open, as many embedded servers do.
  ServidorTcp srv([](Conexao& c) {
    c.ler();
    // With no Content-Length and no close, nothing marks the end of the body. The probe runs into
    // its 300 ms deadline and must still interpret the bytes it has by then.
    c.enviar("HTTP/1.1 200 OK\r\nServer: GoAhead-Webs\r\n\r\n<title>DVR</title>");
    c.segurar();
  });
  auto [r, _] = medir([&](Motor& m) { return banner_http(m, LOCAL, srv.porta(), 300ms); });
  EXPECT_EQ(texto(r, "server"), "GoAhead-Webs");
  EXPECT_EQ(texto(r, "title"), "DVR");
}

TEST(SondasTcp, ServidorMudoOuPortaFechadaDaVazio) {
  ServidorTcp mudo([](Conexao& c) { c.segurar(); });
  auto [r, tempo] = medir([&](Motor& m) { return banner_http(m, LOCAL, mudo.porta(), 300ms); });
  EXPECT_TRUE(r.empty());
  EXPECT_LT(tempo, 3s);
  teste::PortaSurda surda;
  auto [p, _p] = medir([&](Motor& m) { return detalhe::get_http(m, LOCAL, surda.porta(), "/", 300ms); });
  // Status 0 is how `get_http` reports that no HTTP answer came; it returns normally instead of
  // throwing.
  EXPECT_EQ(p.status, 0);
  auto [g, _g] = medir([&](Motor& m) { return banner_generico(m, LOCAL, teste::porta_fechada(), 300ms); });
  EXPECT_EQ(g, "");
}

TEST(SondasTcp, RtspESaudacao) {
  Pedidos recebidos;
  ServidorTcp rtsp(responder(
      recebidos, [](const std::string&) { return "RTSP/1.0 200 OK\r\nCSeq: 1\r\nServer: Rtsp Server/3.0\r\n\r\n"s; }));
  auto [r, _r] = medir([&](Motor& m) { return banner_rtsp(m, LOCAL, rtsp.porta(), 1s); });
  EXPECT_EQ(r, "Rtsp Server/3.0");
  EXPECT_EQ(recebidos.todos().at(0), "OPTIONS rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  ServidorTcp ftp(saudar("220 (vsFTPd 3.0.3)\r\n"));
  auto [s, _s] = medir([&](Motor& m) { return banner_generico(m, LOCAL, ftp.porta(), 1s); });
  // The greeting comes back without its line ending, though the server sent CRLF.
  EXPECT_EQ(s, "220 (vsFTPd 3.0.3)");
}

TEST(SondasTcp, PaginaPorTlsSemVerificarCertificado) {
  ServidorTls srv(http("200 OK", "Server: lighttpd\r\n", "<model>Portaria X9</model>"));
  // The last argument switches the request to TLS. The bytes the server decrypts must equal those
  // of a plain request, which the final check compares with `pedido_get`.
  auto [r, _] = medir([&](Motor& m) { return detalhe::get_http(m, LOCAL, srv.porta(), "/device.rsp", 1s, true); });
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.cabecalho.find("Server: lighttpd"), std::string::npos);
  EXPECT_EQ(r.corpo, "<model>Portaria X9</model>");
  EXPECT_EQ(srv.recebido(), detalhe::pedido_get(LOCAL, "/device.rsp"));
}

TEST(SondasTcp, SondagemDeModeloPedeTodasAsPaginas) {
  Pedidos recebidos;
  ServidorTcp srv(responder(recebidos, [](const std::string& pedido) {
    // The trailing space makes the match cover the whole path; without it, "GET /" would catch all
    // the pages. The answer "NVR4104-P" is reported as model NVR4104, without the suffix.
    if (pedido.starts_with("GET /cgi-bin/magicBox.cgi?action=getDeviceType "))
      return http("200 OK", "", "type=NVR4104-P\r\n");
    if (pedido.starts_with("GET / ")) return http("200 OK", "", "<html><title>WEB SERVICE</title></html>");
    return http("404 Not Found", "", "");
  }));
  auto [r, _] = medir([&](Motor& m) { return sondar_modelo(m, LOCAL, srv.porta(), false, 1s); });
  EXPECT_EQ(r, (Json{{"modelo", "NVR4104"}, {"tipo_modelo", "NVR"}, {"desc_modelo", "Intelbras NVR"}}));
  auto pedidos = recebidos.todos();
  // An early useful answer does not stop the probe: each page is asked for, and the count also
  // rules out repeats. The loop looks each request up by content, so no order of arrival is
  // required.
  ASSERT_EQ(pedidos.size(), ENDPOINTS_MODELO.size());
  for (auto caminho : ENDPOINTS_MODELO)
    EXPECT_NE(std::find(pedidos.begin(), pedidos.end(), detalhe::pedido_get(LOCAL, caminho)), pedidos.end()) << caminho;
}

TEST(Identificacao, DispositivoCompletoEmLoopback) {
  Pedidos recebidos;
  ServidorTcp web(responder(recebidos, [](const std::string& pedido) {
    if (pedido.starts_with("GET /ISAPI/System/deviceInfo "))
      return http("200 OK", "", "<DeviceInfo><model>Cam Pro 200</model></DeviceInfo>");
    return http("200 OK", "Server: webs\r\n", "<title>Bem-vindo</title>");
  }));
  ServidorTcp rtsp(
      responder(recebidos, [](const std::string&) { return "RTSP/1.0 200 OK\r\nServer: H264DVR 1.0\r\n\r\n"s; }));
  ServidorTcp ftp(saudar("220 ready\r\n"));
  ServidorTcp telnet(saudar("login: "));
  ServidorUdp udp([](const std::string& q) {
    if (q == detalhe::consulta_netbios()) return std::vector<std::string>{resposta_netbios("CAM-PATIO")};
    return std::vector<std::string>{};
  });
  // Maps the ports a device would have to the ones the local servers got. The identification must
  // report the device's own port, so `porta_web` is 8080 and not the number behind it. A port
  // absent from the map makes `at` throw.
  std::map<int, int> mapa = {{8080, web.porta()}, {554, rtsp.porta()}, {21, ftp.porta()}, {23, telnet.porta()}};
  Enderecos e{
      .netbios = udp.porta(), .mdns = udp.porta(), .ssdp = udp.porta(), .ws_discovery = udp.porta(), .tcp = [&](int p) {
        return mapa.at(p);
      }};
  auto [r, tempo] = medir([&](Motor& m) { return identificar(m, LOCAL, {21, 23, 554, 8080}, e); });
  EXPECT_EQ(r["nome"], "CAM-PATIO");
  EXPECT_EQ(r["server"], "webs");
  EXPECT_EQ(r["title"], "Bem-vindo");
  EXPECT_EQ(r["rtsp"], "H264DVR 1.0");
  // The greetings of ports 21 and 23 are joined with " | ", each trimmed: "login: " loses its
  // final space.
  EXPECT_EQ(r["extra"], "220 ready | login:");
  EXPECT_EQ(r["porta_web"], 8080);
  EXPECT_EQ(r["esquema_web"], "http");
  EXPECT_EQ(r["modelo"], "Cam Pro 200");  // from the model pages, since no banner named it
  EXPECT_EQ(r["onvif"], false);
  EXPECT_EQ(r.size(), 16u);
  // One responder serves all the UDP techniques, so this is their combined total: 1 + 2 + 1 + 1.
  // Only the NetBIOS question gets a reply; the other four run to their deadlines.
  EXPECT_EQ(udp.pedidos().size(), 5u);  // NetBIOS, two mDNS questions, SSDP, WS-Discovery
  EXPECT_LT(tempo, 7s);
}

// Every technique answers with control characters (an ESC sequence that would clear the
// technician's terminal, NUL, BEL, the C1 CSI): none of them reaches the identification.
TEST(Identificacao, TextoDoDispositivoSemCaracteresDeControle) {
  const std::string esc = "\x1b[2J\x1b[H";
  Pedidos recebidos;
  ServidorTcp web(responder(recebidos, [&](const std::string& pedido) {
    if (pedido.starts_with("GET /desc.xml "))
      return http("200 OK", "", "<friendlyName>Sala" + esc + "</friendlyName><manufacturer>Fab\x07</manufacturer>");
    // The literal is split before "2J" because a hex escape takes every hex digit that follows:
    // "\x9b2" would be read as one value too large for a char.
    return http("200 OK", "Server: webs" + esc + "\r\n", "<title>Cam\x1b]0;pwn\x07\xc2\x9b" "2J</title>");
  }));
  ServidorTcp rtsp(responder(recebidos, [&](const std::string&) { return "RTSP/1.0 200 OK\r\nServer: R" + esc + "\r\n\r\n"; }));
  ServidorTcp ftp(saudar("220 FTP" + esc + "\r\n"));
  const std::string local = "http://127.0.0.1:" + std::to_string(web.porta()) + "/desc.xml";
  ServidorUdp udp([&](const std::string& q) {
    // The first four bytes of `esc` are one complete sequence, ESC [ 2 J. With "PC" that makes six
    // bytes, well inside the 15 of the name field, so nothing is cut.
    if (q == detalhe::consulta_netbios()) return std::vector<std::string>{resposta_netbios("PC" + esc.substr(0, 4))};
    if (q.starts_with("M-SEARCH"))
      return std::vector<std::string>{"HTTP/1.1 200 OK\r\nSERVER: Linux" + esc + "\r\nLOCATION: " + local + "\r\n\r\n"};
    // The control bytes in the name travel percent-encoded: %1B%5B2J%00 becomes ESC, "[2J" and
    // NUL. Cleaning must therefore happen after decoding, or they would slip through as harmless
    // text.
    if (q.find("Probe") != std::string::npos) return std::vector<std::string>{probe_match("Cam%1B%5B2J%00", "IPC" + esc)};
    return std::vector<std::string>{
        resposta_mdns("_services._dns-sd._udp.local", 12, detalhe::codificar_nome_dns("_x" + esc + "._tcp.local"))};
  });
  std::map<int, int> mapa = {{80, web.porta()}, {554, rtsp.porta()}, {21, ftp.porta()}};
  Enderecos e{
      .netbios = udp.porta(), .mdns = udp.porta(), .ssdp = udp.porta(), .ws_discovery = udp.porta(), .tcp = [&](int p) {
        return mapa.at(p);
      }};
  auto [r, _] = medir([&](Motor& m) { return identificar(m, LOCAL, {21, 80, 554}, e); });
  // Finds ASCII controls, DEL, and the C1 controls, which UTF-8 writes as 0xC2 followed by 0x80 to
  // 0x9F. A non-breaking space, 0xC2 0xA0, passes. The cast to unsigned matters: with a signed
  // char, accented letters would be negative and count as below 0x20.
  auto sujo = [](const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 || c == 0x7F || (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F))
        return true;
    }
    return false;
  };
  // Walks all the fields instead of a fixed list, so a text field added later is checked too.
  // Numbers and booleans are skipped; an array has to hold strings, or `get` throws.
  for (const auto& [campo, valor] : r.items()) {
    if (valor.is_string()) {
      EXPECT_FALSE(sujo(valor.get<std::string>())) << campo << ": " << valor;
    } else if (valor.is_array()) {
      for (const auto& v : valor) EXPECT_FALSE(sujo(v.get<std::string>())) << campo << ": " << v;
    }
  }
  EXPECT_EQ(r["nome"], "PC[2J");
  EXPECT_EQ(r["fabricante_fp"], "Cam[2J");
  EXPECT_EQ(r["modelo"], "IPC[2J[H");
  // Both SSDP and the web server gave a server name here, and the SSDP one is kept. Only the
  // control bytes go; the printable rest of each sequence, such as "[2J", stays.
  EXPECT_EQ(r["server"], "Linux[2J[H");
  EXPECT_EQ(r["title"], "Cam]0;pwn2J");
  EXPECT_EQ(r["rtsp"], "R[2J[H");
  EXPECT_EQ(r["servicos_mdns"], Json::array({"_x[2J[H._tcp.local"}));
}

// Memory running out inside one technique (here the model probe, the last to run) costs
// that technique alone: what the others found stays.
TEST(Identificacao, FaltaDeMemoriaCustaSoATecnica) {
  Pedidos recebidos;
  ServidorTcp web(responder(recebidos, [](const std::string&) { return http("200 OK", "Server: webs\r\n", ""); }));
  ServidorUdp udp([](const std::string& q) {
    if (q == detalhe::consulta_netbios()) return std::vector<std::string>{resposta_netbios("CAM-SEM-MEMORIA")};
    return std::vector<std::string>{};
  });
  int chamadas = 0;
  Enderecos e{.netbios = udp.porta(),
              .mdns = udp.porta(),
              .ssdp = udp.porta(),
              .ws_discovery = udp.porta(),
              .tcp = [&](int) {
                // Port translation is the hook for the failure: the first call, from the banner,
                // returns the port and the second throws inside the model probe. A new TCP
                // technique that also translates its port would move the failure elsewhere, which
                // the count of 2 below would reveal.
                if (++chamadas > 1) throw std::bad_alloc();
                return web.porta();
              }};
  // Declared outside because EXPECT_NO_THROW runs its statement in a block of its own, and the
  // checks after it need the result.
  Json r;
  EXPECT_NO_THROW(r = medir([&](Motor& m) { return identificar(m, LOCAL, {8080}, e); }).first);
  EXPECT_EQ(chamadas, 2);  // the banner, then the model probe
  EXPECT_EQ(r["nome"], "CAM-SEM-MEMORIA");
  EXPECT_EQ(r["server"], "webs");
  EXPECT_EQ(r["modelo"], "");
}

TEST(Identificacao, LocalizacaoDeOutroHostNaoESeguida) {
  Pedidos recebidos;
  ServidorTcp outro(
      responder(recebidos, [](const std::string&) { return http("200 OK", "", "<modelName>X</modelName>"); }),
      "127.0.0.2");
  ServidorUdp udp([&](const std::string& q) {
    if (q.starts_with("M-SEARCH"))
      return std::vector<std::string>{"HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.2:" + std::to_string(outro.porta()) +
                                      "/d.xml\r\n\r\n"};
    return std::vector<std::string>{};
  });
  Enderecos e{.netbios = udp.porta(), .mdns = udp.porta(), .ssdp = udp.porta(), .ws_discovery = udp.porta()};
  auto [r, _] = medir([&](Motor& m) { return identificar(m, LOCAL, {}, e); });
  EXPECT_EQ(r["modelo"], "");
  // Counting accepted connections proves more than the empty model does: the other host must not
  // even be contacted.
  EXPECT_EQ(outro.aceitas(), 0);
}

// The system's resolver pointed at a DNS server that never answers (a socket on
// 127.0.0.1:53 that nobody reads, named in a resolv.conf of the test's own): a hundred
// lookups end at their deadline, and so does the engine that ran them.
TEST(Identificacao, ResolvedorMudoNaoSeguraAVarredura) {
  // The body reports through its return value: 0 is success, 10 to 12 a setup step that failed, 20
  // a lookup that gave something other than an empty name, 21 too much time.
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    // A private mount namespace comes first, and marking the whole tree private keeps the bind
    // mount over /etc/resolv.conf from spreading to the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return teste::SEM_NAMESPACE;
    teste::PastaTemporaria pasta;
    const auto conf = pasta.caminho() / "resolv.conf";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mount exposes it.
    std::ofstream(conf) << "nameserver 127.0.0.1\n";  // the system's own waits: 5 s, twice
    if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 10;
    // A new network namespace starts with loopback down, and without it no query could reach
    // 127.0.0.1.
    if (!teste::comandos("ip link set lo up")) return 11;
    int mudo = ::socket(AF_INET, SOCK_DGRAM, 0);
    auto a = teste::endereco_loopback(53);
    // Binding without reading is what makes the server mute: the kernel accepts the packets. With
    // no socket on the port, the resolver would be told at once that it is unreachable and would
    // fail early, never testing the deadline.
    if (::bind(mudo, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 12;
    constexpr std::size_t N = 100;
    // Prefilled with "?" so that a lookup that never finished can be told from one that ended with
    // an empty name.
    std::vector<std::string> nomes(N, "?");
    auto t0 = std::chrono::steady_clock::now();
    {
      // The engine lives in an inner block so that its destruction falls within the measured time;
      // a resolver thread still waiting there would show up as delay.
      Motor m;
      // All hundred lookups may run together, each with a 1 s deadline. One after another they
      // would take about 100 s, far beyond the 3 s limit.
      m.rodar(rede::em_paralelo(m, N, N, [&](std::size_t i) -> asio::awaitable<void> {
        std::string ip = "10.9.0." + std::to_string(i + 1);
        nomes[i] = co_await dns_reverso(m, std::move(ip), 1s);
      }));
    }
    auto tempo = std::chrono::steady_clock::now() - t0;
    ::close(mudo);
    if (nomes != std::vector<std::string>(N, "")) return 20;
    if (tempo > 3s) return 21;
    return 0;
  }));
}

TEST(Identificacao, NomeReversoDoSistema) {
  auto [nome, tempo] = medir([](Motor& m) { return dns_reverso(m, LOCAL, 1s); });
  EXPECT_FALSE(nome.empty());  // loopback has a name in every hosts file
  // A lookup that merely returns the address as text has not found a name.
  EXPECT_NE(nome, LOCAL);
  auto [invalido, _] = medir([](Motor& m) { return dns_reverso(m, "nao-e-ip", 1s); });
  EXPECT_EQ(invalido, "");
}

// ---- beyond the rules: the multicast questions and the mDNS details -------------------------

std::string dhip(const std::string& corpo) {
  // Least significant byte first, the opposite of `u16`: a body of 300 bytes (0x012C) gives 2C 01
  // 00 00.
  auto le32 = [](std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  const auto n = static_cast<std::uint32_t>(corpo.size());
  // Eight fields of four bytes make a 32-byte header, the same value written in the first field.
  // The body's length appears twice, and both must match the JSON that follows.
  return le32(32) + "DHIP" + le32(0) + le32(0) + le32(n) + le32(0) + le32(n) + le32(0) + corpo;
}

TEST(SondasAnuncios, FabricantesRespostasDistintasNaOrdem) {
  const std::string sadp_a = "<ProbeMatch><MAC>c0-56-e3-00-00-01</MAC><IPv4Address>192.168.1.64</IPv4Address>"
                             "<DeviceDescription>DS-A</DeviceDescription></ProbeMatch>";
  const std::string sadp_b = "<ProbeMatch><MAC>c0-56-e3-00-00-02</MAC><IPv4Address>192.168.1.65</IPv4Address>"
                             "</ProbeMatch>";
  ServidorUdp srv([&](const std::string& q) {
    // The repeated answer and the junk must both vanish, leaving two devices in order of arrival.
    // The second has no description but is kept all the same.
    if (q.find("<Probe>") != std::string::npos) return std::vector<std::string>{sadp_a, "lixo", sadp_a, sadp_b};
    Json info = {{"DeviceType", "MHDX 3116"}, {"IPv4Address", {{"IPAddress", "10.9.9.9"}}}};
    return std::vector<std::string>{
        dhip(Json{{"method", "client.notifyDevInfo"}, {"mac", "00:1a:3f:00:00:01"}, {"params", {{"deviceInfo", info}}}}
                 .dump())};
  });
  // Loopback stands in for the group: what is gathered and how it is read is what is tested.
  auto [hik, _h] = medir([&](Motor& m) { return sadp(m, 400ms, nullptr, LOCAL, srv.porta()); });
  ASSERT_EQ(hik.size(), 2u);
  EXPECT_EQ(texto(hik[0], "modelo"), "DS-A");
  EXPECT_EQ(texto(hik[1], "ip"), "192.168.1.65");
  auto [dh, _d] = medir([&](Motor& m) { return dhdiscover(m, 400ms, nullptr, LOCAL, srv.porta()); });
  ASSERT_EQ(dh.size(), 1u);
  // The MAC is normalised: colons removed and letters in upper case.
  EXPECT_EQ(texto(dh[0], "mac"), "001A3F000001");
  auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0], detalhe::sonda_sadp());
  EXPECT_EQ(pedidos[1], detalhe::sonda_dhdiscover());
}

TEST(SondasAnuncios, EscutaTerminaQuandoOCorteChega) {
  ServidorUdp srv([](const std::string&) { return std::vector<std::string>{}; });
  rede::Motor m;
  rede::Corte fim;
  auto inicio = std::chrono::steady_clock::now();
  // The lambda is called in place, and its coroutine uses captures stored in the lambda object.
  // That temporary lives until the full statement ends, which is after `rodar` returns.
  m.rodar([&]() -> asio::awaitable<void> {
    co_await rede::em_paralelo(m, 2, 2, [&](std::size_t i) -> asio::awaitable<void> {
      if (i == 0) {
        // The window is an hour, so only the cut at 300 ms can end the listening within the 3 s
        // allowed.
        co_await ssdp_multicast(m, std::chrono::hours(1), &fim, LOCAL, srv.porta());
      } else {
        co_await rede::pausa(m, 300ms);
        fim.cortar();
      }
    });
  }());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
}

TEST(SondasAnuncios, SsdpMulticastGuardaARespostaComLocalizacao) {
  ServidorUdp srv([](const std::string&) {
    return std::vector<std::string>{"HTTP/1.1 200 OK\r\nSERVER: QNAP\r\nST: upnp:rootdevice\r\n\r\n",
                                    "HTTP/1.1 200 OK\r\nSERVER: QNAP\r\nLOCATION: http://127.0.0.1/d.xml\r\n\r\n",
                                    "HTTP/1.1 200 OK\r\nSERVER: outro\r\nLOCATION: http://127.0.0.1/e.xml\r\n\r\n"};
  });
  auto [r, _] = medir([&](Motor& m) { return ssdp_multicast(m, 400ms, nullptr, LOCAL, srv.porta()); });
  // The first answer has no location and is passed over; the second is kept, and the third does
  // not replace it. This differs from `onvif_multicast`, where the last answer wins.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(texto(r.at(LOCAL), "location"), "http://127.0.0.1/d.xml");
  EXPECT_EQ(srv.pedidos().at(0), detalhe::pedido_ssdp(LOCAL, srv.porta()));
}

// A device whose unicast search stays silent: the multicast answer's description fills the
// blanks; its mDNS details name it. The rules' own map is untouched.
TEST(SondasAnuncios, IdentificacaoComAnunciosNaoMexeNasRegras) {
  Pedidos recebidos;
  ServidorTcp desc(responder(recebidos, [](const std::string&) {
    return http("200 OK", "", "<root><device><friendlyName>NAS-BACKUP</friendlyName><modelName>TS-253D</modelName>"
                              "<serialNumber>Q21B</serialNumber></device></root>");
  }));
  const std::string nome_instancia = "Sala._googlecast._tcp.local";
  ServidorUdp udp([&](const std::string& q) {
    // Only the detailed services question is answered, so the basic rules find nothing by UDP.
    // Each TXT string starts with its length: 0x0c is the 12 bytes of "fn=TV Quarto" and 0x13 the
    // 19 of "md=Chromecast Ultra". The first literal is split because the "f" would otherwise join
    // the hex escape.
    if (q == detalhe::pergunta_servicos_mdns())
      return std::vector<std::string>{
          resposta_mdns("_googlecast._tcp.local", 12, detalhe::codificar_nome_dns(nome_instancia)),
          resposta_mdns(nome_instancia, 16, "\x0c" "fn=TV Quarto"s + "\x13" "md=Chromecast Ultra"s)};
    return std::vector<std::string>{};
  });
  Enderecos e{.netbios = udp.porta(), .mdns = udp.porta(), .ssdp = udp.porta(), .ws_discovery = udp.porta()};
  const Json multicast = {{"server", "QNAP"},
                          {"location", "http://127.0.0.1:" + std::to_string(desc.porta()) + "/description.xml"}};
  auto [r, tempo] = medir([&](Motor& m) { return identificar_com_anuncios(m, LOCAL, {}, multicast, e); });
  // A plain run against the same servers gives the reference: the announcements may add findings
  // beside the rules' map but must not change it.
  auto [regras, _] = medir([&](Motor& m) { return identificar(m, LOCAL, {}, e); });
  EXPECT_EQ(r.regras, regras);
  std::map<std::string, std::string> achados;
  std::set<std::string> evidencias;
  for (const auto& a : r.achados) {
    // Evidence entries share one field name and hold their own field and value inside, so they go
    // into a set; for the other fields the first finding is the one compared.
    if (a.campo == CAMPO_EVIDENCIAS) {
      evidencias.insert(texto(a.valor, "campo") + "=" + texto(a.valor, "valor") + " (" + a.tecnica + ")");
      continue;
    }
    if (!achados.count(a.campo)) achados[a.campo] = a.valor.get<std::string>() + " (" + a.tecnica + ")";
  }
  // The description's friendlyName lands in `nome_anunciado`, while `nome` comes from the "fn"
  // text of mDNS, so the two names do not compete.
  EXPECT_EQ(achados, (std::map<std::string, std::string>{{"server", "QNAP (ssdp-multicast)"},
                                                         {"modelo", "TS-253D (ssdp-multicast)"},
                                                         {"nome_anunciado", "NAS-BACKUP (ssdp-multicast)"},
                                                         {"serial", "Q21B (ssdp-multicast)"},
                                                         {"nome", "TV Quarto (mdns-txt)"}}));
  // What the answers said stays for the ranking after the rules, each by its technique.
  for (auto e : {"modelName=TS-253D (ssdp-multicast)", "friendlyName=NAS-BACKUP (ssdp-multicast)",
                 "server=QNAP (ssdp-multicast)", "md=Chromecast Ultra (mdns-txt)"})
    EXPECT_TRUE(evidencias.count(e)) << e;
  EXPECT_LT(tempo, 7s);

  // A location on another host is never followed.
  const Json alheio = {{"location", "http://127.0.0.2:" + std::to_string(desc.porta()) + "/description.xml"}};
  // The server already took connections in the first run, so the check compares the count before
  // and after instead of expecting zero.
  const auto antes = desc.aceitas();
  auto [r2, _2] = medir([&](Motor& m) { return identificar_com_anuncios(m, LOCAL, {}, alheio, e); });
  EXPECT_EQ(desc.aceitas(), antes);
}

}  // namespace
}  // namespace oskel::fingerprint
