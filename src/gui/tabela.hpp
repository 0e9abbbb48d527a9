#pragma once
// The table every tab builds through App::nova_tabela: headings only, fixed 25-pixel rows,
// the shared dark style, a heading click that sorts (with its arrow). Columns start at their
// configured widths, widened together to fill the table while the technician has not sized
// any; the widths the technician gives them stay, and the table scrolls sideways when they
// do not fit.
#include <QByteArray>
#include <QTableView>

#include <vector>

#include "gui/modelo_tabela.hpp"

namespace oskel::gui {

class Tabela : public QTableView {
  Q_OBJECT
 public:
  Tabela(std::vector<ColunaTabela> colunas, QWidget* pai = nullptr);

  ModeloTabela* modelo() const { return modelo_; }
  // New rows in the order of their list: no sort arrow.
  void definir_linhas(std::vector<LinhaTabela> linhas);
  // A heading sort, its arrow shown; and the last one again over rows filled since.
  void ordenar(int coluna);
  void reordenar();
  // The row with the keyboard focus, or nullptr.
  const LinhaTabela* linha_atual() const;
  // Focuses and selects a row of the screen order.
  void focar_linha(int linha);

  // The columns' widths, to remember between runs; restoring marks them as the technician's.
  // A state of other columns is ignored.
  QByteArray estado_colunas() const;
  bool restaurar_colunas(const QByteArray& estado);
  bool larguras_do_tecnico() const { return larguras_do_tecnico_; }

 signals:
  void cabecalho_clicado(int coluna);

 protected:
  void resizeEvent(QResizeEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  void ajustar_larguras();
  // A column's least width: its configured one, and room for its heading and sort arrow.
  int largura_minima(int coluna) const;

  ModeloTabela* modelo_;
  bool ajustando_ = false;
  bool larguras_do_tecnico_ = false;
};

}  // namespace oskel::gui
