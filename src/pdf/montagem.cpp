#include "pdf/montagem.hpp"

#include <QFont>
#include <QImage>
#include <QTextCursor>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>

#include "core/base/avisos.hpp"
#include "core/base/imagem.hpp"
#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"

namespace oskel::pdf::detalhe {

using namespace oskel::report;

const QStringList FONTES = {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};

QColor cor(std::string_view hex) { return QColor(QString::fromUtf8(hex.data(), static_cast<qsizetype>(hex.size()))); }

QString texto_plano(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  q.replace(QChar('\n'), QChar::LineSeparator);
  q.replace(QChar('\r'), QChar::LineSeparator);
  return q;
}

namespace {

class Montador {
 public:
  explicit Montador(QTextDocument& doc) : doc_(doc), cursor_(&doc) {}

  std::vector<Peca> montar(const Documento& d) {
    cursor_.beginEditBlock();
    for (const auto& b : d.blocos) {
      if (auto* p = std::get_if<Paragrafo>(&b))
        paragrafo(*p);
      else if (auto* e = std::get_if<Espaco>(&b))
        espera_pt_ += e->pt;
      else
        tabela(std::get<Tabela>(b));
    }
    esvaziar_blocos_sobrando();
    cursor_.endEditBlock();
    return std::move(pecas_);
  }

 private:
  QTextCharFormat formato_trecho(const DefinicaoEstilo& e, const Trecho& t, const std::string& cor_linha) {
    QTextCharFormat f;
    f.setFontFamilies(FONTES);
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
    if (p.texto().empty()) {
      // The layout paints no background behind a cell without any character.
      cursor_.insertText(QString(QChar::Nbsp), formato_trecho(e, {}, cor_linha));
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
    Peca peca;
    peca.bloco = cursor_.block();
    peca.pode_abrir_pagina = !depois_de_titulo_;
    pecas_.push_back(peca);
    depois_de_titulo_ = p.estilo == Estilo::Secao;
  }

  void tabela(const Tabela& t) {
    int colunas = static_cast<int>(t.larguras_mm.size());
    int linhas = static_cast<int>(t.linhas.size());
    if (colunas == 0 || linhas == 0) return;

    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tf.setCellPadding(0);
    tf.setMargin(0);
    tf.setTopMargin(espera_pt_ * PX_POR_PT);
    espera_pt_ = 0;
    tf.setAlignment(Qt::AlignLeft);
    // No borders from the layout: the renderer strokes the grid and rules itself. Collapsed
    // cell borders cost several times more to lay out and draw (a 1,000-row table took
    // seconds), cannot be thinner than a logical pixel, and a grid of backgrounds showing
    // between cells vanishes on screen at thin widths.
    tf.setBorderCollapse(false);
    tf.setCellSpacing(0);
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
        qc.setFormat(formato_celula(t, linha));
        cursor_ = qc.firstCursorPosition();
        if (celula.imagem)
          imagem(*celula.imagem);
        else
          escrever(celula.paragrafo, linha.cor_texto, 0);
        c += span;
      }
      // Cells the row does not fill still carry the row's look.
      for (; c < colunas; ++c) tabela->cellAt(r, c).setFormat(formato_celula(t, linha));
    }
    cursor_ = tabela->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    bloco_livre_ = true;
    tabela_anterior_ = tabela;
    Peca peca;
    peca.tabela = tabela;
    peca.cabecalho = std::min(t.linhas_cabecalho, linhas);
    peca.topo_px = t.preenchimento.topo_pt * PX_POR_PT;
    peca.baixo_px = t.preenchimento.baixo_pt * PX_POR_PT;
    peca.esquerda_px = t.preenchimento.esquerda_pt * PX_POR_PT;
    peca.direita_px = t.preenchimento.direita_pt * PX_POR_PT;
    peca.grade = t.grade.espessura_pt > 0 ? t.grade : t.contorno;
    peca.so_contorno = t.grade.espessura_pt <= 0;
    peca.linha_abaixo = t.linha_abaixo;
    peca.pode_abrir_pagina = false;
    pecas_.push_back(peca);
    depois_de_titulo_ = false;
  }

