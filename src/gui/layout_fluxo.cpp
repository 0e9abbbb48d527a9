/*
 * Places widgets left to right and starts a new row when the next one does not fit. Qt asks for
 * the height at a given width through heightForWidth and later assigns the area through
 * setGeometry; both run arrumar, so measuring and placing cannot disagree. Hidden items are
 * skipped throughout and take no gap.
 */
#include "gui/layout_fluxo.hpp"

#include <QWidget>

#include <algorithm>

namespace oskel::gui {

LayoutFluxo::LayoutFluxo(QWidget* pai, int espaco_horizontal, int espaco_vertical)
    : QLayout(pai), espaco_h_(espaco_horizontal), espaco_v_(espaco_vertical) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them itself. The widgets inside belong to their parent
// widget.
LayoutFluxo::~LayoutFluxo() {
  while (auto* item = takeAt(0)) delete item;
}

void LayoutFluxo::addItem(QLayoutItem* item) { itens_.append(item); }

int LayoutFluxo::count() const { return static_cast<int>(itens_.size()); }

QLayoutItem* LayoutFluxo::itemAt(int indice) const {
  // Qt walks a layout by raising the index until it gets null, so an index past the end must be
  // answered this way.
  return indice >= 0 && indice < itens_.size() ? itens_[indice] : nullptr;
}

QLayoutItem* LayoutFluxo::takeAt(int indice) {
  return indice >= 0 && indice < itens_.size() ? itens_.takeAt(indice) : nullptr;
}

Qt::Orientations LayoutFluxo::expandingDirections() const { return {}; }

bool LayoutFluxo::hasHeightForWidth() const { return true; }

int LayoutFluxo::heightForWidth(int largura) const { return arrumar(QRect(0, 0, largura, 0), true); }

// The largest minimum of the visible items, not their sum, which lets the window shrink until the
// rows wrap.
QSize LayoutFluxo::minimumSize() const {
  QSize r;
  for (const auto* item : itens_)
    if (!item->isEmpty()) r = r.expandedTo(item->minimumSize());
  const auto m = contentsMargins();
  return r + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize LayoutFluxo::sizeHint() const {
  // All in one row.
  int largura = 0, altura = 0, n = 0;
  for (const auto* item : itens_) {
    if (item->isEmpty()) continue;
    largura += item->sizeHint().width() + (n++ ? espaco_h_ : 0);
    altura = std::max(altura, item->sizeHint().height());
  }
  const auto m = contentsMargins();
  return {largura + m.left() + m.right(), altura + m.top() + m.bottom()};
}

void LayoutFluxo::setGeometry(const QRect& area) {
  QLayout::setGeometry(area);
  arrumar(area, false);
}

int LayoutFluxo::arrumar(const QRect& area, bool so_medir) const {
  const auto m = contentsMargins();
  const QRect util = area.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  // The rows first, each item at its preferred width (no wider than the area).
  struct Linha {
    QList<QLayoutItem*> itens;
    int altura = 0;
  };
  QList<Linha> linhas(1);
  int x = 0;
  for (auto* item : itens_) {
    if (item->isEmpty()) continue;
    const int w = std::min(item->sizeHint().width(), util.width());
    // With a width of 200, a gap of 6 and items of 90, 90 and 50, the second ends at 186 and the
    // third would end at 242, so it opens a new row. The first item of a row skips the test, so an
    // oversized one leaves no empty row behind.
    if (!linhas.back().itens.isEmpty() && x + espaco_h_ + w > util.width()) {
      linhas.append(Linha{});
      x = 0;
    }
    x += (linhas.back().itens.isEmpty() ? 0 : espaco_h_) + w;
    linhas.back().itens.append(item);
    linhas.back().altura = std::max(linhas.back().altura, item->sizeHint().height());
  }
  int y = util.y();
  for (const auto& linha : linhas) {
    if (linha.itens.isEmpty()) continue;
    int xi = util.x();
    for (auto* item : linha.itens) {
      const int w = std::min(item->sizeHint().width(), util.width());
      const int h = std::min(item->sizeHint().height(), linha.altura);
      // Centres lower items in the row: a height of 20 in a row of 30 starts 5 down.
      if (!so_medir) item->setGeometry(QRect(xi, y + (linha.altura - h) / 2, w, h));
      xi += w + espaco_h_;
    }
    y += linha.altura + espaco_v_;
  }
  // The loop adds a gap after the last row too, so one is taken off.
  return y - espaco_v_ - util.y() + m.top() + m.bottom();
}

}  // namespace oskel::gui
