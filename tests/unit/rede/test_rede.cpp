// The async network engine against real sockets on the loopback (and, for what the
// loopback cannot show, inside a network namespace of the test's own).
#include "core/rede/sondas.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "core/rede/motor.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/rede_isolada.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel::rede {
namespace {

using teste::Conexao;

double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

template <class F>
auto rodar(F corpo, std::function<bool()> cancelar = {}) {
  Motor m(std::move(cancelar));
  return m.rodar(corpo(m));
}

TEST(MotorRede, ConexaoTcpDizComoTerminou) {
  teste::ServidorTcp aberto;
  teste::PortaSurda surda;
  struct Caso {
    const char* nome;
    std::string ip;
    int porta;
    Estado esperado;
    double min_s, max_s;
  };
  std::vector<Caso> casos = {
      {"aberta", "127.0.0.1", aberto.porta(), Estado::sucesso, 0, 0.3},
      {"fechada", "127.0.0.1", teste::porta_fechada(), Estado::recusado, 0, 0.3},
      {"sem resposta", "127.0.0.1", surda.porta(), Estado::prazo, 0.28, 1.5},
      {"endereço inválido", "300.1.1.1", 80, Estado::erro, 0, 0.1},
      {"porta inválida", "127.0.0.1", 0, Estado::erro, 0, 0.1},
  };
  for (const auto& c : casos) {
    auto t0 = Relogio::now();
    auto e = rodar([&](Motor& m) { return tcp_conectar(m, c.ip, c.porta, 300ms); });
    double s = segundos_desde(t0);
    EXPECT_EQ(nome_estado(e), std::string(nome_estado(c.esperado))) << c.nome;
    EXPECT_GE(s, c.min_s) << c.nome;
    EXPECT_LE(s, c.max_s) << c.nome;
  }
}

TEST(MotorRede, TrocaTcpParaNoDelimitadorNoLimiteNaLeituraUnicaOuNoFechamento) {
  teste::ServidorTcp segura([](Conexao& c) {
    c.ler();
    c.enviar("HTTP/1.1 200 OK\r\nServer: x\r\n\r\ncorpo");
    c.segurar();
  });
  teste::ServidorTcp fecha([](Conexao& c) {
    c.ler();
    c.enviar("tudo e fim");
  });
  teste::ServidorTcp calado([](Conexao& c) { c.segurar(); });
  teste::ServidorTcp gotejando([](Conexao& c) {
    while (!c.parar) {
      c.enviar("x");
      std::this_thread::sleep_for(50ms);
    }
  });
  struct Caso {
    const char* nome;
    int porta;
    PedidoTcp pedido;
    Estado esperado;
    std::string prefixo;
    double max_s;
  };
  std::vector<Caso> casos = {
      {"delimitador", segura.porta(), PedidoTcp().enviar("GET / HTTP/1.1\r\n\r\n").ate("\r\n\r\n"), Estado::sucesso,
       "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", 1.0},
      {"limite de bytes", segura.porta(), PedidoTcp().enviar("GET /\r\n").limite(4), Estado::sucesso, "HTTP", 1.0},
      {"leitura única", segura.porta(), PedidoTcp().enviar("OPTIONS\r\n").uma_leitura(8), Estado::sucesso, "HTTP/1.1",
       1.0},
      {"o outro lado fecha", fecha.porta(), PedidoTcp().enviar("oi"), Estado::sucesso, "tudo e fim", 1.0},
      {"aceita e não responde", calado.porta(), PedidoTcp().com_prazo(300ms), Estado::prazo, "", 1.0},
      {"prazo total", gotejando.porta(), PedidoTcp().com_prazo(1s).com_prazo_total(400ms), Estado::prazo, "xx", 1.0},
      {"recusada", teste::porta_fechada(), PedidoTcp().enviar("oi"), Estado::recusado, "", 0.5},
  };
  for (const auto& c : casos) {
    auto t0 = Relogio::now();
    auto r = rodar([&](Motor& m) { return trocar_tcp(m, "127.0.0.1", c.porta, c.pedido); });
    EXPECT_EQ(nome_estado(r.estado), std::string(nome_estado(c.esperado))) << c.nome;
    EXPECT_EQ(r.dados.substr(0, c.prefixo.size()), c.prefixo) << c.nome;
    EXPECT_LE(segundos_desde(t0), c.max_s) << c.nome;
  }
  // The single read keeps to its size even when more has arrived.
  auto r = rodar(
      [&](Motor& m) { return trocar_tcp(m, "127.0.0.1", segura.porta(), PedidoTcp().enviar("x").uma_leitura(8)); });
  EXPECT_EQ(r.dados, "HTTP/1.1");
}

TEST(MotorRede, TlsSemVerificarOCertificado) {
  teste::ServidorTls servidor("HTTP/1.0 200 OK\r\n\r\nola");
  auto r = rodar([&](Motor& m) {
    return trocar_tcp(m, "127.0.0.1", servidor.porta(),
                      PedidoTcp().enviar("GET / HTTP/1.0\r\n\r\n").com_tls("127.0.0.1"));
  });
  EXPECT_EQ(r.estado, Estado::sucesso);
  EXPECT_EQ(r.dados, "HTTP/1.0 200 OK\r\n\r\nola");
  EXPECT_EQ(servidor.recebido(), "GET / HTTP/1.0\r\n\r\n");
  // A plain server behind a TLS request is a failed handshake, not a hang.
  teste::ServidorTcp simples([](Conexao& c) {
    c.ler();
    c.enviar("HTTP/1.0 400 Bad Request\r\n\r\n");
  });
  auto t0 = Relogio::now();
  auto falha = rodar([&](Motor& m) { return trocar_tcp(m, "127.0.0.1", simples.porta(), PedidoTcp().com_tls()); });
  EXPECT_EQ(falha.estado, Estado::erro);
  EXPECT_LT(segundos_desde(t0), 1.0);
}

TEST(MotorRede, UdpUmaRespostaVariasRecusaESilencio) {
  teste::ServidorUdp eco([](const std::string& s) { return std::vector<std::string>{"eco:" + s}; });
  teste::ServidorUdp tres([](const std::string&) { return std::vector<std::string>{"1", "2", "3"}; });
  teste::ServidorUdp calado([](const std::string&) { return std::vector<std::string>{}; });
  teste::ServidorUdp de_outro([](const std::string&) { return std::vector<std::string>{"intruso"}; }, "127.0.0.2");

  auto um = rodar([&](Motor& m) { return perguntar_udp(m, "127.0.0.1", eco.porta(), "oi"); });
  ASSERT_EQ(um.estado, Estado::sucesso);
  ASSERT_EQ(um.respostas.size(), 1u);
  EXPECT_EQ(um.respostas[0].dados, "eco:oi");
  EXPECT_EQ(um.respostas[0].ip, "127.0.0.1");
  EXPECT_EQ(um.respostas[0].porta, eco.porta());

  auto t0 = Relogio::now();
  auto varias = rodar(
      [&](Motor& m) { return perguntar_udp(m, "127.0.0.1", tres.porta(), "?", PedidoUdp().com_prazo(300ms).todas()); });
  EXPECT_GE(segundos_desde(t0), 0.28);
  EXPECT_EQ(varias.estado, Estado::sucesso);
  ASSERT_EQ(varias.respostas.size(), 3u);
  EXPECT_EQ(varias.respostas[2].dados, "3");

  auto truncada =
      rodar([&](Motor& m) { return perguntar_udp(m, "127.0.0.1", eco.porta(), "abcdef", PedidoUdp().tamanho(5)); });
  ASSERT_EQ(truncada.respostas.size(), 1u);
  EXPECT_EQ(truncada.respostas[0].dados, "eco:a");

  t0 = Relogio::now();
  auto recusada = rodar([&](Motor& m) { return perguntar_udp(m, "127.0.0.1", teste::porta_fechada(SOCK_DGRAM), "?"); });
  EXPECT_EQ(recusada.estado, Estado::recusado);
  EXPECT_LT(segundos_desde(t0), 0.5);

  auto silencio =
      rodar([&](Motor& m) { return perguntar_udp(m, "127.0.0.1", calado.porta(), "?", PedidoUdp().com_prazo(200ms)); });
  EXPECT_EQ(silencio.estado, Estado::prazo);
  EXPECT_EQ(calado.recebidos(), 1);

  // A unicast question takes answers only from the address it asked.
  auto intruso = rodar(
      [&](Motor& m) { return perguntar_udp(m, "127.0.0.1", de_outro.porta(), "?", PedidoUdp().com_prazo(200ms)); });
  EXPECT_EQ(intruso.estado, Estado::prazo);
  EXPECT_TRUE(intruso.respostas.empty());
}

// A device that answers one question with a flood: the gathering stops at its bound of
// answers or bytes, and a sender past its share is read and dropped while the others count.
TEST(MotorRede, UdpComMuitasRespostasParaNoTeto) {
  teste::ServidorUdp enxurrada([](const std::string&) { return std::vector<std::string>(3000, std::string(1000, 'x')); });
  auto t0 = Relogio::now();
  auto r = rodar([&](Motor& m) {
    return perguntar_udp(m, "127.0.0.1", enxurrada.porta(), "?", PedidoUdp().com_prazo(2s).todas().no_maximo(50, 1 << 20));
  });
  EXPECT_EQ(r.estado, Estado::sucesso);
  EXPECT_EQ(r.respostas.size(), 50u);
  EXPECT_LT(segundos_desde(t0), 1.5);  // it did not wait for the deadline
  auto bytes = rodar([&](Motor& m) {
    return perguntar_udp(m, "127.0.0.1", enxurrada.porta(), "?", PedidoUdp().com_prazo(2s).todas().no_maximo(1000, 20000));
  });
  EXPECT_EQ(bytes.respostas.size(), 20u);
  auto padrao = rodar(
      [&](Motor& m) { return perguntar_udp(m, "127.0.0.1", enxurrada.porta(), "?", PedidoUdp().com_prazo(2s).todas()); });
  EXPECT_LE(padrao.respostas.size(), PedidoUdp().max_respostas);
  auto cota = rodar([&](Motor& m) {
    return perguntar_udp(m, "127.0.0.1", enxurrada.porta(), "?",
                         PedidoUdp().com_prazo(300ms).todas().cota_por_remetente(3));
  });
  EXPECT_EQ(cota.estado, Estado::sucesso);
  EXPECT_EQ(cota.respostas.size(), 3u);
}

TEST(MotorRede, MuitasConexoesSemPassarDoLimite) {
  teste::ServidorTcp servidor({}, "127.0.0.1", 4096);
  const std::size_t n = 3000, limite = 300;
  std::size_t em_voo = 0, maximo = 0, abertas = 0;
  rodar([&](Motor& m) {
    return em_paralelo(m, n, limite, [&](std::size_t) -> asio::awaitable<void> {
      maximo = std::max(maximo, ++em_voo);
      if (co_await tcp_conectar(m, "127.0.0.1", servidor.porta(), 2s) == Estado::sucesso) ++abertas;
      --em_voo;
    });
  });
  EXPECT_EQ(abertas, n);
  EXPECT_EQ(maximo, limite);
}

TEST(MotorRede, LimitadorAtendeNaOrdemDeChegada) {
  std::vector<int> ordem;
  std::size_t juntos = 0, maximo = 0;
  rodar([&](Motor& m) -> asio::awaitable<void> {
    Limitador lim(m.contexto().get_executor(), 2);
    co_await em_paralelo(m, 6, 6, [&](std::size_t i) -> asio::awaitable<void> {
      auto vaga = co_await lim.entrar();
      ordem.push_back(static_cast<int>(i));
      maximo = std::max(maximo, ++juntos);
      co_await pausa(m, 20ms);
      --juntos;
    });
    EXPECT_EQ(lim.livres(), 2u);
  });
  EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(maximo, 2u);
}

TEST(MotorRede, CancelarParaONovoEFechaOQueEstaEmCurso) {
  teste::ServidorTcp calado([](Conexao& c) { c.segurar(); });
  auto inicio = Relogio::now();
  auto cancelar = [&] { return segundos_desde(inicio) > 0.2; };
  std::size_t comecadas = 0, canceladas = 0;
  rodar(
      [&](Motor& m) {
        return em_paralelo(m, 200, 20, [&](std::size_t) -> asio::awaitable<void> {
          ++comecadas;
          auto r = co_await trocar_tcp(m, "127.0.0.1", calado.porta(), PedidoTcp().com_prazo(10s));
          if (r.estado == Estado::cancelado) ++canceladas;
        });
      },
      cancelar);
  EXPECT_LT(segundos_desde(inicio), 1.5);
  EXPECT_EQ(comecadas, 20u);
  EXPECT_EQ(canceladas, 20u);
}

TEST(MotorRede, CorteEncerraSoAsSondasDele) {
  teste::PortaSurda surda;
  std::vector<Estado> estados(3);
  auto t0 = Relogio::now();
  rodar([&](Motor& m) -> asio::awaitable<void> {
    Corte corte;
    co_await em_paralelo(m, 3, 3, [&](std::size_t i) -> asio::awaitable<void> {
      if (i == 2) {
        co_await pausa(m, 100ms);
        corte.cortar();
        estados[i] = co_await tcp_conectar(m, "127.0.0.1", surda.porta(), 300ms);
      } else {
        estados[i] = co_await tcp_conectar(m, "127.0.0.1", surda.porta(), 5s, &corte);
      }
    });
  });
  EXPECT_EQ(estados[0], Estado::cancelado);
  EXPECT_EQ(estados[1], Estado::cancelado);
  EXPECT_EQ(estados[2], Estado::prazo);
  EXPECT_LT(segundos_desde(t0), 1.5);
}

TEST(MotorRede, TrabalhoBloqueanteVoltaAoFioDaVarredura) {
  auto fio_varredura = std::this_thread::get_id();
  std::thread::id fio_trabalho, fio_depois;
  int valor = rodar([&](Motor& m) -> asio::awaitable<int> {
    int v = co_await em_bloqueio(m, [&] {
      fio_trabalho = std::this_thread::get_id();
      return 42;
    });
    fio_depois = std::this_thread::get_id();
    co_return v;
  });
  EXPECT_EQ(valor, 42);
  EXPECT_NE(fio_trabalho, fio_varredura);
  EXPECT_EQ(fio_depois, fio_varredura);
}

TEST(MotorRede, FaltaDeDescritoresEsperaEmVezDeFechar) {
  // In a child, so the lowered limit does not reach the other tests.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    teste::ServidorTcp servidor({}, "127.0.0.1", 4096);
    Motor m;
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    // Room for a dozen sockets beyond what is open now, far below the engine's budget.
    int abertos = 0;
    for (int fd = 0; fd < 4096; ++fd)
      if (::fcntl(fd, F_GETFD) != -1) abertos = fd + 1;
    lim.rlim_cur = static_cast<rlim_t>(abertos + 12);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    std::size_t ok = 0;
    m.rodar([&]() -> asio::awaitable<void> {
      co_await em_paralelo(m, 300, 300, [&](std::size_t) -> asio::awaitable<void> {
        if (co_await tcp_conectar(m, "127.0.0.1", servidor.porta(), 2s) == Estado::sucesso) ++ok;
      });
    }());
    ::_exit(ok == 300 ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << "conexões falharam por falta de descritores";
}

TEST(MotorRede, PingNoLoopbackSeparaAsRespostas) {
  std::vector<std::optional<double>> latencias(40);
  auto t0 = Relogio::now();
  rodar([&](Motor& m) {
    return em_paralelo(m, latencias.size(), latencias.size(), [&](std::size_t i) -> asio::awaitable<void> {
      latencias[i] = co_await ping(m, "127.0.0." + std::to_string(i + 1), 1500ms);
    });
  });
  for (std::size_t i = 0; i < latencias.size(); ++i) {
    ASSERT_TRUE(latencias[i].has_value()) << "127.0.0." << i + 1;
    EXPECT_GE(*latencias[i], 0.0);
    EXPECT_LT(*latencias[i], 1500.0);
  }
  EXPECT_LT(segundos_desde(t0), 1.4);
  auto invalido = rodar([&](Motor& m) { return ping(m, "banana", 100ms); });
  EXPECT_FALSE(invalido.has_value());
}

// In a namespace with a veth pair to a peer: echo and neighbour resolution for a live
// address, nothing (after the deadline) for a silent one, nothing at once beyond the segment.
TEST(MotorRede, PingEVizinhoNumSegmentoIsolado) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::Vizinho viz;
    if (!viz.pronto()) return 10;
    if (!teste::comandos("ip link set lo up\n"
                         "ip link add ve0 type veth peer name ve1\n"
                         "ip link set ve1 netns " +
                         std::to_string(viz.pid()) +
                         "\n"
                         "ip addr add 10.77.1.1/24 dev ve0\n"
                         "ip link set ve0 up"))
      return 11;
    if (!viz.dentro("ip link set lo up; ip link set ve1 address 02:11:22:33:44:55; "
                    "ip addr add 10.77.1.2/24 dev ve1; ip link set ve1 up"))
      return 12;
    Motor m;
    std::optional<double> vivo, morto;
    std::string mac_vivo, mac_morto, mac_fora;
    double s_morto = 0, s_fora = 0;
    m.rodar([&]() -> asio::awaitable<void> {
      // The link needs a moment to come up.
      for (int i = 0; i < 20 && !vivo; ++i) vivo = co_await ping(m, "10.77.1.2", 300ms);
      mac_vivo = co_await resolver_mac(m, "10.77.1.2", 500ms);
      auto t0 = Relogio::now();
      co_await em_paralelo(m, 2, 2, [&](std::size_t i) -> asio::awaitable<void> {
        if (i == 0)
          morto = co_await ping(m, "10.77.1.3", 400ms);
        else
          mac_morto = co_await resolver_mac(m, "10.77.1.3", 400ms, false);
      });
      s_morto = segundos_desde(t0);
      t0 = Relogio::now();
      mac_fora = co_await resolver_mac(m, "10.88.0.1", 400ms);
      s_fora = segundos_desde(t0);
    }());
    if (!vivo) return 20;
    if (mac_vivo != "021122334455") return 21;
    if (morto || !mac_morto.empty()) return 22;
    if (s_morto < 0.38 || s_morto > 0.8) return 23;
    if (!mac_fora.empty() || s_fora > 0.05) return 24;
    if (!no_segmento_local(m, 0x0A4D0105) || no_segmento_local(m, 0x0A580001) || no_segmento_local(m, 0x7F000001))
      return 25;
    return 0;
  }));
}

