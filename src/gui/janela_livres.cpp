/*
 * Lists addresses that did not answer in the scanned range and hands them out through the
 * clipboard. mostrar is the way in: it gathers target, devices, history and DHCP range, computes
 * the list and opens a window only when there is something to show. The window keeps that list
 * unchanged for its whole life, and the suggestion and both copies work from it. The DHCP range
 * lives in the application state, which is how recalcular passes it on: it stores the range,
 * closes this window and goes through mostrar again.
 */
#include "gui/janela_livres.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/alvos.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/tabela.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// How one confidence level looks in the table: the level as the livres module names it, the remark
// beside it and the text colour of its row.
struct Confianca {
  std::string_view valor;
  const char* explicacao;
  const char* cor;
};
constexpr Confianca CONFIANCAS[] = {
    {livres::ALTA, "nunca respondeu nada aqui", "#a5d6a7"},
    {livres::MEDIA, "já teve equipamento (pode estar desligado)", "#ffe082"},
    {livres::BAIXA, "faixa do DHCP — evite fixar IP aqui", "#bbbbbb"},
};

// Returns a pointer into the constant table, valid for the whole run, or nullptr for a level the
// table does not know. The caller has to check for that.
const Confianca* confianca(std::string_view valor) {
  for (const auto& c : CONFIANCAS)
    if (c.valor == valor) return &c;
  return nullptr;
}

// One address per line, the form used for the clipboard and for the suggestion box.
std::string juntar_ips(const std::vector<livres::Livre>& ls) {
  std::vector<std::string> ips;
  for (const auto& l : ls) ips.push_back(l.ip);
  return texto_util::juntar(ips, "\n");
}

}  // namespace

// Spaces around the number are accepted: " 5 " gives 5. Zero, negative numbers, other text and
// numbers too large for an int all give 1, so the result can go straight to livres::sugerir as a
// count.
int JanelaLivres::quantidade_de(const QString& texto) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  return ok && n > 1 ? n : 1;
}

// Each check that fails shows its own box and returns nullptr before any window is created. On
// success the window is shown without blocking and deletes itself when closed, so the returned
// pointer is good only until then.
JanelaLivres* JanelaLivres::mostrar(App& app, QWidget* pai) {
  auto& est = app.estado;
  auto& dlg = app.dialogos();
  if (est.dispositivos.empty()) {
    dlg.informar(pai, "Sem varredura",
                 "Faça uma varredura primeiro.\n\nOs endereços livres são calculados a partir de quem respondeu na "
                 "faixa varrida.");
    return nullptr;
  }
  const auto alvo = texto_util::aparar(app.aba_varredura()->alvo().toStdString());
  Json historico_rede = Json::object();
  try {
    // The history is an extra here: when it cannot be read, the calculation goes on with an empty
    // object instead of stopping the command.
    historico_rede = historico::entradas(alvos::rede_para_historico(alvo));
  } catch (...) {
    historico_rede = Json::object();
  }
  std::optional<livres::FaixaDhcp> faixa;
  // The start decides whether there is a DHCP range: with an empty start no range is passed on,
  // even if an end was typed. The end is passed as typed, apart from outer spaces.
  if (!texto_util::aparar(est.dhcp_inicio).empty())
    faixa = livres::FaixaDhcp{texto_util::aparar(est.dhcp_inicio), texto_util::aparar(est.dhcp_fim)};
  std::vector<livres::Livre> ls;
  try {
    ls = livres::calcular(alvo, est.dispositivos, historico_rede, faixa);
  } catch (...) {
    ls.clear();
  }
  if (ls.empty()) {
    dlg.informar(pai, "Nenhum livre", "Todos os endereços da faixa varrida estão ocupados.");
    return nullptr;
  }
  auto* janela = new JanelaLivres(app, std::move(ls), pai);
  janela->show();
  return janela;
}

