// The window's shell: its frame, the shared helpers, the command menu, the sort rule.
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>

#include "core/conhecimento/projetos.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/lembrancas.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/ajuda.hpp"
#include "gui/modelo_tabela.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

using gui::ColunaTabela;
using gui::LinhaTabela;

TEST_F(JanelaTeste, MolduraAbasEBarraDoTopo) {
  EXPECT_EQ(app->windowTitle().toStdString(), "Oskel Scanner — Documentação de Rede");
  EXPECT_EQ(app->size(), QSize(1300, 760));
  EXPECT_EQ(app->minimumSize(), QSize(1080, 660));
  std::vector<std::string> titulos;
  // The titles are read from left to right, so the comparison fixes the order of the tabs as well
  // as their names.
  for (int i = 0; i < app->abas()->count(); ++i) titulos.push_back(app->abas()->tabText(i).toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"🔍 Varredura", "📡 Monitoramento", "📋 Importar / Buscar MAC",
                                               "🧾 Cliente / PDF", "💾 Arquivo"}));
  EXPECT_EQ(app->texto_status().toStdString(), "Pronto.");
  auto* base = app->findChild<QLabel*>("base_ieee");
  ASSERT_TRUE(base);
  // The shipped base has tens of thousands of vendors, written with "." every three digits.
  EXPECT_TRUE(base->text().startsWith("Base IEEE: ")) << base->text().toStdString();
  // Two digits, a dot and three digits accept 10.000 to 99.999, for instance "38.512". A base that
  // grows to 100.000 vendors would fail here and need a wider pattern.
  EXPECT_TRUE(base->text().contains(QRegularExpression("^Base IEEE: \\d{2}\\.\\d{3} fabricantes$")))
      << base->text().toStdString();
}

TEST_F(JanelaTeste, AjudaSemGuiaDizOndeProcurou) {
  PastaTemporaria programa;
  // An empty folder takes the place of the program's, so the search for the guide must fail.
  paths::fixar_pasta_programa(programa.caminho());
  auto* ajuda = app->findChild<QPushButton*>("ajuda");
  ASSERT_TRUE(ajuda);
  EXPECT_EQ(ajuda->text().toStdString(), gui::ROTULO_AJUDA);
  QTest::mouseClick(ajuda, Qt::LeftButton);
  // Put back before the first ASSERT, which leaves the test at once when it fails. The folder
  // holds for the whole process, and a later test would otherwise look for its files in a
  // temporary one.
  paths::fixar_pasta_programa(OSKEL_FONTE);
  ASSERT_EQ(dialogos->com_titulo("Guia não encontrado").size(), 1u);
  EXPECT_NE(dialogos->caixas.back().texto.find(utf8_caminho(programa.caminho() / "guia")), std::string::npos)
      << dialogos->caixas.back().texto;
}

TEST_F(JanelaTeste, AjudaAbreOGuiaInstaladoEF1Tambem) {
  PastaTemporaria raiz;
  // As the Debian package lays it out: the program in bin/, the guide under share/.
  const auto bin = raiz.caminho() / "bin";
  // The guide lies beside bin/ and not below it, so it is found only by going up one level from
  // the program's folder and down through share/.
  const auto guia = raiz.caminho() / "share" / "oskel-scanner" / "guia" / "index.html";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(guia.parent_path());
  ASSERT_TRUE(gravar_texto_atomico(guia, "<html></html>"));
  paths::fixar_pasta_programa(bin);
  std::vector<QUrl> abertos;
  // Takes the place of the system's opener, so no browser starts. Returning true reports success,
  // which keeps the window from telling the user that it failed.
  app->usar_abridor([&](const QUrl& u) {
    abertos.push_back(u);
    return true;
  });
  QTest::mouseClick(app->findChild<QPushButton*>("ajuda"), Qt::LeftButton);
  // F1 (the platform's help key), whatever has the focus in the window.
  QShortcut* f1 = nullptr;
  // Found by key and context, then fired through its signal. A simulated key press would need the
  // window to be active, which a test run cannot count on.
  for (auto* s : app->findChildren<QShortcut*>())
    if (s->key() == QKeySequence(Qt::Key_F1) && s->context() == Qt::WindowShortcut) f1 = s;
  ASSERT_TRUE(f1);
  emit f1->activated();
  paths::fixar_pasta_programa(OSKEL_FONTE);
  // One opening from the click and one from F1, both with the same local address.
  ASSERT_EQ(abertos.size(), 2u);
  for (const auto& u : abertos) EXPECT_EQ(u, QUrl::fromLocalFile(QString::fromStdString(utf8_caminho(guia))));
  // The streamed text is evaluated only when the check fails, so back() is not called on the empty
  // list.
  EXPECT_TRUE(dialogos->caixas.empty()) << dialogos->caixas.back().titulo;
}

