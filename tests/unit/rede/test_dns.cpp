// Reverse names through the engine's own resolver, against DNS servers of the test's own on
// the loopback (the system's resolver is never asked): one that answers, and one that never
// does. Plain Asio sockets, so the same test runs on Linux and in the Windows build.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <thread>

#include "core/rede/motor.hpp"
#include "core/rede/sondas.hpp"

namespace oskel::rede {
namespace {

using namespace std::chrono_literals;

// A DNS server on 127.0.0.1: each question goes to `responder`; an empty answer is none.
class ServidorDns {
 public:
  explicit ServidorDns(std::function<std::string(const std::string&)> responder)
      : responder_(std::move(responder)), socket_(io_, {asio::ip::address_v4::loopback(), 0}) {
    receber();
    fio_ = std::thread([this] { io_.run(); });
  }
  ~ServidorDns() {
    io_.stop();
    fio_.join();
  }
  int porta() const { return socket_.local_endpoint().port(); }
  int recebidos() const { return recebidos_; }

 private:
  void receber() {
    socket_.async_receive_from(asio::buffer(buf_), de_, [this](const asio::error_code& ec, std::size_t n) {
      if (ec) return;
      ++recebidos_;
      auto r = responder_(std::string(buf_.data(), n));
      asio::error_code e;
      if (!r.empty()) socket_.send_to(asio::buffer(r), de_, 0, e);
      receber();
    });
  }

  std::function<std::string(const std::string&)> responder_;
  asio::io_context io_;
  asio::ip::udp::socket socket_;
  asio::ip::udp::endpoint de_;
  std::array<char, 1500> buf_{};
  std::atomic<int> recebidos_{0};
  std::thread fio_;
};

// The PTR answer to a question: its header and question, then one record pointing back at
// the question's name.
std::string resposta_ptr(const std::string& q, std::string nome) {
  if (q.size() < 12) return {};
  std::string r = q.substr(0, 2) + std::string("\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 10) + q.substr(12);
  nome.push_back('\0');
  r += std::string("\xC0\x0C\x00\x0C\x00\x01\x00\x00\x00\x3C\x00", 11) + static_cast<char>(nome.size()) + nome;
  return r;
}

double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

TEST(NomeReverso, RespondidoOuNoPrazo) {
  ServidorDns dns([](const std::string& q) {
    return resposta_ptr(q, "\x0b"
                           "camera-sala\x05local");
  });
  ServidorDns mudo([](const std::string&) { return std::string(); });

  std::vector<std::string> nomes(3, "?");
  {
    Motor m;
    ASSERT_TRUE(detalhe::servidores_dns(m, "127.0.0.1:" + std::to_string(dns.porta())));
    // One after the other: with nothing pending the resolver closes its socket, and the next
    // lookup opens another.
    m.rodar([&]() -> asio::awaitable<void> {
      for (std::size_t i = 0; i < nomes.size(); ++i) {
        const std::string ip = "198.51.100." + std::to_string(20 + i);
        nomes[i] = co_await nome_reverso(m, ip, 1s);
      }
    }());
  }
  EXPECT_EQ(nomes, std::vector<std::string>(3, "camera-sala.local"));

  constexpr std::size_t N = 200;
  nomes.assign(N, "?");
  auto t0 = Relogio::now();
  {
    Motor m;
    ASSERT_TRUE(detalhe::servidores_dns(m, "127.0.0.1:" + std::to_string(mudo.porta())));
    m.rodar(em_paralelo(m, N, N, [&](std::size_t i) -> asio::awaitable<void> {
      const std::string ip = "198.51.100." + std::to_string(i + 1);
      nomes[i] = co_await nome_reverso(m, ip, 400ms);
    }));
  }
  // Every lookup ends at its deadline, and the engine with them: nothing waits for the resolver.
  EXPECT_LT(segundos_desde(t0), 1.2);
  EXPECT_EQ(nomes, std::vector<std::string>(N, ""));
  EXPECT_GE(mudo.recebidos(), 1);
}

}  // namespace
}  // namespace oskel::rede
