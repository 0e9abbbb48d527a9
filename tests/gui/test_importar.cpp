// The import tab (pasted and opened lists, the search, the conflict colour) and the merge
// of an edited CSV with its window.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fstream>

#include "core/conhecimento/devices_db.hpp"
#include "core/documentacao/report.hpp"
#include "gui/aba_importar.hpp"
#include "gui/janela_mesclagem.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

const char* const ARP = R"(
Interface: 192.168.1.5 --- 0x4
  Endereço IP           Endereço físico       Tipo
  192.168.1.1           a4-14-37-00-00-01     dinâmico
  192.168.1.10          a4-14-37-12-34-56     dinâmico
  192.168.1.10          00-1a-3f-00-00-10     dinâmico
  192.168.1.100         00-1a-3f-00-01-00     dinâmico
  192.168.1.19          3c-ef-8c-00-00-19     dinâmico
  192.168.1.255         ff-ff-ff-ff-ff-ff     estático
  224.0.0.251           01-00-5e-00-00-fb     estático
)";

class AbaImportarTeste : public JanelaTeste {
 protected:
  gui::AbaImportar& imp() { return *app->aba_importar(); }
  // The steps must stay in this order: the text is read when processar_import() is called, and the
  // rows are there once the job has been waited for.
  void colar(const QString& texto) {
    imp().caixa_texto()->setPlainText(texto);
    imp().processar_import();
    esperar_trabalhos();
  }
  // This returns the rows currently shown, so a search shortens it while app->estado.importados
  // keeps the whole list.
  std::vector<std::string> col(int c) {
    std::vector<std::string> r;
    for (const auto& l : imp().tabela()->modelo()->linhas()) r.push_back(l.celulas[c].toStdString());
    return r;
  }
  std::string resumo() { return imp().resumo()->text().toStdString(); }
};

TEST_F(AbaImportarTeste, ArpColadoViraRegistrosComFabricanteEConflito) {
  colar(ARP);
  const auto& lista = app->estado.importados;
  // One record per device line: not the "Interface:" heading (this computer), nor the
  // broadcast and multicast entries.
  ASSERT_EQ(lista.size(), 5u);
  EXPECT_EQ(texto(lista[0], "ip"), "192.168.1.1");
  EXPECT_EQ(texto(lista[0], "origem"), "colado");
  // The pasted text names no maker, so it must have been looked up from the MAC. Only its presence
  // is checked, not the wording.
  EXPECT_FALSE(texto(lista[0], "fabricante").empty());
  // Rows keep the pasted order, which is why .100 comes before .19, and the repeated .10 stays as
  // two rows.
  EXPECT_EQ(col(0), (std::vector<std::string>{"192.168.1.1", "192.168.1.10", "192.168.1.10", "192.168.1.100",
                                              "192.168.1.19"}));
  EXPECT_EQ(col(1)[0], "A4:14:37:00:00:01");
  std::vector<std::string> etiquetas;
  for (const auto& l : imp().tabela()->modelo()->linhas()) etiquetas.push_back(l.etiqueta);
  // Even rows are tagged "alt", but a conflict takes precedence: row 2 would be "alt" by position
  // and is "conflito" because it shares its address with row 1.
  EXPECT_EQ(etiquetas, (std::vector<std::string>{"alt", "conflito", "conflito", "", "alt"}));
  EXPECT_EQ(resumo(), "5/5 exibidos | 1 IP(s) em conflito | 0 MAC(s) em mais de um IP");

  // Each import replaces the last one.
  colar("10.0.0.1\n");
  EXPECT_EQ(app->estado.importados.size(), 1u);
  // Empty text is a valid import and leaves an empty list.
  colar("");
  EXPECT_EQ(resumo(), "0/0 exibidos | 0 IP(s) em conflito | 0 MAC(s) em mais de um IP");
}

TEST_F(AbaImportarTeste, BuscaPorContencaoSemDoisPontosNemHifen) {
  colar(ARP);
  struct Caso {
    QString busca;
    std::vector<std::string> ips;
  };
  const std::vector<Caso> casos = {
      {"a4-14-37", {"192.168.1.1", "192.168.1.10"}},
      {"A4:14:37", {"192.168.1.1", "192.168.1.10"}},
      {"  a41437  ", {"192.168.1.1", "192.168.1.10"}},
      {"a414.3712", {"192.168.1.10"}},  // Cisco form, as the hint promises
      {"A414.3700.0001", {"192.168.1.1"}},
      {"001a.3f00.0100", {"192.168.1.100"}},
      {"192.168.1.1", {"192.168.1.1", "192.168.1.10", "192.168.1.10", "192.168.1.100", "192.168.1.19"}},
      {"168.11", {}},  // an address part keeps its dots
      {"", {"192.168.1.1", "192.168.1.10", "192.168.1.10", "192.168.1.100", "192.168.1.19"}},
  };
  for (const auto& c : casos) {
    // Setting the text filters at once, with no job to wait for.
    imp().campo_busca()->setText(c.busca);
    EXPECT_EQ(col(0), c.ips) << c.busca.toStdString();
  }
  imp().campo_busca()->setText("a4-14-37");
  // The conflict tag and the zebra follow the whole list, not the rows shown.
  EXPECT_EQ(imp().tabela()->modelo()->linhas()[1].etiqueta, "conflito");
  // Two rows are shown, yet the counts of conflicts still cover all five.
  EXPECT_EQ(resumo(), "2/5 exibidos | 1 IP(s) em conflito | 0 MAC(s) em mais de um IP");
}