TEST(TextoBase, MilharesComPonto) {
  // Dots are set from the right, in groups of three: 1234567 gives 1.234.567, while 999 and 0 stay
  // without one.
  EXPECT_EQ(gui::texto_base_ieee(38512), "Base IEEE: 38.512 fabricantes");
  EXPECT_EQ(gui::texto_base_ieee(1234567), "Base IEEE: 1.234.567 fabricantes");
  EXPECT_EQ(gui::texto_base_ieee(0), "Base IEEE: 0 fabricantes");
  EXPECT_EQ(gui::texto_base_ieee(999), "Base IEEE: 999 fabricantes");
}

TEST_F(JanelaTeste, FonteDaSaida) {
  app->estado.dispositivos = {disp("10.0.0.1"), disp("10.0.0.2")};
  app->estado.importados = {disp("10.0.0.2"), disp("10.0.0.9")};
  auto ips = [&] {
    std::vector<std::string> r;
    for (const auto& d : app->fonte()) r.push_back(texto(d, "ip"));
    return r;
  };
  // fonte_pdf has not been touched yet, so this is the default: the scanned devices alone.
  EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  app->estado.fonte_pdf = "importada";
  EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.2", "10.0.0.9"}));
  app->estado.fonte_pdf = "ambos";  // a device in both lists comes out twice
  EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.9"}));
}

TEST_F(JanelaTeste, MenuDeAcoesVoltaAoRotuloAntesDoComando) {
  auto* menu = aba().menu_acoes();
  // Every tab has given its command: the whole menu, in menu order.
  QStringList esperadas = {"💾 Salvar alterações", "🎥 Ver por gravador", "📍 IPs livres",
                           "🔀 O que mudou?", "🩺 Saúde do sítio", "⇄ Mesclar CSV (importar)", "⭳ Exportar CSV",
                           "✨ Confirmar nomes automáticos", "✕ Limpar tela"};
  QStringList tem;
  for (int i = 0; i < menu->count(); ++i) tem << menu->itemText(i);
  EXPECT_EQ(tem, esperadas);
  // Index -1 means that nothing is chosen, which is what makes the combo box show its placeholder.
  EXPECT_EQ(menu->currentIndex(), -1);
  EXPECT_EQ(menu->placeholderText().toStdString(), "☰ Escolher…");

  // A command given again replaces the first one, in its place.
  int salvou = 0;
  // The label is already in the menu, so the count must stay the same and the entry must keep the
  // first place. The counter shows later that the new function is the one that runs.
  app->registrar_acao(gui::ACAO_SALVAR, [&] { ++salvou; });
  EXPECT_EQ(menu->itemText(0).toStdString(), "💾 Salvar alterações");
  EXPECT_EQ(menu->count(), esperadas.size());

  std::vector<int> indice_no_dialogo;
  // Notes the menu's index at the moment a box opens, that is, while the command is running. The
  // value -1 proves that the menu went back to its label before the command, not after it.
  dialogos->ao_abrir = [&](const Caixa&) { indice_no_dialogo.push_back(menu->currentIndex()); };
  for (int vez = 0; vez < 2; ++vez) {
    // Stands for the user's choice. If the menu stayed on this entry, picking it a second time
    // would be no change of index, so the same command is run twice here.
    menu->setCurrentIndex(menu->findText("🔀 O que mudou?"));
    app->executar_acao("🔀 O que mudou?");
  }
  ASSERT_EQ(dialogos->com_titulo("Sem comparação").size(), 2u);  // twice in a row runs twice
  EXPECT_EQ(indice_no_dialogo, (std::vector<int>{-1, -1}));
  // An unknown label is ignored: no exception, and the count of boxes stays at 2.
  app->executar_acao("não existe");
  EXPECT_EQ(dialogos->caixas.size(), 2u);
  app->executar_acao("💾 Salvar alterações");
  EXPECT_EQ(salvou, 1);
}

TEST_F(JanelaTeste, CopiarPoeNaAreaEMostraNoStatus) {
  // The text must reach the clipboard exactly as given, dots included, and the status line repeats
  // it.
  app->copiar("AABB.CCDD.EEFF");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "AABB.CCDD.EEFF");
  EXPECT_EQ(app->texto_status().toStdString(), "Copiado: AABB.CCDD.EEFF");
}

// ---- the sort rule ---------------------------------------------------------------------

