#pragma once
// The table every tab builds through App::nova_tabela: headings only, fixed 25-pixel rows,
// the shared dark style, one vertical scroll bar, columns that share the width in the
// proportions of their configured widths, and a heading click that sorts.
#include <QTableView>

#include <vector>

#include "gui/modelo_tabela.hpp"

namespace oskel::gui {

class Tabela : public QTableView {
  Q_OBJECT
 public:
  Tabela(std::vector<ColunaTabela> colunas, QWidget* pai = nullptr);

  ModeloTabela* modelo() const { return modelo_; }
  void definir_linhas(std::vector<LinhaTabela> linhas);
  // The row with the keyboard focus, or nullptr.
  const LinhaTabela* linha_atual() const;
  // Focuses and selects a row of the screen order.
  void focar_linha(int linha);

 signals:
  void cabecalho_clicado(int coluna);

 protected:
  void resizeEvent(QResizeEvent* evento) override;

 private:
  void ajustar_larguras();

  ModeloTabela* modelo_;
};

}  // namespace oskel::gui