TEST_F(AbaImportarTeste, ArquivoAbertoOuQueNaoAbre) {
  const auto arquivo = tmp.caminho() / "lista.txt";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is opened. Its second line has an address without a MAC and still makes a record.
  std::ofstream(arquivo) << "192.168.1.50 00:1A:3F:00:00:50\n192.168.1.51\n";
  dialogos->arquivos = {QString::fromStdString(arquivo.string())};
  imp().abrir_arquivo();
  esperar_trabalhos();
  ASSERT_EQ(app->estado.importados.size(), 2u);
  // For a file the origin is its full path, where pasted text has "colado".
  EXPECT_EQ(texto(app->estado.importados[0], "origem"), arquivo.string());
  EXPECT_EQ(dialogos->caixas.back().titulo, "Abrir lista");

  // A file that cannot be opened keeps the list, without a box.
  const auto antes = dialogos->caixas.size();
  // The path is passed directly, so no file dialog is recorded either and the count of boxes has
  // to stay exactly the same.
  imp().importar_arquivo(QString::fromStdString((tmp.caminho() / "não-existe.csv").string()));
  esperar_trabalhos();
  EXPECT_EQ(app->estado.importados.size(), 2u);
  EXPECT_EQ(dialogos->caixas.size(), antes);
  // Cancel changes nothing.
  imp().abrir_arquivo();
  // No path was queued for this second call, which here stands for Cancel.
  esperar_trabalhos();
  EXPECT_EQ(app->estado.importados.size(), 2u);
}

// ---- the merge -----------------------------------------------------------------------

class MesclagemTeste : public AbaImportarTeste {
 protected:
  void SetUp() override {
    // The base set-up comes first, because na_tela() needs the application it creates.
    AbaImportarTeste::SetUp();
    na_tela({disp("192.168.1.10", "AABBCCDDEE01", {{"apelido", "Portaria"}, {"local", "Guarita"}}),
             disp("192.168.1.11", "AABBCCDDEE02", {{"apelido", ""}, {"local", "Garagem"}}),
             disp("192.168.1.12", "AABBCCDDEE03")});
  }
  // The screen exported, edited by `editar`, and merged back.
  gui::JanelaMesclagem* mesclar(const std::function<void(std::vector<Dispositivo>&)>& editar) {
    // The edits are made on a copy, so that only the file differs and the screen keeps its values
    // to compare with.
    auto lista = app->estado.dispositivos;
    editar(lista);
    const auto arquivo = tmp.caminho() / "editado.csv";
    report::gravar_csv(arquivo, lista, false);
    dialogos->arquivos = {QString::fromStdString(arquivo.string())};
    // The action is found by its visible text, so a renamed entry must be changed here too.
    app->executar_acao("⇄ Mesclar CSV (importar)");
    esperar_trabalhos();
    // The result is null when no comparison window was opened, as happens when file and screen
    // agree.
    return app->findChild<gui::JanelaMesclagem*>();
  }
  std::vector<std::string> escolhas(gui::JanelaMesclagem* j) {
    std::vector<std::string> r;
    // Each row is reduced to "field=side", for example "Local=rede", from columns 1 and 4.
    for (const auto& l : j->tabela()->modelo()->linhas()) r.push_back(l.celulas[1].toStdString() + "=" + l.celulas[4].toStdString());
    return r;
  }
};

TEST_F(MesclagemTeste, ExportacaoSemMudancaDizTudoIgual) {
  EXPECT_EQ(mesclar([](auto&) {}), nullptr);
  const auto caixa = dialogos->com_titulo("Tudo igual");
  ASSERT_EQ(caixa.size(), 1u);
  EXPECT_EQ(caixa[0].texto,
            "3 equipamento(s) lido(s) do arquivo.\n\nNenhuma divergência: o arquivo e a varredura estão iguais.");
}

