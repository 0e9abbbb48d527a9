#include "gui/tabela.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

#include <numeric>

namespace oskel::gui {

namespace {
constexpr int ALTURA_LINHA = 25;
constexpr int LARGURA_MINIMA = 20;
// Padding of a heading beside its text, and the sort arrow's room.
// The heading's style pads 4 pixels each side; the rest covers the rounding of a scaled display.
constexpr int FOLGA_CABECALHO = 18, SETA = 14, FOLGA_CELULA = 12;
// Rows measured for the first column's width (its addresses are never cut).
constexpr int LINHAS_MEDIDAS = 500;
}  // namespace

Tabela::Tabela(std::vector<ColunaTabela> colunas, QWidget* pai)
    : QTableView(pai), modelo_(new ModeloTabela(std::move(colunas), this)) {
  setObjectName("tabela");
  // The tables' own font: narrower than the window's, so an address fits its column.
  QFont fonte = font();
  fonte.setFamilies({"Segoe UI", "Liberation Sans", "DejaVu Sans", "Segoe UI Emoji", "Noto Color Emoji"});
  fonte.setPixelSize(12);
  setFont(fonte);
  setModel(modelo_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(ALTURA_LINHA);
  verticalHeader()->setMinimumSectionSize(ALTURA_LINHA);
  auto* h = horizontalHeader();
  h->setSectionsClickable(true);
  h->setHighlightSections(false);
  h->setSortIndicatorShown(false);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setStretchLastSection(false);
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  h->setMinimumSectionSize(LARGURA_MINIMA);
  QFont cabecalho = fonte;
  cabecalho.setBold(true);
  h->setFont(cabecalho);
  connect(h, &QHeaderView::sectionClicked, this, &Tabela::cabecalho_clicado);
  // A width the technician drags is theirs from then on.
  connect(h, &QHeaderView::sectionResized, this, [this] {
    if (!ajustando_) larguras_do_tecnico_ = true;
  });
  ajustar_larguras();
}

void Tabela::definir_linhas(std::vector<LinhaTabela> linhas) {
  modelo_->definir_linhas(std::move(linhas));
  horizontalHeader()->setSortIndicatorShown(false);
  ajustar_larguras();
}

void Tabela::ordenar(int coluna) {
  const auto direcao = modelo_->ordenar(coluna);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(coluna, direcao);
  ajustar_larguras();  // room for the arrow
}

void Tabela::reordenar() {
  modelo_->reordenar();
  if (modelo_->ultima_coluna() >= 0) {
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(modelo_->ultima_coluna(),
                                         modelo_->ultima_descendente() ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

const LinhaTabela* Tabela::linha_atual() const {
  auto i = currentIndex();
  return i.isValid() ? modelo_->linha(i.row()) : nullptr;
}

void Tabela::focar_linha(int linha) {
  auto i = modelo_->index(linha, 0);
  if (!i.isValid()) return;
  setCurrentIndex(i);
  selectRow(linha);
  setFocus(Qt::MouseFocusReason);
}

QByteArray Tabela::estado_colunas() const { return horizontalHeader()->saveState(); }

bool Tabela::restaurar_colunas(const QByteArray& estado) {
  if (estado.isEmpty()) return false;
  ajustando_ = true;
  const bool ok = horizontalHeader()->restoreState(estado) && horizontalHeader()->count() == modelo_->columnCount();
  ajustando_ = false;
  // A sort arrow of the last run means nothing for rows in list order.
  horizontalHeader()->setSortIndicatorShown(false);
  if (ok) larguras_do_tecnico_ = true;
  return ok;
}

void Tabela::resizeEvent(QResizeEvent* evento) {
  QTableView::resizeEvent(evento);
  ajustar_larguras();
}

void Tabela::showEvent(QShowEvent* evento) {
  QTableView::showEvent(evento);
  ajustar_larguras();
}

int Tabela::largura_minima(int coluna) const {
  const auto* h = horizontalHeader();
  const QFontMetrics m(h->font());
  const bool com_seta = h->isSortIndicatorShown() && h->sortIndicatorSection() == coluna;
  int w = m.horizontalAdvance(modelo_->colunas()[coluna].titulo) + FOLGA_CABECALHO + (com_seta ? SETA : 0);
  // What the style itself asks for the heading (its font as the style sheet sets it, a symbol
  // drawn from a fallback font), with the same slack.
  w = std::max(w, h->sectionSizeHint(coluna) + FOLGA_CABECALHO / 2);
  if (coluna == 0) {
    const QFontMetrics celula(font());
    const auto& linhas = modelo_->linhas();
    for (std::size_t i = 0; i < linhas.size() && i < LINHAS_MEDIDAS; ++i)
      if (!linhas[i].celulas.isEmpty()) w = std::max(w, celula.horizontalAdvance(linhas[i].celulas[0]) + FOLGA_CELULA);
  }
  return std::max(w, LARGURA_MINIMA);
}

// Until the technician sizes a column, the columns share the visible width in the
// proportions of their configured widths, none narrower than its heading (the others give
// it the room); where even that does not fit, the table scrolls sideways.
void Tabela::ajustar_larguras() {
  if (larguras_do_tecnico_) return;
  const auto& cols = modelo_->colunas();
  if (cols.empty()) return;
  const int n = static_cast<int>(cols.size());
  const int total = std::accumulate(cols.begin(), cols.end(), 0, [](int s, const auto& c) { return s + c.largura; });
  const int disponivel = viewport()->width() > LARGURA_MINIMA ? viewport()->width() : total;
  std::vector<double> w(n), minima(n);
  double falta = 0, sobra = 0;
  for (int i = 0; i < n; ++i) {
    w[i] = static_cast<double>(cols[i].largura) * disponivel / std::max(1, total);
    minima[i] = largura_minima(i);
    falta += std::max(0.0, minima[i] - w[i]);
    w[i] = std::max(w[i], minima[i]);
    sobra += w[i] - minima[i];
  }
  for (int i = 0; i < n; ++i)
    w[i] = sobra > falta ? w[i] - (w[i] - minima[i]) * falta / sobra : minima[i];
  ajustando_ = true;
  for (int i = 0; i < n; ++i) setColumnWidth(i, static_cast<int>(w[i]));
  ajustando_ = false;
}

}  // namespace oskel::gui
