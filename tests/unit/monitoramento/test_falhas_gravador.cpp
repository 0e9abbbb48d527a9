// Recorders that break the protocol (garbage instead of HTTP, an answer dripped a byte at
// a time, a reset): raw TCP servers, so these run on Linux only.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/monitoramento/intelbras.hpp"
#include "core/monitoramento/monitor.hpp"
#include "suporte/servidores_rede.hpp"
#include "unit/monitoramento/projeto_nvr.hpp"

namespace oskel::monitor {
namespace {

using namespace std::chrono_literals;
using namespace teste_monitor;
using intelbras::ErroGravador;
using intelbras::GravadorIntelbras;

const detalhe::Checagem ECO{true, 1.5};

std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErroGravador& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

void resetar(teste::Conexao& c) {
  linger l{1, 0};
  ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Servers that do not speak HTTP properly: each gives a "sem resposta" error, never a hang.
TEST(GravadorComFalhas, LixoGotejamentoEResetSaoFalhasDeRede) {
  teste::ServidorTcp lixo([](teste::Conexao& c) {
    c.ler();
    c.enviar("\x16\x03\x01 isto não é HTTP\r\n\r\n");
  });
  teste::ServidorTcp gotejando([](teste::Conexao& c) {
    c.ler();
    for (char ch : std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")) {
      if (c.parar) return;
      c.enviar(std::string(1, ch));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  teste::ServidorTcp reset([](teste::Conexao& c) {
    c.ler();
    resetar(c);
  });
  auto pedir = [](int porta) {
    return erro_de([&] { GravadorIntelbras("127.0.0.1", "a", "b", porta, false, 1.0).info(); });
  };
  EXPECT_EQ(pedir(lixo.porta()).rfind("sem resposta do gravador (resposta que não é HTTP", 0), 0u) << pedir(lixo.porta());
  EXPECT_EQ(pedir(gotejando.porta()), "sem resposta do gravador (tempo esgotado (1 s))");
  auto r = pedir(reset.porta());
  EXPECT_EQ(r.rfind("sem resposta do gravador (", 0), 0u) << r;
}

// Garbage and a reset are failures of the recorder, not of the monitor: an error to show,
// and the next round asks again.
TEST(GravadorComFalhas, GravadorQueRespondeLixoOuDerrubaAConexaoViraErroENovaTentativa) {
  std::atomic<int> conexoes{0};
  teste::ServidorTcp lixo([&](teste::Conexao& c) {
    ++conexoes;
    c.ler();
    c.enviar(std::string("\0\xff\xfe lixo sem cabeçalho\r\n\r\n", 25));
  });
  teste::ServidorTcp reset([&](teste::Conexao& c) {
    ++conexoes;
    c.ler();
    resetar(c);
  });
  for (int porta : {lixo.porta(), reset.porta()}) {
    conexoes = 0;
    Monitor m;
    definir(m, projeto_nvr(porta));
    m.consultar_gravadores();
    const std::string erro = texto(m.gravadores_status()[0], "erro");
    EXPECT_EQ(erro.rfind("sem resposta do gravador (", 0), 0u) << erro;
    m.consultar_gravadores();
    EXPECT_EQ(conexoes, 2) << erro;
    EXPECT_EQ(m.rodadas_gravadores(), 2u);
  }
}

// A recorder that drips its answer: the recorder thread waits out its request while
// snapshots stay instant and the device passes go on; then the error is state.
TEST(GravadorComFalhas, GravadorQueGotejaNaoParaOMonitor) {
  teste::ServidorTcp gotejando([](teste::Conexao& c) {
    c.ler();
    for (int i = 0; i < 200 && !c.parar; ++i) {
      c.enviar(i == 0 ? "HTTP/1.1 200 OK\r\n" : "X");
      std::this_thread::sleep_for(50ms);
    }
  });
  auto m = std::make_unique<Monitor>(5);
  m->substituir_checagem([](const Json&) { return ECO; });
  auto p = projeto_nvr(gotejando.porta());
  definir(*m, p);
  m->iniciar();
  std::this_thread::sleep_for(500ms);
  auto antes = std::chrono::steady_clock::now();
  auto linhas = m->snapshot();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s) << "a leitura não espera o gravador";
  EXPECT_EQ(linhas.size(), 2u);
  for (int i = 0; i < 1000 && m->rodadas_gravadores() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(m->rodadas_gravadores(), 1u);
  EXPECT_EQ(m->gravadores_status()[0]["erro"], "sem resposta do gravador (tempo esgotado (6 s))");
  EXPECT_GE(m->passes(), 2u);
  EXPECT_TRUE(m->rodando());
  auto fim = std::chrono::steady_clock::now();
  m.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - fim, 2s);
}

}  // namespace
}  // namespace oskel::monitor