TEST_F(MesclagemTeste, EscolhasIniciaisAlternarEAplicar) {
  auto* j = mesclar([](auto& l) {
    l[0]["local"] = "";                       // emptied in the file: the screen's value stays
    l[1]["apelido"] = "Câmera da garagem";    // filled in the file: the file's wins
    l.pop_back();                             // only on screen
  });
  ASSERT_TRUE(j);
  EXPECT_EQ(j->windowTitle().toStdString(), "Comparar e mesclar");
  // Three edits give two rows: a device absent from the file is not offered as a difference. By
  // default the side that has a value wins over the empty one.
  EXPECT_EQ(escolhas(j), (std::vector<std::string>{"Local=rede", "Identificação / Nome=arquivo"}));
  const auto& linhas = j->tabela()->modelo()->linhas();
  // Column 3 is the file's value and column 2 the screen's; an empty one is spelled out on either
  // side.
  EXPECT_EQ(linhas[0].celulas[3].toStdString(), "(vazio)");
  EXPECT_EQ(linhas[1].celulas[2].toStdString(), "(vazio)");
  // A row that will take the file's value is green, and one that keeps the screen's is grey.
  EXPECT_EQ(linhas[1].cor_texto, QColor("#a5d6a7"));
  EXPECT_EQ(linhas[0].cor_texto, QColor("#bbbbbb"));

  // Space twice on a row: back to its first choice.
  j->show();
  j->tabela()->focar_linha(1);
  QTest::keyClick(j->tabela(), Qt::Key_Space);
  EXPECT_EQ(escolhas(j)[1], "Identificação / Nome=rede");
  QTest::keyClick(j->tabela(), Qt::Key_Space);
  EXPECT_EQ(escolhas(j)[1], "Identificação / Nome=arquivo");

  j->marcar("rede");
  EXPECT_EQ(escolhas(j), (std::vector<std::string>{"Local=rede", "Identificação / Nome=rede"}));
  // Everything is set to the file, then row 0 is toggled back to "rede". One device is left to
  // change, which is why aplicar() returns 1 and "Guarita" survives.
  j->marcar("arquivo");
  j->tabela()->focar_linha(0);
  j->alternar_atual();  // keep the place
  EXPECT_EQ(j->aplicar(), 1);
  EXPECT_EQ(texto(app->estado.dispositivos[1], "apelido"), "Câmera da garagem");
  EXPECT_EQ(texto(app->estado.dispositivos[0], "local"), "Guarita");
  EXPECT_EQ(texto(devices_db::obter("AABBCCDDEE02"), "apelido"), "Câmera da garagem");
  EXPECT_EQ(app->texto_status().toStdString(), "1 equipamento(s) atualizado(s) a partir do arquivo.");
  EXPECT_EQ(dialogos->com_titulo("Mesclagem concluída")[0].texto,
            "1 equipamento(s) atualizado(s).\n\nAs alterações foram gravadas e valem para as próximas varreduras.");
  EXPECT_EQ(coluna(3)[1], "Câmera da garagem");  // the device table was drawn again
}

TEST_F(MesclagemTeste, ManterTudoDaRedeNaoMudaNada) {
  auto* j = mesclar([](auto& l) { l[2]["apelido"] = "Nova"; });
  ASSERT_TRUE(j);
  j->marcar("rede");
  // With every row kept as it is, nothing is written and the count is 0, but the closing box still
  // appears. Its first 30 characters are exactly the sentence with the count.
  EXPECT_EQ(j->aplicar(), 0);
  EXPECT_EQ(texto(app->estado.dispositivos[2], "apelido"), "");
  EXPECT_EQ(dialogos->com_titulo("Mesclagem concluída")[0].texto.substr(0, 30), "0 equipamento(s) atualizado(s)");
}

TEST_F(MesclagemTeste, SemVarreduraArquivoVazioOuIlegivel) {
  const auto vazio = tmp.caminho() / "vazio.csv";
  // The file holds a byte order mark and a heading but no data row, which must be reported as
  // empty and not as unreadable.
  std::ofstream(vazio) << "\xEF\xBB\xBFIP;MAC;Identificação\r\n";
  dialogos->arquivos = {QString::fromStdString(vazio.string())};
  app->executar_acao("⇄ Mesclar CSV (importar)");
  esperar_trabalhos();
  ASSERT_EQ(dialogos->com_titulo("Arquivo vazio").size(), 1u);

  dialogos->arquivos = {QString::fromStdString((tmp.caminho() / "sumiu.csv").string())};
  app->executar_acao("⇄ Mesclar CSV (importar)");
  esperar_trabalhos();
  ASSERT_EQ(dialogos->com_titulo("Erro ao ler o arquivo").size(), 1u);
  // The text of the error is not compared, just required to be there.
  EXPECT_FALSE(dialogos->com_titulo("Erro ao ler o arquivo")[0].texto.empty());

  app->estado.dispositivos.clear();
  // An empty device list is refused before a file is asked for, so there is no job to wait for.
  app->executar_acao("⇄ Mesclar CSV (importar)");
  EXPECT_EQ(dialogos->caixas.back().titulo, "Sem varredura");
  EXPECT_EQ(dialogos->com_titulo("Escolha o CSV editado").size(), 2u);  // not asked a third time
}

}  // namespace
}  // namespace oskel::teste
