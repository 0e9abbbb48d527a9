// Text that comes from outside (device answers, a project file, hub edits, recorder titles)
// is shown as it is, never as Qt markup, and only a device's own web page reaches the
// system's opener.
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "gui/aba_arquivo.hpp"
#include "gui/editor_dispositivo.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/janela_gravadores.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

constexpr const char* IMAGEM = "<img src='/usr/share/pixmaps/debian-logo.png'>Câmera";
constexpr const char* FONTE = "<font size=7 color=red>Sala</font>";

// Every label with text in the window and its children, that does not show it plain.
std::vector<std::string> rotulos_com_marcacao(const QWidget* raiz) {
  std::vector<std::string> r;
  for (const auto* l : raiz->findChildren<QLabel*>())
    if (!l->text().isEmpty() && l->textFormat() != Qt::PlainText) r.push_back(l->text().toStdString());
  return r;
}

bool mostra(const QWidget* raiz, const QString& trecho) {
  for (const auto* l : raiz->findChildren<QLabel*>())
    if (l->text().contains(trecho)) return true;
  return false;
}

TEST_F(JanelaTeste, TextosDeForaNaoViramMarcacao) {
  auto d = disp("10.0.0.5", "AA0000000005",
                {{"apelido", IMAGEM}, {"local", FONTE}, {"modelo", "<b>DS-2CD</b>"}, {"fabricante", "<i>Hik</i>"}});
  auto& gs = app->estado.grupos;
  auto g = grupos::criar(gs, "<h1>NVR</h1>", nullptr);
  grupos::atribuir(d, texto(g, "id"));
  na_tela({d});
  app->estado.projeto_atual = "<a href='file:///etc'>Obra</a>";
  app->projeto_mudou();
  tabela().pos_mudou_grupos(QString::fromUtf8("Salvo: ") + IMAGEM);

  auto* detalhes = new gui::JanelaDetalhes(*app, d, "10.0.0.5", "", app.get());
  auto* gravadores = new gui::JanelaGravadores(*app, app.get());
  gui::EditorDispositivo editor(*app, d, app.get());
  for (const QWidget* w : std::initializer_list<const QWidget*>{app.get(), detalhes, gravadores, &editor}) {
    const auto marcados = rotulos_com_marcacao(w);
    EXPECT_TRUE(marcados.empty()) << w->windowTitle().toStdString() << ": " << marcados.front();
  }
  // And the raw text is what they show.
  EXPECT_TRUE(mostra(detalhes, QString::fromUtf8(IMAGEM)));
  EXPECT_TRUE(mostra(gravadores, "<h1>NVR</h1>"));
  EXPECT_TRUE(mostra(app.get(), "<a href='file:///etc'>Obra</a>"));
  detalhes->close();
  gravadores->close();

  // A cell's tooltip, read as the tooltip reads it, is the cell's text.
  const auto* modelo = tabela().vista()->modelo();
  const auto dica = modelo->data(modelo->index(0, gui::linhas::COLUNA_LOCAL), Qt::ToolTipRole).toString();
  QTextDocument doc;
  doc.setHtml(dica);
  EXPECT_EQ(doc.toPlainText().toStdString(), FONTE);
}

TEST_F(JanelaTeste, CaixasEPerguntasMostramTextoPuro) {
  gui::Dialogos reais;
  std::vector<std::pair<Qt::TextFormat, QString>> vistos;
  auto ler_e_fechar = [&] {
    QTimer::singleShot(100, app.get(), [&] {
      auto* w = QApplication::activeModalWidget();
      if (auto* m = qobject_cast<QMessageBox*>(w)) {
        vistos.emplace_back(m->textFormat(), m->text());
        m->reject();
      } else if (auto* i = qobject_cast<QInputDialog*>(w)) {
        for (auto* l : i->findChildren<QLabel*>())
          if (!l->text().isEmpty()) vistos.emplace_back(l->textFormat(), l->text());
        i->reject();
      }
    });
  };
  const QString nome = QString::fromUtf8(IMAGEM);
  ler_e_fechar();
  reais.informar(app.get(), "Canais do gravador", "Canal 1  " + nome);
  ler_e_fechar();
  reais.sim_nao(app.get(), "Conectado!", "Este PC agora é o local '" + nome + "'");
  ler_e_fechar();
  reais.pedir_texto(app.get(), "Nome do local (opcional)", "Sugestão: " + nome);
  ASSERT_EQ(vistos.size(), 3u);
  for (const auto& [formato, texto_visto] : vistos) {
    EXPECT_EQ(formato, Qt::PlainText) << texto_visto.toStdString();
    EXPECT_TRUE(texto_visto.contains(nome)) << texto_visto.toStdString();
  }
}

