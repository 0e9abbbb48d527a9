// A company's own Oskel Hub, paired with by --registrar ... --hub URL --hub-ca ARQ: the agent,
// run later with nothing of the technician's environment (as the system's service runs it),
// pushes its status to that hub, trusting the authorities kept with the pairing.
#include <gtest/gtest.h>

#include <fstream>

#include "core/agente/hub.hpp"
#include "test_agente_comum.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;

class HubProprio : public teste::AgenteComHub {};

TEST_F(HubProprio, OAgenteAchaOHubDoPareamentoSemVariaveisDeAmbiente) {
  ambiente.clear();
  const auto ca = tmp.caminho() / "hub-ca.pem";
  auto r = rodar({"--registrar", "AB12CD34EF56", "--hub", hub.base(), "--hub-ca", ca.string()});
  ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
  EXPECT_EQ(ler_texto(dados(std::string(hub::ARQUIVO_AUTORIDADES))), ler_texto(ca));
  // The technician's copy may go: the agent trusts the one in the data folder.
  fs::remove(ca);
  config_monitor::salvar({{"intervalo", 5}, {"redes", "127.0.0.1"}, {"inventario_em", tempo::iso8601(tempo::agora())}});
  iniciar();
  EXPECT_TRUE(esperar_envios(1)) << log();
  auto fim = terminar();
  EXPECT_EQ(fim.codigo, 0) << fim.erros;
  EXPECT_TRUE(no_log("Envio para a nuvem: " + hub.base() + "/corvexa")) << log();

  // Pairing anew with the same hub needs no authorities named again.
  r = rodar({"--registrar", "AB12CD34EF56"});
  EXPECT_EQ(r.codigo, 0) << r.saida;
  EXPECT_EQ(hub.pedidos(teste::HubFalso::Rota::registro).size(), 2u);
}

TEST_F(HubProprio, AutoridadesQueNaoSaoCertificadosSaoRecusadas) {
  ambiente.clear();
  std::ofstream(tmp.caminho() / "chave.pem") << "-----BEGIN PRIVATE KEY-----\nxx\n-----END PRIVATE KEY-----\n";
  auto r =
      rodar({"--registrar", "AB12CD34EF56", "--hub", hub.base(), "--hub-ca", (tmp.caminho() / "chave.pem").string()});
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.saida.find("não tem certificados em PEM"), std::string::npos) << r.saida;
  EXPECT_TRUE(hub.pedidos(teste::HubFalso::Rota::registro).empty());
  r = rodar({"--hub", hub.base()});
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.erros.find("--hub só vale com --registrar."), std::string::npos) << r.erros;
}

}  // namespace
}  // namespace oskel
