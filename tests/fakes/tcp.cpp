// TCP services that need no HTTP: silent ports (vendor SDK ports, SMB, RDP...), servers
// that greet first (FTP, SSH, Telnet) and the RTSP answer of a camera.
#include <map>

#include "../suporte/sps_de_teste.hpp"
#include "falso.hpp"

namespace oskel::falso {

namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using asio::ip::tcp;
constexpr auto OCIOSO = std::chrono::seconds(30);

// Accepts forever and hands each connection to `atender`.
template <typename F>
awaitable<void> aceitar(tcp::acceptor a, F atender) {
  for (;;) {
    auto [ec, s] = co_await a.async_accept(as_tuple(use_awaitable));
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    asio::co_spawn(a.get_executor(), atender(std::move(s)), asio::detached);
  }
}

// Reads and drops whatever comes until the peer closes or the connection idles out.
awaitable<void> escoar(tcp::socket& s) {
  char buf[2048];
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), as_tuple(use_awaitable));
    if (ec) co_return;
  }
}

struct Saudacao {
  std::string texto;     // sent on connect
  std::string resposta;  // sent after each line received (e.g. FTP's 530), may be empty
};

awaitable<void> saudar(tcp::socket s, Saudacao cfg) {
  Vigia vigia(s, OCIOSO);
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(cfg.texto), as_tuple(use_awaitable));
  if (ec) co_return;
  if (cfg.resposta.empty()) {
    co_await escoar(s);
    co_return;
  }
  std::string dados;
  char buf[1024];
  for (;;) {
    auto [e, lidos] = co_await s.async_read_some(asio::buffer(buf), as_tuple(use_awaitable));
    if (e) co_return;
    dados.append(buf, lidos);
    for (auto pos = dados.find('\n'); pos != std::string::npos; pos = dados.find('\n')) {
      bool sair = texto_util::minusculas(texto_util::aparar(dados.substr(0, pos))) == "quit";
      dados.erase(0, pos + 1);
      co_await asio::async_write(s, asio::buffer(sair ? std::string("221 Goodbye.\r\n") : cfg.resposta),
                                 as_tuple(use_awaitable));
      if (sair) co_return;
    }
  }
}

// One stream of a camera or recorder: what its SDP says and whether video really comes.
struct Fluxo {
  std::string codec = "H264";  // "H264", "H265" or "JPEG"
  int largura = 1920;
  int altura = 1080;
  bool video = true;           // false: PLAY is answered and nothing ever comes
};

struct Rtsp {
  std::string server;  // empty: no Server header, as some firmwares do
  std::string realm;   // DESCRIBE asks for this realm
  std::string publico;
  // The login its requests need ("Digest" or "Basic"); without one and without streams,
  // DESCRIBE with a realm always answers 401, as before.
  std::string esquema, usuario, senha;
  std::map<std::string, Fluxo> fluxos;  // path (with its query) -> stream
  std::string ip;
};

// "rtsp://host[:port]/path?query" -> "/path?query".
std::string caminho_da_url(std::string_view url) {
  auto pos = url.find("://");
  if (pos == std::string_view::npos) return std::string(url);
  auto barra = url.find('/', pos + 3);
  return barra == std::string_view::npos ? std::string("/") : std::string(url.substr(barra));
}

// The stream a URL names: the path itself, or the path less its track ("/trackID=1").
const Fluxo* fluxo_de(const Rtsp& cfg, const std::string& caminho) {
  if (auto it = cfg.fluxos.find(caminho); it != cfg.fluxos.end()) return &it->second;
  for (const auto& [c, f] : cfg.fluxos)
    if (caminho.size() > c.size() && caminho.compare(0, c.size(), c) == 0 &&
        (caminho[c.size()] == '/' || c.back() == '/'))
      return &f;
  return nullptr;
}

std::string sdp_de(const Rtsp& cfg, const Fluxo& f) {
  std::string v;
  if (f.codec == "H265") {
    v = "m=video 0 RTP/AVP 98\r\na=rtpmap:98 H265/90000\r\na=fmtp:98 sprop-sps=" +
        teste::base64_de_teste(teste::sps_h265(f.largura, f.altura)) + "\r\n";
  } else if (f.codec == "JPEG") {
    v = "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\na=framesize:26 " + std::to_string(f.largura) + "-" +
        std::to_string(f.altura) + "\r\n";
  } else {
    v = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;profile-level-id=640028;"
        "sprop-parameter-sets=" +
        teste::base64_de_teste(teste::sps_h264(f.largura, f.altura)) + ",aO48sA==\r\n";
  }
  return "v=0\r\no=- 1 1 IN IP4 " + cfg.ip + "\r\ns=Media Presentation\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n" +
         v + "a=control:trackID=1\r\nm=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n";
}

