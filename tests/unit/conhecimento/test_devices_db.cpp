#include "core/conhecimento/devices_db.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/base/tempo.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::devices_db {
namespace {

class LojaDispositivos : public ::testing::Test {
 protected:
  void SetUp() override {
    tempo::definir_relogio([] { return *tempo::ler_data_hora("05/03/2025 14:07"); });
    arquivo = pasta.caminho() / "dispositivos.json";
    detalhe::usar_arquivo(arquivo);
  }
  void TearDown() override {
    detalhe::usar_arquivo({});
    tempo::definir_relogio({});
  }
  Json no_disco() { return ler_json(arquivo).value_or(Json()); }

  teste::PastaTemporaria pasta;
  std::filesystem::path arquivo;
};

TEST_F(LojaDispositivos, DefinirEObterPorMac) {
  EXPECT_EQ(total(), 0u);
  ASSERT_TRUE(definir("AABBCCDDEEFF", {.apelido = "Câmera Portaria", .local = "Entrada principal"}));
  auto r = obter("aabbccddeeff");
  EXPECT_EQ(r, Json::parse(R"({"apelido": "Câmera Portaria", "local": "Entrada principal", "obs": "",
      "ip_definido_manual": "", "tipo_manual": "", "modelo_manual": "", "usuario": "", "senha": ""})"));
  EXPECT_EQ(total(), 1u);
  EXPECT_EQ(obter("").at("apelido"), "");
  EXPECT_EQ(obter("112233445566").at("local"), "");
  EXPECT_FALSE(definir("", {.apelido = "x"}));
  EXPECT_EQ(total(), 1u);

  // The file: UTF-8 as itself, and `atualizado` from the clock.
  auto texto_arquivo = ler_texto(arquivo).value();
  EXPECT_NE(texto_arquivo.find("Câmera Portaria"), std::string::npos);
  EXPECT_EQ(no_disco()["AABBCCDDEEFF"]["atualizado"], "05/03/2025 14:07");

  // A fresh process reads it back.
  descartar();
  EXPECT_EQ(obter("AABBCCDDEEFF").at("apelido"), "Câmera Portaria");
}

TEST_F(LojaDispositivos, ArgumentoDadoVersusAusente) {
  ASSERT_TRUE(definir("AABBCCDDEEFF",
                      {.apelido = "Portaria", .tipo_manual = "Catraca", .usuario = " admin ", .senha = "s3nh@ "}));
  EXPECT_EQ(obter("AABBCCDDEEFF").at("senha"), "s3nh@");

  tempo::definir_relogio([] { return *tempo::ler_data_hora("06/03/2025 09:00"); });
  ASSERT_TRUE(definir("AABBCCDDEEFF", {}));  // nothing given: only the time changes
  auto r = no_disco()["AABBCCDDEEFF"];
  EXPECT_EQ(r["apelido"], "Portaria");
  EXPECT_EQ(r["tipo_manual"], "Catraca");
  EXPECT_EQ(r["atualizado"], "06/03/2025 09:00");

  ASSERT_TRUE(definir("AABBCCDDEEFF", {.apelido = "   ", .tipo_manual = "  "}));
  r = no_disco()["AABBCCDDEEFF"];
  EXPECT_EQ(r["apelido"], "");              // kept, empty
  EXPECT_FALSE(r.contains("tipo_manual"));  // removed
  EXPECT_EQ(r["usuario"], "admin");
  EXPECT_FALSE(r.contains("ip_definido_manual"));
}

TEST_F(LojaDispositivos, AplicarSobreUmaVarredura) {
  ASSERT_TRUE(definir("AABBCCDDEEFF", {.apelido = "NVR",
                                       .local = "Rack",
                                       .obs = "nota",
                                       .ip_definido_manual = "10.0.0.9",
                                       .tipo_manual = "NVR",
                                       .modelo_manual = "NVD 1432",
                                       .usuario = "admin",
                                       .senha = "x"}));
  std::vector<Dispositivo> lista = {
      Json::parse(R"({"ip": "10.0.0.9", "mac": "AABBCCDDEEFF", "tipo": "Câmera IP", "confianca": 60,
                      "modelo": "?", "apelido": ""})"),
      Json::parse(R"({"ip": "10.0.0.10", "mac": "", "apelido": "velho", "usuario": "u", "tipo": "DVR",
                      "confianca": 70})"),
  };
  aplicar(lista);
  EXPECT_EQ(lista[0]["tipo"], "NVR");
  EXPECT_EQ(lista[0]["tipo_manual"], "NVR");
  EXPECT_EQ(lista[0]["confianca"], 100);
  EXPECT_EQ(lista[0]["modelo"], "NVD 1432");
  EXPECT_EQ(lista[0]["obs_disp"], "nota");
  EXPECT_EQ(lista[0]["ip_definido_manual"], "10.0.0.9");
  EXPECT_EQ(lista[0]["senha"], "x");

  EXPECT_EQ(lista[1]["apelido"], "");
  EXPECT_EQ(lista[1]["local"], "");
  EXPECT_EQ(lista[1]["usuario"], "");
  EXPECT_EQ(lista[1]["senha"], "");
  EXPECT_EQ(lista[1]["tipo"], "DVR");
  EXPECT_EQ(lista[1]["confianca"], 70);
  EXPECT_FALSE(lista[1].contains("tipo_manual"));
}

