#pragma once
// The simulated device: one process per device of the simulated site, driven by a JSON
// profile (see README.md beside this file). Each service binds its sockets when it is
// started (a port that cannot be bound ends the program, so the site notices) and then
// answers on the one io_context of the process.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"

namespace oskel::falso {

// What every service needs to know about the device it speaks for.
struct Contexto {
  asio::io_context& io;
  std::string ip;   // primary address (for LOCATION, XAddrs and the like)
  std::string mac;  // "AA:BB:CC:DD:EE:FF"
  // The folder of the site description: "{arquivo:REL}" reads REL beneath it.
  std::string pasta;
};

// "{ip}", "{mac}" and "{mac_hex}" replaced by the device's own values, and "{arquivo:REL}"
// by the bytes of the file REL beneath the description's folder (recorded answers kept as
// files); a file that cannot be read ends the program.
std::string preencher(std::string_view modelo, const Contexto& ctx);
// Text of a profile field with the placeholders filled in.
std::string texto_perfil(const Json& obj, std::string_view campo, const Contexto& ctx);
// A profile text that may stand for raw bytes: "hex:fffd18..." gives those bytes,
// anything else is taken as it is (UTF-8).
std::string bytes_perfil(const std::string& valor);

void iniciar_tcp_mudo(Contexto& ctx, const Json& portas);
void iniciar_saudacoes(Contexto& ctx, const Json& lista);
void iniciar_rtsp(Contexto& ctx, const Json& cfg);
void iniciar_http(Contexto& ctx, const Json& lista);
void iniciar_onvif(Contexto& ctx, const Json& cfg);
void iniciar_ssdp(Contexto& ctx, const Json& cfg);
void iniciar_mdns(Contexto& ctx, const Json& cfg);
void iniciar_netbios(Contexto& ctx, const Json& cfg);
void iniciar_sadp(Contexto& ctx, const Json& cfg);
void iniciar_dhdiscover(Contexto& ctx, const Json& cfg);

// A self-signed certificate and its key, both PEM, made at start.
struct Certificado {
  std::string cert_pem;
  std::string chave_pem;
};
Certificado gerar_certificado(const std::string& nome_comum);

// A UDP socket bound to 0.0.0.0:porta with address reuse, optionally joined to a
// multicast group on the device's interface.
asio::ip::udp::socket udp_ligado(Contexto& ctx, std::uint16_t porta, std::string_view grupo = {});
asio::ip::tcp::acceptor tcp_ouvindo(Contexto& ctx, std::uint16_t porta);

// Reads up to the end of a header block (a blank line), at most `limite` bytes; empty on
// close or error. What came after the block stays in `sobra` for the next request.
template <typename Fluxo>
asio::awaitable<std::string> ler_cabecalho(Fluxo& fluxo, std::string& sobra, std::size_t limite = 16384) {
  std::string dados = std::move(sobra);
  sobra.clear();
  char buf[4096];
  for (;;) {
    for (std::string_view fim : {"\r\n\r\n", "\n\n"}) {
      auto pos = dados.find(fim);
      if (pos != std::string::npos) {
        sobra = dados.substr(pos + fim.size());
        dados.resize(pos + fim.size());
        co_return dados;
      }
    }
    if (dados.size() >= limite) co_return std::string{};
    auto [ec, n] = co_await fluxo.async_read_some(asio::buffer(buf), asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::string{};
    dados.append(buf, n);
  }
}

// Closes a connection that stays idle too long, so a silent client never pins a socket.
class Vigia {
 public:
  template <typename Socket>
  Vigia(Socket& s, std::chrono::seconds prazo) : timer_(s.get_executor()) {
    timer_.expires_after(prazo);
    timer_.async_wait([&s](std::error_code ec) {
      if (!ec) s.close(ec);
    });
  }

 private:
  asio::steady_timer timer_;
};

// Answers every datagram that arrives on `s` with `responder(s, origin, message)`.
template <typename Responder>
asio::awaitable<void> escutar(asio::ip::udp::socket s, Responder responder) {
  std::string buf(9000, '\0');
  for (;;) {
    asio::ip::udp::endpoint origem;
    auto [ec, n] =
        co_await s.async_receive_from(asio::buffer(buf), origem, asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    co_await responder(s, origem, std::string_view(buf.data(), n));
  }
}

// A hostile device's flood: `mensagem` sent to `destino` again and again, as fast as the
// socket takes it, for `duracao`. Runs on its own, so other questions are still answered.
void inundar(asio::ip::udp::socket& s, asio::ip::udp::endpoint destino, std::string mensagem,
             std::chrono::milliseconds duracao);
// The flood settings of a profile section ("inundacao": {"duracao_ms": 3000}); zero when absent.
std::chrono::milliseconds duracao_inundacao(const Json& secao);

// Whether an Authorization value carries the login (`esquema` "Basic" or "Digest"; Digest
// checked against `metodo` and the uri it names, with or without qop).
bool login_aceito(std::string_view esquema, std::string_view realm, std::string_view usuario, std::string_view senha,
                  std::string_view metodo, std::string_view autorizacao);
// A fresh nonce for a challenge.
std::string nonce_novo();
// The body of a clock page: "onvif" (GetSystemDateAndTimeResponse), "dahua" (result=...) or
// "isapi" (<Time>), for this machine's time moved by `cfg.deslocamento_s`, or at the fixed
// UTC date `cfg.data` ("1900-01-01T00:00:00"); `ntp`, `fuso` as the device says them.
std::string corpo_hora(std::string_view tipo, const Json& cfg);

// One header of a request or reply block, any letter case; empty when absent.
std::string cabecalho(std::string_view bloco, std::string_view nome);

// Encoded DNS name: one length byte per label, then a zero byte.
std::string nome_dns(std::string_view nome);
void anexar16(std::string& s, unsigned v);
void anexar32(std::string& s, std::uint32_t v);

}  // namespace oskel::falso