struct Resposta {
  std::string texto;
  bool tocar = false;  // PLAY accepted: the stream starts after this answer
  bool video = false;
  bool encerrar = false;
};

Resposta resposta_rtsp(const Rtsp& cfg, std::string_view pedido) {
  std::string_view primeira = pedido.substr(0, pedido.find_first_of("\r\n"));
  std::string metodo(primeira.substr(0, primeira.find(' ')));
  auto e1 = primeira.find(' ');
  auto e2 = e1 == std::string_view::npos ? e1 : primeira.find(' ', e1 + 1);
  std::string url = e1 == std::string_view::npos ? std::string() : std::string(primeira.substr(e1 + 1, e2 - e1 - 1));
  const std::string caminho = caminho_da_url(url);
  std::string cseq = cabecalho(pedido, "CSeq");
  std::string linha = "RTSP/1.0 200 OK\r\n";
  std::string extra, corpo;
  Resposta r;
  const bool com_fluxos = !cfg.fluxos.empty();
  const bool precisa_login = !cfg.esquema.empty() && metodo != "OPTIONS" && metodo != "TEARDOWN";
  const bool logado = !precisa_login ||
                      login_aceito(cfg.esquema, cfg.realm, cfg.usuario, cfg.senha, metodo, cabecalho(pedido, "Authorization"));
  auto negar = [&] {
    linha = "RTSP/1.0 401 Unauthorized\r\n";
    extra = cfg.esquema == "Basic" ? "WWW-Authenticate: Basic realm=\"" + cfg.realm + "\"\r\n"
                                   : "WWW-Authenticate: Digest realm=\"" + cfg.realm + "\", nonce=\"" + nonce_novo() +
                                         "\"\r\n";
  };
  const Fluxo* f = com_fluxos ? fluxo_de(cfg, caminho) : nullptr;
  if (metodo == "OPTIONS") {
    extra = "Public: " + cfg.publico + "\r\n";
  } else if (metodo == "TEARDOWN") {
    r.encerrar = true;
  } else if (!com_fluxos) {
    if (metodo == "DESCRIBE" && !cfg.realm.empty()) {
      linha = "RTSP/1.0 401 Unauthorized\r\n";
      extra = "WWW-Authenticate: Digest realm=\"" + cfg.realm + "\", nonce=\"8d2f1c5a7b3e\"\r\n";
    } else if (metodo != "DESCRIBE") {
      linha = "RTSP/1.0 405 Method Not Allowed\r\n";
    }
  } else if (!logado) {
    negar();
  } else if (!f) {
    linha = "RTSP/1.0 404 Not Found\r\n";
  } else if (metodo == "DESCRIBE") {
    corpo = sdp_de(cfg, *f);
    extra = "Content-Base: " + url + (url.empty() || url.back() == '/' ? "" : "/") +
            "\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n";
  } else if (metodo == "SETUP") {
    extra = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 4F53424B;timeout=60\r\n";
  } else if (metodo == "PLAY") {
    extra = "Session: 4F53424B\r\nRange: npt=0.000-\r\n";
    r.tocar = true;
    r.video = f->video;
  } else {
    linha = "RTSP/1.0 405 Method Not Allowed\r\n";
  }
  r.texto = linha + "CSeq: " + (cseq.empty() ? "0" : cseq) + "\r\n";
  if (!cfg.server.empty()) r.texto += "Server: " + cfg.server + "\r\n";
  r.texto += extra + "\r\n" + corpo;
  return r;
}

// One RTP packet of video inside its interleaved frame (channel 0).
std::string quadro_video(std::uint16_t sequencia) {
  constexpr std::size_t CARGA = 1388;
  std::string p;
  p += '$';
  p += '\0';
  const std::size_t n = 12 + CARGA;
  p += static_cast<char>(n >> 8);
  p += static_cast<char>(n & 0xFF);
  p += static_cast<char>(0x80);
  p += static_cast<char>(96);
  p += static_cast<char>(sequencia >> 8);
  p += static_cast<char>(sequencia & 0xFF);
  p += std::string(8, '\x11');
  p += std::string(CARGA, '\x42');
  return p;
}

