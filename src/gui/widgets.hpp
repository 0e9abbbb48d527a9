#pragma once
// Small builders for the widgets every tab and window repeats: coloured buttons, labels
// in a given colour and size.
#include <QString>

#include <initializer_list>
#include <string_view>

class QLabel;
class QPushButton;
class QWidget;

namespace oskel::gui {

QString qtexto(std::string_view s);

// A button of the theme's blue, or of the given background (hover: `hover`, else a
// darker shade), `largura` pixels wide when not 0.
QPushButton* botao(const QString& texto, QWidget* pai, int largura = 0, std::string_view cor = {},
                   std::string_view hover = {});
// A label in a colour (empty: the theme's text), size in pixels (0: the default) and weight,
// always plain text.
QLabel* rotulo(const QString& texto, QWidget* pai, std::string_view cor = {}, int tamanho = 0,
               bool negrito = false);
void colorir(QLabel* rotulo, std::string_view cor);
// Widgets that stay side by side (a label and its field) when a bar wraps into rows.
QWidget* juntos(QWidget* pai, std::initializer_list<QWidget*> itens);

}  // namespace oskel::gui

