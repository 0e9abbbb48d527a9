// The client/PDF tab (company data, logo, PDF and CSV written off the window's thread) and
// the free-address window.
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/paths.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/janela_livres.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written, which the checks on the byte order mark and the CRLF
// line ends depend on. A file that cannot be opened gives an empty string.
std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The PDF's text as a reader sees it.
std::string texto_pdf(const fs::path& p) {
  std::string r;
  // "-" sends the text to standard output and -layout keeps words of one line together. If the
  // tool is not installed the result is empty, and the searches in it fail.
  const std::string cmd = "pdftotext -layout '" + p.string() + "' - 2>/dev/null";
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    pclose(f);
  }
  return r;
}

class AbaClienteTeste : public JanelaTeste {
 protected:
  gui::AbaCliente& cli() { return *app->aba_cliente(); }
  QString campo(const char* c) { return cli().campo(c)->text(); }
  // Also takes a path with a folder in it, such as "arquivo/rede.pdf", which the failure tests
  // use.
  QString em_tmp(const std::string& nome) { return QString::fromStdString((tmp.caminho() / nome).string()); }
};

TEST_F(AbaClienteTeste, DadosDaEmpresaVoltamAoAbrirESoSeisChavesVaoProArquivo) {
  // Seeds the file with a key that is not the company's ("nome") and leaves out the phone and
  // e-mail, to see what loading ignores and what the next save adds.
  Json empresa = {{"empresa", "Segurança Tec"}, {"cnpj", ""}, {"tecnico", "Marcos"}, {"logo", "/sem/logo.png"},
                  {"nome", "não é da empresa"}};
  ASSERT_TRUE(gravar_json(tmp.caminho() / "empresa.json", empresa));
  // The company file is read when the window opens, so it has to be written before this.
  reabrir();
  EXPECT_EQ(campo("empresa").toStdString(), "Segurança Tec");
  EXPECT_EQ(campo("tecnico").toStdString(), "Marcos");
  EXPECT_EQ(campo("logo").toStdString(), "/sem/logo.png");
  EXPECT_TRUE(campo("nome").isEmpty()) << "o nome do cliente não vem do arquivo da empresa";
  EXPECT_EQ(cli().campo("cnpj")->placeholderText().toStdString(), "00.000.000/0001-00");

  cli().campo("email_empresa")->setText("  contato@seg.com.br  ");
  dialogos->arquivos = {"/fotos/logo nova.png"};
  // Choosing a logo saves all the company data, which is how the e-mail typed above reaches the
  // file without a save of its own. The picture need not exist; the path is kept as text.
  cli().escolher_logo();
  EXPECT_EQ(campo("logo").toStdString(), "/fotos/logo nova.png");
  EXPECT_EQ(app->texto_status().toStdString(), "Logo selecionada.");
  auto salvo = ler_json(tmp.caminho() / "empresa.json");
  ASSERT_TRUE(salvo);
  // Compared whole, so no other key may be there: "nome" is gone, empty fields are written as ""
  // and the e-mail is trimmed. The outer parentheses keep the macro from splitting the value at
  // its commas.
  EXPECT_EQ(*salvo, (Json{{"empresa", "Segurança Tec"}, {"cnpj", ""}, {"telefone_empresa", ""},
                          {"email_empresa", "contato@seg.com.br"}, {"logo", "/fotos/logo nova.png"},
                          {"tecnico", "Marcos"}}));
  cli().remover_logo();
  EXPECT_TRUE(campo("logo").isEmpty());
  EXPECT_EQ(texto(*ler_json(tmp.caminho() / "empresa.json"), "logo"), "");
  EXPECT_EQ(app->texto_status().toStdString(), "Logo removida.");

  // The client map is every field as typed, untrimmed.
  cli().campo("nome")->setText(" Loja ");
  EXPECT_EQ(texto(app->cliente(), "nome"), " Loja ");
  EXPECT_EQ(app->cliente().size(), 11u);
}

TEST_F(AbaClienteTeste, ArquivoDaEmpresaIlegivelNaoMudaNada) {
  std::ofstream(tmp.caminho() / "empresa.json") << "{ isto não é json";
  reabrir();
  // Unlike a project that cannot be read, this is met with silence: the fields stay empty and no
  // box greets the user at start.
  EXPECT_TRUE(campo("empresa").isEmpty());
  EXPECT_TRUE(dialogos->caixas.empty());
}

