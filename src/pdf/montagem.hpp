#pragma once
// Inside the renderer: the document model poured into one QTextDocument laid out as a single
// continuous column, and the page plan cut from it. Qt's own pagination is not used: it
// stretches the last table row of a page and paints table backgrounds into the rest of the
// page, so the pages are planned here, at row and paragraph boundaries.
#include <QColor>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documentacao/report.hpp"

namespace oskel::pdf::detalhe {

// Widths, padding and borders of a document laid out on the writer are logical 96-dpi pixels;
// positions in the laid-out document are the writer's own pixels.
inline constexpr double PX_POR_MM = 96.0 / 25.4;
inline constexpr double PX_POR_PT = 96.0 / 72.0;

// Liberation Sans (Linux) or Arial (every Windows): the same metrics, those of Helvetica, so
// the pages break at the same rows on both.
extern const QStringList FONTES;
// "#rrggbb" as a colour.
QColor cor(std::string_view hex);
// Text inserted as plain characters; line breaks typed inside it stay inside its paragraph.
QString texto_plano(const std::string& s);

// One piece of the main flow, in document order.
struct Peca {
  QTextBlock bloco;              // a paragraph, or
  QTextTable* tabela = nullptr;  // a table
  int cabecalho = 0;             // header rows, repeated on every page the table goes on to
  double topo_px = 0;            // cell padding, logical pixels
  double baixo_px = 0;
  double esquerda_px = 0;
  double direita_px = 0;
  report::Traco grade;  // lines around every cell, or only around the table
  bool so_contorno = false;
  report::Traco linha_abaixo;     // a rule under the last row
  bool pode_abrir_pagina = true;  // false right after a section heading, and for a table
};

// Fills the document (already given its paint device and width). An image that cannot be
// decoded gives way to its reserve, or to an empty cell, with a warning.
std::vector<Peca> montar(QTextDocument& doc, const report::Documento& d);

// A stretch of the laid-out document, top included, bottom excluded.
struct Faixa {
  double inicio = 0;
  double fim = 0;
  double altura() const { return fim - inicio; }
  bool operator==(const Faixa&) const = default;
};

// Where a page may begin, and the header rows it then shows first.
struct Corte {
  double y = 0;
  std::optional<Faixa> cabecalho;
};

struct PlanoPagina {
  std::optional<Faixa> cabecalho;
  Faixa corpo;
  bool operator==(const PlanoPagina&) const = default;
};

// Where a table's rows and columns ended up, in the laid-out document's pixels.
struct GeometriaTabela {
  const Peca* peca = nullptr;
  std::vector<Faixa> linhas;    // each row, top to bottom
  std::vector<double> colunas;  // every column edge, left to right
};
// `escala`: the document's pixels per logical pixel.
std::vector<GeometriaTabela> medir_tabelas(QTextDocument& doc, const std::vector<Peca>& pecas, double escala);

// The page breaks of the laid-out document.
std::vector<Corte> cortes(QTextDocument& doc, const std::vector<Peca>& pecas,
                          const std::vector<GeometriaTabela>& tabelas);

// Strokes the tables' grids and rules that fall in the stretch; the painter maps document
// coordinates to the page.
void tracar_linhas(QPainter& p, const std::vector<GeometriaTabela>& tabelas, const Faixa& faixa, double escala);

// Fills each page as far as it goes, breaking at the last cut that fits (cuts ascending). A
// piece taller than a page is cut where the page ends. The plan starts at `inicio` of the
// layout, its first page with only `livre_primeira` left (a page already begun; negative:
// a whole page).
std::vector<PlanoPagina> paginar(const std::vector<Corte>& cortes, double altura_total, double altura_pagina,
                                 double inicio = 0, double livre_primeira = -1);

// Past this many table rows a document is laid out in slices, one QTextDocument at a time,
// each freed once its pages are drawn: a /16's 65,534 rows at once took gigabytes.
inline constexpr std::size_t LINHAS_POR_FATIA = 500;

// One slice of a document: its blocks, the table that runs past the slice cut into pieces
// that each repeat its header rows. `continua`: the slice begins with the rest of a table
// the previous slice began.
struct Fatia {
  report::Documento documento;
  bool continua = false;
};
// The document in slices of at most `linhas` table rows each, handed to `cada` in order and
// one at a time (the blocks before a long table and after it travel with its first and last
// pieces). Whether any slicing is needed at all: `precisa_fatiar`.
void fatiar(const report::Documento& d, std::size_t linhas, const std::function<void(const Fatia&)>& cada);
bool precisa_fatiar(const report::Documento& d, std::size_t linhas = LINHAS_POR_FATIA);

}  // namespace oskel::pdf::detalhe
