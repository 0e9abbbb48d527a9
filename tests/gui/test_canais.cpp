// The recorder channel test from the pop-up menu, against a recorder on loopback.
#include "core/monitoramento/intelbras.hpp"
#include "gui/teste_canais.hpp"
#include "janela_teste.hpp"
#include "suporte/servidor_http_falso.hpp"

namespace oskel::teste {
namespace {

using intelbras::caminhos::CAMERAS;
using intelbras::caminhos::ESTADOS;
using intelbras::caminhos::INFO_SISTEMA;
using intelbras::caminhos::TITULOS;

// Waits until the record holds n boxes in total, counting those from earlier steps. It looks up to
// 500 times, 20 ms apart, so it gives up after about 10 seconds. qWait keeps the event loop
// running, without which the answer could not reach the window.
bool esperar_caixa(DialogosRoteiro& d, std::size_t n) {
  for (int i = 0; i < 500 && d.caixas.size() < n; ++i) QTest::qWait(20);
  return d.caixas.size() >= n;
}

TEST_F(JanelaTeste, CanaisDoGravador) {
  ServidorHttpFalso nvr("Digest", "admin", "senha123");
  nvr.responder(std::string(INFO_SISTEMA), "deviceType=NVD 3116 P\r\nserialNumber=5M0B7E1PAZ0032\r\n");
  nvr.responder(std::string(TITULOS),
                "table.ChannelTitle[0].Name=Portaria\r\ntable.ChannelTitle[1].Name=Garagem com nome bem comprido demais\r\n");
  // The recorder counts channels from 0 and the screen from 1, so channel 0 here is shown as
  // "Canal 1".
  nvr.responder(std::string(ESTADOS),
                "states[0].channel=0\r\nstates[0].connectionState=Connected\r\n"
                "states[1].channel=1\r\nstates[1].connectionState=unConnected\r\n");
  nvr.responder(std::string(CAMERAS), "camera[0].Channel=0\r\ncamera[0].DeviceInfo.Address=10.1.1.101\r\n");
  // The web port has to be the one the fake server got. The second device has a user but no
  // password, which is enough to stop the test before any request.
  na_tela({disp("127.0.0.1", "AA0000000001", {{"tipo", "NVR"}, {"porta_web", nvr.porta()}}),
           disp("127.0.0.2", "AA0000000002", {{"usuario", "admin"}})});

  // Without a login it says where to put one.
  selecionar("127.0.0.2");
  tabela().testar_canais();
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Falta usuário/senha");

  auto& d = app->estado.dispositivos[0];
  d["usuario"] = "admin";
  // The blanks are meant to be trimmed before the login; sent as typed, they would not match the
  // server's password.
  d["senha"] = " senha123 ";
  selecionar("127.0.0.1");
  tabela().testar_canais();
  // Set before the answer arrives, as the request runs while the window stays usable.
  EXPECT_EQ(app->texto_status().toStdString(), "Consultando os canais do gravador 127.0.0.1…");
  ASSERT_TRUE(esperar_caixa(*dialogos, 2));
  EXPECT_EQ(dialogos->caixas[1].titulo, "Canais do gravador");
  // Channel 2 has its name cut at 28 characters, which ends in "comprid", and no address in
  // brackets because the recorder reported a camera for channel 0 alone.
  EXPECT_EQ(dialogos->caixas[1].texto,
            "Modelo: NVD 3116 P   Série: 5M0B7E1PAZ0032\nLeitura por: NVR (Connected)\n1 online · 1 offline · 2 "
            "canal(is)\n\n🟢  Canal  1  Portaria  (10.1.1.101)\n🔴  Canal  2  Garagem com nome bem comprid\n\nNo "
            "monitoramento, cada canal aparece como uma linha dentro do grupo deste gravador (opção '📼 Canais dos "
            "gravadores Intelbras').");
  EXPECT_EQ(app->texto_status().toStdString(), "Gravador 127.0.0.1: 1 canal(is) ok, 1 offline.");

  // Refused credentials come back as the recorder's own error.
  nvr.trocar_senha("outra");
  // The device still holds the old password, so the server now answers 401.
  tabela().testar_canais();
  ASSERT_TRUE(esperar_caixa(*dialogos, 3));
  EXPECT_EQ(dialogos->caixas[2].tipo, "erro");
  EXPECT_EQ(dialogos->caixas[2].titulo, "Não foi possível ler os canais");
  EXPECT_NE(dialogos->caixas[2].texto.find("Gravador 127.0.0.1\n\nusuário ou senha do gravador recusados (401)\n\n"),
            std::string::npos)
      << dialogos->caixas[2].texto;
}

TEST(TextoCanais, MaisDeQuarentaEDesconhecido) {
  std::vector<Json> canais;
  // One more than the 40 lines the text shows. A null "online" means unknown: it counts as neither
  // online nor offline, hence 0, 0 and 41 in the summary.
  for (int i = 1; i <= 41; ++i)
    canais.push_back({{"canal", i}, {"nome", "C"}, {"online", nullptr}, {"ip", ""}, {"origem", "perda de vídeo"}});
  auto t = gui::texto_canais(Json::object(), canais);
  EXPECT_EQ(t.rfind("Modelo: ?   Série: ?\n", 0), 0u);
  EXPECT_NE(t.find("0 online · 0 offline · 41 canal(is)"), std::string::npos);
  EXPECT_NE(t.find("⚪  Canal 40  C\n…\n"), std::string::npos);
  // Channel 41 is in the total but has no line of its own; the ellipsis stands in its place.
  EXPECT_EQ(t.find("Canal 41"), std::string::npos);
  EXPECT_NE(gui::texto_canais(Json::object(), {}).find("Leitura por: -\n"), std::string::npos);
}

}  // namespace
}  // namespace oskel::teste
