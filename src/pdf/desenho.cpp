// The document model laid out as one continuous QTextDocument on the writer, then drawn page by
// page: each page shows its stretch of the layout (after the repeated header rows of a table it
// continues), with the footer painted on every page.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"
#include "pdf/montagem.hpp"
#include "pdf/pdf.hpp"

namespace oskel::pdf {

namespace {

using namespace oskel::report;
using detalhe::Faixa;

// Draws the stretch of the layout at `y` on the page (frame coordinates, writer pixels), then
// the table lines in it; a line on the stretch's edge is drawn whole.
void desenhar_faixa(QPainter& p, QTextDocument& doc, const std::vector<detalhe::GeometriaTabela>& tabelas,
                    const Faixa& f, double y, double largura, double escala) {
  if (f.altura() <= 0) return;
  p.save();
  p.translate(0, y - f.inicio);
  QRectF vista(0, f.inicio, largura, f.altura());
  p.setClipRect(vista);
  QAbstractTextDocumentLayout::PaintContext ctx;
  // Blocks touching the stretch's edge are drawn by the layout even though the clip hides
  // them; their text would still be in the page (a heading above a continued table).
  ctx.clip = vista.adjusted(0, 1, 0, -1);
  ctx.palette.setColor(QPalette::Text, Qt::black);
  doc.documentLayout()->draw(&p, ctx);
  double margem = 2 * detalhe::PX_POR_PT * escala;
  p.setClipRect(vista.adjusted(-margem, -margem, margem, margem));
  detalhe::tracar_linhas(p, tabelas, f, escala);
  p.restore();
}

void rodape(QPainter& p, const Documento& d, int pagina, double px_mm) {
  const auto& r = d.rodape;
  QFont f;
  f.setFamilies(detalhe::FONTES);
  f.setPointSizeF(r.tamanho_pt);
  p.setFont(f);
  p.setPen(detalhe::cor(r.cor));
  QFontMetricsF fm(f, p.device());
  double base = (d.pagina.altura_mm - r.base_mm) * px_mm;
  p.drawText(QPointF(r.lado_mm * px_mm, base), detalhe::texto_plano(r.esquerda));
  QString direita = detalhe::texto_plano(r.direita(pagina));
  p.drawText(QPointF((d.pagina.largura_mm - r.lado_mm) * px_mm - fm.horizontalAdvance(direita), base), direita);
}

}  // namespace

namespace {

// The page being filled: its number, from 1, and how far down its frame the drawing went.
struct Folha {
  QPdfWriter& escritor;
  QPainter& p;
  const Documento& d;
  double px_mm;
  int numero = 0;
  double usado = 0;

