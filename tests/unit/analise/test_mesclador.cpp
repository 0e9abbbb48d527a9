/*
 * Checks the merge of a device list read from a file into the list of the current scan. Comparing
 * pairs the two by key and gives rows whose differing fields each carry a proposed side; the
 * choices can then be switched in bulk, and applying writes the chosen values to the scan list and
 * to the devices store. Rows must therefore be compared before they are applied. The last test
 * puts the CSV export and import in front of the same comparison.
 */
#include "core/analise/mesclador.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/conhecimento/devices_db.hpp"
#include "core/analise/importer.hpp"
#include "core/documentacao/report.hpp"
#include "suporte/lista_json.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel {
namespace {

using mesclador::Diferenca;

using teste::lista_json;

// The store is global, so each test points it at its own temporary folder and TearDown undoes that
// while the folder object is still alive. A test that applies rows without this fixture would
// write to whatever file the store is using. Both lists are built anew for each test, so changes
// made by applying do not carry over.
class Mesclador : public ::testing::Test {
 protected:
  void SetUp() override { devices_db::detalhe::usar_arquivo(pasta.caminho() / "dispositivos.json"); }
  void TearDown() override { devices_db::detalhe::usar_arquivo({}); }

  teste::PastaTemporaria pasta;
  std::vector<Dispositivo> atuais = lista_json(R"([
    {"ip": "192.168.1.10", "mac": "AAA111", "apelido": "Camera Portaria", "tipo": "Câmera IP",
     "apelido_automatico": true},
    {"ip": "192.168.1.11", "mac": "BBB222", "apelido": "", "tipo": "Não identificado", "confianca": 20},
    {"ip": "192.168.1.99", "mac": "EEE555", "apelido": "Equipamento novo"}])");
  // AAA111 and BBB222 are on both sides and differ in three fields each. CCC333 is only here and
  // EEE555 only in the scan. The spaces around one name must not survive the comparison.
  std::vector<Dispositivo> arquivo = lista_json(R"([
    {"ip": "192.168.1.10", "mac": "AAA111", "apelido": "Câmera 01 - Portaria", "local": "Entrada principal",
     "obs_disp": "PoE porta 4", "tipo": "Câmera IP"},
    {"ip": "192.168.1.11", "mac": "BBB222", "apelido": " Cerca perímetro ", "local": "Muro fundos",
     "tipo": "Cerca elétrica"},
    {"ip": "192.168.1.50", "mac": "CCC333", "apelido": "DVR antigo"}])");
};

