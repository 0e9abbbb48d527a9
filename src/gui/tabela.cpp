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
constexpr int FOLGA_CABECALHO = 14, SETA = 16;
}  // namespace

Tabela::Tabela(std::vector<ColunaTabela> colunas, QWidget* pai)
    : QTableView(pai), modelo_(new ModeloTabela(std::move(colunas), this)) {
  setObjectName("tabela");
  // The tables' own font: narrower than the window's, so an address fits its column.
  QFont fonte = font();
  fonte.setFamilies({"Segoe UI", "Liberation Sans", "DejaVu Sans", "Noto Color Emoji"});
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
}

void Tabela::ordenar(int coluna) {
  const auto direcao = modelo_->ordenar(coluna);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(coluna, direcao);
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
  const auto& cols = modelo_->colunas();
  const QFontMetrics m(horizontalHeader()->font());
  const int cabecalho = m.horizontalAdvance(cols[coluna].titulo) + FOLGA_CABECALHO + SETA;
  return std::max({cols[coluna].largura, cabecalho, LARGURA_MINIMA});
}

// Until the technician sizes a column, the columns share the visible width in the
// proportions of their configured widths, never below their least width: where they do not
// fit, the table scrolls sideways.
void Tabela::ajustar_larguras() {
  if (larguras_do_tecnico_) return;
  const auto& cols = modelo_->colunas();
  if (cols.empty()) return;
  std::vector<int> minimas;
  for (std::size_t i = 0; i < cols.size(); ++i) minimas.push_back(largura_minima(static_cast<int>(i)));
  const int total = std::accumulate(minimas.begin(), minimas.end(), 0);
  const int disponivel = std::max(viewport()->width(), total);
  ajustando_ = true;
  int usado = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const int w = i + 1 == cols.size() ? std::max(minimas[i], disponivel - usado)
                                       : static_cast<int>(static_cast<long long>(minimas[i]) * disponivel / total);
    setColumnWidth(static_cast<int>(i), w);
    usado += w;
  }
  ajustando_ = false;
}

}  // namespace oskel::gui
