/*
 * Builds the main window and holds together what its tabs share: the state, the message queue, the
 * worker threads, the dialogs and the menu's commands. Workers run off the window's thread, and a
 * timer drains the queue on it, handing each message to the scan tab. Files and device pages are
 * opened through one replaceable opener that reports its failures. The session is written on close
 * and read back before the window is first shown.
 */
#include "gui/app.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/oui_db.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/aba_importar.hpp"
#include "gui/aba_monitor.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/ajuda.hpp"
#include "gui/cores.hpp"
#include "gui/edicoes_hub.hpp"
#include "gui/lembrancas.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/textos_varredura.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {
// These are wishes, not guarantees: caber_na_tela lowers both pairs on a smaller screen.
constexpr int LARGURA_INICIAL = 1300, ALTURA_INICIAL = 760;
constexpr int LARGURA_MINIMA = 1080, ALTURA_MINIMA = 660;
}  // namespace

std::string texto_base_ieee(std::size_t fabricantes) {
  return "Base IEEE: " + textos::milhares(fabricantes) + " fabricantes";
}

// A null argument selects the standard dialogs.
App::App(std::unique_ptr<Dialogos> dialogos)
    : dialogos_(dialogos ? std::move(dialogos) : std::make_unique<Dialogos>()) {
  setWindowTitle(qtexto(TITULO_JANELA));
  resize(LARGURA_INICIAL, ALTURA_INICIAL);
  setMinimumSize(LARGURA_MINIMA, ALTURA_MINIMA);
  try {
    const auto icone = paths::recurso("data/icone.ico");
    if (QFile::exists(QString::fromStdString(utf8_caminho(icone))))
      setWindowIcon(QIcon(QString::fromStdString(utf8_caminho(icone))));
  } catch (...) {
    // no icon: the default one stays
  }

  auto* central = new QWidget(this);
  auto* coluna = new QVBoxLayout(central);
  coluna->setContentsMargins(10, 10, 10, 10);
  coluna->setSpacing(6);
  coluna->addWidget(montar_barra_topo());

  abas_ = new QTabWidget(central);
  abas_->setDocumentMode(false);
  coluna->addWidget(abas_, 1);
  setCentralWidget(central);

  // Built in this order: the client tab's fields exist before any handler of the others runs.
  aba_varredura_ = new AbaVarredura(*this, abas_);
  abas_->addTab(aba_varredura_, "🔍 Varredura");
  aba_monitor_ = new AbaMonitor(*this, abas_);
  abas_->addTab(aba_monitor_, "📡 Monitoramento");
  aba_importar_ = new AbaImportar(*this, abas_);
  abas_->addTab(aba_importar_, "📋 Importar / Buscar MAC");
  aba_cliente_ = new AbaCliente(*this, abas_);
  abas_->addTab(aba_cliente_, "🧾 Cliente / PDF");
  aba_arquivo_ = new AbaArquivo(*this, abas_);
  abas_->addTab(aba_arquivo_, "💾 Arquivo");
  // Shows the commands registered so far; registrar_acao refreshes the menu for later ones.
  aba_varredura_->atualizar_acoes();

  // The timer ticks in the window's event loop, so messages are applied on that thread and may
  // touch widgets. The pump uses aba_varredura_ without a test, so the tab has to exist before the
  // first tick.
  timer_fila_ = new QTimer(this);
  timer_fila_->setInterval(INTERVALO_FILA_MS);
  connect(timer_fila_, &QTimer::timeout, this, &App::processar_fila);
  timer_fila_->start();
  edicoes_hub_ = new VerificadorEdicoesHub(*this);
}

// Every worker is joined here, because destroying a std::thread that is still joinable ends the
// program. The window's destruction therefore waits until the running bodies return.
App::~App() {
  encerrando_ = true;
  timer_fila_->stop();
  for (auto& t : trabalhadores_)
    if (t.fio.joinable()) t.fio.join();
}

QWidget* App::montar_barra_topo() {
  auto* barra = new QWidget(this);
  auto* linha = new QHBoxLayout(barra);
  linha->setContentsMargins(0, 0, 0, 0);
  linha->addWidget(rotulo("Oskel Scanner", barra, {}, 26, true));
  linha->addSpacing(14);
  // A vendor base that fails to load leaves the count at zero and the window still opens.
  std::size_t fabricantes = 0;
  try {
    fabricantes = oui_db::total_fabricantes();
  } catch (...) {
    fabricantes = 0;
  }
  auto* base = rotulo(qtexto(texto_base_ieee(fabricantes)), barra, cores::CINZA);
  base->setObjectName("base_ieee");
  linha->addWidget(base);
  status_ = rotulo("Pronto.", barra, cores::AZUL_CLARO);
  status_->setObjectName("status");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long status never makes the window wider than the screen; it is cut at the right.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  linha->addWidget(status_, 1);
  // The technician's guide, also on F1.
  auto* ajuda = botao(ROTULO_AJUDA, barra, 90, "#444");
  ajuda->setObjectName("ajuda");
  ajuda->setToolTip("Abre o guia do técnico (F1)");
  connect(ajuda, &QPushButton::clicked, this, [this] { abrir_guia(*this, this); });
  auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
  connect(f1, &QShortcut::activated, this, [this] { abrir_guia(*this, this); });
  linha->addSpacing(8);
  linha->addWidget(ajuda);
  return barra;
}