TEST_F(Mesclador, DiferencasCampoACampoComAEscolhaProposta) {
  auto r = mesclador::comparar(arquivo, atuais);
  ASSERT_EQ(r.linhas.size(), 4u);
  std::vector<std::string> ordem;
  // Rows are grouped by situation, with those needing a decision first.
  for (auto& l : r.linhas) ordem.push_back(l.situacao + " " + l.ip);
  EXPECT_EQ(ordem, (std::vector<std::string>{"divergente 192.168.1.10", "divergente 192.168.1.11",
                                             "só no arquivo 192.168.1.50", "só na rede 192.168.1.99"}));
  EXPECT_EQ(r.linhas[0].chave, "AAA111");
  EXPECT_EQ(
      r.linhas[0].campos,
      (std::vector<Diferenca>{{"apelido", "Identificação / Nome", "Camera Portaria", "Câmera 01 - Portaria", "arquivo"},
                              {"local", "Local", "", "Entrada principal", "arquivo"},
                              {"obs_disp", "Observações", "", "PoE porta 4", "arquivo"}}));
  EXPECT_EQ(r.linhas[1].campos,
            (std::vector<Diferenca>{{"apelido", "Identificação / Nome", "", "Cerca perímetro", "arquivo"},
                                    {"local", "Local", "", "Muro fundos", "arquivo"},
                                    {"tipo", "Tipo", "Não identificado", "Cerca elétrica", "arquivo"}}));
  // A device on one side only has nothing to choose, so its row has no fields.
  EXPECT_TRUE(r.linhas[2].campos.empty());
  // Three fields on each of two devices make the 6. Comparing the dumped text also pins the order
  // of the keys.
  EXPECT_EQ(r.resumo.dump(), R"({"divergente":2,"só no arquivo":1,"só na rede":1,"divergencias":6})");
  EXPECT_EQ(mesclador::texto_resumo(r.resumo), "6 divergência(s) em 2 equipamento(s) | 1 só no arquivo | 1 só na rede");
  // Comparing changed nothing.
  EXPECT_EQ(texto(atuais[0], "apelido"), "Camera Portaria");

  // The result counts devices changed, not the six fields. The row found only in the file is not
  // added, so the list keeps its three devices.
  EXPECT_EQ(mesclador::aplicar(r.linhas, atuais), 2);
  EXPECT_EQ(texto(atuais[0], "apelido"), "Câmera 01 - Portaria");
  // Once the name comes from the file it no longer counts as automatic.
  EXPECT_FALSE(atuais[0].contains("apelido_automatico"));
  EXPECT_EQ(texto(atuais[1], "tipo"), "Cerca elétrica");
  // A type taken from the file is recorded as a manual choice, which also lifts the confidence
  // from 20 to 100.
  EXPECT_EQ(texto(atuais[1], "tipo_manual"), "Cerca elétrica");
  EXPECT_EQ(inteiro(atuais[1], "confianca"), 100);
  EXPECT_EQ(atuais.size(), 3u);
  EXPECT_EQ(texto(atuais[2], "apelido"), "Equipamento novo");
  EXPECT_EQ(devices_db::total(), 2u);
  auto a = devices_db::obter("AAA111");
  EXPECT_EQ(texto(a, "apelido"), "Câmera 01 - Portaria");
  EXPECT_EQ(texto(a, "local"), "Entrada principal");
  EXPECT_EQ(texto(a, "obs"), "PoE porta 4");
  // The type of AAA111 was the same on both sides, so it was not a choice and no manual type is
  // stored.
  EXPECT_EQ(texto(a, "tipo_manual"), "");
  auto b = devices_db::obter("BBB222");
  EXPECT_EQ(texto(b, "apelido"), "Cerca perímetro");
  EXPECT_EQ(texto(b, "local"), "Muro fundos");
  EXPECT_EQ(texto(b, "tipo_manual"), "Cerca elétrica");
  // Written to the file, so the next scan brings them back.
  auto arquivo = ler_json(pasta.caminho() / "dispositivos.json");
  ASSERT_TRUE(arquivo);
  EXPECT_EQ(texto((*arquivo)["BBB222"], "tipo_manual"), "Cerca elétrica");
  // A device seen only on the network is not written by the merge.
  EXPECT_FALSE(arquivo->contains("EEE555"));

  // Applying the same rows again finds nothing left to change.
  EXPECT_EQ(mesclador::aplicar(r.linhas, atuais), 0);
}

TEST_F(Mesclador, CelulaVaziaPropoeARedeEMarcarTodosPodeEsvaziar) {
  auto rede = lista_json(R"([{"ip": "10.0.0.1", "mac": "AA", "local": "Rack", "tipo": "DVR", "tipo_manual": "DVR"},
                        {"ip": "10.0.0.2", "apelido": "Sem MAC"}])");
  // The lower-case MAC must still pair with "AA", and a type of one space counts as empty.
  auto arq = lista_json(R"([{"ip": "10.0.0.1", "mac": "aa", "local": "", "tipo": " "},
                       {"ip": "10.0.0.2", "apelido": "Sensor"}])");
  auto r = mesclador::comparar(arq, rede);
  ASSERT_EQ(r.linhas.size(), 2u);
  ASSERT_EQ(r.linhas[0].campos.size(), 2u);
  EXPECT_EQ(r.linhas[0].campos[0].escolha, "rede");
  EXPECT_EQ(r.linhas[0].campos[1].escolha, "rede");
  // Without a MAC the key falls back to the address, marked by a prefix.
  EXPECT_EQ(r.linhas[1].chave, "IP:10.0.0.2");

  // Here the count is of fields: two on the first row and one on the second.
  EXPECT_EQ(mesclador::marcar_todos(r.linhas, "rede"), 3);
  EXPECT_EQ(mesclador::aplicar(r.linhas, rede), 0);
  EXPECT_EQ(devices_db::total(), 0u);
  // An unknown side is refused: nothing is counted and the earlier choices stay.
  EXPECT_EQ(mesclador::marcar_todos(r.linhas, "outro"), 0);
  EXPECT_EQ(r.linhas[1].campos[0].escolha, "rede");

  EXPECT_EQ(mesclador::marcar_todos(r.linhas, "arquivo"), 3);
  EXPECT_EQ(mesclador::aplicar(r.linhas, rede), 2);
  EXPECT_EQ(texto(rede[0], "local"), "");
  EXPECT_EQ(texto(rede[0], "tipo"), "");
  // Emptying the type clears only the shown value; the manual type stays, and it is also what the
  // store receives.
  EXPECT_EQ(texto(rede[0], "tipo_manual"), "DVR");
  EXPECT_EQ(texto(rede[1], "apelido"), "Sensor");
  // Only the device with a MAC reaches the store; the emptied place is stored as empty.
  EXPECT_EQ(devices_db::total(), 1u);
  EXPECT_EQ(texto(devices_db::obter("AA"), "tipo_manual"), "DVR");
  // The raw value is compared because a null would not equal an empty string, so this tells a
  // stored empty place from none.
  EXPECT_EQ(devices_db::obter("AA")["local"], "");
}