  // Closes the page (its footer) and begins the next; the first needs no new page.
  void virar() {
    if (numero > 0) {
      rodape(p, d, numero, px_mm);
      escritor.newPage();
    }
    ++numero;
    usado = 0;
  }
};

// One slice laid out and drawn, going on from where the last one left the page. A slice that
// continues a table goes on with its rows on the same page when the next row fits, and only
// shows the header rows again on the pages after.
void desenhar_fatia(Folha& folha, const Documento& fatia, bool continua, double largura, double altura) {
  const auto& pg = folha.d.pagina;
  QTextDocument doc;
  doc.setUndoRedoEnabled(false);
  doc.documentLayout()->setPaintDevice(&folha.escritor);
  doc.setDocumentMargin(0);
  QFont base;
  base.setFamilies(detalhe::FONTES);
  base.setPointSizeF(definicao(Estilo::Corpo).tamanho_pt);
  doc.setDefaultFont(base);
  doc.setTextWidth(largura);
  auto pecas = detalhe::montar(doc, fatia);

  const double escala = folha.escritor.resolution() / 96.0;
  auto tabelas = detalhe::medir_tabelas(doc, pecas, escala);
  auto total = doc.documentLayout()->documentSize().height();
  // Where this slice's drawing begins and how much of the current page it may still take
  // (negative: it begins a page of its own).
  double inicio = 0;
  double livre = -1;
  if (folha.numero > 0 && continua && !tabelas.empty()) {
    const auto& g = tabelas.front();
    auto cabecalho = static_cast<std::size_t>(g.peca->cabecalho);
    if (cabecalho < g.linhas.size() && g.linhas[cabecalho].altura() <= altura - folha.usado) {
      inicio = g.linhas[cabecalho].inicio;
      livre = altura - folha.usado;
    }
  }
  auto plano = detalhe::paginar(detalhe::cortes(doc, pecas, tabelas), total, altura, inicio, livre);
  for (std::size_t k = 0; k < plano.size(); ++k) {
    if (k > 0 || livre < 0) folha.virar();
    folha.p.save();
    folha.p.translate(pg.margem_esquerda_mm * folha.px_mm, pg.margem_topo_mm * folha.px_mm);
    double y = folha.usado;
    if (plano[k].cabecalho) {
      desenhar_faixa(folha.p, doc, tabelas, *plano[k].cabecalho, y, largura, escala);
      y += plano[k].cabecalho->altura();
    }
    desenhar_faixa(folha.p, doc, tabelas, plano[k].corpo, y, largura, escala);
    folha.p.restore();
    folha.usado = y + plano[k].corpo.altura();
  }
}

}  // namespace

std::string desenhar(const Documento& d) {
  garantir_aplicacao();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter escritor(&buffer);
    escritor.setTitle(QString::fromStdString(d.titulo));
    escritor.setCreator(QStringLiteral("Oskel Scanner"));
    const auto& pg = d.pagina;
    auto orientacao = pg.largura_mm > pg.altura_mm ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPageSize tamanho(QSizeF(std::min(pg.largura_mm, pg.altura_mm), std::max(pg.largura_mm, pg.altura_mm)),
                      QPageSize::Millimeter);
    escritor.setPageLayout(QPageLayout(tamanho, orientacao, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    const double px_mm = escritor.resolution() / 25.4;
    const double largura = (pg.largura_mm - pg.margem_esquerda_mm - pg.margem_direita_mm) * px_mm;
    const double altura = (pg.altura_mm - pg.margem_topo_mm - pg.margem_baixo_mm) * px_mm;

    QPainter p;
    if (!p.begin(&escritor)) throw ErroRelatorio("Não foi possível iniciar o PDF.");
    Folha folha{escritor, p, d, px_mm};
    if (!detalhe::precisa_fatiar(d)) {
      desenhar_fatia(folha, d, false, largura, altura);
    } else {
      detalhe::fatiar(d, detalhe::LINHAS_POR_FATIA, [&](const detalhe::Fatia& f) {
        desenhar_fatia(folha, f.documento, f.continua, largura, altura);
      });
    }
    if (folha.numero == 0) folha.virar();
    rodape(p, d, folha.numero, px_mm);
    if (!p.end()) throw ErroRelatorio("Não foi possível concluir o PDF.");
  }
  const QByteArray& bytes = buffer.data();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void gravar(const Documento& d, const std::filesystem::path& arquivo, Acesso acesso) {
  auto bytes = desenhar(d);
  if (!gravar_texto_atomico(arquivo, bytes, acesso))
    throw ErroRelatorio("Não foi possível gravar o PDF em \"" + texto_util::texto_do_caminho(arquivo) + "\".");
}

std::filesystem::path gerar_pdf(const std::filesystem::path& caminho_saida, const Cliente& cliente,
                                const std::vector<Dispositivo>& dispositivos, const std::vector<Conflito>& conflitos,
                                const std::vector<livres::Bloco>& blocos_livres, bool incluir_credenciais,
                                const std::vector<Json>& fora_da_faixa) {
  gravar(montar_documento(cliente, dispositivos, conflitos, blocos_livres, incluir_credenciais, fora_da_faixa),
         caminho_saida, incluir_credenciais ? Acesso::privado : Acesso::comum);
  return caminho_saida;
}

}  // namespace oskel::pdf
