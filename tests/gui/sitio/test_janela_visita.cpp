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
#include <QMessageBox>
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
#include "core/analise/comparador.hpp"
#include "core/base/mac_utils.hpp"
#include "core/conhecimento/grupos.hpp"
#include "gui/editor_dispositivo.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/janela_gravadores.hpp"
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

// Closes every message box a little after it opens (as a technician reading it would),
// noting whether a window kept on top (the changes window) was showing over it meanwhile.
class Leitor : public QObject {
 public:
  std::vector<std::string> titulos;
  bool mudancas_por_cima = false;
  Leitor() {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { olhar(); });
    timer_.start();
  }

 private:
  void olhar() {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caixa || !caixa->isVisible()) {
      aberta_ = nullptr;
      return;
    }
    for (auto* w : QApplication::topLevelWidgets())
      if (qobject_cast<gui::JanelaMudancas*>(w) && w->isVisible()) mudancas_por_cima = true;
    if (caixa != aberta_) {
      aberta_ = caixa;
      desde_ = std::chrono::steady_clock::now();
      titulos.push_back(caixa->windowTitle().toStdString());
      return;
    }
    if (std::chrono::steady_clock::now() - desde_ < std::chrono::milliseconds(900)) return;
    for (auto* b : caixa->buttons())
      if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
  }
  QTimer timer_;
  QMessageBox* aberta_ = nullptr;
  std::chrono::steady_clock::time_point desde_;
};

// The keys, names, groups and offline marks of the list on screen.
std::vector<std::string> retrato(const std::vector<Dispositivo>& ds) {
  std::vector<std::string> r;
  for (const auto& d : ds)
    r.push_back(texto(d, "ip") + "|" + texto(d, "mac") + "|" + texto(d, "apelido") + "|" + texto(d, "grupo") + "|" +
                (flag(d, "offline") ? "offline" : ""));
  return r;
}

