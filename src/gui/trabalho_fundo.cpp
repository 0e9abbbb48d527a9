/*
 * Runs a job on a worker thread and brings its outcome back to the window's thread. The two sides
 * share one Compartilhado: the worker writes steps and the final result, and a timer in
 * TrabalhoFundo reads them in consultar. Widgets and callbacks are touched on the window's side
 * alone. Once the result is seen, the object closes its box, schedules its own deletion and calls
 * one of the callbacks.
 */
#include "gui/trabalho_fundo.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QTimer>

#include <atomic>
#include <exception>

#include "gui/app.hpp"

namespace oskel::gui {

namespace {
constexpr int INTERVALO_CONSULTA_MS = 100;
// A job quicker than this never shows its box (no flash for a small file).
constexpr int ESPERA_CAIXA_MS = 300;
std::atomic<int> ativos{0};

// Nothing to cancel half-way: Esc leaves the box open.
class CaixaProgresso : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}
};
}  // namespace

void Progresso::passo(std::string texto, std::size_t feito, std::size_t total) {
  // Text and counters change under one lock, so ler cannot mix two steps.
  std::lock_guard l(m_);
  e_.texto = std::move(texto);
  e_.feito = feito;
  e_.total = total;
}

Progresso::Estado Progresso::ler() const {
  std::lock_guard l(m_);
  return e_;
}

struct TrabalhoFundo::Compartilhado {
  Progresso progresso;
  std::mutex m;
  bool pronto = false;
  bool falhou = false;
  std::string erro;
};

void TrabalhoFundo::iniciar(App& app, QWidget* pai, const QString& titulo, Corpo corpo, Concluir concluir,
                            Falhar falhar) {
  // Held by both sides, so the worker can still write its result if the window's object is
  // destroyed first.
  auto estado = std::make_shared<Compartilhado>();
  new TrabalhoFundo(app, pai, titulo, estado, std::move(concluir), std::move(falhar));
  app.iniciar_trabalhador([estado, corpo = std::move(corpo)] {
    bool falhou = false;
    std::string erro;
    // An exception leaving a thread's function would end the program, so it is turned into a text
    // here.
    try {
      corpo(estado->progresso);
    } catch (const std::exception& e) {
      falhou = true;
      erro = e.what();
    } catch (...) {
      falhou = true;
      erro = "erro inesperado";
    }
    std::lock_guard l(estado->m);
    estado->falhou = falhou;
    estado->erro = std::move(erro);
    estado->pronto = true;
  });
}

int TrabalhoFundo::em_andamento() { return ativos; }

TrabalhoFundo::TrabalhoFundo(App& app, QWidget* pai, const QString& titulo, std::shared_ptr<Compartilhado> estado,
                             Concluir concluir, Falhar falhar)
    : QObject(&app), estado_(std::move(estado)), concluir_(std::move(concluir)), falhar_(std::move(falhar)) {
  ++ativos;
  // The box can be destroyed together with the window it belongs to, hence the QPointer and the
  // checks before each use.
  caixa_ = new CaixaProgresso(pai ? pai->window() : &app);
  caixa_->setObjectName("progresso");
  caixa_->setWindowTitle(titulo);
  caixa_->setWindowModality(Qt::WindowModal);
  caixa_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  caixa_->setMinimumWidth(440);
  auto* coluna = new QVBoxLayout(caixa_);
  coluna->setContentsMargins(18, 16, 18, 16);
  texto_ = new QLabel(caixa_);
  texto_->setTextFormat(Qt::PlainText);  // file names and steps, never markup
  texto_->setText(titulo);
  texto_->setWordWrap(true);
  coluna->addWidget(texto_);
  barra_ = new QProgressBar(caixa_);
  barra_->setRange(0, 0);
  barra_->setTextVisible(false);
  coluna->addWidget(barra_);
  // The box is the timer's context, so deleting it cancels the call. A job done after 150 ms is
  // normally seen at the 200 ms poll, before the box would appear.
  QTimer::singleShot(ESPERA_CAIXA_MS, caixa_.data(), [this] {
    if (!entregue_ && caixa_) caixa_->show();
  });
  timer_ = new QTimer(this);
  timer_->setInterval(INTERVALO_CONSULTA_MS);
  connect(timer_, &QTimer::timeout, this, &TrabalhoFundo::consultar);
  timer_->start();
}

TrabalhoFundo::~TrabalhoFundo() {
  // Reached with entregue_ false when the application goes away during a job; consultar has not
  // lowered the count then.
  if (!entregue_) --ativos;
  if (caixa_ && !entregue_) delete caixa_.data();
}

void TrabalhoFundo::consultar() {
  const auto p = estado_->progresso.ler();
  if (caixa_ && !p.texto.empty()) texto_->setText(QString::fromStdString(p.texto));
  if (caixa_ && p.total > 0) {
    barra_->setRange(0, 1000);
    // Scaled to thousandths, so large totals fit the bar's int: 50 of 200 gives 250.
    barra_->setValue(static_cast<int>(1000.0 * static_cast<double>(std::min(p.feito, p.total)) /
                                      static_cast<double>(p.total)));
  }
  bool falhou = false;
  std::string erro;
  {
    std::lock_guard l(estado_->m);
    if (!estado_->pronto) return;
    falhou = estado_->falhou;
    erro = estado_->erro;
  }
  // Polling stops before the callbacks run, because a message box opened there processes events
  // and the timer would deliver the result again.
  timer_->stop();
  entregue_ = true;
  --ativos;
  if (caixa_) {
    caixa_->hide();
    caixa_->deleteLater();
  }
  deleteLater();
  // Moved to locals so that the running callback does not live inside an object already due for
  // deletion.
  auto concluir = std::move(concluir_);
  auto falhar = std::move(falhar_);
  if (falhou) {
    if (falhar) falhar(erro);
  } else if (concluir) {
    concluir();
  }
}

}  // namespace oskel::gui
