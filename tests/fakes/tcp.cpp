// TCP services that need no HTTP: silent ports (vendor SDK ports, SMB, RDP...), servers
// that greet first (FTP, SSH, Telnet) and the RTSP answer of a camera.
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

struct Rtsp {
  std::string server;  // empty: no Server header, as some firmwares do
  std::string realm;   // DESCRIBE asks for this Digest realm; empty answers 200 with no SDP
  std::string publico;
};

std::string resposta_rtsp(const Rtsp& cfg, std::string_view pedido) {
  std::string metodo(pedido.substr(0, pedido.find(' ')));
  std::string cseq = cabecalho(pedido, "CSeq");
  std::string linha = "RTSP/1.0 200 OK\r\n";
  std::string extra;
  if (metodo == "OPTIONS") {
    extra = "Public: " + cfg.publico + "\r\n";
  } else if (metodo == "DESCRIBE" && !cfg.realm.empty()) {
    linha = "RTSP/1.0 401 Unauthorized\r\n";
    extra = "WWW-Authenticate: Digest realm=\"" + cfg.realm + "\", nonce=\"8d2f1c5a7b3e\"\r\n";
  } else if (metodo != "DESCRIBE" && metodo != "TEARDOWN") {
    linha = "RTSP/1.0 405 Method Not Allowed\r\n";
  }
  std::string r = linha + "CSeq: " + (cseq.empty() ? "0" : cseq) + "\r\n";
  if (!cfg.server.empty()) r += "Server: " + cfg.server + "\r\n";
  return r + extra + "\r\n";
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
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(resposta_rtsp(cfg, pedido)), as_tuple(use_awaitable));
    if (ec) co_return;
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
  Rtsp cfg{texto_perfil(c, "server", ctx), texto_perfil(c, "realm", ctx), texto_perfil(c, "public", ctx)};
  if (cfg.publico.empty())
    cfg.publico = "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN, GET_PARAMETER, SET_PARAMETER";
  auto porta = static_cast<std::uint16_t>(inteiro(c, "porta").value_or(554));
  asio::co_spawn(ctx.io,
                 aceitar(tcp_ouvindo(ctx, porta), [cfg](tcp::socket s) { return atender_rtsp(std::move(s), cfg); }),
                 asio::detached);
}

}  // namespace oskel::falso
