// The documentation files from the command line: a saved scan or project in, PDF and CSV out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"
#include "suporte/poppler.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;

// Turns a saved scan into PDF and CSV through --documentar and checks the contents of both files,
// the messages and the exit codes. SetUp prepares the data the program reads from its own folder,
// namely the company details and the network history, and writes the scan that the tests pass as
// input. The tests then look for expected text in the finished files, for credentials appearing
// only on request, and for a failure code whenever the input is bad or the output cannot be
// written.
class Documentar : public teste::Executavel {
 protected:
  void SetUp() override {
    teste::Executavel::SetUp();
    // Portable: the data folder is the program folder, where the company data is kept.
    std::ofstream(programa() / "portable.txt") << "";
    gravar_json(programa() / "empresa.json", {{"empresa", "Segurança Tec"},
                                              {"cnpj", "11.222.333/0001-44"},
                                              {"telefone_empresa", ""},
                                              {"email_empresa", ""},
                                              {"logo", ""},
                                              {"tecnico", "Marcos"}});
    // Each entry serves a check: the markup in the nickname must be printed as plain text, the
    // password must stay out unless requested, and the second device has no MAC, so its cells stay
    // empty. The conflict's second MAC, ending in CE, belongs to no listed device, so finding it
    // in the PDF proves the conflict itself was printed.
    Json varredura = {
        {"alvo", "192.168.1.1-30"},
        {"dispositivos",
         {{{"ip", "192.168.1.10"},
           {"mac", "A4143712ABCD"},
           {"tipo", "Câmera IP"},
           {"confianca", 90},
           {"apelido", "Portão <b>1</b>"},
           {"usuario", "admin"},
           {"senha", "segredo-123"}},
          {{"ip", "192.168.1.11"}, {"tipo", "NVR"}, {"porta_web", 80}}}},
        {"conflitos",
         {{{"tipo", "IP duplicado"}, {"ip", "192.168.1.10"}, {"macs", {"A4143712ABCD", "A4143712ABCE"}}}}}};
    // The last visit saw a device at .5: the free-address table says so.
    gravar_json(programa() / "historico.json",
                {{"192.168.1.0/24", {{"A41437000005", {{"ip", "192.168.1.5"}, {"mac", "A41437000005"}}}}}});
    // Kept outside the program folder and reached only through the path given on the command line.
    entrada = tmp.caminho() / "varredura.json";
    gravar_json(entrada, varredura);
  }
  fs::path entrada;
};