// Tables made here sort when a header is clicked. The lambda may hold t because the table is also
// the sender, so the connection ends with it.
Tabela* App::nova_tabela(QWidget* pai, std::vector<ColunaTabela> colunas) {
  auto* t = new Tabela(std::move(colunas), pai);
  connect(t, &Tabela::cabecalho_clicado, this, [this, t](int coluna) { ordenar(t, coluna); });
  return t;
}

void App::ordenar(Tabela* tabela, int coluna) {
  if (tabela) tabela->ordenar(coluna);
}

// The tooltip text is converted from plain text so that characters such as < appear literally and
// long lines wrap.
void App::status(const QString& texto) {
  status_->setText(texto);
  // The whole text, where the bar cuts it.
  status_->setToolTip(Qt::convertFromPlainText(texto, Qt::WhiteSpaceNormal));
}

// Show events repeat after the window is hidden, so the flag limits the fitting and the connection
// to the first. The native window handle does not exist before showing, which is why screenChanged
// is connected here and not in the constructor.
void App::showEvent(QShowEvent* evento) {
  QMainWindow::showEvent(evento);
  if (ja_mostrada_) return;
  ja_mostrada_ = true;
  caber_na_tela();
  if (windowHandle())
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { caber_na_tela(); });
}

// Shrinks and moves the window so that it fits the free area of its screen, on the first show and
// whenever it changes screens.
void App::caber_na_tela() {
  QScreen* tela = screen();
  if (!tela) return;
  const QRect livre = tela->availableGeometry();
  // The frame (title bar, borders) around the window's own size.
  const QSize moldura = frameGeometry().size() - geometry().size();
  // For example, a free area of 1366x728 and a frame of 16x39 leave 1350x689, so the initial
  // 1300x760 becomes 1300x689.
  const int largura = livre.width() - std::max(0, moldura.width());
  const int altura = livre.height() - std::max(0, moldura.height());
  // The minimum goes down before the resize, since a window cannot be made smaller than its
  // minimum. With 1008 pixels available, the minimum width of 1080 becomes 1008.
  setMinimumSize(std::min(LARGURA_MINIMA, largura), std::min(ALTURA_MINIMA, altura));
  // A maximized or full-screen window takes its size from the system; only its minimum is
  // adjusted.
  if (isMaximized() || isFullScreen()) return;
  resize(std::min(width(), largura), std::min(height(), altura));
  QRect quadro = frameGeometry();
  if (!livre.contains(quadro)) {
    // QRect's right() is left + width - 1, hence the + 1: in an area from 0 to 1365, a frame 1316
    // wide can start at 50 at most. The inner max keeps the upper limit from falling below the
    // lower one, which std::clamp requires; a frame that is too wide is aligned to the left edge.
    quadro.moveLeft(std::clamp(quadro.left(), livre.left(), std::max(livre.left(), livre.right() - quadro.width() + 1)));
    quadro.moveTop(std::clamp(quadro.top(), livre.top(), std::max(livre.top(), livre.bottom() - quadro.height() + 1)));
    move(quadro.topLeft());
  }
}

QString App::texto_status() const { return status_->text(); }

// Any value other than the two named joins both lists, scanned devices first. Nothing is merged,
// so a device present in both appears twice.
std::vector<Dispositivo> App::fonte() const {
  if (estado.fonte_pdf == "varredura") return estado.dispositivos;
  if (estado.fonte_pdf == "importada") return estado.importados;
  auto r = estado.dispositivos;
  r.insert(r.end(), estado.importados.begin(), estado.importados.end());
  return r;
}

void App::usar_abridor(Abridor abridor) { abridor_ = std::move(abridor); }

// fromLocalFile escapes characters such as # that would otherwise be read as parts of a URL. An
// exception from the opener counts as a failure to open.
bool App::abrir(const QString& caminho) {
  bool abriu = false;
  try {
    const QUrl url = QUrl::fromLocalFile(caminho);
    abriu = abridor_ ? abridor_(url) : QDesktopServices::openUrl(url);
  } catch (...) {
    abriu = false;
  }
  if (!abriu)
    dialogos().avisar(this, "Não consegui abrir",
                      "Este computador não tem um programa configurado para abrir:\n\n" + caminho +
                          "\n\nCopie o caminho acima e abra-o por outro programa.");
  return abriu;
}

