// The document model laid out as one QTextDocument paginated to the text frame of the page, then
// drawn page by page on a QPdfWriter, with the footer painted on every page. Every text goes in
// through insertText: nothing typed by the technician is ever read as markup.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

#include "core/json_util.hpp"
#include "core/texto.hpp"
#include "pdf/pdf.hpp"

namespace oskel::pdf {

namespace {

using namespace oskel::report;

// Widths, padding and borders of a document laid out on the writer are logical 96-dpi pixels;
// page geometry is in the writer's own pixels.
constexpr double PX_POR_MM = 96.0 / 25.4;
constexpr double PX_POR_PT = 96.0 / 72.0;
// Thinner borders are not drawn at all by the layout.
constexpr double BORDA_MINIMA_PX = 1.0;

const QString FONTE = QStringLiteral("Liberation Sans");

QColor cor(std::string_view hex) { return QColor(QString::fromUtf8(hex.data(), static_cast<qsizetype>(hex.size()))); }

double px_borda(const Traco& t) {
  return t.espessura_pt > 0 ? std::max(t.espessura_pt * PX_POR_PT, BORDA_MINIMA_PX) : 0;
}

// Line breaks typed inside a text stay inside its paragraph.
QString texto_plano(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  q.replace(QChar('\n'), QChar::LineSeparator);
  q.replace(QChar('\r'), QChar::LineSeparator);
  return q;
}

class Montador {
 public:
  explicit Montador(QTextDocument& doc) : doc_(doc), cursor_(&doc) {}

  void montar(const Documento& d) {
    cursor_.beginEditBlock();
    for (const auto& b : d.blocos) {
      if (auto* p = std::get_if<Paragrafo>(&b))
        paragrafo(*p);
      else if (auto* e = std::get_if<Espaco>(&b))
        espera_pt_ += e->pt;
      else
        tabela(std::get<Tabela>(b));
    }
    cursor_.endEditBlock();
    esvaziar_blocos_sobrando();
  }

 private:
  QTextCharFormat formato_trecho(const DefinicaoEstilo& e, const Trecho& t, const std::string& cor_linha) {
    QTextCharFormat f;
    f.setFontFamilies({FONTE});
    f.setFontPointSize(t.tamanho_pt > 0 ? t.tamanho_pt : e.tamanho_pt);
    f.setFontWeight(e.negrito || t.negrito ? QFont::Bold : QFont::Normal);
    std::string_view c = !t.cor.empty() ? std::string_view(t.cor) : !cor_linha.empty() ? cor_linha : e.cor;
    f.setForeground(cor(c));
    return f;
  }

  void escrever(const Paragrafo& p, const std::string& cor_linha, double antes_pt) {
    auto e = definicao(p.estilo);
    double maior = e.tamanho_pt;
    for (const auto& t : p.trechos) maior = std::max(maior, t.tamanho_pt);
    QTextBlockFormat bf;
    bf.setTopMargin(antes_pt * PX_POR_PT);
    bf.setBottomMargin(e.depois_pt * PX_POR_PT);
    // The style's leading, grown for runs set larger than the style.
    bf.setLineHeight(std::max(e.entrelinha_pt, maior * 1.2) * PX_POR_PT, QTextBlockFormat::MinimumHeight);
    cursor_.setBlockFormat(bf);
    for (const auto& t : p.trechos) {
      auto f = formato_trecho(e, t, cor_linha);
      if (t.nova_linha) cursor_.insertText(QString(QChar::LineSeparator), f);
      cursor_.insertText(texto_plano(t.texto), f);
    }
    if (p.trechos.empty()) {
      // An empty cell still gets the style's font, so its height follows the style.
      cursor_.setCharFormat(formato_trecho(e, {}, cor_linha));
    }
  }

  void paragrafo(const Paragrafo& p) {
    if (!bloco_livre_) cursor_.insertBlock();
    double antes = definicao(p.estilo).antes_pt + espera_pt_;
    if (tabela_anterior_) {
      // The layout ignores the top margin of a paragraph that follows a table: the room goes
      // under the table instead.
      QTextTableFormat tf = tabela_anterior_->format();
      tf.setBottomMargin(antes * PX_POR_PT);
      tabela_anterior_->setFormat(tf);
      antes = 0;
    }
    escrever(p, {}, antes);
    espera_pt_ = 0;
    bloco_livre_ = false;
    tabela_anterior_ = nullptr;
  }

