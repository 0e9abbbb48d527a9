#pragma once
// A loopback HTTP client that sends exactly the bytes it is given (no client library sends an
// endless header or pipelines requests) and reads answers as they come, each wait bounded so
// a server that neither answers nor closes fails the test instead of hanging it.
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::teste {

struct RespostaBruta {
  int status = 0;
  std::string cabecalhos;  // as they came, lower-cased
  std::string corpo;
};

class ClienteBruto {
 public:
  explicit ClienteBruto(std::uint16_t porta, const std::string& endereco = "127.0.0.1") : soquete_(io_) {
    soquete_.connect({asio::ip::make_address_v4(endereco), porta});
  }

  // Sends `inicio`, then `repetido` over and over until `total` bytes went in all; false as
  // soon as the server stops taking them (it closed, or took nothing for `prazo`).
  bool enviar(std::string_view inicio, std::string_view repetido = {}, std::size_t total = 0,
              std::chrono::seconds prazo = std::chrono::seconds(30)) {
    if (!escrever(inicio, prazo)) return false;
    std::size_t enviado = inicio.size();
    while (!repetido.empty() && enviado < total) {
      if (!escrever(repetido, prazo)) return false;
      enviado += repetido.size();
    }
    return true;
  }

  // The next answer on the connection (status line, headers, a Content-Length body); nothing
  // when the server closed first or sent nothing for `prazo`.
  std::optional<RespostaBruta> ler_resposta(std::chrono::seconds prazo = std::chrono::seconds(30)) {
    for (;;) {
      if (auto r = extrair()) return r;
      if (fechou_ || !receber(prazo)) return std::nullopt;
    }
  }

  // True once the server closed the connection (or reset it); false when it is still open
  // after `prazo` without sending anything more. What it sent before is kept for ler_resposta.
  bool fechada(std::chrono::seconds prazo = std::chrono::seconds(30)) {
    while (!fechou_)
      if (!receber(prazo)) return fechou_;
    return true;
  }

  const std::string& recebido() const { return buffer_; }

 private:
  bool escrever(std::string_view dados, std::chrono::seconds prazo) {
    asio::error_code erro;
    bool feito = false;
    asio::async_write(soquete_, asio::buffer(dados.data(), dados.size()), [&](asio::error_code e, std::size_t) {
      erro = e;
      feito = true;
    });
    esperar(feito, prazo);
    return feito && !erro;
  }

  // False when nothing came within `prazo`.
  bool receber(std::chrono::seconds prazo) {
    char bloco[16384];
    asio::error_code erro;
    std::size_t n = 0;
    bool feito = false;
    soquete_.async_read_some(asio::buffer(bloco), [&](asio::error_code e, std::size_t lidos) {
      erro = e;
      n = lidos;
      feito = true;
    });
    esperar(feito, prazo);
    if (!feito) return false;
    buffer_.append(bloco, n);
    if (erro) fechou_ = true;
    return true;
  }

  void esperar(bool& feito, std::chrono::seconds prazo) {
    io_.restart();
    io_.run_for(prazo);
    if (!feito) {
      // Given up: the pending operation ends cancelled before its locals go away.
      asio::error_code ignorado;
      soquete_.cancel(ignorado);
      io_.restart();
      io_.run();
    }
  }

  std::optional<RespostaBruta> extrair() {
    const auto fim_cabecalhos = buffer_.find("\r\n\r\n");
    if (fim_cabecalhos == std::string::npos) return std::nullopt;
    RespostaBruta r;
    if (buffer_.compare(0, 5, "HTTP/") != 0 || buffer_.size() < 12) return std::nullopt;
    r.status = std::stoi(buffer_.substr(9, 3));
    r.cabecalhos = buffer_.substr(0, fim_cabecalhos);
    for (auto& c : r.cabecalhos) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t tamanho = 0;
    if (auto p = r.cabecalhos.find("\r\ncontent-length:"); p != std::string::npos)
      tamanho = std::stoul(r.cabecalhos.substr(p + 17));
    const std::size_t inicio = fim_cabecalhos + 4;
    if (buffer_.size() < inicio + tamanho) return std::nullopt;
    r.corpo = buffer_.substr(inicio, tamanho);
    buffer_.erase(0, inicio + tamanho);
    return r;
  }

  asio::io_context io_;
  asio::ip::tcp::socket soquete_;
  std::string buffer_;
  bool fechou_ = false;
};

}  // namespace oskel::teste
