// The site's health from the window under X inside the simulated site: the technician keeps
// the recorders' and cameras' logins, ticks "Saúde do sítio", scans, and reads the Saúde
// column and the findings window. With OSKEL_CAPTURAS=<folder> both are captured there.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

#include "core/base/mac_utils.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/janela_saude.hpp"
#include "gui/tabela.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "integracao/sitio.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

using namespace std::chrono_literals;

constexpr int COLUNA_SAUDE = 12;

TEST(JanelaNoSitio, SaudeDoSitioNaColunaENaJanelaDosAchados) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (texto_util::comeca_com(texto(sitio.descricao(), "nome"), "Sítio saudável")) GTEST_SKIP();
  PastaTemporaria tmp;
  paths::fixar_pasta_dados(tmp.caminho());
  // The stores decide their file once per process: this test's logins and history go to its
  // own folder and the next window test of the process finds its own again.
  struct Esquecer {
    explicit Esquecer(const std::filesystem::path& pasta) {
      devices_db::detalhe::usar_arquivo(pasta / "dispositivos.json");
      historico::detalhe::usar_arquivo(pasta / "historico.json");
    }
    ~Esquecer() {
      devices_db::detalhe::usar_arquivo({});
      historico::detalhe::usar_arquivo({});
    }
  } esquecer(tmp.caminho());
  struct Login {
    const char* id;
    const char* usuario;
    const char* senha;
  };
  for (const auto& l : std::vector<Login>{{"nvr-hik", "admin", "Hik12345"},
                                          {"nvr-intelbras", "admin", "admin123"},
                                          {"nvr-intelbras-2", "admin", "nvr2024"},
                                          {"dvr-intelbras", "admin", "admin123"},
                                          {"xvr-dahua", "admin", "admin123"},
                                          {"cam-hik-1", "admin", "Hik12345"},
                                          {"cam-hik-2", "admin", "Hik12345"},
                                          {"cam-dahua", "admin", "admin123"}}) {
    devices_db::Campos c;
    c.usuario = l.usuario;
    c.senha = l.senha;
    devices_db::definir(sitio.dispositivo(l.id).mac, c);
  }
  gui::App app;
  app.resize(1500, 820);
  app.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
  auto& aba = *app.aba_varredura();
  QTest::keyClicks(aba.campo_alvo(), QString::fromStdString(sitio.alvo()));
  aba.caixa_saude()->setChecked(true);
  // Every box after the scan is answered as it comes.
  QTimer caixas;
  QObject::connect(&caixas, &QTimer::timeout, [] {
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      for (auto* b : caixa->buttons())
        if (b->text() == "OK" || b->text() == "Não") QTest::mouseClick(b, Qt::LeftButton);
  });
  caixas.start(100);
  QTest::mouseClick(aba.botao_iniciar(), Qt::LeftButton);
  const auto fim = std::chrono::steady_clock::now() + 300s;
  // The scan, then the health checks: the start button comes back after both.
  bool conferiu = false;
  while (std::chrono::steady_clock::now() < fim) {
    QTest::qWait(50);
    if (aba.botao_iniciar()->text() == "Conferindo...") conferiu = true;
    if (conferiu && aba.botao_iniciar()->isEnabled()) break;
  }
  ASSERT_TRUE(conferiu && aba.botao_iniciar()->isEnabled()) << "a saúde do sítio não terminou";
  caixas.stop();

  auto celula = [&](const char* id) {
    const auto mac = texto(mac_utils::formatos(sitio.dispositivo(id).mac), "colon");
    for (const auto& l : app.tabela_dispositivos()->vista()->modelo()->linhas())
      if (l.celulas[2].toStdString() == mac) return l.celulas[COLUNA_SAUDE].toStdString();
    return std::string("(sem linha)");
  };
  EXPECT_EQ(celula("cam-hik-1"), "🟢 OK");
  EXPECT_EQ(celula("cam-hik-2"), "🔴 relógio");
  EXPECT_EQ(celula("cam-uniview"), "🔴 sem gravação +1");
  EXPECT_TRUE(texto_util::comeca_com(celula("nvr-intelbras-2"), "🔴 ")) << celula("nvr-intelbras-2");
  EXPECT_TRUE(app.texto_status().startsWith("Saúde: ")) << app.texto_status().toStdString();

  app.executar_acao(QString::fromStdString(std::string(gui::ACAO_SAUDE)));
  auto janelas = app.findChildren<gui::JanelaSaude*>();
  ASSERT_EQ(janelas.size(), 1);
  auto* janela = janelas.front();
  EXPECT_GE(janela->tabela()->modelo()->linhas().size(), 10u);
  const auto copia = gui::JanelaSaude::texto_copia(app.estado.dispositivos);
  EXPECT_NE(copia.find("relógio 7 min atrasado: as gravações ficam com a hora errada"), std::string::npos);
  for (auto segredo : {"Hik12345", "admin123", "nvr2024"}) EXPECT_EQ(copia.find(segredo), std::string::npos);

  const QString pasta = qEnvironmentVariable("OSKEL_CAPTURAS");
  if (pasta.isEmpty()) return;
  QDir().mkpath(pasta);
  QTest::qWait(300);
  janela->grab().save(pasta + "/10-saude-achados.png");
  janela->close();
  // The table scrolled to its last columns, where Saúde is.
  auto* barra = app.tabela_dispositivos()->vista()->horizontalScrollBar();
  barra->setValue(barra->maximum());
  QTest::qWait(300);
  app.grab().save(pasta + "/10-saude-coluna.png");
}

}  // namespace
}  // namespace oskel::teste