TEST_F(Documentar, PdfECsvDeUmaVarreduraSalva) {
#ifndef OSKEL_COM_GUI
  // GTEST_SKIP returns from the test, so in a build without the PDF generator nothing below it
  // runs.
  GTEST_SKIP() << "compilação sem o gerador de PDF";
#endif
  // The test does not create the "saida" folder; the program is expected to make it.
  auto pdf = tmp.caminho() / "saida" / "rede.pdf";
  auto csv = tmp.caminho() / "saida" / "lista.csv";
  auto r = rodar(
      {"--documentar", entrada.string(), "--pdf", pdf.string(), "--csv", csv.string(), "--cliente", "Condomínio Sol"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.erros.find("PDF salvo: " + pdf.string()), std::string::npos) << r.erros;
  EXPECT_NE(r.erros.find("CSV salvo: " + csv.string()), std::string::npos) << r.erros;

  auto texto = teste::texto_pdf(pdf);
  // The free ranges follow from the target .1 to .30: the remembered .5 is set apart from its
  // neighbours, giving .1 to .4 and .6 to .9, and the next block is stopped by the devices at .10
  // and .11.
  for (const char* esperado :
       {"Segurança Tec", "CNPJ: 11.222.333/0001-44", "Condomínio Sol", "Marcos", "192.168.1.1-30", "Portão <b>1</b>",
        "IP duplicado", "A4:14:37:12:AB:CE", "Endereços disponíveis", "192.168.1.1 a 192.168.1.4",
        "192.168.1.6 a 192.168.1.9", "já houve equipamento aqui", "Página 1"})
    EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
  // Credentials were not asked for.
  EXPECT_EQ(texto.find("segredo-123"), std::string::npos);
  EXPECT_EQ(texto.find("Acessos dos equipamentos"), std::string::npos);

  auto lista = ler_texto(csv);
  ASSERT_TRUE(lista);
  // The CSV opens with a UTF-8 byte order mark, ahead of the first column name.
  EXPECT_TRUE(lista->starts_with("\xEF\xBB\xBFIP;Rede;MAC;"));
  // The network and the web address are not in the saved scan: they are built from the IP and from
  // porta_web 80.
  EXPECT_NE(lista->find("192.168.1.11;192.168.1.0/24;;;;;;;NVR;;;;;http://192.168.1.11:80;;;\r\n"), std::string::npos)
      << *lista;
  EXPECT_EQ(lista->find("segredo-123"), std::string::npos);
}

TEST_F(Documentar, CredenciaisSoQuandoPedidas) {
#ifndef OSKEL_COM_GUI
  GTEST_SKIP() << "compilação sem o gerador de PDF";
#endif
  auto pdf = tmp.caminho() / "rede.pdf";
  auto csv = tmp.caminho() / "lista.csv";
  auto r = rodar({"--documentar", entrada.string(), "--pdf", pdf.string(), "--csv", csv.string(), "--credenciais"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto texto = teste::texto_pdf(pdf);
  EXPECT_NE(texto.find("Acessos dos equipamentos (uso interno)"), std::string::npos);
  EXPECT_NE(texto.find("segredo-123"), std::string::npos);
  // User and password are the last two cells of the row, right before its line end.
  EXPECT_NE(ler_texto(csv)->find(";admin;segredo-123\r\n"), std::string::npos);
}

TEST_F(Documentar, EntradaRuimOuArquivoQueNaoSeGravaNaoSaoSucesso) {
  std::ofstream(tmp.caminho() / "ruim.json") << "{\"dispositivos\": [";
  // Nested deeper than any reader walks: refused, not a crash.
  std::ofstream(tmp.caminho() / "fundo.json")
      << "{\"dispositivos\": [{\"ip\": \"10.0.0.1\", \"extra\": " << std::string(100000, '[')
      << std::string(100000, ']') << "}]}";
  gravar_json(tmp.caminho() / "outro.json", {{"coisa", 1}});
  // A plain file used below as if it were a folder: creating anything under it fails even for
  // root, which permissions alone would not ensure.
  std::ofstream(tmp.caminho() / "arquivo") << "x";
  auto destino = (tmp.caminho() / "x.pdf").string();
  // Exit 2 means the command or its input was refused, exit 1 that the input was good but the
  // output could not be written. A missing input gives the same "como JSON" message as a broken
  // one, and --csv followed by --pdf counts as having no value.
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {{"--documentar", (tmp.caminho() / "ruim.json").string(), "--pdf", destino}, 2, "como JSON"},
      {{"--documentar", (tmp.caminho() / "fundo.json").string(), "--csv", destino}, 2, "como JSON"},
      {{"--documentar", (tmp.caminho() / "outro.json").string(), "--pdf", destino}, 2, "não é uma varredura"},
      {{"--documentar", (tmp.caminho() / "nao_existe.json").string(), "--csv", destino}, 2, "como JSON"},
      {{"--documentar", entrada.string()}, 2, "informe --pdf ARQ e/ou --csv ARQ"},
      {{"--documentar", entrada.string(), "--csv", "--pdf", destino}, 2, "informe o arquivo depois de --csv"},
      {{"--documentar", entrada.string(), "--pdf", (tmp.caminho() / "arquivo" / "x.pdf").string()},
       1,
       "Erro ao gerar PDF: "},
      {{"--documentar", entrada.string(), "--csv", (tmp.caminho() / "arquivo" / "x.csv").string()},
       1,
       "Erro ao exportar: Não foi possível gravar o CSV"},
  };
  for (const auto& c : casos) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, c.codigo) << c.args[1] << " " << r.erros;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
  }
  // The refused cases that name an output share this path, so one check at the end shows that none
  // of them left a file behind.
  EXPECT_FALSE(fs::exists(destino));
}

}  // namespace
}  // namespace oskel