// What a project file may hold in its web fields; only the first two are web pages.
struct CasoWeb {
  const char* esquema;
  const char* ip;
  int porta;
  const char* aberto;  // what reaches the opener, "" for nothing
};
constexpr CasoWeb CASOS_WEB[] = {
    {"http", "10.0.0.5", 8080, "http://10.0.0.5:8080"},
    {"https", "10.0.0.6", 443, "https://10.0.0.6"},
    {"file", "10.0.0.7", 80, ""},
    {"ms-msdt", "10.0.0.8", 80, ""},
    {"javascript", "alert(document.cookie)//", 80, ""},
    {"http", "\\\\servidor\\c$", 80, ""},
    {"http", "10.0.0.9/../../etc", 80, ""},
    {"http", "10.0.0.10", 0, ""},
};

TEST_F(JanelaTeste, SoAPaginaDoEquipamentoVaiParaOAbridor) {
  for (const auto& c : CASOS_WEB) {
    abertos.clear();
    const auto antes = dialogos->caixas.size();
    na_tela({disp(c.ip, "AA0000000001", {{"porta_web", c.porta}, {"esquema_web", c.esquema}})});
    tabela().vista()->focar_linha(0);
    tabela().abrir_web();
    auto* detalhes = new gui::JanelaDetalhes(*app, app->estado.dispositivos[0], c.ip, "", app.get());
    bool botao_web = false;
    for (auto* b : detalhes->findChildren<QPushButton*>()) botao_web |= b->text().startsWith("🌐");
    detalhes->close();
    if (*c.aberto) {
      EXPECT_EQ(abertos, std::vector<std::string>{c.aberto}) << c.esquema << " " << c.ip;
      EXPECT_TRUE(botao_web) << c.aberto;
    } else {
      EXPECT_TRUE(abertos.empty()) << c.esquema << " " << c.ip << " -> " << abertos.front();
      EXPECT_FALSE(botao_web) << c.esquema << " " << c.ip;
      ASSERT_EQ(dialogos->caixas.size(), antes + 1);
      EXPECT_EQ(dialogos->caixas.back().titulo, "Sem interface web");
    }
  }
  // Nor does an address handed over directly.
  abertos.clear();
  for (const char* url : {"file:///etc/passwd", "ms-msdt:/id PCWDiagnostic", "javascript:alert(1)", "\\\\10.0.0.5\\c$"})
    EXPECT_FALSE(app->abrir_url(url)) << url;
  EXPECT_TRUE(abertos.empty());
  EXPECT_EQ(dialogos->caixas.back().titulo, "Endereço não aberto");
}

// Where the computer has nothing to open a file or a page with, the window says so and
// shows the path or the address to copy, instead of failing without a word.
TEST_F(JanelaTeste, SemProgramaParaAbrirMostraOCaminho) {
  abridor_funciona = false;
  EXPECT_FALSE(app->abrir("/tmp/rede_cliente.pdf"));
  ASSERT_FALSE(dialogos->caixas.empty());
  EXPECT_EQ(dialogos->caixas.back().titulo, "Não consegui abrir");
  EXPECT_NE(dialogos->caixas.back().texto.find("/tmp/rede_cliente.pdf"), std::string::npos);
  EXPECT_FALSE(app->abrir_url("http://10.0.0.5:8080"));
  EXPECT_EQ(dialogos->caixas.back().titulo, "Não consegui abrir o navegador");
  EXPECT_NE(dialogos->caixas.back().texto.find("http://10.0.0.5:8080"), std::string::npos);
}

}  // namespace
}  // namespace oskel::teste