// The whole segment at once: every address answers once with its MAC, the silent ones come
// back, and the sweep lasts one wait, not one per address; when everybody answered it ends
// at once. As root (our own ARP requests) and, in a child that gave up root, through the
// system's resolution and its neighbour table, fresh and then with the entries it left.
TEST(MotorRede, SegmentoInteiroDeUmaVez) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::Vizinho a, b;
    if (!a.pronto() || !b.pronto() || !teste::criar_ponte("10.77.4.1/24")) return 10;
    if (!teste::ligar(a, 1, "02:00:00:00:00:0a", "10.77.4.2/24 10.77.4.6/24") ||
        !teste::ligar(b, 2, "02:00:00:00:00:0b", "10.77.4.3/24"))
      return 11;
    const std::map<std::uint32_t, std::string> vivos = {
        {0x0A4D0402, "02000000000A"}, {0x0A4D0403, "02000000000B"}, {0x0A4D0406, "02000000000A"}};
    std::vector<std::uint32_t> todos, so_vivos;
    for (std::uint32_t ip = 0x0A4D0402; ip <= 0x0A4D0409; ++ip) todos.push_back(ip);
    for (const auto& [ip, mac] : vivos) so_vivos.push_back(ip);
    // 0: all answered and the rest silent; the time within [min, max].
    auto varrer = [&](const std::vector<std::uint32_t>& ips, double min_s, double max_s) {
      Motor m;
      std::map<std::uint32_t, std::string> respostas;
      int repetidas = 0;
      ResultadoVizinhos r;
      auto t0 = Relogio::now();
      m.rodar([&]() -> asio::awaitable<void> {
        r = co_await varrer_vizinhos(m, ips, PedidoVizinhos().com_prazo(400ms).em_rajadas_de(3),
                                     [&](std::uint32_t ip, const std::string& mac) {
                                       if (!respostas.emplace(ip, mac).second) ++repetidas;
                                     });
      }());
      double s = segundos_desde(t0);
      std::map<std::uint32_t, std::string> esperadas;
      std::vector<std::uint32_t> silenciosos;
      for (auto ip : ips) {
        if (vivos.count(ip))
          esperadas.emplace(ip, vivos.at(ip));
        else
          silenciosos.push_back(ip);
      }
      if (respostas != esperadas || repetidas) return 1;
      if (r.sem_resposta != silenciosos || !r.sem_decisao.empty()) return 2;
      if (s < min_s || s > max_s) return 3;
      return 0;
    };
    // The links need a moment before they carry anything.
    for (int i = 0; i < 30 && varrer(so_vivos, 0, 1) != 0; ++i) {
    }
    if (int c = varrer(todos, 0.38, 0.9)) return 20 + c;
    if (int c = varrer(so_vivos, 0, 0.2)) return 30 + c;
    if (!teste::comandos("ip neigh flush dev br0")) return 12;
    pid_t filho = ::fork();
    if (filho == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(40);
      if (plataforma::abrir_socket_arp()) ::_exit(41);  // really without the packet socket
      if (int c = varrer(todos, 0.38, 1.5)) ::_exit(50 + c);
      if (int c = varrer(todos, 0.38, 1.5)) ::_exit(60 + c);  // the entries it left, asked by arping
      ::_exit(0);
    }
    int estado = 0;
    while (::waitpid(filho, &estado, 0) < 0) {
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 99;
  }));
}

