// A whole visit to the simulated site in the real window under X (xvfb-run): scan, save the
// project, reopen it, move a camera to another address and scan again (the changes window
// lists it), write the PDF from the client tab, watch the site live while a device is taken
// down (its row turns offline), merge an edited CSV, and restore the backup into an empty data
// folder on "another computer". The boxes are answered by the test; with
// OSKEL_CAPTURAS=<folder> every tab and window of the visit is left there as a PNG, and the
// boxes the technician would have read, drawn as the window draws them.
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include "core/conhecimento/projetos.hpp"
#include "core/documentacao/report.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/aba_importar.hpp"
#include "gui/aba_monitor.hpp"
#include "gui/janela_livres.hpp"
#include "gui/janela_mesclagem.hpp"
#include "gui/janela_mudancas.hpp"
#include "gui/tabela.hpp"
#include "gui/teste_canais.hpp"
#include "integracao/sitio.hpp"
#include "gui/janela_teste.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/poppler.hpp"

namespace oskel::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* PROJETO = "Condomínio Jardim";
// The camera that moves and where to, and the device taken down while monitoring.
constexpr const char* MOVIDA = "cam-hik-3";
constexpr const char* IP_NOVO = "198.51.100.14";
constexpr const char* DERRUBADO = "cam-dahua";

void rodar(const std::string& comando) {
  ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
}

// A device given another address in its namespace for the life of the object; the scanner
// forgets the old neighbour entry, as it would some minutes after the move.
class Movido {
 public:
  Movido(const Sitio& sitio, std::string id, std::string ip_novo)
      : ns_("osk-" + sitio.id_execucao() + "-" + id), antigo_(sitio.dispositivo(id).ip), novo_(std::move(ip_novo)) {
    trocar(antigo_, novo_);
  }
  ~Movido() { trocar(novo_, antigo_); }
  Movido(const Movido&) = delete;
  Movido& operator=(const Movido&) = delete;

 private:
  void trocar(const std::string& de, const std::string& para) {
    rodar("ip -n " + ns_ + " addr del " + de + "/24 dev eth0");
    rodar("ip -n " + ns_ + " addr add " + para + "/24 dev eth0");
    std::system(("ip neigh flush to " + de + " dev eth0").c_str());
    for (int i = 0; i < 5; ++i)
      if (std::system(("arping -q -c 1 -w 1 -I eth0 " + para + " >/dev/null 2>&1").c_str()) == 0) break;
  }
  std::string ns_, antigo_, novo_;
};