TEST_F(Mesclador, ArquivoIgualDizQueNaoHaDivergencia) {
  // The MAC pairs the two records although the addresses differ. The trailing space in the name is
  // ignored, and a null place equals a missing one.
  auto r = mesclador::comparar(lista_json(R"([{"ip": "192.168.1.12", "mac": "AAA111", "apelido": "Camera Portaria ",
                                          "tipo": "Câmera IP", "local": null}])"),
                               atuais);
  std::vector<std::string> ordem;
  for (auto& l : r.linhas) ordem.push_back(l.situacao + " " + l.ip);
  // The address changed since the export; the row shows the current one.
  EXPECT_EQ(ordem,
            (std::vector<std::string>{"só na rede 192.168.1.11", "só na rede 192.168.1.99", "igual 192.168.1.10"}));
  EXPECT_EQ(mesclador::texto_resumo(r.resumo), "Nenhuma divergência: o arquivo e a varredura estão iguais.");
}

TEST_F(Mesclador, ChaveRepetidaFicaComOUltimoRegistro) {
  // The first record has no address, yet both share the MAC and so the key. The later one replaces
  // it instead of adding a second row.
  auto arq =
      lista_json(R"([{"mac": "AAA111", "apelido": "primeiro"}, {"ip": "x", "mac": "AAA111", "apelido": "segundo"}])");
  auto r = mesclador::comparar(arq, atuais);
  ASSERT_FALSE(r.linhas.empty());
  EXPECT_EQ(r.linhas[0].campos[0].valor_arquivo, "segundo");
}

// The usual round trip: export the CSV, open it in a spreadsheet, save, merge it back.
TEST_F(Mesclador, ExportSemMudancaVoltaIgualEEditadoVoltaDivergente) {
  // The values hold what a CSV can damage: the separator, quotes, a line break and leading
  // characters that a spreadsheet reads as a formula. The raw string needs its own delimiter
  // because the text itself contains a closing parenthesis followed by a quote.
  auto rede = lista_json(R"j([
    {"ip": "192.168.1.10", "mac": "A4143712ABCD", "apelido": "Câmera; \"portão\"", "local": "Linha 1\nLinha 2",
     "obs_disp": "=HYPERLINK(\"http://x\")", "tipo": "Câmera IP", "modelo": "DS-2CD", "nome": "-cam", "fabricante": "Hik"},
    {"ip": "192.168.1.11", "mac": "", "apelido": "@sem mac", "tipo": "DVR"}])j");
  auto csv = pasta.caminho() / "dispositivos_rede.csv";
  // The unnamed stream is closed at the end of this statement, so the whole file is on disk before
  // it is read. Binary mode keeps line ends exactly as the export made them.
  std::ofstream(csv, std::ios::binary) << report::texto_csv(rede, false);

  auto lidos = importer::importar_csv_completo(csv);
  ASSERT_EQ(lidos.size(), 2u);
  for (const char* campo : {"ip", "mac", "apelido", "local", "obs_disp", "tipo", "modelo", "nome", "fabricante"})
    EXPECT_EQ(texto(lidos[0], campo), texto(rede[0], campo)) << campo;
  auto r = mesclador::comparar(lidos, rede);
  EXPECT_EQ(mesclador::texto_resumo(r.resumo), "Nenhuma divergência: o arquivo e a varredura estão iguais.");

  // One edited cell must show up as exactly one difference, which proves that the comparison above
  // was not equal merely because fields were lost.
  lidos[0]["local"] = "Portaria";
  r = mesclador::comparar(lidos, rede);
  EXPECT_EQ(mesclador::texto_resumo(r.resumo), "1 divergência(s) em 1 equipamento(s)");
}

}  // namespace
}  // namespace oskel
