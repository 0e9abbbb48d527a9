#pragma once
// A row of widgets that wraps into more rows when the window is narrower than the row: the
// scan bar and the filter bar fit at the minimum size and at any display scale, nothing
// covered or cut off.
#include <QLayout>
#include <QList>

namespace oskel::gui {

class LayoutFluxo : public QLayout {
 public:
  explicit LayoutFluxo(QWidget* pai = nullptr, int espaco_horizontal = 6, int espaco_vertical = 4);
  ~LayoutFluxo() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int indice) const override;
  QLayoutItem* takeAt(int indice) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int largura) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& area) override;

 private:
  // Lays the items out in `area` (or only measures) and returns the height used.
  int arrumar(const QRect& area, bool so_medir) const;

  QList<QLayoutItem*> itens_;
  int espaco_h_, espaco_v_;
};

}  // namespace oskel::gui