TEST(NomePdf, DoNomeDoCliente) {
  // Spaces become underscores and accents stay.
  EXPECT_EQ(gui::AbaCliente::nome_pdf("Condomínio Portal do Sol"), "rede_Condomínio_Portal_do_Sol.pdf");
  // Trimming comes before the replacement; the other way round, the blanks would turn into
  // underscores. A name of blanks alone counts as none and gives "cliente".
  EXPECT_EQ(gui::AbaCliente::nome_pdf("  Loja  "), "rede_Loja.pdf");
  EXPECT_EQ(gui::AbaCliente::nome_pdf(""), "rede_cliente.pdf");
  EXPECT_EQ(gui::AbaCliente::nome_pdf("   "), "rede_cliente.pdf");
}

TEST_F(AbaClienteTeste, PdfSemDadosAvisaENaoPergunta) {
  cli().gerar_pdf();
  // Dialogs for choosing a file are recorded here too, so a single entry proves that no
  // destination was asked for.
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Sem dados");
  EXPECT_EQ(dialogos->caixas[0].texto, "Faça uma varredura ou importe uma lista primeiro.");
  cli().exportar_csv();
  EXPECT_EQ(dialogos->caixas.back().texto, "Nada para exportar.");
}

TEST_F(AbaClienteTeste, PdfGeradoNoFundoArquivadoNoProjetoUmaCopiaSo) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01", {{"apelido", "Câmera da portaria"}}),
           disp("192.168.1.11", "AABBCCDDEE02", {{"tipo", "NVR"}, {"usuario", "admin"}, {"senha", "s3gredo"}})});
  aba().campo_alvo()->setText("192.168.1.0/24");
  cli().campo("nome")->setText("Condomínio Portal do Sol");
  cli().campo("empresa")->setText("Segurança Tec");
  // No such project was saved; the name alone decides where the reports are archived.
  app->estado.projeto_atual = "Portal";
  const auto saida = em_tmp("rede.pdf");
  // Twice to the same destination: both runs must report success, yet the archive must end up with
  // one copy, not two. Each run is waited for before the next begins.
  for (int vez = 0; vez < 2; ++vez) {
    dialogos->destinos = {saida};
    cli().gerar_pdf();
    esperar_trabalhos();
  }
  const auto salvar = dialogos->com_titulo("Salvar PDF da documentação");
  ASSERT_EQ(salvar.size(), 2u);
  EXPECT_EQ(salvar[0].texto, "rede_Condomínio_Portal_do_Sol.pdf");
  ASSERT_EQ(dialogos->com_titulo("PDF gerado").size(), 2u);
  EXPECT_EQ(dialogos->com_titulo("PDF gerado")[0].texto, "Salvo em:\n" + saida.toStdString() + "\n\nAbrir agora?");
  EXPECT_EQ(app->texto_status(), "PDF salvo: " + saida);
  EXPECT_TRUE(dialogos->com_titulo("Erro ao gerar PDF").empty());
  // The company data was written at the start.
  EXPECT_EQ(texto(*ler_json(tmp.caminho() / "empresa.json"), "empresa"), "Segurança Tec");

  const auto pdf = texto_pdf(saida.toStdString());
  // The last text is the free range: with .10 and .11 taken, what remains above them is .12 to
  // .254.
  for (const char* t : {"192.168.1.10", "192.168.1.11", "Câmera da portaria", "Condomínio Portal do Sol", "s3gredo",
                        "192.168.1.12 a 192.168.1.254"})
    EXPECT_NE(pdf.find(t), std::string::npos) << t;
  const auto arquivados = projetos::listar_relatorios("Portal");
  ASSERT_EQ(arquivados.size(), 1u);
  EXPECT_EQ(texto(arquivados[0], "arquivo"), "rede.pdf");
  // The archive tab's report list followed.
  EXPECT_EQ(app->aba_arquivo()->relatorios_listados().size(), 1u);
}

// The PDF of a scan carries its units from another network; one of an imported list does not.
TEST_F(AbaClienteTeste, PdfDaVarreduraTemOsForaDaFaixa) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // These units are kept in a list of their own and not among the devices, so the PDF has to read
  // both.
  app->estado.fora_da_faixa = {{{"ip", "192.168.1.64"}, {"modelo", "DS-2CD1043G2-I"}, {"ativado", false},
                                {"protocolo", "SADP"}}};
  const auto saida = em_tmp("fora.pdf");
  dialogos->destinos = {saida};
  cli().gerar_pdf();
  esperar_trabalhos();
  const auto pdf = texto_pdf(saida.toStdString());
  for (const char* t : {"Equipamentos fora da faixa", "192.168.1.64", "DS-2CD1043G2-I"})
    EXPECT_NE(pdf.find(t), std::string::npos) << t;
}

