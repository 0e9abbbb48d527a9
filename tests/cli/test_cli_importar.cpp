// oskel-scanner --importar run as a user would.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"

namespace oskel {
namespace {

// Feeds equipment lists to the real program through --importar and checks its exit code and what
// it prints on standard output and standard error. Each test writes its list into a folder that
// SetUp makes under the temporary folder, passes the path on the command line, and compares the
// text or the JSON that comes back. The cases cover a foreign list read freely, an export read by
// its columns, inputs that are refused, and files with nothing useful or with control bytes.
class CliImportar : public teste::Executavel {
 protected:
  void SetUp() override {
    teste::Executavel::SetUp();
    // arquivo() opens its file with ofstream, which creates no folders, so this one must exist
    // before a test writes a list.
    std::filesystem::create_directories(pasta());
  }
  std::filesystem::path pasta() const { return tmp.caminho() / "listas"; }
  std::string arquivo(const std::string& nome, const std::string& conteudo) {
    auto p = pasta() / nome;
    // Binary mode writes the BOM, CRLF and control bytes exactly as given. The stream is a
    // temporary, so the file is closed at the end of this statement, before the program reads it.
    std::ofstream(p, std::ios::binary) << conteudo;
    return p.string();
  }
};

TEST_F(CliImportar, ListaDeOutroProgramaMostraRegistrosEConflitos) {
  auto p = arquivo("lista.csv",
                   "IP,Fabricante,MAC address\n192.168.1.10,Intelbras,A4-14-37-12-AB-CD\n"
                   "192.168.1.11,Hikvision,44:19:0B:11:22:33\n192.168.1.10,Outro,00-11-22-33-44-55\n");
  auto r = rodar({"--importar", p});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Leitura livre (IP e MAC de cada linha): " + p), std::string::npos) << r.saida;
  // The list calls this device Intelbras, yet the expected maker is another: it is not taken from
  // the Fabricante cell in a free reading.
  EXPECT_NE(r.saida.find("192.168.1.10  A4:14:37:12:AB:CD  Hangzhou Hikvision Digital Technology Co.,Ltd  cftv"),
            std::string::npos)
      << r.saida;
  EXPECT_NE(r.saida.find("3 equipamento(s) lido(s) | 1 IP(s) em conflito | 0 MAC(s) em mais de um IP\n"
                         "  IP 192.168.1.10 com 2 MACs: 00:11:22:33:44:55, A4:14:37:12:AB:CD\n"),
            std::string::npos)
      << r.saida;

  auto j = rodar({"--importar", p, "--json", "-"});
  ASSERT_EQ(j.codigo, 0) << j.erros;
  // With "-" the JSON goes to standard output, and parsing all of it also proves that no other
  // text is mixed in.
  auto doc = Json::parse(j.saida);
  EXPECT_EQ(doc["leitura"], "livre");
  EXPECT_EQ(doc["registros"].size(), 3u);
  // Records keep the order of the file, so index 2 is the third row, with its MAC reduced to plain
  // digits.
  EXPECT_EQ(doc["registros"][2]["mac"], "001122334455");
  EXPECT_EQ(doc["conflitos"]["ips"][0]["macs"], Json({"001122334455", "A4143712ABCD"}));
}

TEST_F(CliImportar, ExportDoProprioProgramaELidoPorColunas) {
  auto p = arquivo("export.csv",
                   "\xEF\xBB\xBFIP;Rede;MAC;MAC plano;Identificação;Local;Observações;Fabricante;Tipo\r\n"
                   "192.168.1.10;192.168.1.0/24;58:10:8C:11:22:33;58108C112233;Câmera 01;Portaria;;;Câmera IP\r\n");
  auto saida = pasta() / "saida.json";
  auto r = rodar({"--importar", p, "--json", saida.string()});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Leitura por colunas (cabeçalho reconhecido)"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("192.168.1.10  58:10:8C:11:22:33  Câmera 01      Portaria  Câmera IP  —"), std::string::npos)
      << r.saida;
  auto doc = ler_json(saida);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["leitura"], "colunas");
  EXPECT_EQ((*doc)["registros"][0]["apelido"], "Câmera 01");
  // No column of the file holds cftv, so the program has to work this value out itself.
  EXPECT_EQ((*doc)["registros"][0]["categoria_oui"], "cftv");
}

TEST_F(CliImportar, ErrosDizemOMotivoESaemComDois) {
  struct Caso {
    std::vector<std::string> args;
    std::string erro;
  };
  // The quote opens on the second line, header included, and never closes, hence "linha 2" in the
  // message.
  auto quebrado = arquivo("quebrado.csv", "IP;MAC\n10.0.0.1;\"00:11\n");
  auto sumido = (pasta() / "nao_existe.csv").string();
  std::vector<Caso> casos = {
      {{"--importar"}, "ERRO: informe o arquivo da lista: oskel-scanner --importar ARQ\n"},
      {{"--importar", sumido}, "ERRO: Não consegui abrir o arquivo " + sumido + ".\n"},
      {{"--importar", quebrado}, "ERRO: Aspas sem fechamento a partir da linha 2.\n"},
      // A folder is no list (it used to read as an empty one, with success).
      {{"--importar", pasta().string()}, "ERRO: Não consegui abrir o arquivo " + pasta().string() + ".\n"},
  };
  if (::geteuid() != 0) {  // root reads any file
    auto fechado = arquivo("fechado.csv", "10.0.0.1\n");
    std::filesystem::permissions(fechado, std::filesystem::perms::none);
    casos.push_back({{"--importar", fechado}, "ERRO: Não consegui abrir o arquivo " + fechado + ".\n"});
  }
  for (const auto& c : casos) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, 2) << c.erro;
    // Whole-string equality, so an extra line on standard error fails the test too.
    EXPECT_EQ(r.erros, c.erro);
    EXPECT_EQ(r.saida, "");
  }
}

TEST_F(CliImportar, ArquivoSemEquipamentoOuBinario) {
  auto r = rodar({"--importar", arquivo("nada.txt", "sem endereços aqui\n")});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.saida.find("Nenhum equipamento com IP ou MAC encontrado no arquivo."), std::string::npos);

  // Escape sequences in a file never reach the terminal.
  auto b = rodar({"--importar", arquivo("lixo.csv",
                                        "IP;MAC;Identificação\n10.0.0.1;00:11:22:33:44:55;\x07"
                                        "\x1b[31mCâmera\xC2\x9b\n")});
  ASSERT_EQ(b.codigo, 0) << b.erros;
  EXPECT_EQ(b.saida.find('\x1b'), std::string::npos);
  // These two bytes are the UTF-8 form of U+009B, a one-character equivalent of ESC [ on some
  // terminals, so filtering ESC alone would not be enough.
  EXPECT_EQ(b.saida.find("\xC2\x9b"), std::string::npos);
  EXPECT_NE(b.saida.find("10.0.0.1  00:11:22:33:44:55    [31mCâmera  "), std::string::npos) << b.saida;
}

}  // namespace
}  // namespace oskel
