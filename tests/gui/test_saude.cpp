// The site's health in the window: the device table's column with its coloured mark, the
// findings window and its copy, and a check run from the scan tab on a worker.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include "gui/janela_saude.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel::teste {
namespace {

constexpr int COLUNA_SAUDE = 12;

Json achado(const char* tipo, const char* gravidade, const std::string& texto_achado) {
  return {{"tipo", tipo}, {"gravidade", gravidade}, {"texto", texto_achado}};
}

class JanelaSaudeTeste : public JanelaTeste {};

TEST_F(JanelaSaudeTeste, ColunaComMarcaEJanelaDosAchadosQueCopia) {
  auto com_achados = disp("10.0.0.11", "AABBCC000011",
                          {{"saude",
                            {{"verificado_em", "21/07/2026 14:00"},
                             {"achados",
                              {achado("titulo_diferente", "media", "o canal 2 se chama \"Hall\""),
                               achado("sem_video", "alta", "Câmera (10.0.0.11): sem vídeo")}}}}});
  auto ok = disp("10.0.0.12", "AABBCC000012", {{"saude", {{"verificado_em", "21/07/2026 14:00"}}}});
  na_tela({com_achados, ok, disp("10.0.0.13", "AABBCC000013")});
  EXPECT_EQ(coluna(COLUNA_SAUDE), (std::vector<std::string>{"🔴 sem vídeo +1", "🟢 OK", ""}));

  app->executar_acao(QString::fromStdString(std::string(gui::ACAO_SAUDE)));
  auto janelas = app->findChildren<gui::JanelaSaude*>();
  ASSERT_EQ(janelas.size(), 1);
  auto* j = janelas.front();
  const auto& linhas = j->tabela()->modelo()->linhas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].celulas[2].toStdString(), "Câmera (10.0.0.11): sem vídeo");  // the serious first
  EXPECT_EQ(linhas[1].celulas[0].toStdString(), "🟡 média");
  for (auto* b : j->findChildren<QPushButton*>())
    if (b->text() == "Copiar lista") b->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "[alta] 10.0.0.11 — Câmera (10.0.0.11): sem vídeo\n[média] 10.0.0.11 — o canal 2 se chama \"Hall\"");
}

TEST_F(JanelaSaudeTeste, SemConferenciaExplicaComoConferir) {
  na_tela({disp("10.0.0.11")});
  app->executar_acao(QString::fromStdString(std::string(gui::ACAO_SAUDE)));
  EXPECT_TRUE(app->findChildren<gui::JanelaSaude*>().isEmpty());
  ASSERT_FALSE(dialogos->caixas.empty());
  EXPECT_EQ(dialogos->caixas.back().titulo, "Saúde do sítio");
}

// The quick mode does not identify the devices: the box waits for a mode that does.
TEST_F(JanelaSaudeTeste, CaixaSoNosModosQueIdentificam) {
  for (auto [modo, pode] : {std::pair{"rapido", false}, std::pair{"completo", true}, std::pair{"profundo", true}}) {
    aba().definir_modo(modo);
    EXPECT_EQ(aba().caixa_saude()->isEnabled(), pode) << modo;
  }
}

TEST_F(JanelaSaudeTeste, ConferenciaDaAbaDeVarreduraNumTrabalhador) {
  // A camera on loopback whose RTSP port is closed: the check's outcome lands on its row.
  auto cam = disp("127.0.0.1", "", {{"porta_rtsp", porta_fechada()}, {"porta_web", porta_fechada()}});
  // A camera gone since an earlier check: its old findings do not stay as if current.
  auto antiga = disp("127.0.0.2", "AABBCC000022",
                     {{"offline", true},
                      {"saude", {{"verificado_em", "01/01/2024 10:00"}, {"achados", {achado("relogio", "alta", "velho")}}}}});
  na_tela({cam, antiga});
  aba().caixa_saude()->setChecked(true);
  aba().conferir_saude();
  EXPECT_TRUE(aba().varrendo());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        app->processar_fila();
        return !aba().varrendo();
      },
      20000));
  EXPECT_EQ(coluna(COLUNA_SAUDE), (std::vector<std::string>{"🟡 RTSP fechado", ""}));
  EXPECT_FALSE(app->estado.dispositivos[1].contains("saude"));
  EXPECT_EQ(texto(app->estado.dispositivos[0]["saude"]["video"], "texto"), "RTSP fechado");
  EXPECT_NE(app->texto_status().toStdString().find("Saúde: 1 câmera(s), 0 com vídeo"), std::string::npos)
      << app->texto_status().toStdString();
}

}  // namespace
}  // namespace oskel::teste
