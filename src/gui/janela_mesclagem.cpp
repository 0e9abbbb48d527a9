/*
 * Shows the differences between a file and the network as table rows and lets the user pick a side
 * for each before merging. The dialog owns its lines; preencher flattens their fields into rows
 * and fills indice_, which leads from a row back to its field. A choice is written into linhas_
 * first and the table is redrawn from it. The device list is not touched until aplicar passes
 * linhas_ to the merger, so closing the window drops the choices.
 */
#include "gui/janela_mesclagem.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app.hpp"
#include "gui/tabela.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString ou_vazio(const std::string& s) { return s.empty() ? QString("(vazio)") : q(s); }

// Builds the row of one differing field. n must be the field's position in indice_, because
// alternar_atual reads it back from t.indice to find the field. The text is green for ARQUIVO and
// grey for any other choice.
LinhaTabela linha_de(const mesclador::Linha& l, const mesclador::Diferenca& d, std::size_t n) {
  LinhaTabela t;
  t.celulas << q(l.ip) << q(d.rotulo) << ou_vazio(d.valor_rede) << ou_vazio(d.valor_arquivo) << q(d.escolha);
  t.cor_texto = QColor(d.escolha == mesclador::ARQUIVO ? "#a5d6a7" : "#bbbbbb");
  t.indice = n;
  return t;
}

}  // namespace

JanelaMesclagem::JanelaMesclagem(App& app, std::vector<mesclador::Linha> linhas, const Json& resumo, QWidget* pai)
    : QDialog(pai), app_(app), linhas_(std::move(linhas)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Comparar e mesclar");
  resize(1000, 620);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* c = new QVBoxLayout(this);
  c->setContentsMargins(16, 14, 16, 14);
  c->setSpacing(6);
  c->addWidget(rotulo("Divergências entre o arquivo e a rede", this, {}, 22, true));
  c->addWidget(rotulo(q(mesclador::texto_resumo(resumo)), this, "#8ab4f8"));
  c->addWidget(rotulo("Marque de onde vem cada informação. Verde = arquivo, cinza = manter o que está na rede.", this,
                      "#888", 13));

  auto* barra = new QHBoxLayout();
  auto* tudo_arquivo = botao("Usar tudo do arquivo", this, 170);
  auto* tudo_rede = botao("Manter tudo da rede", this, 170, "#555");
  barra->addWidget(tudo_arquivo);
  barra->addWidget(tudo_rede);
  barra->addStretch(1);
  barra->addWidget(rotulo("Duplo clique numa linha (ou Espaço) para alternar", this, "#777", 13));
  c->addLayout(barra);

  tabela_ = new Tabela({{"ip", "IP", 120},
                        {"campo", "Campo", 150},
                        {"rede", "Na rede", 250},
                        {"arquivo", "No arquivo", 250},
                        {"usar", "Usar", 90}},
                       this);
  c->addWidget(tabela_, 1);
  // Key presses go to the focused table, so the dialog filters them there to see the space key
  // first.
  tabela_->installEventFilter(this);
  preencher();

  auto* rodape = new QHBoxLayout();
  auto* aplicar_b = botao("✔ Aplicar escolhas", this, 170);
  auto* cancelar = botao("Cancelar", this, 120, "#555");
  rodape->addWidget(aplicar_b);
  rodape->addWidget(cancelar);
  rodape->addStretch(1);
  const auto so_arquivo = inteiro(resumo, mesclador::SO_ARQUIVO).value_or(0);
  const auto so_rede = inteiro(resumo, mesclador::SO_REDE).value_or(0);
  if (so_arquivo || so_rede)
    rodape->addWidget(rotulo(q(std::to_string(so_arquivo) + " só no arquivo (não estão na rede)  •  " +
                               std::to_string(so_rede) + " só na rede (não estão no arquivo)"),
                             this, "#999", 13));
  c->addLayout(rodape);

  connect(tudo_arquivo, &QPushButton::clicked, this, [this] { marcar(mesclador::ARQUIVO); });
  connect(tudo_rede, &QPushButton::clicked, this, [this] { marcar(mesclador::REDE); });
  connect(tabela_, &QAbstractItemView::doubleClicked, this, [this] { alternar_atual(); });
  connect(aplicar_b, &QPushButton::clicked, this, [this] { aplicar(); });
  connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
}

void JanelaMesclagem::preencher() {
  indice_.clear();
  std::vector<LinhaTabela> linhas;
  for (std::size_t i = 0; i < linhas_.size(); ++i)
    for (std::size_t k = 0; k < linhas_[i].campos.size(); ++k) {
      linhas.push_back(linha_de(linhas_[i], linhas_[i].campos[k], indice_.size()));
      indice_.emplace_back(i, k);
    }
  tabela_->definir_linhas(std::move(linhas));
}

void JanelaMesclagem::marcar(std::string_view origem) {
  mesclador::marcar_todos(linhas_, origem);
  preencher();
}

void JanelaMesclagem::alternar_atual() {
  const auto i = tabela_->currentIndex();
  const LinhaTabela* t = tabela_->linha_atual();
  // Without a focused row, or with an index outside indice_, the choices stay as they are.
  if (!t || t->indice >= indice_.size()) return;
  const auto [l, k] = indice_[t->indice];
  auto& d = linhas_[l].campos[k];
  d.escolha = d.escolha == mesclador::ARQUIVO ? std::string(mesclador::REDE) : std::string(mesclador::ARQUIVO);
  // The replaced row keeps its index, so indice_ stays valid without a refill.
  tabela_->modelo()->substituir_linha(i.row(), linha_de(linhas_[l], d, t->indice));
}

int JanelaMesclagem::aplicar() {
  const int n = mesclador::aplicar(linhas_, app_.estado.dispositivos);
  // WA_DeleteOnClose makes close() schedule the deletion for later, so app_ and parentWidget() can
  // still be used below. The message box hangs on the parent because this dialog is already
  // hidden.
  close();
  app_.tabela_dispositivos()->render();
  app_.status(q(std::to_string(n) + " equipamento(s) atualizado(s) a partir do arquivo."));
  app_.dialogos().informar(parentWidget(), "Mesclagem concluída",
                           q(std::to_string(n) +
                             " equipamento(s) atualizado(s).\n\nAs alterações foram gravadas e valem para as próximas "
                             "varreduras."));
  return n;
}

bool JanelaMesclagem::eventFilter(QObject* alvo, QEvent* evento) {
  if (alvo == tabela_ && evento->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Space) {
    alternar_atual();
    // Returning true ends the event here, so the table does not also act on the space key.
    return true;
  }
  return QDialog::eventFilter(alvo, evento);
}

}  // namespace oskel::gui