// The check comes before the opener is chosen, so a refused address reaches neither the
// replacement opener nor the system.
bool App::abrir_url(const QString& url) {
  if (!fingerprint::url_de_equipamento(url.toStdString())) {
    dialogos().avisar(this, "Endereço não aberto",
                      "Só abro a página de um equipamento: http ou https para um IP e uma porta. Este endereço "
                      "não foi aberto:\n\n" +
                          url);
    return false;
  }
  bool abriu = false;
  try {
    // Strict parsing makes a malformed address invalid instead of correcting it into a different
    // one.
    const QUrl endereco(url, QUrl::StrictMode);
    abriu = abridor_ ? abridor_(endereco) : QDesktopServices::openUrl(endereco);
  } catch (...) {
    abriu = false;
  }
  if (!abriu)
    dialogos().avisar(this, "Não consegui abrir o navegador",
                      "Este computador não tem um navegador configurado.\n\nEndereço do equipamento (copie):\n" + url);
  return abriu;
}

void App::copiar(const QString& valor) {
  auto* area = QGuiApplication::clipboard();
  area->clear();
  area->setText(valor);
  status("Copiado: " + valor);
}

// The order is that of ACOES, not of registration. A command whose label is not in ACOES stays out
// of this list, though executar_acao can still run it.
QStringList App::acoes() const {
  QStringList r;
  for (auto rotulo_acao : ACOES)
    if (comandos_.count(rotulo_acao)) r << qtexto(rotulo_acao);
  return r;
}

// Registering a label again replaces its command. The test allows registration before the scan tab
// exists.
void App::registrar_acao(std::string_view rotulo_acao, std::function<void()> comando) {
  comandos_[std::string(rotulo_acao)] = std::move(comando);
  if (aba_varredura_) aba_varredura_->atualizar_acoes();
}

// A label without a command returns at once and leaves the menu as it is.
void App::executar_acao(const QString& escolha) {
  auto it = comandos_.find(escolha.toStdString());
  if (it == comandos_.end()) return;
  aba_varredura_->repousar_acoes();
  // The menu shows its resting label before the command's own dialog opens.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The copy keeps the function alive while it runs, even if it registers its own label again.
  auto comando = it->second;
  comando();
}

// Finished threads are collected on each tick, even when the queue is empty.
void App::processar_fila() {
  colher_trabalhadores();
  for (auto& m : fila.retirar_todas()) {
    try {
      aba_varredura_->tratar(std::move(m));
    } catch (...) {
      // One message that fails to apply never stops the pump.
    }
  }
}

// Does nothing without an open project. base points into the window's own state, so a write
// through it by salvar lands there; it is null when no version is held.
void App::salvar_projeto_aberto() {
  if (!estado.projeto_atual) return;
  try {
    projetos::Versao* base = estado.versao_projeto ? &*estado.versao_projeto : nullptr;
    projetos::salvar(*estado.projeto_atual, texto_util::aparar(aba_varredura_->alvo().toStdString()),
                     estado.dispositivos, estado.conflitos, cliente(), estado.grupos, base);
  } catch (...) {
    // A silent save: the change stays on screen and reaches the file at the next save.
  }
}

// Gives an empty object until the client tab is built, which happens after three other tabs.
Json App::cliente() const { return aba_cliente_ ? aba_cliente_->dados() : Json::object(); }

// The finished flag is shared by the thread and its entry, so it stays valid when the vector moves
// its entries. Exceptions stop here because one that leaves a thread's function ends the program,
// and the flag is raised even after a failure so the thread can be collected.
void App::iniciar_trabalhador(std::function<void()> corpo) {
  auto terminou = std::make_shared<std::atomic<bool>>(false);
  trabalhadores_.push_back({std::thread([corpo = std::move(corpo), terminou] {
                              try {
                                corpo();
                              } catch (...) {
                              }
                              *terminou = true;
                            }),
                            terminou});
}

// A thread that has finished but has not been joined yet is not counted.
std::size_t App::trabalhadores_ativos() const {
  std::size_t n = 0;
  for (const auto& t : trabalhadores_)
    if (!*t.terminou) ++n;
  return n;
}

// Only finished threads are joined, so the window's thread barely waits. The join comes before the
// erase because a joinable std::thread must not be destroyed; erase already returns the next
// entry, so the iterator advances only in the other branch.
void App::colher_trabalhadores() {
  for (auto it = trabalhadores_.begin(); it != trabalhadores_.end();) {
    if (*it->terminou) {
      if (it->fio.joinable()) it->fio.join();
      it = trabalhadores_.erase(it);
    } else {
      ++it;
    }
  }
}

