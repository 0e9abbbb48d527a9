// The page plan: where the continuous layout may break, which stretch each page shows, and the
// table lines drawn over it.
#include <QAbstractTextDocumentLayout>
#include <QPen>

#include <algorithm>
#include <limits>

#include "pdf/montagem.hpp"

namespace oskel::pdf::detalhe {

namespace {

// Starting value for the running minimums in `medir_tabelas`; a column still holding it afterwards
// has no cell that begins in it.
constexpr double INFINITO = std::numeric_limits<double>::max();

// A width of zero must return early, since Qt draws a zero-width pen as a one-pixel line. Points
// become logical pixels, then writer pixels: 0.75 pt is 1 logical pixel, or 12.5 at an `escala` of
// 12.5.
void traco(QPainter& p, const report::Traco& t, double escala, QPointF a, QPointF b) {
  if (t.espessura_pt <= 0) return;
  QPen caneta(cor(t.cor), t.espessura_pt * PX_POR_PT * escala);
  caneta.setCapStyle(Qt::FlatCap);
  p.setPen(caneta);
  p.drawLine(a, b);
}

}  // namespace

// Reads the geometry back from the finished layout, so the document must be filled and its width
// set. Each result points into `pecas`, which has to outlive it and stay unchanged.
std::vector<GeometriaTabela> medir_tabelas(QTextDocument& doc, const std::vector<Peca>& pecas, double escala) {
  auto& layout = *doc.documentLayout();
  std::vector<GeometriaTabela> r;
  for (const auto& p : pecas) {
    if (!p.tabela) continue;
    GeometriaTabela g;
    g.peca = &p;
    int linhas = p.tabela->rows(), colunas = p.tabela->columns();
    g.linhas.assign(linhas, Faixa{INFINITO, 0});
    std::vector<double> esquerda(colunas, INFINITO), direita(colunas, 0);
    // The tallest cell of a row spans it whole: the row runs from the highest first line to the
    // lowest last line of its cells, padding added. A cell's lines are as wide as the cell.
    for (int l = 0; l < linhas; ++l) {
      for (int c = 0; c < colunas; ++c) {
        QTextTableCell cel = p.tabela->cellAt(l, c);
        // `cellAt` returns a merged cell for every position it covers; it is measured only at the
        // one where it begins.
        if (cel.row() != l || cel.column() != c) continue;
        QRectF primeira = layout.blockBoundingRect(cel.firstCursorPosition().block());
        QRectF ultima = layout.blockBoundingRect(cel.lastCursorPosition().block());
        g.linhas[l].inicio = std::min(g.linhas[l].inicio, primeira.top() - p.topo_px * escala);
        g.linhas[l].fim = std::max(g.linhas[l].fim, ultima.bottom() + p.baixo_px * escala);
        esquerda[c] = std::min(esquerda[c], primeira.left() - p.esquerda_px * escala);
        // The right edge belongs to the last column covered: a cell at column 1 spanning 3 sets
        // column 3.
        int fim = c + cel.columnSpan() - 1;
        direita[fim] = std::max(direita[fim], primeira.right() + p.direita_px * escala);
      }
    }
    // Rows meet where one ends and the next begins; the layout leaves a sliver between them.
    for (int l = 1; l < linhas; ++l) {
      // A row ending at 100 and the next starting at 104 both move to 102, so a cut there neither
      // loses nor repeats a strip.
      double meio = (g.linhas[l - 1].fim + g.linhas[l].inicio) / 2;
      g.linhas[l - 1].fim = g.linhas[l].inicio = meio;
    }
    g.colunas.push_back(esquerda.front());
    // Neighbouring columns share one edge, the left of the next column; the last column closes
    // with its own right side.
    for (int c = 0; c < colunas; ++c)
      g.colunas.push_back(c + 1 < colunas && esquerda[c + 1] < INFINITO ? esquerda[c + 1] : direita[c]);
    r.push_back(std::move(g));
  }
  return r;
}

// Only the places where a break is allowed are gathered here; `paginar` picks among them. The top
// of a table is not one of them, so its first row stays with what comes before it.
std::vector<Corte> cortes(QTextDocument& doc, const std::vector<Peca>& pecas,
                          const std::vector<GeometriaTabela>& tabelas) {
  auto& layout = *doc.documentLayout();
  std::vector<Corte> r;
  for (const auto& p : pecas)
    if (!p.tabela && p.pode_abrir_pagina) r.push_back({layout.blockBoundingRect(p.bloco).top(), std::nullopt});
  for (const auto& g : tabelas) {
    int cabecalho = g.peca->cabecalho;
    std::optional<Faixa> faixa;
    if (cabecalho > 0) faixa = Faixa{g.linhas.front().inicio, g.linhas[cabecalho - 1].fim};
    // The header stays with at least one row under it.
    std::size_t primeira = cabecalho > 0 ? cabecalho + 1 : 1;
    // With one header row the first cut is above row 2, so rows 0 and 1 stay together.
    for (std::size_t l = primeira; l < g.linhas.size(); ++l) r.push_back({g.linhas[l].inicio, faixa});
  }
  // Paragraph cuts were added before the table ones, out of position order, and `paginar` does a
  // binary search on `y`.
  std::stable_sort(r.begin(), r.end(), [](const Corte& a, const Corte& b) { return a.y < b.y; });
  return r;
}

void tracar_linhas(QPainter& p, const std::vector<GeometriaTabela>& tabelas, const Faixa& faixa, double escala) {
  for (const auto& g : tabelas) {
    const Peca& peca = *g.peca;
    std::size_t de = g.linhas.size(), ate = 0;
    for (std::size_t l = 0; l < g.linhas.size(); ++l) {
      // A row that only touches the stretch's edge is outside it.
      if (g.linhas[l].fim <= faixa.inicio || g.linhas[l].inicio >= faixa.fim) continue;
      de = std::min(de, l);
      ate = l + 1;
    }
    if (de >= ate) continue;
    double esq = g.colunas.front(), dir = g.colunas.back();
    // A row cut by the page end reaches past the stretch, so the vertical lines stop at the
    // stretch's limits.
    double topo = std::max(g.linhas[de].inicio, faixa.inicio), base = std::min(g.linhas[ate - 1].fim, faixa.fim);
    auto horizontal = [&](const report::Traco& t, double y) { traco(p, t, escala, {esq, y}, {dir, y}); };
    if (peca.so_contorno) {
      // The outline is closed only where the table really begins or ends; on the pages between,
      // just its sides are drawn.
      if (de == 0) horizontal(peca.grade, g.linhas.front().inicio);
      if (ate == g.linhas.size()) horizontal(peca.grade, g.linhas.back().fim);
      for (double x : {esq, dir}) traco(p, peca.grade, escala, {x, topo}, {x, base});
    } else if (peca.grade.espessura_pt > 0) {
      for (std::size_t l = de; l < ate; ++l) {
        horizontal(peca.grade, g.linhas[l].inicio);
        horizontal(peca.grade, g.linhas[l].fim);
      }
      for (double x : g.colunas) traco(p, peca.grade, escala, {x, topo}, {x, base});
    }
    if (ate == g.linhas.size()) horizontal(peca.linha_abaixo, g.linhas.back().fim);
  }
}

// For a total of 250, pages of 100 and cuts at 40, 90, 130 and 180 without headers, the pages are
// 0–90, 90–180 and 180–250. There is at least one page, even for an empty layout.
std::vector<PlanoPagina> paginar(const std::vector<Corte>& cortes, double altura_total, double altura_pagina,
                                 double inicio, double livre_primeira) {
  std::vector<PlanoPagina> paginas;
  std::optional<Faixa> cabecalho;
  while (true) {
    if (cabecalho && cabecalho->altura() >= altura_pagina / 2) cabecalho.reset();  // no room for rows under it
    // The header is now under half a page, so more than half is left for the body.
    double cabe = altura_pagina - (cabecalho ? cabecalho->altura() : 0);
    if (paginas.empty() && livre_primeira >= 0) cabe = std::min(cabe, livre_primeira);
    if (altura_total - inicio <= cabe) {
      paginas.push_back({cabecalho, {inicio, std::max(inicio, altura_total)}});
      return paginas;
    }
    double limite = inicio + cabe;
    // The last cut past the page's start that still fits.
    auto depois =
        std::upper_bound(cortes.begin(), cortes.end(), limite, [](double y, const Corte& c) { return y < c.y; });
    // Used when no cut fits: the piece is split at the page end and goes on without a repeated
    // header.
    Corte corte{limite, std::nullopt};
    // A cut exactly at the limit still fits. One at or before `inicio` is refused, as it would
    // make an empty page and the loop would not advance.
    if (depois != cortes.begin() && std::prev(depois)->y > inicio) corte = *std::prev(depois);
    paginas.push_back({cabecalho, {inicio, corte.y}});
    inicio = corte.y;
    cabecalho = corte.cabecalho;
  }
}

namespace {

// The table without its rows but its header, then the body rows [de, ate).
report::Tabela pedaco(const report::Tabela& t, std::size_t cabecalho, std::size_t de, std::size_t ate, bool ultimo) {
  report::Tabela p;
  p.nome = t.nome;
  p.larguras_mm = t.larguras_mm;
  p.linhas_cabecalho = t.linhas_cabecalho;
  p.fundo = t.fundo;
  p.grade = t.grade;
  p.contorno = t.contorno;
  if (ultimo) p.linha_abaixo = t.linha_abaixo;  // the rule closes the whole table, not a piece
  p.preenchimento = t.preenchimento;
  p.vertical = t.vertical;
  p.linhas.reserve(cabecalho + ate - de);
  for (std::size_t i = 0; i < cabecalho; ++i) p.linhas.push_back(t.linha(i));
  for (std::size_t i = cabecalho + de; i < cabecalho + ate; ++i) p.linhas.push_back(t.linha(i));
  return p;
}

}  // namespace

// Header rows count too, and a total of exactly `linhas` still goes in one piece.
bool precisa_fatiar(const report::Documento& d, std::size_t linhas) {
  std::size_t total = 0;
  for (const auto& b : d.blocos) {
    const auto* t = std::get_if<report::Tabela>(&b);
    if (!t) continue;
    if (t->linhas_adiadas > 0) return true;  // only slices make those rows
    total += t->linhas.size();
  }
  return total > linhas;
}

// `cada` gets a reference to the slice being built, which is reset right after the call, so it
// must use or copy it before returning.
void fatiar(const report::Documento& d, std::size_t linhas, const std::function<void(const Fatia&)>& cada) {
  linhas = std::max<std::size_t>(1, linhas);
  Fatia atual;
  auto comecar = [&](bool continua) {
    atual = Fatia{};
    atual.documento.titulo = d.titulo;
    atual.documento.pagina = d.pagina;
    atual.documento.rodape = d.rodape;
    atual.continua = continua;
  };
  comecar(false);
  std::size_t resta = linhas;  // rows the current slice still takes
  for (const auto& b : d.blocos) {
    const auto* t = std::get_if<report::Tabela>(&b);
    if (!t || (t->linhas_adiadas == 0 && t->linhas.size() <= resta)) {
      atual.documento.blocos.push_back(b);
      if (t) resta -= t->linhas.size();
      continue;
    }
    const std::size_t total = t->total_linhas();
    const std::size_t cabecalho = std::min<std::size_t>(std::max(0, t->linhas_cabecalho), total);
    const std::size_t corpo = total - cabecalho;
    std::size_t de = 0;
    while (de < corpo) {
      // The room left would hold no body row under the header, so the slice is closed first.
      // `continua` is set only if part of this table has already gone out.
      if (resta <= cabecalho) {
        cada(atual);
        comecar(de > 0);
        resta = linhas;
      }
      // With slices of 500, one header row and 1,200 body rows, the pieces are 0–499, 499–998 and
      // 998–1200. At least one body row is taken, so the loop ends even when the header alone
      // fills a slice.
      std::size_t ate = std::min(corpo, de + std::max<std::size_t>(1, resta - cabecalho));
      atual.documento.blocos.push_back(pedaco(*t, cabecalho, de, ate, ate == corpo));
      // That forced row can exceed what is left; the minimum keeps the unsigned count from
      // wrapping.
      resta -= std::min(resta, cabecalho + ate - de);
      de = ate;
    }
  }
  // The last slice is still open here; a document without blocks also yields one, empty.
  cada(atual);
}

}  // namespace oskel::pdf::detalhe
