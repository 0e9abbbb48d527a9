#include "gui/tabela.hpp"

#include <QFont>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

#include <numeric>

namespace oskel::gui {

namespace {
constexpr int ALTURA_LINHA = 25;
constexpr int LARGURA_MINIMA = 20;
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
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  ajustar_larguras();
}

void Tabela::definir_linhas(std::vector<LinhaTabela> linhas) { modelo_->definir_linhas(std::move(linhas)); }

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

void Tabela::resizeEvent(QResizeEvent* evento) {
  QTableView::resizeEvent(evento);
  ajustar_larguras();
}

// The columns fill the visible width in the proportions of their configured widths, so
// nothing needs a horizontal scroll bar.
void Tabela::ajustar_larguras() {
  const auto& cols = modelo_->colunas();
  if (cols.empty()) return;
  const int total = std::accumulate(cols.begin(), cols.end(), 0, [](int s, const auto& c) { return s + c.largura; });
  const int disponivel = viewport()->width() > LARGURA_MINIMA ? viewport()->width() : total;
  int usado = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    int w = i + 1 == cols.size() ? disponivel - usado
                                  : static_cast<int>(static_cast<long long>(cols[i].largura) * disponivel / total);
    w = std::max(w, LARGURA_MINIMA);
    setColumnWidth(static_cast<int>(i), w);
    usado += w;
  }
}

}  // namespace oskel::gui