// A visit that rescans: the network detected with no gateway, the project saved with a
// recorder group and reopened, a full rescan with a device gone (boxes one at a time, the
// changes window after them), part of the network rescanned, a rescan stopped halfway. What
// the technician had is never lost: the list, the groups, the names typed and automatic,
// the project file. As root the site also shows its duplicate address and the router's two
// legs; an ordinary user checks the rest.
TEST_F(VisitaNoSitio, ReescanParcialParadoEGruposNaoPerdemNada) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const bool root = plataforma::eh_admin();
  ASSERT_TRUE(gravar_json(tmp.caminho() / "historico.json", sitio.historico_inicial()));
  auto& est = app->estado;
  auto& arq = *app->aba_arquivo();
  auto& cli = *app->aba_cliente();

  // ---- no gateway on the site: "Detectar" takes the interface's own network ----
  for (auto* b : aba().findChildren<QPushButton*>())
    if (b->text() == "Detectar") QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(aba().alvo().toStdString(), "198.51.100");
  EXPECT_EQ(cli.campo("rede")->text().toStdString(), "198.51.100.0/24");
  EXPECT_EQ(app->texto_status().toStdString(), "IP local: " + sitio.ip_scanner() + " — faixa 198.51.100.0/24");

  varrer();
  const auto vistos = est.dispositivos.size();
  ASSERT_GT(vistos, 30u);
  auto por = [&](const std::string& ip) -> Dispositivo* {
    for (auto& d : est.dispositivos)
      if (texto(d, "ip") == ip) return &d;
    return nullptr;
  };
  // One MAC at two addresses (the router's legs) has one name.
  ASSERT_TRUE(por("198.51.100.1") && por("198.51.100.254"));
  EXPECT_EQ(texto(*por("198.51.100.1"), "apelido"), texto(*por("198.51.100.254"), "apelido"));
  if (root) {
    // The duplicate address: both MACs from its row and its details; every address a conflict
    // names under "Só conflitos".
    const auto* dup = por("198.51.100.108");
    ASSERT_TRUE(dup);
    EXPECT_EQ(lista_texto(*dup, "macs_extras").size(), 1u);
    tabela().caixa_conflitos()->setChecked(true);
    const auto so_conflitos = coluna(0);
    for (const char* ip : {"198.51.100.1", "198.51.100.108", "198.51.100.254"})
      EXPECT_NE(std::find(so_conflitos.begin(), so_conflitos.end(), ip), so_conflitos.end()) << ip;
    selecionar("198.51.100.108");
    EXPECT_NE(tabela().vista()->linha_atual()->celulas[2].toStdString().find(" (+1)"), std::string::npos);
    auto* detalhes = new gui::JanelaDetalhes(*app, *dup, "198.51.100.108", "", app.get());
    std::string visto;
    for (const auto* e : detalhes->findChildren<QLineEdit*>()) visto += e->text().toStdString() + " ";
    for (const auto* l : detalhes->findChildren<QLabel*>()) visto += l->text().toStdString() + " ";
    for (const char* id : {"cam-dup-a", "cam-dup-b"}) {
      const auto f = mac_utils::formatos(sitio.dispositivo(id).mac);
      EXPECT_NE(visto.find(texto(f, "colon")), std::string::npos) << id;
    }
    EXPECT_NE(visto.find("[IP duplicado] 198.51.100.108"), std::string::npos) << visto;
    capturar(detalhes, "7-detalhes-ip-duplicado");
    detalhes->close();
    tabela().caixa_conflitos()->setChecked(false);
  }

  // ---- this computer is named; a recorder group; the project saved and reopened ----
  auto* eu = por(sitio.ip_scanner());
  ASSERT_TRUE(eu) << "o próprio computador não está na lista";
  {
    gui::EditorDispositivo editor(*app, *eu, app.get());
    editor.campo_apelido()->setText("Este computador");
    editor.salvar();
  }
  EXPECT_EQ(texto(*por(sitio.ip_scanner()), "apelido"), "Este computador");
  const auto& nvr = sitio.dispositivo("nvr-hik");
  const auto& cam = sitio.dispositivo("cam-hik-1");
  selecionar(nvr.ip);
  dialogos->textos = {QString("Gravador da portaria")};
  tabela().definir_gravador();
  selecionar(cam.ip);
  dialogos->textos = {QString("Gravador da portaria")};
  tabela().incluir_no_grupo();
  ASSERT_EQ(est.grupos.size(), 1u);
  const auto gid = texto(est.grupos[0], "id");
  ASSERT_EQ(texto(*por(cam.ip), "grupo"), gid);
  cli.campo("nome")->setText(QString::fromUtf8(PROJETO));
  dialogos->textos = {QString::fromUtf8(PROJETO)};
  arq.salvar_projeto();
  ASSERT_EQ(est.projeto_atual.value_or(""), PROJETO);
  arq.listar_projetos();
  arq.tabela_projetos()->focar_linha(0);
  dialogos->respostas = {gui::Resposta::sim};
  arq.abrir_projeto();
  ASSERT_EQ(est.base_comparacao.size(), vistos);
  const auto nomes_guardados = devices_db::total();
  auto automaticos = [&] {
    std::vector<std::string> r;
    for (const auto& d : est.dispositivos)
      if (flag(d, "apelido_automatico")) r.push_back(texto(d, "mac") + " " + texto(d, "ip"));
    std::sort(r.begin(), r.end());  // a device gone moves to the end of the list
    return r;
  };
  const auto automaticos_antes = automaticos();
  EXPECT_FALSE(automaticos_antes.empty()) << "o projeto reaberto mantém os nomes automáticos como automáticos";

  // ---- a full rescan compared with the project (as root: a device is gone meanwhile) ----
  {
    std::unique_ptr<Desligado> fora;
    if (root) fora = std::make_unique<Desligado>(sitio, "impressora");
    Leitor leitor;
    dialogos->caixas_reais = true;
    varrer();
    dialogos->caixas_reais = false;
    QTest::qWait(1000);
    EXPECT_FALSE(leitor.mudancas_por_cima) << "a janela de mudanças abriu por cima de uma caixa";
    if (root) {
      EXPECT_NE(std::find(leitor.titulos.begin(), leitor.titulos.end(), "Conflitos detectados!"), leitor.titulos.end());
      ASSERT_TRUE(QTest::qWaitFor([&] { return app->findChild<gui::JanelaMudancas*>() != nullptr; }, 10000));
      auto* mudancas = app->findChild<gui::JanelaMudancas*>();
      std::vector<std::string> linhas;
      for (std::size_t i = 0; i < mudancas->tabela()->modelo()->linhas().size(); ++i)
        linhas.push_back(celulas(mudancas->tabela(), i)[0] + " " + celulas(mudancas->tabela(), i)[1]);
      EXPECT_EQ(linhas, std::vector<std::string>{"SUMIU " + sitio.dispositivo("impressora").ip});
      mudancas->close();
    }
  }
  EXPECT_EQ(est.dispositivos.size(), vistos);
  EXPECT_EQ(devices_db::total(), nomes_guardados) << "nenhum nome automático virou permanente";
  EXPECT_EQ(automaticos(), automaticos_antes);
  EXPECT_EQ(texto(*por(sitio.ip_scanner()), "apelido"), "Este computador");
  EXPECT_EQ(texto(*por(cam.ip), "grupo"), gid) << "o grupo sobreviveu à nova varredura";
  EXPECT_EQ(texto(est.grupos[0], "gravador"), grupos::chave_disp(*por(nvr.ip)));
  arq.salvar_alteracoes();
  {
    const auto salvo = projetos::abrir(projetos::caminho(PROJETO));
    int membros = 0;
    for (const auto& d : salvo["dispositivos"]) membros += texto(d, "grupo") == gid;
    EXPECT_EQ(membros, 2) << "o projeto salvo guarda o gravador e a câmera no grupo";
  }
  auto* gravadores = new gui::JanelaGravadores(*app, app.get());
  gravadores->show();
  std::string cartoes;
  for (const auto* l : gravadores->findChildren<QLabel*>()) cartoes += l->text().toStdString() + "\n";
  EXPECT_NE(cartoes.find(cam.ip), std::string::npos) << cartoes;
  capturar(gravadores, "17-grupos-depois-do-reescan");
  gravadores->close();

  // ---- part of the network rescanned: the rest of the list stays as it was ----
  const auto antes_parcial = retrato(est.dispositivos);
  aba().campo_alvo()->setText("198.51.100.200-210");
  varrer();
  EXPECT_EQ(retrato(est.dispositivos), antes_parcial);
  EXPECT_NE(app->texto_status().toStdString().find("só 198.51.100.200-210 foi varrido"), std::string::npos)
      << app->texto_status().toStdString();
  for (const auto& l : est.ultima_comparacao)
    EXPECT_NE(texto(l, "situacao"), comparador::SUMIU) << texto(l, "ip");
  EXPECT_EQ(app->findChild<gui::JanelaMudancas*>(), nullptr);
  capturar_aba(0, "15-reescan-parcial");
  if (root) {
    // Inside a range with a device gone: only that one changes.
    const auto& alarme = sitio.dispositivo("alarme");
    Desligado fora(sitio, "alarme");
    aba().campo_alvo()->setText("198.51.100.100-110");
    varrer();
    EXPECT_EQ(est.dispositivos.size(), vistos);
    EXPECT_TRUE(flag(*por(alarme.ip), "offline"));
    EXPECT_FALSE(flag(*por(sitio.dispositivo("cam-dahua").ip), "offline")) << "fora da faixa: como estava";
    std::vector<std::string> mudou;
    for (const auto& l : est.ultima_comparacao)
      if (texto(l, "situacao") != comparador::IGUAL) mudou.push_back(texto(l, "situacao") + " " + texto(l, "ip"));
    EXPECT_EQ(mudou, std::vector<std::string>{"SUMIU " + alarme.ip});
    if (auto* m = app->findChild<gui::JanelaMudancas*>()) m->close();
  }
  arq.salvar_alteracoes();
  EXPECT_EQ(projetos::abrir(projetos::caminho(PROJETO))["dispositivos"].size(), vistos);

  // ---- a rescan stopped during discovery changes nothing ----
  const auto antes_parada = retrato(est.dispositivos);
  aba().campo_alvo()->setText(QString::fromStdString(sitio.alvo()));
  QTest::mouseClick(aba().botao_iniciar(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->texto_status().startsWith("Descoberta"); }, 60000))
      << app->texto_status().toStdString();
  QTest::mouseClick(aba().botao_parar(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return aba().botao_iniciar()->isEnabled(); }, 120000));
  EXPECT_EQ(app->texto_status().toStdString(), "Varredura interrompida — nada foi alterado.");
  EXPECT_EQ(retrato(est.dispositivos), antes_parada);
  EXPECT_EQ(texto(*por(cam.ip), "grupo"), gid);
  capturar_aba(0, "16-reescan-parado");

  // ---- the status published where a client of the site's network reaches it ----
  auto& mon = *app->aba_monitor();
  mon.campo_porta()->setText("0");
  mon.caixa_remoto()->setChecked(true);
  EXPECT_TRUE(mon.rotulo_remoto()->text().startsWith(QString::fromStdString("Ligado: http://" + sitio.ip_scanner() + ":")))
      << mon.rotulo_remoto()->text().toStdString();
  mon.caixa_remoto()->setChecked(false);
}

}  // namespace
}  // namespace oskel::teste