std::vector<std::string> ordem(gui::ModeloTabela& m, int coluna) {
  // Reads one column in the order in which the model holds its rows at this moment, so it shows
  // the effect of the last sort.
  std::vector<std::string> r;
  for (const auto& l : m.linhas()) r.push_back(l.celulas[coluna].toStdString());
  return r;
}

std::unique_ptr<gui::ModeloTabela> modelo_com(const std::vector<std::string>& celulas) {
  // The column list needs its type written out, because make_unique cannot deduce one from bare
  // braces. The model is handed back by pointer, as Qt's models cannot be copied.
  auto m = std::make_unique<gui::ModeloTabela>(std::vector<ColunaTabela>{{"c", "C", 100}});
  std::vector<LinhaTabela> ls;
  for (std::size_t i = 0; i < celulas.size(); ++i) {
    LinhaTabela l;
    l.celulas << QString::fromStdString(celulas[i]);
    // Keeps the row's place in the original list, which sorting must not change.
    l.indice = i;
    ls.push_back(l);
  }
  m->definir_linhas(ls);
  return m;
}

TEST(Ordenacao, EnderecosComoNumerosRedesETextos) {
  struct Caso {
    std::vector<std::string> entrada;
    // The order expected after the first sort. Its exact reverse is expected after the second,
    // which holds because no case has two equal cells.
    std::vector<std::string> crescente;
  } casos[] = {
      {{"10.0.0.10", "10.0.0.9", "10.0.0.100", "9.255.255.255"}, {"9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.100"}},
      // Networks hold "/24": text order.
      {{"172.16.12.0/24", "10.0.0.0/24", "100.0.0.0/24"}, {"10.0.0.0/24", "100.0.0.0/24", "172.16.12.0/24"}},
      // Percentages, times, sizes and counts by their value ("Conf.", "Latência", "Tamanho").
      {{"85%", "100%", "45%"}, {"45%", "85%", "100%"}},
      {{"12 ms", "3 ms", "—", "120 ms"}, {"3 ms", "12 ms", "120 ms", "—"}},
      {{"10", "9", "110"}, {"9", "10", "110"}},
      {{"3 câmeras", "10 câmeras"}, {"10 câmeras", "3 câmeras"}},
      // Case does not matter; addresses come before other texts.
      {{"beta", "Alfa", "10.0.0.1", ""}, {"10.0.0.1", "", "Alfa", "beta"}},
  };
  for (const auto& c : casos) {
    auto mp = modelo_com(c.entrada);
    auto& m = *mp;
    // The first call on a fresh model sorts upwards, and the next ones on the same column switch
    // direction. The return value names the direction just applied.
    EXPECT_EQ(m.ordenar(0), Qt::AscendingOrder);
    EXPECT_EQ(ordem(m, 0), c.crescente);
    EXPECT_EQ(m.ordenar(0), Qt::DescendingOrder);
    auto decrescente = c.crescente;
    std::reverse(decrescente.begin(), decrescente.end());
    EXPECT_EQ(ordem(m, 0), decrescente);
    EXPECT_EQ(m.ordenar(0), Qt::AscendingOrder);  // and so on
  }
}

TEST(Ordenacao, IguaisMantemAOrdem) {
  gui::ModeloTabela m({{"a", "A", 50}, {"b", "B", 50}});
  std::vector<LinhaTabela> ls;
  // Column a has two pairs of equal cells; column b numbers the rows, so that their order stays
  // visible after sorting by a.
  for (auto [a, b] : {std::pair{"x", "1"}, {"y", "2"}, {"x", "3"}, {"y", "4"}}) {
    LinhaTabela l;
    l.celulas << a << b;
    ls.push_back(l);
  }
  m.definir_linhas(ls);
  m.ordenar(0);
  EXPECT_EQ(ordem(m, 1), (std::vector<std::string>{"1", "3", "2", "4"}));
  m.ordenar(0);
  // Descending is not the ascending list turned round, which would give 4, 2, 3, 1. The y rows
  // come first, but within equal cells the list's order stays: 2 before 4, and 1 before 3.
  EXPECT_EQ(ordem(m, 1), (std::vector<std::string>{"2", "4", "1", "3"}));
}