// The list is moved into livres_, so ls must not be read in the body; everything below uses the
// member. The entries are filled from the application state, which brings back a range typed in an
// earlier window.
JanelaLivres::JanelaLivres(App& app, std::vector<livres::Livre> ls, QWidget* pai)
    : QDialog(pai), app_(app), livres_(std::move(ls)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Endereços disponíveis");
  resize(760, 620);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* c = new QVBoxLayout(this);
  c->setContentsMargins(16, 14, 16, 14);
  c->setSpacing(8);
  c->addWidget(rotulo("Endereços disponíveis para novos equipamentos", this, {}, 22, true));
  c->addWidget(rotulo(q(livres::resumo(livres_)), this, "#8ab4f8"));

  auto* aviso = new QFrame(this);
  aviso->setStyleSheet("QFrame { background: #5a4b1f; border-radius: 6px; }");
  auto* la = new QVBoxLayout(aviso);
  la->addWidget(rotulo("Atenção: o programa só sabe que ninguém respondeu durante a varredura.\n"
                       "Um equipamento desligado, ou que ignore ping e não tenha portas abertas,\n"
                       "ocupa o endereço sem aparecer. Confirme antes de fixar o IP.",
                       aviso, "#ffe082", 13));
  c->addWidget(aviso);

  auto* faixa = new QHBoxLayout();
  faixa->addWidget(rotulo("Faixa do DHCP (opcional):", this));
  inicio_ = new QLineEdit(q(app_.estado.dhcp_inicio), this);
  inicio_->setPlaceholderText("192.168.1.100");
  fim_ = new QLineEdit(q(app_.estado.dhcp_fim), this);
  fim_->setPlaceholderText("192.168.1.200");
  for (auto* e : {inicio_, fim_}) e->setFixedWidth(120);
  faixa->addWidget(inicio_);
  faixa->addWidget(rotulo("até", this));
  faixa->addWidget(fim_);
  auto* recalc = botao("Recalcular", this, 100, "#444");
  faixa->addWidget(recalc);
  faixa->addStretch(1);
  c->addLayout(faixa);

  tabela_ = new Tabela({{"faixa", "Endereços livres", 250},
                        {"qtd", "Qtd", 60},
                        {"conf", "Confiança", 100},
                        {"obs", "Observação", 300}},
                       this);
  std::vector<LinhaTabela> linhas;
  // The table shows blocks of addresses, while livres_ keeps the single addresses that are
  // suggested and copied.
  const auto blocos = livres::agrupar_em_blocos(livres_);
  for (std::size_t i = 0; i < blocos.size(); ++i) {
    const auto& b = blocos[i];
    // A level missing from the table still gets its row, with an empty remark and the default text
    // colour.
    const auto* conf = confianca(b.confianca);
    LinhaTabela t;
    t.celulas << q(b.texto) << QString::number(b.quantidade) << q(b.confianca)
              << (conf ? QString(conf->explicacao) : QString());
    if (conf) t.cor_texto = QColor(conf->cor);
    // Ties the row to its position in blocos, not to a position in livres_.
    t.indice = i;
    linhas.push_back(std::move(t));
  }
  tabela_->definir_linhas(std::move(linhas));
  c->addWidget(tabela_, 1);

  auto* rodape = new QHBoxLayout();
  rodape->addWidget(rotulo("Preciso de", this));
  quantidade_ = new QLineEdit("1", this);
  quantidade_->setFixedWidth(55);
  rodape->addWidget(quantidade_);
  rodape->addWidget(rotulo("endereço(s)", this));
  auto* sugerir = botao("Sugerir e copiar", this, 150);
  auto* copiar = botao("Copiar lista", this, 120, "#444");
  auto* fechar = botao("Fechar", this, 100, "#555");
  rodape->addWidget(sugerir);
  rodape->addWidget(copiar);
  rodape->addStretch(1);
  rodape->addWidget(fechar);
  c->addLayout(rodape);

  // The range is kept as typed, whether or not it is recomputed.
  connect(inicio_, &QLineEdit::textChanged, this, [this](const QString& t) { app_.estado.dhcp_inicio = t.toStdString(); });
  // Connected after the entries were filled, so only later edits write to the state.
  connect(fim_, &QLineEdit::textChanged, this, [this](const QString& t) { app_.estado.dhcp_fim = t.toStdString(); });
  connect(recalc, &QPushButton::clicked, this, [this] { recalcular(); });
  connect(sugerir, &QPushButton::clicked, this, [this] { sugerir_e_copiar(); });
  connect(copiar, &QPushButton::clicked, this, &JanelaLivres::copiar_lista);
  connect(fechar, &QPushButton::clicked, this, &QDialog::close);
}

// The application and the parent are copied out first because close() starts the destruction of
// this window. The result can be nullptr: if mostrar finds nothing to show, this window is gone
// and only a box appears. A new window starts again with a quantity of 1.
JanelaLivres* JanelaLivres::recalcular() {
  app_.estado.dhcp_inicio = inicio_->text().toStdString();
  app_.estado.dhcp_fim = fim_->text().toStdString();
  auto& app = app_;
  QWidget* pai = parentWidget();
  close();
  return mostrar(app, pai);
}

// With no suggestion it returns before touching the clipboard, so what was there is kept.
// Otherwise the copy comes before the box, whose text already says that it was made, and the same
// list goes to both.
std::vector<std::string> JanelaLivres::sugerir_e_copiar() {
  const int n = quantidade_de(quantidade_->text());
  const auto escolhidos = livres::sugerir(livres_, n);
  if (escolhidos.empty()) return {};
  const auto lista = juntar_ips(escolhidos);
  app_.copiar(q(lista));
  app_.dialogos().informar(this, "Endereços sugeridos",
                           q("Para " + std::to_string(n) + " equipamento(s):\n\n" + lista +
                             "\n\n(já copiados para a área de transferência)"));
  std::vector<std::string> r;
  for (const auto& l : escolhidos) r.push_back(l.ip);
  return r;
}

// Copies each free address on its own line, not the blocks as the table shows them, and whatever
// row is selected.
void JanelaLivres::copiar_lista() { app_.copiar(q(juntar_ips(livres_))); }

}  // namespace oskel::gui