TEST_F(LojaDispositivos, TiposPersonalizados) {
  definir("000000000001", {.tipo_manual = "Catraca"});
  definir("000000000002", {.tipo_manual = "Catraca"});
  definir("000000000003", {.tipo_manual = "DVR"});
  definir("000000000004", {.tipo_manual = "Antena"});
  EXPECT_EQ(tipos_personalizados(), (std::vector<std::string>{"Antena", "Catraca"}));
}

TEST_F(LojaDispositivos, ArquivoRuimCarregaVazioEEhGuardadoAntesDeSerSubstituido) {
  // Cut short, not an object, empty, nested deeper than any reader walks.
  const std::string profundo = "{\"AABBCCDDEEFF\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  const std::string casos[] = {R"({"AABBCCDDEEFF": {"apelido": "Portão", "senha": "s3nh)", "[1, 2]", "", profundo};
  for (const auto& conteudo : casos) {
    for (const auto& e : std::filesystem::directory_iterator(pasta.caminho())) std::filesystem::remove(e.path());
    { std::ofstream(arquivo, std::ios::binary) << conteudo; }
    descartar();
    teste::AvisosCapturados avisos;
    EXPECT_EQ(total(), 0u) << conteudo.substr(0, 40);
    EXPECT_EQ(obter("AABBCCDDEEFF").at("apelido"), "");
    // Reading alone moves nothing; the first save keeps the old bytes beside the new file.
    EXPECT_EQ(ler_texto(arquivo), conteudo);
    ASSERT_TRUE(definir("111111111111", {.apelido = "x"}));
    EXPECT_EQ(ler_texto(pasta.caminho() / "dispositivos.json.corrompido-20250305-140700"), conteudo);
    EXPECT_EQ(no_disco().size(), 1u);
    EXPECT_EQ(avisos.linhas().size(), 1u);
    ASSERT_TRUE(definir("222222222222", {.apelido = "y"}));
    EXPECT_EQ(no_disco().size(), 2u);
    EXPECT_EQ(avisos.linhas().size(), 1u);
  }

  // A record that is not an object reads as empty and is rebuilt by the next change.
  { std::ofstream(arquivo) << R"({"AABBCCDDEEFF": "lixo"})"; }
  descartar();
  EXPECT_EQ(obter("AABBCCDDEEFF").at("apelido"), "");
  ASSERT_TRUE(definir("AABBCCDDEEFF", {.local = "Sala"}));
  EXPECT_EQ(no_disco()["AABBCCDDEEFF"]["local"], "Sala");
}

TEST_F(LojaDispositivos, SenhasSoParaODono) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  ASSERT_TRUE(definir("AABBCCDDEEFF", {.usuario = "admin", .senha = "s3nh@"}));
  auto so_dono = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::mask, so_dono);
  std::filesystem::permissions(arquivo, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  ASSERT_TRUE(definir("AABBCCDDEEFF", {.apelido = "Portão"}));
  EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::mask, so_dono);
}

TEST_F(LojaDispositivos, SalvarFalhoEhFalso) {
  // The target is a folder: the rename over it fails.
  std::filesystem::create_directories(arquivo);
  EXPECT_FALSE(definir("AABBCCDDEEFF", {.apelido = "x"}));
  EXPECT_FALSE(salvar());
  // The change stays in memory.
  EXPECT_EQ(obter("AABBCCDDEEFF").at("apelido"), "x");
}

TEST_F(LojaDispositivos, OutroProcessoGravouNoMeioTempo) {
  ASSERT_TRUE(definir("000000000001", {.apelido = "Janela"}));
  // The agent rewrites the file with a record of its own.
  auto outro = no_disco();
  outro["000000000002"] = Json{{"apelido", "Do hub"}, {"atualizado", "05/03/2025 14:08"}};
  ASSERT_TRUE(gravar_json(arquivo, outro));
  ASSERT_TRUE(definir("000000000003", {.apelido = "Janela de novo"}));
  auto final = no_disco();
  EXPECT_EQ(final["000000000002"]["apelido"], "Do hub");
  EXPECT_EQ(final.size(), 3u);
  EXPECT_EQ(obter("000000000002").at("apelido"), "Do hub");
}

TEST_F(LojaDispositivos, MudancaNaoGravadaSobreviveAOutroProcesso) {
  // A save that failed (a folder in the way) keeps the change in memory...
  std::filesystem::create_directories(arquivo);
  EXPECT_FALSE(definir("000000000001", {.apelido = "Janela"}));
  std::filesystem::remove(arquivo);
  // ...another process then writes the file: the change is made on top of its records.
  ASSERT_TRUE(gravar_json(arquivo, Json{{"000000000002", {{"apelido", "Agente"}}}}));
  ASSERT_TRUE(definir("000000000003", {.apelido = "Outra"}));
  auto final = no_disco();
  EXPECT_EQ(final["000000000001"]["apelido"], "Janela");
  EXPECT_EQ(final["000000000002"]["apelido"], "Agente");
  EXPECT_EQ(final.size(), 3u);
}

TEST_F(LojaDispositivos, UmaTravaPorOperacao) {
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      for (int i = 0; i < 25; ++i) definir("T" + std::to_string(t) + "I" + std::to_string(i), {.apelido = "x"});
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(total(), 100u);
  EXPECT_EQ(no_disco().size(), 100u);
}

}  // namespace
}  // namespace oskel::devices_db