// Packets that come while the engine is busy wait in its socket's queue; when they overflow
// it the system drops them, and the engine says how many. With its own queue none is lost.
// The peer floods us with ARP requests of its own while the engine's loop is held up.
TEST(MotorRede, RespostasQueOSistemaDescartouSaoContadas) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::Vizinho viz;
    if (!viz.pronto() || !teste::criar_ponte("10.77.2.1/24")) return 10;
    if (!teste::ligar(viz, 1, "02:00:00:00:00:2a", "10.77.2.2/24")) return 11;
    auto inundar = [&viz] {
      pid_t pid = ::fork();
      if (pid == 0) {
        int ns = ::open(("/proc/" + std::to_string(viz.pid()) + "/ns/net").c_str(), O_RDONLY);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) ::_exit(1);
        auto s = plataforma::abrir_socket_arp();
        if (!s) ::_exit(2);
        for (const auto& i : plataforma::interfaces_ipv4())
          if (i.nome == "vp1")
            for (int k = 0; k < 5000; ++k) plataforma::enviar_pedido_arp(s->descritor, i, 0x0A4D0201);
        ::_exit(0);
      }
      ::waitpid(pid, nullptr, 0);
    };
    // Whether the peer was seen; nothing without a packet socket (no CAP_NET_RAW).
    auto ouvir = [&](Motor& m) {
      std::optional<bool> viu;
      m.rodar([&]() -> asio::awaitable<void> {
        EscutaArp escuta(m);
        if (!escuta.ativa()) co_return;
        co_await pausa(m, 20ms);
        inundar();  // nothing is read meanwhile
        std::this_thread::sleep_for(100ms);
        co_await pausa(m, 200ms);
        viu = escuta.respostas().count(0x0A4D0202) > 0;
      }());
      return viu;
    };
    Motor normal;
    auto viu = ouvir(normal);
    if (!viu) return 0;
    if (!*viu) return 20;
    if (respostas_descartadas(normal) != 0) return 21;
    Motor apertado;
    detalhe::limitar_recepcao(apertado, 4096);
    ouvir(apertado);
    auto d = respostas_descartadas(apertado);
    if (d == 0 || d > 5000) return 22;
    return 0;
  }));
}

}  // namespace
}  // namespace oskel::rede