TEST_F(AbaClienteTeste, PdfQueFalhaMostraOErroENaoArquiva) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  app->estado.projeto_atual = "Portal";
  // Under a plain file no folder can be made, not even by root.
  std::ofstream(tmp.caminho() / "arquivo") << "x";
  dialogos->destinos = {em_tmp("arquivo/rede.pdf")};
  cli().gerar_pdf();
  esperar_trabalhos();
  ASSERT_EQ(dialogos->com_titulo("Erro ao gerar PDF").size(), 1u);
  EXPECT_FALSE(dialogos->com_titulo("Erro ao gerar PDF")[0].texto.empty());
  EXPECT_TRUE(dialogos->com_titulo("PDF gerado").empty());
  // The copy is archived only after the PDF is written, so a failure leaves nothing under the
  // project.
  EXPECT_TRUE(projetos::listar_relatorios("Portal").empty());
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);
}

TEST_F(AbaClienteTeste, PdfCanceladoNaoGeraNada) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // No destination is scripted, which stands for cancelling.
  cli().gerar_pdf();  // the save dialog is cancelled
  esperar_trabalhos();
  EXPECT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].tipo, "salvar");
}

TEST_F(AbaClienteTeste, ListaImportadaDaOsConflitosDoPdf) {
  // One address with two MACs. No conflict is put in the state, so the PDF has to work it out from
  // the imported list.
  app->estado.importados = {disp("10.0.0.5", "AABBCCDDEE01"), disp("10.0.0.5", "AABBCCDDEE02")};
  // Checking the button is what sets fonte_pdf; the state is not written directly.
  cli().opcao_fonte("importada")->setChecked(true);
  EXPECT_EQ(app->estado.fonte_pdf, "importada");
  const auto saida = em_tmp("importada.pdf");
  dialogos->destinos = {saida};
  cli().gerar_pdf();
  esperar_trabalhos();
  const auto pdf = texto_pdf(saida.toStdString());
  EXPECT_NE(pdf.find("IP duplicado"), std::string::npos) << pdf;
}

TEST_F(AbaClienteTeste, CsvComBomDezesseteColunasEPortaNoAcessoWeb) {
  // The first device has a web port and must get a link with it; the second has neither a MAC nor
  // a web port and must still have its row.
  na_tela({disp("192.168.1.10", "AABBCCDDEE01", {{"porta_web", 80}}),
           disp("192.168.1.11", "", {{"portas", Json::array({22})}})});
  // An empty imported list as the source: the scanned list is exported.
  cli().opcao_fonte("importada")->setChecked(true);
  const auto saida = em_tmp("lista.csv");
  dialogos->destinos = {saida};
  cli().exportar_csv();
  esperar_trabalhos();
  EXPECT_EQ(dialogos->com_titulo("Exportar CSV")[0].texto, "dispositivos_rede.csv");
  const auto csv = ler(saida.toStdString());
  ASSERT_GE(csv.size(), 3u);
  // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding and show the
  // accents properly.
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  // The header without the mark: from byte 3 to the first line end, so the length is that position
  // less 3.
  const auto cabecalho = csv.substr(3, csv.find("\r\n") - 3);
  // 16 separators make 17 columns.
  EXPECT_EQ(std::count(cabecalho.begin(), cabecalho.end(), ';'), 16) << cabecalho;
  EXPECT_NE(csv.find("http://192.168.1.10:80"), std::string::npos);
  EXPECT_NE(csv.find("192.168.1.11;"), std::string::npos);
  EXPECT_EQ(app->texto_status(), "CSV salvo: " + saida);
  EXPECT_EQ(dialogos->com_titulo("CSV gerado").size(), 1u);

  // From the command menu, where no file can be written: the error, nothing else.
  std::ofstream(tmp.caminho() / "arquivo") << "x";
  dialogos->destinos = {em_tmp("arquivo/lista.csv")};
  app->executar_acao("⭳ Exportar CSV");
  esperar_trabalhos();
  EXPECT_EQ(dialogos->com_titulo("Erro ao exportar").size(), 1u);
}

// ---- free addresses ------------------------------------------------------------------

class JanelaLivresTeste : public AbaClienteTeste {
 protected:
  // Copies the cells out as plain strings, so a whole table can be compared at once and the result
  // does not depend on the window staying open.
  std::vector<std::vector<std::string>> linhas(gui::JanelaLivres* j) {
    std::vector<std::vector<std::string>> r;
    for (const auto& l : j->tabela()->modelo()->linhas()) {
      std::vector<std::string> c;
      for (const auto& t : l.celulas) c.push_back(t.toStdString());
      r.push_back(c);
    }
    return r;
  }
};

