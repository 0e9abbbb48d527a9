// Long work off the window's thread: the window keeps running its timers while the job
// runs, the progress box shows the job's steps, the outcome or the error comes back once.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

using namespace std::chrono_literals;

TEST_F(JanelaTeste, TrabalhoLongoNaoPrendeAJanelaEMostraOsPassos) {
  app->show();
  std::atomic<bool> soltar{false};
  int concluiu = 0, falhou = 0;
  gui::TrabalhoFundo::iniciar(
      *app, app.get(), "Gerando…",
      [&soltar](gui::Progresso& p) {
        p.passo("Passo 2 de 4", 2, 4);
        while (!soltar) std::this_thread::sleep_for(10ms);
      },
      [&] { ++concluiu; }, [&](const std::string&) { ++falhou; });
  EXPECT_EQ(gui::TrabalhoFundo::em_andamento(), 1);

  // The window's own timers keep firing while the job runs.
  int tiques = 0;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] { ++tiques; });
  relogio.start(20);
  QTest::qWait(700);
  EXPECT_GE(tiques, 10);
  auto* caixa = app->findChild<QDialog*>("progresso");
  ASSERT_TRUE(caixa);
  EXPECT_TRUE(caixa->isVisible());
  EXPECT_EQ(caixa->windowModality(), Qt::WindowModal);
  EXPECT_EQ(caixa->findChild<QLabel*>()->text().toStdString(), "Passo 2 de 4");
  EXPECT_EQ(caixa->findChild<QProgressBar*>()->value(), 500);
  EXPECT_EQ(concluiu, 0);

  soltar = true;
  esperar_trabalhos(5000);
  QTest::qWait(300);
  EXPECT_EQ(concluiu, 1);
  EXPECT_EQ(falhou, 0);
  EXPECT_FALSE(app->findChild<QDialog*>("progresso"));
}

TEST_F(JanelaTeste, TrabalhoQueFalhaEntregaOTextoDoErro) {
  std::string erro;
  bool concluiu = false;
  gui::TrabalhoFundo::iniciar(
      *app, app.get(), "Gerando…", [](gui::Progresso&) { throw std::runtime_error("Disco cheio."); },
      [&] { concluiu = true; }, [&](const std::string& e) { erro = e; });
  esperar_trabalhos(5000);
  EXPECT_EQ(erro, "Disco cheio.");
  EXPECT_FALSE(concluiu);
}

TEST_F(JanelaTeste, JanelaFechadaComTrabalhoEmCursoEsperaOFimSemEntregar) {
  std::atomic<bool> terminou{false};
  bool entregue = false;
  gui::TrabalhoFundo::iniciar(
      *app, app.get(), "Gerando…",
      [&terminou](gui::Progresso&) {
        std::this_thread::sleep_for(300ms);
        terminou = true;
      },
      [&] { entregue = true; }, {});
  app.reset();  // joins the worker
  EXPECT_TRUE(terminou);
  EXPECT_FALSE(entregue);
  EXPECT_EQ(gui::TrabalhoFundo::em_andamento(), 0);
}

}  // namespace
}  // namespace oskel::teste
