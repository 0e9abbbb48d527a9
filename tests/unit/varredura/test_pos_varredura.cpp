#include "core/varredura/pos_varredura.hpp"

#include <gtest/gtest.h>

#include "core/conhecimento/devices_db.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::pos_varredura {
namespace {

class PosVarredura : public ::testing::Test {
 protected:
  void SetUp() override { devices_db::detalhe::usar_arquivo(pasta.caminho() / "dispositivos.json"); }
  void TearDown() override { devices_db::detalhe::usar_arquivo({}); }
  teste::PastaTemporaria pasta;
};

TEST_F(PosVarredura, ClassificaAplicaONomeSalvoENomeiaOsDemais) {
  devices_db::definir("A4143712ABCD", {.apelido = "NVR do rack", .tipo_manual = "Gravador (DVR/NVR)"});
  std::vector<Dispositivo> lista = {
      // Stored name and type win over the classifier and the automatic name.
      Json::parse(R"({"ip": "192.168.1.11", "mac": "A4143712ABCD", "categoria_oui": "cftv",
                      "portas": [80, 554, 37777], "modelo": "NVD 3116", "tipo_modelo": "NVR"})"),
      // Named from the classified type and the model.
      Json::parse(R"({"ip": "192.168.1.50", "mac": "000000000050", "categoria_oui": "cftv",
                      "portas": [80, 554, 34567], "modelo": "MHDX 1108", "nome": "localhost"})"),
      // Nothing to go on.
      Json::parse(R"({"ip": "10.1.2.3", "mac": ""})"),
      Json::parse(R"({"ip": "", "rede": ""})"),
  };
  auto nomeados = preparar(lista);

  EXPECT_EQ(lista[0]["tipo"], "Gravador (DVR/NVR)");
  EXPECT_EQ(lista[0]["confianca"], 100);
  EXPECT_EQ(lista[0]["apelido"], "NVR do rack");
  EXPECT_FALSE(lista[0].contains("apelido_automatico"));
  EXPECT_EQ(lista[0]["motivos"][0], "Modelo reconhecido: NVD 3116 → NVR");
  EXPECT_EQ(lista[0]["rede"], "192.168.1.0/24");

  EXPECT_EQ(lista[1]["tipo"], "DVR");
  EXPECT_EQ(lista[1]["apelido"], "DVR - MHDX 1108");
  EXPECT_EQ(lista[1]["apelido_automatico"], true);

  EXPECT_EQ(lista[2]["tipo"], "Não identificado");
  EXPECT_EQ(lista[2]["confianca"], 5);
  EXPECT_EQ(lista[2]["apelido"], "Não identificado 3");
  EXPECT_EQ(lista[2]["rede"], "10.1.2.0/24");
  EXPECT_EQ(lista[3]["rede"], "—");

  ASSERT_EQ(nomeados.size(), 2u);
  EXPECT_EQ(nomeados[0]["ip"], "192.168.1.50");

  // With automatic naming off, unnamed devices stay unnamed.
  std::vector<Dispositivo> outra = {Json::parse(R"({"ip": "10.0.0.7", "modelo": "X1"})")};
  EXPECT_TRUE(preparar(outra, /*nome_automatico=*/false).empty());
  EXPECT_EQ(outra[0]["apelido"], "");
  EXPECT_EQ(outra[0]["rede"], "10.0.0.0/24");
}

}  // namespace
}  // namespace oskel::pos_varredura