class VisitaNoSitio : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    pasta_ = qEnvironmentVariable("OSKEL_CAPTURAS");
    if (!pasta_.isEmpty()) QDir().mkpath(pasta_);
    mostrar_janela();
  }
  void mostrar_janela() {
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  }

  void capturar(QWidget* w, const QString& nome) {
    if (pasta_.isEmpty()) return;
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(pasta_ + "/" + nome + ".png")) << nome.toStdString();
  }
  void capturar_aba(int indice, const QString& nome) {
    app->abas()->setCurrentIndex(indice);
    capturar(app.get(), nome);
  }
  // A box or prompt of the window's own kind (the product's Dialogos, not the test's),
  // opened by `abrir`, captured and closed once it shows.
  void capturar_modal(const std::function<void(gui::Dialogos&)>& abrir, const QString& nome) {
    if (pasta_.isEmpty()) return;
    QTimer::singleShot(500, app.get(), [this, nome] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d) << "nada aberto para " << nome.toStdString();
      EXPECT_TRUE(d->grab().save(pasta_ + "/" + nome + ".png")) << nome.toStdString();
      d->reject();
    });
    gui::Dialogos reais;
    abrir(reais);
  }
  // The last box of that title as the technician would have seen it.
  void capturar_caixa(const std::string& titulo, const QString& nome) {
    const auto cs = dialogos->com_titulo(titulo);
    ASSERT_FALSE(cs.empty()) << "nenhuma caixa '" << titulo << "'";
    const auto c = cs.back();
    const auto t = QString::fromStdString(c.titulo), x = QString::fromStdString(c.texto);
    capturar_modal(
        [&](gui::Dialogos& d) {
          if (c.tipo == "sim_nao") d.sim_nao(app.get(), t, x);
          else if (c.tipo == "erro") d.erro(app.get(), t, x);
          else if (c.tipo == "avisar") d.avisar(app.get(), t, x);
          else d.informar(app.get(), t, x);
        },
        nome);
  }

  // Clicks "▶ Iniciar" of the scan tab and waits for the scan and its boxes.
  void varrer() {
    auto& a = aba();
    QTest::mouseClick(a.botao_iniciar(), Qt::LeftButton);
    ASSERT_FALSE(a.botao_iniciar()->isEnabled()) << "a varredura não começou: " << dialogos->caixas.back().titulo;
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.botao_iniciar()->isEnabled(); }, 300000))
        << "a varredura não terminou em 5 minutos";
    QTest::qWait(1500);  // the boxes and the changes window after the scan
  }
  const Dispositivo* por_mac(const std::string& mac) const {
    for (const auto& d : app->estado.dispositivos)
      if (texto(d, "mac") == mac) return &d;
    return nullptr;
  }
  static std::vector<std::string> celulas(const gui::Tabela* t, std::size_t linha) {
    std::vector<std::string> r;
    for (const auto& c : t->modelo()->linhas().at(linha).celulas) r.push_back(c.toStdString());
    return r;
  }
  // The monitor row of that address ("" when there is none).
  std::string status_monitor(const std::string& ip) {
    const auto* t = app->aba_monitor()->tabela();
    for (std::size_t i = 0; i < t->modelo()->linhas().size(); ++i)
      if (celulas(t, i)[1] == ip) return celulas(t, i)[0];
    return {};
  }

  QString pasta_;
};