  void tabela(const Tabela& t) {
    int colunas = static_cast<int>(t.larguras_mm.size());
    int linhas = static_cast<int>(t.linhas.size());
    if (colunas == 0 || linhas == 0) return;

    QTextTableFormat tf;
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    tf.setMargin(0);
    tf.setTopMargin(espera_pt_ * PX_POR_PT);
    espera_pt_ = 0;
    tf.setAlignment(Qt::AlignLeft);
    tf.setHeaderRowCount(t.linhas_cabecalho);
    const Traco& fora = t.contorno.espessura_pt > 0 ? t.contorno : t.grade;
    tf.setBorder(px_borda(fora));
    tf.setBorderStyle(fora.espessura_pt > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    if (fora.espessura_pt > 0) tf.setBorderBrush(cor(fora.cor));
    QList<QTextLength> larguras;
    for (double mm : t.larguras_mm) larguras.append(QTextLength(QTextLength::FixedLength, mm * PX_POR_MM));
    tf.setColumnWidthConstraints(larguras);

    QTextTable* tabela = cursor_.insertTable(linhas, colunas, tf);
    for (int r = 0; r < linhas; ++r) {
      const Linha& linha = t.linhas[r];
      int c = 0;
      for (const auto& celula : linha.celulas) {
        if (c >= colunas) break;
        int span = std::clamp(celula.colunas, 1, colunas - c);
        if (span > 1) tabela->mergeCells(r, c, 1, span);
        QTextTableCell qc = tabela->cellAt(r, c);
        qc.setFormat(formato_celula(t, linha, r == linhas - 1));
        cursor_ = qc.firstCursorPosition();
        if (celula.imagem)
          imagem(*celula.imagem);
        else
          escrever(celula.paragrafo, linha.cor_texto, 0);
        c += span;
      }
      // Cells the row does not fill still carry the row's look.
      for (; c < colunas; ++c) tabela->cellAt(r, c).setFormat(formato_celula(t, linha, r == linhas - 1));
    }
    cursor_ = tabela->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    bloco_livre_ = true;
    tabela_anterior_ = tabela;
  }

  QTextTableCellFormat formato_celula(const Tabela& t, const Linha& linha, bool ultima) {
    QTextTableCellFormat cf;
    cf.setTopPadding(t.preenchimento.topo_pt * PX_POR_PT);
    cf.setBottomPadding(t.preenchimento.baixo_pt * PX_POR_PT);
    cf.setLeftPadding(t.preenchimento.esquerda_pt * PX_POR_PT);
    cf.setRightPadding(t.preenchimento.direita_pt * PX_POR_PT);
    cf.setVerticalAlignment(t.vertical == Vertical::Meio ? QTextCharFormat::AlignMiddle : QTextCharFormat::AlignTop);
    const std::string& fundo = !linha.fundo.empty() ? linha.fundo : t.fundo;
    if (!fundo.empty()) cf.setBackground(cor(fundo));
    double grade = px_borda(t.grade);
    auto estilo = grade > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
    cf.setBorder(grade);
    cf.setBorderStyle(estilo);
    if (grade > 0) cf.setBorderBrush(cor(t.grade.cor));
    if (ultima && t.linha_abaixo.espessura_pt > 0) {
      cf.setBottomBorder(px_borda(t.linha_abaixo));
      cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cf.setBottomBorderBrush(cor(t.linha_abaixo.cor));
    }
    return cf;
  }

  void imagem(const Imagem& img) {
    QImage q(QString::fromStdString(texto_util::texto_do_caminho(img.arquivo)));
    if (q.isNull())
      throw ErroRelatorio("Não foi possível ler a imagem \"" + texto_util::texto_do_caminho(img.arquivo) + "\".");
    QUrl nome(QStringLiteral("oskel-imagem:%1").arg(++imagens_));
    doc_.addResource(QTextDocument::ImageResource, nome, q);
    QTextImageFormat f;
    f.setName(nome.toString());
    f.setWidth(img.largura_mm * PX_POR_MM);
    f.setHeight(img.altura_mm * PX_POR_MM);
    QTextBlockFormat bf;
    bf.setLineHeight(0, QTextBlockFormat::SingleHeight);
    cursor_.setBlockFormat(bf);
    cursor_.insertImage(f);
  }

  // Qt keeps an empty paragraph before a leading table and after the last one; they take no room.
  void esvaziar_blocos_sobrando() {
    for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
      if (!b.text().isEmpty() || QTextCursor(b).currentFrame() != doc_.rootFrame()) continue;
      QTextCursor cb(b);
      QTextBlockFormat bf = b.blockFormat();
      bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
      bf.setBottomMargin(0);
      cb.setBlockFormat(bf);
      QTextCharFormat cf;
      cf.setFontPointSize(1);
      cb.select(QTextCursor::BlockUnderCursor);
      cb.setBlockCharFormat(cf);
    }
  }