awaitable<void> atender_rtsp(tcp::socket s, Rtsp cfg) {
  Vigia vigia(s, OCIOSO);
  std::string sobra;
  for (;;) {
    std::string pedido = co_await ler_cabecalho(s, sobra, 8192);
    if (pedido.empty()) co_return;
    if (pedido.find("RTSP/") == std::string::npos) {
      co_await asio::async_write(s, asio::buffer(std::string("RTSP/1.0 400 Bad Request\r\n\r\n")),
                                 as_tuple(use_awaitable));
      co_return;
    }
    auto r = resposta_rtsp(cfg, pedido);
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(r.texto), as_tuple(use_awaitable));
    if (ec || r.encerrar) co_return;
    if (!r.tocar) continue;
    // The stream: a packet every few milliseconds (or nothing at all), until the client
    // closes or ends the session; its requests meanwhile are answered between packets.
    asio::steady_timer pausa(s.get_executor());
    std::uint16_t seq = 0;
    for (;;) {
      pausa.expires_after(std::chrono::milliseconds(4));
      co_await pausa.async_wait(as_tuple(use_awaitable));
      std::error_code e;
      if (s.available(e) > 0 || e) {
        if (e) co_return;
        std::string outro = co_await ler_cabecalho(s, sobra, 8192);
        if (outro.empty()) co_return;
        auto o = resposta_rtsp(cfg, outro);
        auto [ec2, n2] = co_await asio::async_write(s, asio::buffer(o.texto), as_tuple(use_awaitable));
        if (ec2 || o.encerrar) co_return;
      }
      if (!r.video) continue;
      auto [ec3, n3] = co_await asio::async_write(s, asio::buffer(quadro_video(seq++)), as_tuple(use_awaitable));
      if (ec3) co_return;
    }
  }
}

}  // namespace

void iniciar_tcp_mudo(Contexto& ctx, const Json& portas) {
  for (const auto& p : portas) {
    asio::co_spawn(ctx.io,
                   aceitar(tcp_ouvindo(ctx, p.get<std::uint16_t>()),
                           [](tcp::socket s) -> awaitable<void> {
                             Vigia vigia(s, OCIOSO);
                             co_await escoar(s);
                           }),
                   asio::detached);
  }
}

void iniciar_saudacoes(Contexto& ctx, const Json& lista) {
  for (const auto& item : lista) {
    Saudacao cfg{bytes_perfil(texto_perfil(item, "texto", ctx)), bytes_perfil(texto_perfil(item, "resposta", ctx))};
    asio::co_spawn(ctx.io,
                   aceitar(tcp_ouvindo(ctx, item.at("porta").get<std::uint16_t>()),
                           [cfg](tcp::socket s) { return saudar(std::move(s), cfg); }),
                   asio::detached);
  }
}

void iniciar_rtsp(Contexto& ctx, const Json& c) {
  Rtsp cfg;
  cfg.server = texto_perfil(c, "server", ctx);
  cfg.realm = texto_perfil(c, "realm", ctx);
  cfg.publico = texto_perfil(c, "public", ctx);
  cfg.ip = ctx.ip;
  if (c.contains("autenticacao")) {
    const Json& a = c["autenticacao"];
    cfg.esquema = texto(a, "esquema").empty() ? std::string("Digest") : texto(a, "esquema");
    cfg.usuario = texto(a, "usuario");
    cfg.senha = texto(a, "senha");
    if (cfg.realm.empty()) cfg.realm = texto_perfil(a, "realm", ctx);
    if (cfg.realm.empty()) cfg.realm = "RTSP Server";
  }
  if (c.contains("fluxos") && c["fluxos"].is_object())
    for (auto it = c["fluxos"].begin(); it != c["fluxos"].end(); ++it) {
      Fluxo f;
      f.codec = texto(*it, "codec").empty() ? f.codec : texto(*it, "codec");
      f.largura = static_cast<int>(inteiro(*it, "largura").value_or(f.largura));
      f.altura = static_cast<int>(inteiro(*it, "altura").value_or(f.altura));
      f.video = !it->contains("video") || flag(*it, "video");
      cfg.fluxos[it.key()] = f;
    }
  if (cfg.publico.empty())
    cfg.publico = "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN, GET_PARAMETER, SET_PARAMETER";
  auto porta = static_cast<std::uint16_t>(inteiro(c, "porta").value_or(554));
  asio::co_spawn(ctx.io,
                 aceitar(tcp_ouvindo(ctx, porta), [cfg](tcp::socket s) { return atender_rtsp(std::move(s), cfg); }),
                 asio::detached);
}

}  // namespace oskel::falso
