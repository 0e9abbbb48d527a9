#pragma once
// Loopback servers for network tests. Each listens on a port the system picks, serves
// from threads of its own and is stopped and joined when destroyed. Blocking POSIX
// sockets, so they share nothing with the engine under test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oskel::teste {

inline sockaddr_in endereco_loopback(int porta = 0, const char* ip = "127.0.0.1") {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

inline int porta_de(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A port where nobody listens (it was just bound and released).
inline int porta_fechada(int tipo = SOCK_STREAM) {
  int fd = ::socket(AF_INET, tipo, 0);
  auto a = endereco_loopback();
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int p = porta_de(fd);
  ::close(fd);
  return p;
}

// Waits up to `ms` for the descriptor to be readable, or for `parar`.
inline bool esperar_leitura(int fd, const std::atomic<bool>& parar, int ms = 1000000) {
  for (int passado = 0; passado < ms && !parar; passado += 20) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

// A connection as the server's handler sees it.
struct Conexao {
  int fd;
  const std::atomic<bool>& parar;
  // What has arrived so far (waits up to `ms` for something).
  std::string ler(int ms = 2000) {
    char buf[4096];
    if (!esperar_leitura(fd, parar, ms)) return {};
    auto n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  void enviar(const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
  // Holds the connection open until the server stops.
  void segurar() {
    while (!parar) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

class ServidorTcp {
 public:
  // `atender` runs on a thread of its own for each connection; the connection is closed
  // when it returns. Without one, connections are accepted and closed at once.
  // `porta` 0: one the system picks; `porta()` is -1 when the given one could not be had.
  explicit ServidorTcp(std::function<void(Conexao&)> atender = {}, const char* ip = "127.0.0.1", int fila = 512,
                       int porta = 0)
      : atender_(std::move(atender)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int sim = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    auto a = endereco_loopback(porta, ip);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) porta_ = -1;
    ::listen(fd_, fila);
    if (porta_ == 0) porta_ = porta_de(fd_);
    aceitador_ = std::thread([this] { aceitar(); });
  }
  ~ServidorTcp() {
    parar_ = true;
    aceitador_.join();
    for (auto& t : conexoes_) t.join();
    ::close(fd_);
  }
  int porta() const { return porta_; }
  int aceitas() const { return aceitas_; }

 private:
  void aceitar() {
    while (!parar_) {
      if (!esperar_leitura(fd_, parar_, 50)) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++aceitas_;
      if (!atender_) {
        ::close(c);
        continue;
      }
      conexoes_.emplace_back([this, c] {
        Conexao con{c, parar_};
        atender_(con);
        ::close(c);
      });
    }
  }
  std::function<void(Conexao&)> atender_;
  int fd_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::atomic<int> aceitas_{0};
  std::thread aceitador_;
  std::vector<std::thread> conexoes_;
};

// A listener that never accepts and whose queue is already full: connections to it time out.
class PortaSurda {
 public:
  PortaSurda() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    auto a = endereco_loopback();
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 0);
    porta_ = porta_de(fd_);
    a.sin_port = htons(static_cast<uint16_t>(porta_));
    for (int i = 0; i < 3; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      enchimento_.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PortaSurda() {
    for (int c : enchimento_) ::close(c);
    ::close(fd_);
  }
  int porta() const { return porta_; }

 private:
  int fd_ = -1;
  int porta_ = 0;
  std::vector<int> enchimento_;
};

// Answers each datagram with the datagrams `responder` returns, from the same socket
// (or, with `de_outro_ip`, from a socket bound to that other loopback address).
class ServidorUdp {
 public:
  explicit ServidorUdp(std::function<std::vector<std::string>(const std::string&)> responder,
                       const char* de_outro_ip = nullptr)
      : responder_(std::move(responder)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    auto a = endereco_loopback();
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    porta_ = porta_de(fd_);
    saida_ = fd_;
    if (de_outro_ip) {
      saida_ = ::socket(AF_INET, SOCK_DGRAM, 0);
      auto b = endereco_loopback(0, de_outro_ip);
      ::bind(saida_, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    fio_ = std::thread([this] { servir(); });
  }
  ~ServidorUdp() {
    parar_ = true;
    fio_.join();
    if (saida_ != fd_) ::close(saida_);
    ::close(fd_);
  }
  int porta() const { return porta_; }
  int recebidos() const { return recebidos_; }

 private:
  void servir() {
    char buf[65536];
    while (!parar_) {
      if (!esperar_leitura(fd_, parar_, 50)) continue;
      sockaddr_in de{};
      socklen_t n = sizeof de;
      auto r = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&de), &n);
      if (r < 0) continue;
      ++recebidos_;
      for (const auto& resposta : responder_(std::string(buf, static_cast<std::size_t>(r))))
        ::sendto(saida_, resposta.data(), resposta.size(), 0, reinterpret_cast<sockaddr*>(&de), n);
    }
  }
  std::function<std::vector<std::string>(const std::string&)> responder_;
  int fd_ = -1;
  int saida_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::atomic<int> recebidos_{0};
  std::thread fio_;
};

// A TLS server with a throwaway self-signed certificate: reads the request (up to its
// empty line), then answers. `recebido` is every request of every connection, in order.
class ServidorTls {
 public:
  // The certificate is made before listening: making it inside the first handshake would
  // eat into the client's deadline.
  explicit ServidorTls(std::string resposta)
      : resposta_(std::move(resposta)), ctx_(contexto()), tcp_([this](Conexao& c) { atender(c); }) {}
  int porta() const { return tcp_.porta(); }
  std::string recebido() {
    std::lock_guard<std::mutex> l(m_);
    return recebido_;
  }
  static SSL_CTX* contexto() {
    static SSL_CTX* ctx = [] {
      SSL_CTX* c = SSL_CTX_new(TLS_server_method());
      EVP_PKEY* chave = EVP_EC_gen("P-256");  // instant, unlike an RSA key
      X509* cert = X509_new();
      ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
      X509_gmtime_adj(X509_getm_notBefore(cert), 0);
      X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
      X509_set_pubkey(cert, chave);
      X509_NAME* nome = X509_get_subject_name(cert);
      X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("camera"), -1, -1, 0);
      X509_set_issuer_name(cert, nome);
      X509_sign(cert, chave, EVP_sha256());
      SSL_CTX_use_certificate(c, cert);
      SSL_CTX_use_PrivateKey(c, chave);
      return c;
    }();
    return ctx;
  }

 private:
  // Reads the whole request (it may come in several records) before answering.
  void atender(Conexao& c) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, c.fd);
    if (SSL_accept(ssl) == 1) {
      std::string pedido;
      char buf[4096];
      while (pedido.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
          int e = SSL_get_error(ssl, n);
          if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
          break;
        }
        pedido.append(buf, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard<std::mutex> l(m_);
        recebido_ += pedido;
      }
      SSL_write(ssl, resposta_.data(), static_cast<int>(resposta_.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
  std::string resposta_;
  SSL_CTX* ctx_;
  std::mutex m_;
  std::string recebido_;
  ServidorTcp tcp_;
};

}  // namespace oskel::teste