TEST_F(JanelaLivresTeste, SemVarreduraOuSemLivres) {
  EXPECT_EQ(gui::JanelaLivres::mostrar(*app, app.get()), nullptr);
  EXPECT_EQ(dialogos->caixas.back().titulo, "Sem varredura");
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // The range is this one address and the device holds it, so nothing is left to offer.
  aba().campo_alvo()->setText("192.168.1.10");
  EXPECT_EQ(gui::JanelaLivres::mostrar(*app, app.get()), nullptr);
  EXPECT_EQ(dialogos->caixas.back().titulo, "Nenhum livre");
  EXPECT_EQ(dialogos->caixas.back().texto, "Todos os endereços da faixa varrida estão ocupados.");
}

TEST_F(JanelaLivresTeste, FaixaDoDhcpRecalculaEFicaParaAProximaVez) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01"), disp("192.168.1.150", "AABBCCDDEE02")});
  aba().campo_alvo()->setText("192.168.1.0/24");
  auto* j = gui::JanelaLivres::mostrar(*app, app.get());
  ASSERT_TRUE(j);
  EXPECT_EQ(j->windowTitle().toStdString(), "Endereços disponíveis");
  // A /24 has 254 usable addresses. With .10 and .150 taken, 9 + 139 + 104 = 252 are free.
  EXPECT_EQ(linhas(j), (std::vector<std::vector<std::string>>{
                           {"192.168.1.1 a 192.168.1.9", "9", "alta", "nunca respondeu nada aqui"},
                           {"192.168.1.11 a 192.168.1.149", "139", "alta", "nunca respondeu nada aqui"},
                           {"192.168.1.151 a 192.168.1.254", "104", "alta", "nunca respondeu nada aqui"}}));
  j->campo_inicio()->setText("192.168.1.100");
  j->campo_fim()->setText("192.168.1.200");
  // Go on with the returned window and not the old pointer; it is checked again because there may
  // be none.
  j = j->recalcular();
  ASSERT_TRUE(j);
  const auto r = linhas(j);
  // The DHCP limits cut the three ranges into five: .1 to .9, .11 to .99, .100 to .149, .151 to
  // .200 and .201 to .254. Index 2 is the first inside DHCP, with 50 addresses.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[2], (std::vector<std::string>{"192.168.1.100 a 192.168.1.149", "50", "baixa",
                                            "faixa do DHCP — evite fixar IP aqui"}));
  EXPECT_EQ(j->tabela()->modelo()->linhas()[2].cor_texto, QColor("#bbbbbb"));
  EXPECT_EQ(j->tabela()->modelo()->linhas()[0].cor_texto, QColor("#a5d6a7"));
  j->close();
  // Lets the events left by close() run before another window is asked for.
  QCoreApplication::processEvents();
  // Closed and opened again: the range is still typed, and counts.
  auto* k = gui::JanelaLivres::mostrar(*app, app.get());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->campo_inicio()->text().toStdString(), "192.168.1.100");
  EXPECT_EQ(k->campo_fim()->text().toStdString(), "192.168.1.200");
  // Five rows again without recalcular(): the remembered limits are applied on opening, not just
  // shown in the fields.
  EXPECT_EQ(linhas(k).size(), 5u);
  k->close();
}

TEST_F(JanelaLivresTeste, SugerirECopiarComQuantidadeQualquer) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  aba().campo_alvo()->setText("192.168.1.0/24");
  auto* j = gui::JanelaLivres::mostrar(*app, app.get());
  ASSERT_TRUE(j);
  // Text that is not a number, an empty field and a value below 1 all count as 1.
  for (const auto& [entrada, n] : std::vector<std::pair<QString, std::size_t>>{{"abc", 1}, {"", 1}, {"3", 3}, {"-2", 1}}) {
    j->campo_quantidade()->setText(entrada);
    const auto ips = j->sugerir_e_copiar();
    ASSERT_EQ(ips.size(), n) << entrada.toStdString();
    QStringList linhas_copiadas = QGuiApplication::clipboard()->text().split('\n');
    EXPECT_EQ(static_cast<std::size_t>(linhas_copiadas.size()), n);
    // Needed besides the count, because splitting an empty clipboard also gives one element.
    EXPECT_EQ(linhas_copiadas.front().toStdString(), ips.front());
  }
  // The last round typed "-2", so this box speaks of 1 device.
  const auto caixa = dialogos->com_titulo("Endereços sugeridos").back();
  EXPECT_EQ(caixa.texto.rfind("Para 1 equipamento(s):\n\n192.168.1.", 0), 0u) << caixa.texto;
  EXPECT_NE(caixa.texto.find("(já copiados para a área de transferência)"), std::string::npos);
  j->copiar_lista();
  // One address per line: the 254 usable ones less the one in use.
  EXPECT_EQ(QGuiApplication::clipboard()->text().split('\n').size(), 253);
  j->close();
  app->executar_acao("📍 IPs livres");
  EXPECT_TRUE(dialogos->com_titulo("Sem varredura").empty());
}

}  // namespace
}  // namespace oskel::teste
