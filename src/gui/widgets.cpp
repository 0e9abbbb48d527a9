/*
 * Builds styled Qt buttons, plain-text labels and side-by-side groups, and returns raw pointers
 * that the Qt parent passed in then owns and deletes. Colours arrive as UTF-8 views, pass through
 * qtexto() and end up in a style sheet on the single widget.
 */
#include "gui/widgets.hpp"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace oskel::gui {

QString qtexto(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* botao(const QString& texto, QWidget* pai, int largura, std::string_view cor, std::string_view hover) {
  auto* b = new QPushButton(texto, pai);
  // A minimum, not a fixed width: a layout may still stretch the button. With 60 the button is at
  // least 60 pixels wide and also gets the narrow padding; with 0 neither applies.
  if (largura > 0) b->setMinimumWidth(largura);
  // A narrow button keeps its text: less padding.
  const QString folga = largura > 0 && largura < 90 ? " padding: 5px 4px;" : "";
  if (cor.empty() && !folga.isEmpty()) b->setStyleSheet("QPushButton {" + folga + " }");
  if (!cor.empty()) {
    const QColor fundo(qtexto(cor));
    const QColor sobre = hover.empty() ? fundo.lighter(125) : QColor(qtexto(hover));
    b->setStyleSheet(QString("QPushButton { background: %1;%4 } QPushButton:hover { background: %2; }"
                             " QPushButton:disabled { background: %3; color: #7d8894; }")
                         .arg(fundo.name(), sobre.name(), fundo.darker(150).name(), folga));
  }
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QLabel* rotulo(const QString& texto, QWidget* pai, std::string_view cor, int tamanho, bool negrito) {
  auto* r = new QLabel(pai);
  // Labels show device texts, hub edits and recorder titles: never Qt's automatic markup.
  r->setTextFormat(Qt::PlainText);
  r->setText(texto);
  QFont f = r->font();
  if (tamanho > 0) f.setPixelSize(tamanho);
  f.setBold(negrito);
  r->setFont(f);
  if (!cor.empty()) colorir(r, cor);
  return r;
}

QWidget* juntos(QWidget* pai, std::initializer_list<QWidget*> itens) {
  auto* g = new QWidget(pai);
  auto* linha = new QHBoxLayout(g);
  linha->setContentsMargins(0, 0, 0, 0);
  linha->setSpacing(6);
  for (auto* w : itens) {
    // Takes the widget away from its earlier parent, so it now lives and dies with the group.
    w->setParent(g);
    linha->addWidget(w);
  }
  return g;
}

void colorir(QLabel* rotulo, std::string_view cor) {
  rotulo->setStyleSheet(cor.empty() ? QString() : QString("color: %1;").arg(qtexto(cor)));
}

}  // namespace oskel::gui

