/*
 * Lists what differs between two scans, one coloured row per changed device, with a summary above
 * and a button that copies the list as text. Both entry points are static: ver_mudancas counts the
 * situations of the stored comparison and passes them to mostrar, which opens a window that
 * deletes itself on closing. The table and the copied text go through com_mudanca, so they hold
 * the same lines in the same order. The window keeps no reference to the lines after construction.
 */
#include "gui/janela_mudancas.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

#include "gui/app.hpp"
#include "gui/tabela.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Text colour by situation. A situation without an entry here keeps the table's default colour.
const std::map<std::string, std::string, std::less<>> CORES_SITUACAO = {
    {std::string(comparador::IP_DHCP), "#ffe082"}, {std::string(comparador::SUBSTITUIDO), "#ffb74d"},
    {std::string(comparador::SUMIU), "#ff8a80"},   {std::string(comparador::NOVO), "#a5d6a7"},
    {std::string(comparador::TROCOU_IP), "#90caf9"}, {std::string(comparador::MUDOU), "#e0e0e0"},
};

// Drops the lines marked IGUAL and keeps the others in their order. The results are copies, so
// they do not depend on the caller's vector.
std::vector<comparador::Linha> com_mudanca(const std::vector<comparador::Linha>& linhas) {
  std::vector<comparador::Linha> r;
  for (const auto& l : linhas)
    if (texto(l, "situacao") != comparador::IGUAL) r.push_back(l);
  return r;
}

std::string ou_traco(const std::string& s) { return s.empty() ? std::string("—") : s; }

}  // namespace

// Filters the lines itself, so callers pass the full comparison. The line break goes before each
// entry except the first, which leaves none at the end.
std::string JanelaMudancas::texto_copia(const std::vector<comparador::Linha>& linhas) {
  std::string r;
  for (const auto& l : com_mudanca(linhas)) {
    if (!r.empty()) r += "\n";
    r += "[" + texto(l, "situacao") + "] " + texto(l, "ip") + " " + texto(l, "apelido") + " — " + texto(l, "detalhe");
  }
  return r;
}

void JanelaMudancas::mostrar(App& app, const std::vector<comparador::Linha>& linhas, const Json& resumo,
                             int transferidos, QWidget* pai) {
  // When every line is IGUAL, or there are no lines, no window opens.
  if (com_mudanca(linhas).empty()) return;
  auto* janela = new JanelaMudancas(app, linhas, resumo, transferidos, pai);
  janela->show();
}

void JanelaMudancas::ver_mudancas(App& app, QWidget* pai) {
  const auto& linhas = app.estado.ultima_comparacao;
  if (linhas.empty()) {
    app.dialogos().informar(pai, "Sem comparação",
                            "Ainda não há com o que comparar.\n\nAbra um projeto salvo (aba Arquivo) e faça uma nova "
                            "varredura: o programa mostra o que mudou desde a última visita.");
    return;
  }
  // Rebuilds the summary from the lines, starting a situation at 0 when it is first met. Two NOVO
  // lines and one SUMIU line give NOVO 2 and SUMIU 1. IGUAL lines are counted too, as the filter
  // runs later.
  Json contagem = Json::object();
  for (const auto& l : linhas) {
    const auto s = texto(l, "situacao");
    contagem[s] = inteiro(contagem, s).value_or(0) + 1;
  }
  // The 0 leaves out the note about transferred names, which belongs to callers that pass a count
  // of their own.
  mostrar(app, linhas, contagem, 0, pai);
}

JanelaMudancas::JanelaMudancas(App& app, const std::vector<comparador::Linha>& linhas, const Json& resumo,
                               int transferidos, QWidget* pai)
    : QDialog(pai) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("O que mudou desde a última varredura");
  resize(880, 560);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* c = new QVBoxLayout(this);
  c->setContentsMargins(16, 14, 16, 14);
  c->setSpacing(6);
  c->addWidget(rotulo("Mudanças desde a última varredura", this, {}, 22, true));
  c->addWidget(rotulo(q(comparador::texto_resumo(resumo)), this, "#8ab4f8"));
  if (transferidos)
    c->addWidget(rotulo(q("✔ " + std::to_string(transferidos) +
                          " equipamento(s) substituído(s): o nome e o local foram transferidos para o novo MAC."),
                        this, "#a5d6a7"));
  const auto mantidas = com_mudanca(linhas);
  // Reads the unfiltered lines, and an empty text means no warning frame is added.
  if (auto dhcp = comparador::texto_dhcp(linhas); !dhcp.empty()) {
    auto* quadro = new QFrame(this);
    quadro->setStyleSheet("QFrame { background: #5a4b1f; border-radius: 6px; }");
    auto* l = new QVBoxLayout(quadro);
    auto* r = rotulo(q(dhcp), quadro, "#ffe082", 11);
    r->setWordWrap(true);
    l->addWidget(r);
    c->addWidget(quadro);
  }
  // The shared style, headings not sortable.
  tabela_ = new Tabela({{"situacao", "Situação", 110},
                        {"ip", "IP", 110},
                        {"apelido", "Identificação", 150},
                        {"local", "Local", 130},
                        {"detalhe", "O que mudou", 340}},
                       this);
  std::vector<LinhaTabela> linhas_tabela;
  for (std::size_t i = 0; i < mantidas.size(); ++i) {
    const auto& l = mantidas[i];
    LinhaTabela t;
    const auto s = texto(l, "situacao");
    t.celulas << q(s) << q(texto(l, "ip")) << q(ou_traco(texto(l, "apelido"))) << q(ou_traco(texto(l, "local")))
              << q(texto(l, "detalhe"));
    if (auto it = CORES_SITUACAO.find(s); it != CORES_SITUACAO.end()) t.cor_texto = QColor(q(it->second));
    // The index counts within mantidas, not within the full comparison.
    t.indice = i;
    linhas_tabela.push_back(std::move(t));
  }
  tabela_->definir_linhas(std::move(linhas_tabela));
  c->addWidget(tabela_, 1);

  auto* rodape = new QHBoxLayout();
  auto* copiar = botao("Copiar lista", this, 130, "#444");
  auto* fechar = botao("Fechar", this, 110);
  rodape->addWidget(copiar);
  rodape->addStretch(1);
  rodape->addWidget(fechar);
  c->addLayout(rodape);
  // The text is fixed now because linhas is a reference that may change or go away while the
  // window is open. The button's handler holds this copy, but app by reference, so app must
  // outlive the window.
  const QString copia = q(texto_copia(linhas));
  connect(copiar, &QPushButton::clicked, this, [&app, copia] { app.copiar(copia); });
  connect(fechar, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace oskel::gui
