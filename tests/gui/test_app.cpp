// The window's shell: its frame, the shared helpers, the command menu, the sort rule.
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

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
  for (int i = 0; i < app->abas()->count(); ++i) titulos.push_back(app->abas()->tabText(i).toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"🔍 Varredura", "📡 Monitoramento", "📋 Importar / Buscar MAC",
                                               "🧾 Cliente / PDF", "💾 Arquivo"}));
  EXPECT_EQ(app->texto_status().toStdString(), "Pronto.");
  auto* base = app->findChild<QLabel*>("base_ieee");
  ASSERT_TRUE(base);
  // The shipped base has tens of thousands of vendors, written with "." every three digits.
  EXPECT_TRUE(base->text().startsWith("Base IEEE: ")) << base->text().toStdString();
  EXPECT_TRUE(base->text().contains(QRegularExpression("^Base IEEE: \\d{2}\\.\\d{3} fabricantes$")))
      << base->text().toStdString();
}

TEST_F(JanelaTeste, AjudaSemGuiaDizOndeProcurou) {
  PastaTemporaria programa;
  paths::fixar_pasta_programa(programa.caminho());
  auto* ajuda = app->findChild<QPushButton*>("ajuda");
  ASSERT_TRUE(ajuda);
  EXPECT_EQ(ajuda->text().toStdString(), gui::ROTULO_AJUDA);
  QTest::mouseClick(ajuda, Qt::LeftButton);
  paths::fixar_pasta_programa(OSKEL_FONTE);
  ASSERT_EQ(dialogos->com_titulo("Guia não encontrado").size(), 1u);
  EXPECT_NE(dialogos->caixas.back().texto.find(utf8_caminho(programa.caminho() / "guia")), std::string::npos)
      << dialogos->caixas.back().texto;
}

TEST(TextoBase, MilharesComPonto) {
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
                           "🔀 O que mudou?", "⇄ Mesclar CSV (importar)", "⭳ Exportar CSV",
                           "✨ Confirmar nomes automáticos", "✕ Limpar tela"};
  QStringList tem;
  for (int i = 0; i < menu->count(); ++i) tem << menu->itemText(i);
  EXPECT_EQ(tem, esperadas);
  EXPECT_EQ(menu->currentIndex(), -1);
  EXPECT_EQ(menu->placeholderText().toStdString(), "☰ Escolher…");

  // A command given again replaces the first one, in its place.
  int salvou = 0;
  app->registrar_acao(gui::ACAO_SALVAR, [&] { ++salvou; });
  EXPECT_EQ(menu->itemText(0).toStdString(), "💾 Salvar alterações");
  EXPECT_EQ(menu->count(), esperadas.size());

  std::vector<int> indice_no_dialogo;
  dialogos->ao_abrir = [&](const Caixa&) { indice_no_dialogo.push_back(menu->currentIndex()); };
  for (int vez = 0; vez < 2; ++vez) {
    menu->setCurrentIndex(menu->findText("🔀 O que mudou?"));
    app->executar_acao("🔀 O que mudou?");
  }
  ASSERT_EQ(dialogos->com_titulo("Sem comparação").size(), 2u);  // twice in a row runs twice
  EXPECT_EQ(indice_no_dialogo, (std::vector<int>{-1, -1}));
  app->executar_acao("não existe");
  EXPECT_EQ(dialogos->caixas.size(), 2u);
  app->executar_acao("💾 Salvar alterações");
  EXPECT_EQ(salvou, 1);
}

TEST_F(JanelaTeste, CopiarPoeNaAreaEMostraNoStatus) {
  app->copiar("AABB.CCDD.EEFF");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "AABB.CCDD.EEFF");
  EXPECT_EQ(app->texto_status().toStdString(), "Copiado: AABB.CCDD.EEFF");
}

// ---- the sort rule ---------------------------------------------------------------------

std::vector<std::string> ordem(gui::ModeloTabela& m, int coluna) {
  std::vector<std::string> r;
  for (const auto& l : m.linhas()) r.push_back(l.celulas[coluna].toStdString());
  return r;
}

std::unique_ptr<gui::ModeloTabela> modelo_com(const std::vector<std::string>& celulas) {
  auto m = std::make_unique<gui::ModeloTabela>(std::vector<ColunaTabela>{{"c", "C", 100}});
  std::vector<LinhaTabela> ls;
  for (std::size_t i = 0; i < celulas.size(); ++i) {
    LinhaTabela l;
    l.celulas << QString::fromStdString(celulas[i]);
    l.indice = i;
    ls.push_back(l);
  }
  m->definir_linhas(ls);
  return m;
}

TEST(Ordenacao, EnderecosComoNumerosRedesETextos) {
  struct Caso {
    std::vector<std::string> entrada;
    std::vector<std::string> crescente;
  } casos[] = {
      {{"10.0.0.10", "10.0.0.9", "10.0.0.100", "9.255.255.255"}, {"9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.100"}},
      // Networks hold "/24": text order.
      {{"172.16.12.0/24", "10.0.0.0/24", "100.0.0.0/24"}, {"10.0.0.0/24", "100.0.0.0/24", "172.16.12.0/24"}},
      // Percentages are text.
      {{"85%", "100%", "45%"}, {"100%", "45%", "85%"}},
      // Case does not matter; addresses come before other texts.
      {{"beta", "Alfa", "10.0.0.1", ""}, {"10.0.0.1", "", "Alfa", "beta"}},
  };
  for (const auto& c : casos) {
    auto mp = modelo_com(c.entrada);
    auto& m = *mp;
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
  for (auto [a, b] : {std::pair{"x", "1"}, {"y", "2"}, {"x", "3"}, {"y", "4"}}) {
    LinhaTabela l;
    l.celulas << a << b;
    ls.push_back(l);
  }
  m.definir_linhas(ls);
  m.ordenar(0);
  EXPECT_EQ(ordem(m, 1), (std::vector<std::string>{"1", "3", "2", "4"}));
  m.ordenar(0);
  EXPECT_EQ(ordem(m, 1), (std::vector<std::string>{"2", "4", "1", "3"}));
}

TEST_F(JanelaTeste, CabecalhoOrdenaEFiltroVoltaAOrdemDaLista) {
  na_tela({disp("10.0.0.10"), disp("10.0.0.9"), disp("10.0.0.100")});
  auto* vista = tabela().vista();
  const int x = vista->horizontalHeader()->sectionViewportPosition(0) + 5;
  QTest::mouseClick(vista->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
  QTest::mouseClick(vista->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.100", "10.0.0.10", "10.0.0.9"}));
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

}  // namespace
}  // namespace oskel::teste