TEST_F(JanelaTeste, CabecalhoOrdenaEFiltroVoltaAOrdemDaLista) {
  na_tela({disp("10.0.0.10"), disp("10.0.0.9"), disp("10.0.0.100")});
  auto* vista = tabela().vista();
  // Five pixels inside the first heading, clear of its edge, where a click could be taken for
  // resizing. The header is a scroll area, so the click has to go to its viewport.
  const int x = vista->horizontalHeader()->sectionViewportPosition(0) + 5;
  QTest::mouseClick(vista->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
  QTest::mouseClick(vista->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.100", "10.0.0.10", "10.0.0.9"}));
  // "10" occurs in all three addresses, so no row is hidden and the change in order is the sole
  // effect: the sort by heading is dropped and the list's own order returns.
  QTest::keyClicks(tabela().campo_filtro(), "10");
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.0.100"}));
}

TEST_F(JanelaTeste, OrdenarMantemODispositivoSelecionado) {
  na_tela({disp("10.0.0.10"), disp("10.0.0.9"), disp("10.0.0.100")});
  selecionar("10.0.0.9");
  tabela().vista()->modelo()->ordenar(0);
  ASSERT_TRUE(tabela().sel());
  EXPECT_EQ(texto(*tabela().sel(), "ip"), "10.0.0.9");
}

// The first run opens as it always did; what the technician left (size, target, mode and
// range, a column's width, the open project, the client fields, a dialog's folder) is there
// at the next start.
TEST_F(JanelaTeste, LembraEntreExecucoes) {
  // With nothing stored yet, false tells the caller that there was no session to bring back, and
  // the window keeps its default size.
  EXPECT_FALSE(app->restaurar_sessao()) << "primeira execução";
  EXPECT_EQ(app->size(), QSize(1300, 760));

  projetos::salvar("Loja", "10.9.8.0/24", {disp("10.9.8.5", "AA0000000005")}, {}, {{"nome", "Loja Centro"}});
  // The project was saved without going through the window, so the list must be read again before
  // it has a row to focus. abrir_projeto() then opens the focused row.
  app->aba_arquivo()->listar_projetos();
  app->aba_arquivo()->tabela_projetos()->focar_linha(0);
  app->aba_arquivo()->abrir_projeto();
  ASSERT_EQ(app->estado.projeto_atual.value_or(""), "Loja");
  app->resize(1150, 700);
  aba().campo_alvo()->setText("10.9.8.0/25");
  aba().definir_modo("profundo");
  aba().definir_alcance("estendido");
  tabela().vista()->setColumnWidth(gui::linhas::COLUNA_APELIDO, 321);
  app->aba_cliente()->campo("obs")->setText("portão lateral");
  // What is remembered is the folder of the chosen file, under the dialog's title: for x.csv in
  // the test's folder, the folder itself.
  gui::lembrancas::lembrar_escolha("Exportar CSV", QString::fromStdString((tmp.caminho() / "x.csv").string()));
  // Closing the window is the last step before the restart, so whatever the next one restores must
  // have been stored by now.
  app->close();

  reabrir();
  ASSERT_TRUE(app->restaurar_sessao());
  EXPECT_EQ(app->size(), QSize(1150, 700));
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), "Loja");
  // The device comes back through the project, which is opened again at the restore.
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);
  EXPECT_EQ(app->aba_cliente()->campo("nome")->text().toStdString(), "Loja Centro");
  EXPECT_EQ(aba().modo().toStdString(), "profundo");
  EXPECT_EQ(aba().alcance().toStdString(), "estendido");
  EXPECT_EQ(tabela().vista()->columnWidth(gui::linhas::COLUNA_APELIDO), 321);
  EXPECT_EQ(gui::lembrancas::pasta_do_dialogo("Exportar CSV").toStdString(), tmp.caminho().string());
  // Folders are kept per title, so a dialog that was not used yet gets an empty one and not the
  // folder of the export.
  EXPECT_TRUE(gui::lembrancas::pasta_do_dialogo("Abrir lista").isEmpty());

  // Without a project, the target and the client fields as typed.
  dialogos->respostas = {gui::Resposta::sim};
  // The queued yes answers the question before clearing. The target and the field are filled in
  // afterwards, so what the next start shows can come from the session alone, with no project
  // behind it.
  aba().limpar_tela();
  aba().campo_alvo()->setText("10.9.8.0/25");
  app->aba_cliente()->campo("obs")->setText("portão lateral");
  app->close();
  reabrir();
  ASSERT_TRUE(app->restaurar_sessao());
  EXPECT_FALSE(app->estado.projeto_atual);
  EXPECT_EQ(aba().alvo().toStdString(), "10.9.8.0/25");
  EXPECT_EQ(app->aba_cliente()->campo("obs")->text().toStdString(), "portão lateral");
}