  QTextTableCellFormat formato_celula(const Tabela& t, const Linha& linha) {
    QTextTableCellFormat cf;
    cf.setTopPadding(t.preenchimento.topo_pt * PX_POR_PT);
    cf.setBottomPadding(t.preenchimento.baixo_pt * PX_POR_PT);
    cf.setLeftPadding(t.preenchimento.esquerda_pt * PX_POR_PT);
    cf.setRightPadding(t.preenchimento.direita_pt * PX_POR_PT);
    cf.setVerticalAlignment(t.vertical == Vertical::Meio ? QTextCharFormat::AlignMiddle : QTextCharFormat::AlignTop);
    const std::string& fundo = !linha.fundo.empty() ? linha.fundo : t.fundo;
    if (!fundo.empty()) cf.setBackground(cor(fundo));
    return cf;
  }

  // The picture, or the first of its reserves that decodes; a picture that cannot be drawn
  // leaves its cell empty with a warning, never the whole report undone.
  void imagem(const Imagem& pedida) {
    // Read as any stored file is: a regular file only, never a FIFO that would hang the agent.
    auto carregar = [](const std::filesystem::path& arquivo) {
      QImage r;
      if (auto bytes = ler_texto(arquivo, imagem::LIMITE_ARQUIVO))
        r.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
      return r;
    };
    const Imagem* img = &pedida;
    QImage q = carregar(img->arquivo);
    for (std::size_t k = 0; q.isNull() && k <= pedida.reservas.size(); ++k) {
      std::string falhou = texto_util::texto_do_caminho(img->arquivo);
      if (k == pedida.reservas.size()) {
        avisos::avisar("a imagem " + falhou + " não pôde ser lida; o relatório sai sem ela.");
        return;
      }
      img = &pedida.reservas[k];
      avisos::avisar("a imagem " + falhou + " não pôde ser lida; o relatório usa " +
                     texto_util::texto_do_caminho(img->arquivo.filename()) + " no lugar.");
      q = carregar(img->arquivo);
    }
    QUrl nome(QStringLiteral("oskel-imagem:%1").arg(++imagens_));
    doc_.addResource(QTextDocument::ImageResource, nome, q);
    QTextImageFormat f;
    f.setName(nome.toString());
    f.setWidth(img->largura_mm * PX_POR_MM);
    f.setHeight(img->altura_mm * PX_POR_MM);
    QTextBlockFormat bf;
    bf.setLineHeight(0, QTextBlockFormat::SingleHeight);
    cursor_.setBlockFormat(bf);
    cursor_.insertImage(f);
  }

  // Qt keeps an empty paragraph before a leading table and after the last one; they take no
  // room. Only the paragraphs of the main flow are looked at, never the cells'.
  void esvaziar_blocos_sobrando() {
    for (auto it = doc_.rootFrame()->begin(); !it.atEnd(); ++it) {
      QTextBlock b = it.currentBlock();
      if (!b.isValid() || !b.text().isEmpty()) continue;
      QTextCursor cb(b);
      QTextBlockFormat bf = b.blockFormat();
      bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
      bf.setTopMargin(0);
      bf.setBottomMargin(0);
      cb.setBlockFormat(bf);
      QTextCharFormat cf;
      cf.setFontPointSize(1);
      cb.setBlockCharFormat(cf);
    }
  }

  QTextDocument& doc_;
  QTextCursor cursor_;
  double espera_pt_ = 0;     // room asked for before the next paragraph or table
  bool bloco_livre_ = true;  // the cursor sits in an empty paragraph ready to be used
  int imagens_ = 0;
  QTextTable* tabela_anterior_ = nullptr;  // the table right before the cursor's paragraph
  bool depois_de_titulo_ = false;          // the last piece is a section heading
  std::vector<Peca> pecas_;
};

}  // namespace

std::vector<Peca> montar(QTextDocument& doc, const Documento& d) { return Montador(doc).montar(d); }

}  // namespace oskel::pdf::detalhe
