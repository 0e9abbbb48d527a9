#pragma once
// The rows of one table as the view shows them: texts per cell, the row's colour tag or its
// own text colour, and the order on screen. Sorting by a heading rearranges these rows only;
// the next fill puts them back in the order of the list they came from.
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace oskel::gui {

struct ColunaTabela {
  std::string chave;
  QString titulo;
  int largura;  // pixels
};

struct LinhaTabela {
  QStringList celulas;
  std::string etiqueta;         // one of the six row tags, or empty
  QColor cor_texto;             // a text colour of its own (invalid: the tag's or the table's)
  QColor cor_fundo;             // a background of its own (invalid: the tag's or the table's)
  std::size_t indice = 0;       // position of the record in the list the table shows
  std::uint32_t italicas = 0;   // bit n: cell n in italics
};

class ModeloTabela : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ModeloTabela(std::vector<ColunaTabela> colunas, QObject* pai = nullptr);

  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  QVariant data(const QModelIndex& indice, int papel) const override;
  QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

  // Replaces every row, in the given order.
  void definir_linhas(std::vector<LinhaTabela> linhas);
  const std::vector<LinhaTabela>& linhas() const { return linhas_; }
  const LinhaTabela* linha(int n) const;
  // Redraws one row of the screen order with new content, keeping its place and the focus.
  void substituir_linha(int n, LinhaTabela linha);
  const std::vector<ColunaTabela>& colunas() const { return colunas_; }
  int coluna_da_chave(const std::string& chave) const;

  // Sorts by a column in its current direction and then flips that direction (first
  // ascending, then descending, ...); returns the direction used.
  Qt::SortOrder ordenar(int coluna);
  // The last heading sort again, in the same direction, over rows filled since (a table
  // refreshed every second keeps the order the technician chose). Nothing before a sort.
  void reordenar();
  int ultima_coluna() const { return ultima_coluna_; }
  bool ultima_descendente() const { return ultima_desc_; }

 private:
  std::vector<ColunaTabela> colunas_;
  std::vector<LinhaTabela> linhas_;
  std::vector<bool> descendente_;  // per column: the next sort's direction
  int ultima_coluna_ = -1;
  bool ultima_desc_ = false;
  void ordenar_em(int coluna, bool desc);
};

namespace detalhe {
// Sort key of a cell: a non-empty text that begins with a digit and has exactly three dots
// sorts by its four parts as whole numbers ("10.0.0.9" before "10.0.0.10"); a number with
// at most a unit after it ("85%", "12 ms", "300 KB", "40") by its value, so "45%" comes
// before "100%"; any other text (and "172.16.12.0/24") by its lower-case text. Addresses
// come first, then numbers, then texts.
using ChaveOrdenacao = std::variant<std::array<long long, 4>, double, QString>;
ChaveOrdenacao chave_ordenacao(const QString& texto);
}  // namespace detalhe

}  // namespace oskel::gui