void App::usar_dialogos(std::unique_ptr<Dialogos> d) {
  if (d) dialogos_ = std::move(d);
}

// The name is remembered at once and not only on close; an empty one means that no project is
// open.
void App::projeto_mudou() {
  if (aba_arquivo_) aba_arquivo_->atualizar_rotulo_projeto();
  lembrancas::gravar("projeto/aberto", qtexto(estado.projeto_atual.value_or("")));
}

namespace {
// The tables whose column widths are remembered, by key.
std::vector<std::pair<QString, Tabela*>> tabelas_lembradas(const App& app) {
  // Saving and restoring both go through this list, so their keys agree. Renaming a key discards
  // the widths stored under it.
  std::vector<std::pair<QString, Tabela*>> r;
  if (app.aba_varredura()) r.emplace_back("colunas/dispositivos", app.tabela_dispositivos()->vista());
  if (app.aba_monitor()) r.emplace_back("colunas/monitor", app.aba_monitor()->tabela());
  if (app.aba_importar()) r.emplace_back("colunas/importados", app.aba_importar()->tabela());
  if (app.aba_arquivo()) {
    r.emplace_back("colunas/projetos", app.aba_arquivo()->tabela_projetos());
    r.emplace_back("colunas/relatorios", app.aba_arquivo()->tabela_relatorios());
  }
  return r;
}
}  // namespace

void App::salvar_sessao() const {
  using namespace lembrancas;
  // This key also marks that an earlier session exists: restaurar_sessao returns false without it.
  gravar("janela/geometria", saveGeometry());
  gravar("varredura/alvo", aba_varredura_->alvo());
  gravar("varredura/modo", aba_varredura_->modo());
  gravar("varredura/alcance", aba_varredura_->alcance());
  // Widths are written only for tables that report widths set by the technician, so the others
  // keep no entry from this call.
  for (const auto& [chave, t] : tabelas_lembradas(*this))
    if (t && t->larguras_do_tecnico()) gravar(chave, t->estado_colunas());
  gravar("projeto/aberto", qtexto(estado.projeto_atual.value_or("")));
  const Json c = cliente();
  for (auto campo : CAMPOS_CLIENTE) gravar("cliente/" + qtexto(campo), qtexto(texto(c, campo)));
}

bool App::restaurar_sessao() {
  using namespace lembrancas;
  if (!tem("janela/geometria")) return false;
  restoreGeometry(ler("janela/geometria").toByteArray());
  aba_varredura_->campo_alvo()->setText(ler("varredura/alvo").toString());
  // The mode comes before the range because a mode can choose a range by itself; the remembered
  // range, applied last, prevails.
  aba_varredura_->definir_modo(ler("varredura/modo", qtexto(modos::MODO_PADRAO)).toString());
  aba_varredura_->definir_alcance(ler("varredura/alcance").toString());
  for (const auto& [chave, t] : tabelas_lembradas(*this))
    if (t) t->restaurar_colunas(ler(chave).toByteArray());
  // The client fields as they were typed; an open project brings its own.
  Json c = Json::object();
  for (auto campo : CAMPOS_CLIENTE) c[std::string(campo)] = ler("cliente/" + qtexto(campo)).toString().toStdString();
  aba_cliente_->definir_cliente(c);
  const auto nome = ler("projeto/aberto").toString().toStdString();
  // A project that no longer exists leaves only a message in the status bar, and the rest of the
  // session still counts as restored.
  if (!nome.empty()) {
    if (projetos::existe(nome))
      aba_arquivo_->abrir_arquivo_projeto(utf8_caminho(projetos::caminho(nome)), nome);
    else
      status(qtexto("O projeto '" + nome + "', aberto da última vez, não existe mais."));
  }
  return true;
}

void App::closeEvent(QCloseEvent* evento) {
  salvar_sessao();
  QMainWindow::closeEvent(evento);
}

void App::usar_agente(std::unique_ptr<ControleAgente> a) {
  if (a) agente_ = std::move(a);
}

TabelaDispositivos* App::tabela_dispositivos() const { return aba_varredura_->tabela(); }

void App::detectar_faixa() { aba_varredura_->detectar_faixa(); }

// The session is restored before the window is shown, so the first show event can fit the
// remembered geometry to the current screen. The target is tested only after a restored session;
// if it is blank, the network is detected as on a first run.
int executar_janela() {
  App janela;
  // The first run (nothing remembered) opens as it always did, on this computer's network.
  if (!janela.restaurar_sessao() || janela.aba_varredura()->alvo().trimmed().isEmpty()) janela.detectar_faixa();
  janela.show();
  return QApplication::exec();
}

}  // namespace oskel::gui