  QTextDocument& doc_;
  QTextCursor cursor_;
  double espera_pt_ = 0;     // room asked for before the next paragraph or table
  bool bloco_livre_ = true;  // the cursor sits in an empty paragraph ready to be used
  int imagens_ = 0;
  QTextTable* tabela_anterior_ = nullptr;  // the table right before the cursor's paragraph
};

void rodape(QPainter& p, const Documento& d, int pagina, double px_mm) {
  const auto& r = d.rodape;
  QFont f(FONTE);
  f.setPointSizeF(r.tamanho_pt);
  p.setFont(f);
  p.setPen(cor(r.cor));
  QFontMetricsF fm(f, p.device());
  double base = (d.pagina.altura_mm - r.base_mm) * px_mm;
  p.drawText(QPointF(r.lado_mm * px_mm, base), texto_plano(r.esquerda));
  QString direita = texto_plano(r.direita(pagina));
  p.drawText(QPointF((d.pagina.largura_mm - r.lado_mm) * px_mm - fm.horizontalAdvance(direita), base), direita);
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
    auto orientacao = d.pagina.largura_mm > d.pagina.altura_mm ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPageSize tamanho(
        QSizeF(std::min(d.pagina.largura_mm, d.pagina.altura_mm), std::max(d.pagina.largura_mm, d.pagina.altura_mm)),
        QPageSize::Millimeter);
    escritor.setPageLayout(QPageLayout(tamanho, orientacao, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    const double px_mm = escritor.resolution() / 25.4;
    const auto& pg = d.pagina;
    QSizeF quadro((pg.largura_mm - pg.margem_esquerda_mm - pg.margem_direita_mm) * px_mm,
                  (pg.altura_mm - pg.margem_topo_mm - pg.margem_baixo_mm) * px_mm);

    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.documentLayout()->setPaintDevice(&escritor);
    doc.setDocumentMargin(0);
    QFont base(FONTE);
    base.setPointSizeF(definicao(Estilo::Corpo).tamanho_pt);
    doc.setDefaultFont(base);
    doc.setPageSize(quadro);
    Montador(doc).montar(d);

    QPainter p;
    if (!p.begin(&escritor)) throw ErroRelatorio("Não foi possível iniciar o PDF.");
    int paginas = std::max(1, doc.pageCount());
    for (int k = 0; k < paginas; ++k) {
      if (k > 0) escritor.newPage();
      p.save();
      p.translate(pg.margem_esquerda_mm * px_mm, pg.margem_topo_mm * px_mm);
      QRectF vista(0, k * quadro.height(), quadro.width(), quadro.height());
      p.translate(0, -vista.top());
      p.setClipRect(vista);
      QAbstractTextDocumentLayout::PaintContext ctx;
      ctx.clip = vista;
      ctx.palette.setColor(QPalette::Text, Qt::black);
      doc.documentLayout()->draw(&p, ctx);
      p.restore();
      rodape(p, d, k + 1, px_mm);
    }
    if (!p.end()) throw ErroRelatorio("Não foi possível concluir o PDF.");
  }
  const QByteArray& bytes = buffer.data();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void gravar(const Documento& d, const std::filesystem::path& arquivo) {
  auto bytes = desenhar(d);
  if (!gravar_texto_atomico(arquivo, bytes))
    throw ErroRelatorio("Não foi possível gravar o PDF em \"" + texto_util::texto_do_caminho(arquivo) + "\".");
}

std::filesystem::path gerar_pdf(const std::filesystem::path& caminho_saida, const Cliente& cliente,
                                const std::vector<Dispositivo>& dispositivos, const std::vector<Conflito>& conflitos,
                                const std::vector<livres::Bloco>& blocos_livres, bool incluir_credenciais) {
  gravar(montar_documento(cliente, dispositivos, conflitos, blocos_livres, incluir_credenciais), caminho_saida);
  return caminho_saida;
}

}  // namespace oskel::pdf