// The widgets of a bar, as rectangles of the window: none covers another, none is cut off.
std::vector<std::string> sobrepostos(const QWidget* janela, const std::vector<QWidget*>& ws) {
  std::vector<std::string> r;
  const QRect dentro = janela->rect();
  std::vector<QRect> rs;
  // mapTo brings all widgets into the window's coordinates, so those with different parents can be
  // compared.
  for (auto* w : ws) rs.push_back(QRect(w->mapTo(janela, QPoint(0, 0)), w->size()));
  for (std::size_t i = 0; i < ws.size(); ++i) {
    if (!dentro.contains(rs[i])) r.push_back(ws[i]->objectName().toStdString() + " cortado");
    // Starting at i + 1 checks each pair once and no widget against itself. Neighbours that merely
    // touch pass: one 10 pixels wide at x 0 covers 0 to 9, and the next may begin at 10.
    for (std::size_t k = i + 1; k < ws.size(); ++k)
      if (rs[i].intersects(rs[k]))
        r.push_back(ws[i]->objectName().toStdString() + " cobre " + ws[k]->objectName().toStdString());
  }
  return r;
}

// At any display scale (this test also runs under X at 150 % on a 1600×1000 screen) the
// window fits the screen it opens on; at its minimum size the scan bar wraps instead of one
// control covering another; at its default size every heading of the device table shows
// whole. With OSKEL_CAPTURAS the screen is left there as a PNG.
TEST_F(JanelaTeste, JanelaCabeNaTelaENadaSeCobre) {
  app->show();
  // The frame around the window is known only once it is on screen, and frameGeometry() below
  // depends on it. The extra wait gives the window manager time to place it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  QTest::qWait(200);
  // The area left over by panels and task bars, so the window may not reach under them either.
  const QRect livre = app->screen()->availableGeometry();
  EXPECT_TRUE(livre.contains(app->frameGeometry()))
      << "janela " << app->frameGeometry().width() << "x" << app->frameGeometry().height() << " numa tela de "
      << livre.width() << "x" << livre.height();
  EXPECT_LE(app->minimumWidth(), livre.width());

  auto& a = aba();
  std::vector<QWidget*> barra = {a.campo_alvo(), a.seletor_modo(), a.seletor_portas(), a.botao_iniciar(),
                                 a.botao_parar(), a.menu_acoes()};
  for (auto* b : a.findChildren<QPushButton*>())
    if (b->text() == "Detectar") barra.push_back(b);
  const char* nomes[] = {"alvo", "modo", "portas", "iniciar", "parar", "acoes", "detectar"};
  // Names are given by position, so barra and nomes must keep the same order and length;
  // "detectar" is last because that button is appended by the search above. They serve to make the
  // messages of sobrepostos() readable.
  for (std::size_t i = 0; i < barra.size(); ++i) barra[i]->setObjectName(nomes[i]);
  const auto cabecalhos_inteiros = [&] {
    std::vector<std::string> cortados;
    auto* h = tabela().vista()->horizontalHeader();
    const QFontMetrics m(h->font());
    for (int c = 0; c < h->count(); ++c) {
      const auto titulo = tabela().vista()->modelo()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      // The style pads each heading; a scaled display rounds its letters wider than measured.
      if (h->sectionSize(c) < m.horizontalAdvance(titulo) + 16) cortados.push_back(titulo.toStdString());
    }
    return cortados;
  };
  // front() is evaluated only if the check fails, when the list has at least one entry. This runs
  // at the default size, before the window is shrunk.
  EXPECT_TRUE(cabecalhos_inteiros().empty()) << cabecalhos_inteiros().front();

  const QString pasta = qEnvironmentVariable("OSKEL_CAPTURAS");
  // The offscreen platform has no real screen to grab, so the picture is taken only on a visible
  // one. It is filled with two devices first, as the table is empty until then.
  if (!pasta.isEmpty() && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
    na_tela({disp("10.0.0.10", "AA0000000010", {{"apelido", "Câmera portão"}}), disp("10.0.0.11", "AA0000000011")});
    QTest::qWait(300);
    // Turns the ratio into a percentage for the file name: 1.5 gives 150 and "18-escala-150.png".
    const int escala = qRound(app->devicePixelRatio() * 100);
    EXPECT_TRUE(app->screen()->grabWindow(0).save(pasta + "/18-escala-" + QString::number(escala) + ".png"));
  }

  // Shrinking comes last, since the checks above need the default size. The wait lets the layout
  // wrap the bar before its rectangles are read.
  app->resize(app->minimumSize());
  QTest::qWait(200);
  const auto problemas = sobrepostos(app.get(), barra);
  std::string juntos;
  for (const auto& p : problemas) juntos += p + "; ";
  EXPECT_TRUE(problemas.empty()) << "no tamanho mínimo " << app->width() << "x" << app->height() << ": " << juntos;
}

}  // namespace
}  // namespace oskel::teste