TEST_F(VisitaNoSitio, VarreSalvaComparaDocumentaMonitoraERestaura) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (!plataforma::eh_admin()) GTEST_SKIP() << "mover e derrubar equipamentos do sítio precisa de root";
  ASSERT_TRUE(gravar_json(tmp.caminho() / "historico.json", sitio.historico_inicial()));
  const auto& movida = sitio.dispositivo(MOVIDA);
  const auto& derrubado = sitio.dispositivo(DERRUBADO);
  auto& est = app->estado;
  // The hub pairing prompt as the monitor tab opens it.
  capturar_modal(
      [&](gui::Dialogos& d) {
        d.pedir_texto(app.get(), "Conectar ao Oskel Hub", "Código de instalação (gerado no Oskel Hub):\nex.: AB12-CD34-EF56");
      },
      "13-conectar-hub");

  // ---- first scan, saved as the site's project, reopened as on the next visit ----
  QTest::keyClicks(aba().campo_alvo(), QString::fromStdString(sitio.alvo()));
  varrer();
  ASSERT_TRUE(por_mac(movida.mac)) << "a câmera que vai mudar não apareceu";
  EXPECT_EQ(texto(*por_mac(movida.mac), "ip"), movida.ip);
  auto& cli = *app->aba_cliente();
  cli.campo("nome")->setText(QString::fromUtf8(PROJETO));
  cli.campo("empresa")->setText("Segurança Tec Instalações");
  cli.campo("tecnico")->setText("Carlos");
  auto& arq = *app->aba_arquivo();
  dialogos->textos = {QString::fromUtf8(PROJETO)};
  arq.salvar_projeto();
  ASSERT_EQ(est.projeto_atual.value_or(""), PROJETO) << dialogos->caixas.back().texto;
  const auto vistos = est.dispositivos.size();
  arq.listar_projetos();
  ASSERT_EQ(arq.projetos_listados().size(), 1u);
  arq.tabela_projetos()->focar_linha(0);
  dialogos->respostas = {gui::Resposta::sim};
  arq.abrir_projeto();
  ASSERT_EQ(est.base_comparacao.size(), vistos);

  // ---- the camera moved (for the rest of the visit): the rescan's changes window lists it ----
  Movido mudou(sitio, MOVIDA, IP_NOVO);
  varrer();
  ASSERT_TRUE(por_mac(movida.mac));
  EXPECT_EQ(texto(*por_mac(movida.mac), "ip"), IP_NOVO);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->findChild<gui::JanelaMudancas*>() != nullptr; }, 10000))
      << "a janela de mudanças não abriu";
  auto* mudancas = app->findChild<gui::JanelaMudancas*>();
  bool listada = false;
  for (std::size_t i = 0; i < mudancas->tabela()->modelo()->linhas().size(); ++i) {
    std::string linha;
    for (const auto& c : celulas(mudancas->tabela(), i)) linha += c + "|";
    if (linha.find(IP_NOVO) != std::string::npos) {
      listada = true;
      // Same MAC at another address; the camera kept its automatic name, so the comparison calls it DHCP.
      EXPECT_EQ(linha.rfind("IP MUDOU (DHCP)|", 0), 0u) << linha;
      EXPECT_NE(linha.find(movida.ip), std::string::npos) << linha;
    }
  }
  EXPECT_TRUE(listada) << "a câmera movida não está na janela de mudanças";
  capturar(mudancas, "10-mudancas");
  mudancas->close();
  capturar_aba(0, "1-varredura-revisita");

  // ---- the PDF from the client tab: it opens and holds the devices ----
  const auto pdf = tmp.caminho() / "visita.pdf";
  dialogos->destinos = {QString::fromStdString(pdf.string())};
  cli.gerar_pdf();
  esperar_trabalhos(120000);
  ASSERT_EQ(dialogos->com_titulo("PDF gerado").size(), 1u) << dialogos->caixas.back().texto;
  EXPECT_GE(paginas_pdf(pdf), 1);
  const auto texto_doc = texto_pdf(pdf);
  for (const std::string t : {std::string(PROJETO), std::string(IP_NOVO), derrubado.ip, std::string("Carlos")})
    EXPECT_NE(texto_doc.find(t), std::string::npos) << t;
  EXPECT_EQ(projetos::listar_relatorios(PROJETO).size(), 1u);
  capturar_caixa("PDF gerado", "9-caixa-pdf");
  capturar_aba(3, "4-cliente");
  auto* livres = gui::JanelaLivres::mostrar(*app, app.get());
  ASSERT_TRUE(livres);
  EXPECT_FALSE(livres->tabela()->modelo()->linhas().empty());
  capturar(livres, "11-livres");
  livres->close();

  // ---- live monitor: the device taken down turns offline ----
  auto& mon = *app->aba_monitor();
  app->abas()->setCurrentIndex(1);
  mon.campo_intervalo()->setText("5");
  mon.iniciar_monitor();
  ASSERT_FALSE(mon.botao_iniciar()->isEnabled()) << dialogos->caixas.back().texto;
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_monitor(derrubado.ip) == "🟢 Online"; }, 60000))
      << status_monitor(derrubado.ip);
  {
    Desligado fora(sitio, DERRUBADO);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status_monitor(derrubado.ip) == "🔴 OFFLINE"; }, 90000))
        << status_monitor(derrubado.ip);
    EXPECT_EQ(status_monitor(IP_NOVO), "🟢 Online") << "a câmera no endereço novo";
    capturar_aba(1, "2-monitoramento");
  }
  mon.parar_monitor();
  EXPECT_TRUE(mon.botao_iniciar()->isEnabled());

  // ---- the channels of the Intelbras recorder, read with its login ----
  const auto& nvr = sitio.dispositivo("nvr-intelbras-2");
  ASSERT_TRUE(por_mac(nvr.mac));
  Dispositivo gravador = *por_mac(nvr.mac);
  gravador["usuario"] = "admin";
  gravador["senha"] = "nvr2024";
  gui::testar_canais_gravador(*app, gravador, app.get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogos->com_titulo("Canais do gravador").empty(); }, 60000))
      << dialogos->caixas.back().titulo << ": " << dialogos->caixas.back().texto;
  const auto canais = dialogos->com_titulo("Canais do gravador").back().texto;
  EXPECT_NE(canais.find("3 online · 0 offline · 3 canal(is)"), std::string::npos) << canais;
  EXPECT_NE(canais.find("Portão social"), std::string::npos) << canais;
  capturar_caixa("Canais do gravador", "14-canais");

  // ---- another tool's list, and the edited CSV merged back ----
  auto& imp = *app->aba_importar();
  std::string lista;
  for (const auto& d : est.dispositivos)
    if (!texto(d, "mac").empty()) lista += texto(d, "ip") + " " + texto(d, "mac") + "\n";
  imp.caixa_texto()->setPlainText(QString::fromStdString(lista));
  imp.processar_import();
  esperar_trabalhos();
  EXPECT_FALSE(est.importados.empty());
  capturar_aba(2, "3-importar");
  auto editada = est.dispositivos;
  for (auto& d : editada)
    if (texto(d, "mac") == derrubado.mac) d["apelido"] = "Câmera do estacionamento";
  const auto csv = tmp.caminho() / "editado.csv";
  report::gravar_csv(csv, editada, false);
  dialogos->arquivos = {QString::fromStdString(csv.string())};
  app->executar_acao("⇄ Mesclar CSV (importar)");
  esperar_trabalhos();
  auto* mescla = app->findChild<gui::JanelaMesclagem*>();
  ASSERT_TRUE(mescla) << dialogos->caixas.back().titulo << ": " << dialogos->caixas.back().texto;
  capturar(mescla, "12-mesclagem");
  EXPECT_GE(mescla->aplicar(), 1);
  EXPECT_EQ(texto(*por_mac(derrubado.mac), "apelido"), "Câmera do estacionamento");

  // ---- backup, restored on another computer ----
  arq.salvar_alteracoes();
  PastaTemporaria fora;
  dialogos->destinos = {QString::fromStdString((fora.caminho() / "visita").string())};
  arq.gerar_backup();
  esperar_trabalhos();
  const auto backup = fora.caminho() / "visita.cxbackup";
  ASSERT_TRUE(fs::exists(backup)) << dialogos->caixas.back().texto;
  capturar_aba(4, "5-arquivo");
  const auto salvo = projetos::abrir(projetos::caminho(PROJETO));

  PastaTemporaria outro;
  paths::fixar_pasta_dados(outro.caminho());
  devices_db::detalhe::usar_arquivo(outro.caminho() / "dispositivos.json");
  historico::detalhe::usar_arquivo(outro.caminho() / "historico.json");
  reabrir();
  mostrar_janela();
  ASSERT_TRUE(app->aba_arquivo()->projetos_listados().empty());
  dialogos->arquivos = {QString::fromStdString(backup.string())};
  dialogos->respostas = {gui::Resposta::sim};
  app->aba_arquivo()->restaurar_backup();
  esperar_trabalhos();
  ASSERT_EQ(dialogos->com_titulo("Backup restaurado").size(), 1u) << dialogos->caixas.back().texto;
  capturar_caixa("Restaurar backup", "9-caixa-restaurar");
  ASSERT_EQ(app->aba_arquivo()->projetos_listados().size(), 1u);
  EXPECT_EQ(celulas(app->aba_arquivo()->tabela_projetos(), 0)[0], PROJETO);
  const auto restaurado = projetos::abrir(projetos::caminho(PROJETO));
  EXPECT_EQ(restaurado["dispositivos"], salvo["dispositivos"]);
  EXPECT_EQ(projetos::listar_relatorios(PROJETO).size(), 1u);
  EXPECT_EQ(texto(devices_db::obter(derrubado.mac), "apelido"), "Câmera do estacionamento");
  EXPECT_GE(historico::total(sitio.rede()), vistos - 2);
  EXPECT_EQ(app->aba_cliente()->campo("empresa")->text().toStdString(), "Segurança Tec Instalações");
  app->aba_arquivo()->tabela_projetos()->focar_linha(0);
  app->aba_arquivo()->listar_relatorios();
  capturar_aba(4, "5-arquivo-restaurado");
}

}  // namespace
}  // namespace oskel::teste
