#include "gui/modelo_tabela.hpp"

#include <QFont>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <utility>

#include "gui/cores.hpp"

namespace oskel::gui {

namespace detalhe {

ChaveOrdenacao chave_ordenacao(const QString& texto) {
  if (!texto.isEmpty() && texto.front().isDigit() && texto.count(u'.') == 3) {
    std::array<long long, 4> partes{};
    const auto pedacos = texto.split(u'.');
    bool inteiros = true;
    for (int i = 0; i < 4 && inteiros; ++i) {
      const QString& p = pedacos[i];
      inteiros = !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
      if (inteiros) partes[i] = p.left(18).toLongLong();
    }
    if (inteiros) return partes;
  }
  // A number and at most a short unit: "100%", "12 ms", "1 KB", "3" (never "3 câmeras").
  static const QRegularExpression NUMERO(R"(^\s*(-?\d+(?:[.,]\d+)?)\s*(%|ms|s|KB|MB|min|h)?\s*$)");
  if (const auto m = NUMERO.match(texto); m.hasMatch()) {
    bool ok = false;
    const double v = m.captured(1).replace(u',', u'.').toDouble(&ok);
    if (ok) return v;
  }
  return texto.toLower();
}

}  // namespace detalhe

ModeloTabela::ModeloTabela(std::vector<ColunaTabela> colunas, QObject* pai)
    : QAbstractTableModel(pai), colunas_(std::move(colunas)), descendente_(colunas_.size(), false) {}

int ModeloTabela::rowCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloTabela::columnCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant ModeloTabela::data(const QModelIndex& indice, int papel) const {
  const LinhaTabela* l = linha(indice.row());
  if (!l || indice.column() < 0 || indice.column() >= static_cast<int>(colunas_.size())) return {};
  const QString celula = indice.column() < l->celulas.size() ? l->celulas[indice.column()] : QString();
  switch (papel) {
    case Qt::DisplayRole:
      return celula;
    case Qt::ToolTipRole:
      // A tooltip decides by itself whether its text is markup: a device's name must never be.
      return celula.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(celula, Qt::WhiteSpaceNoWrap));
    case Qt::BackgroundRole: {
      if (l->cor_fundo.isValid()) return l->cor_fundo;
      const auto* e = cores::etiqueta(l->etiqueta);
      if (e) return QColor(QString::fromUtf8(e->fundo.data(), static_cast<int>(e->fundo.size())));
      return {};
    }
    case Qt::ForegroundRole: {
      if (l->cor_texto.isValid()) return l->cor_texto;
      const auto* e = cores::etiqueta(l->etiqueta);
      if (e && !e->texto.empty()) return QColor(QString::fromUtf8(e->texto.data(), static_cast<int>(e->texto.size())));
      return {};
    }
    case Qt::FontRole:
      if (l->italicas & (1u << indice.column())) {
        QFont f;
        f.setItalic(true);
        return f;
      }
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ModeloTabela::headerData(int secao, Qt::Orientation orientacao, int papel) const {
  if (orientacao != Qt::Horizontal || secao < 0 || secao >= static_cast<int>(colunas_.size())) return {};
  if (papel == Qt::DisplayRole) return colunas_[secao].titulo;
  if (papel == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ModeloTabela::definir_linhas(std::vector<LinhaTabela> linhas) {
  beginResetModel();
  linhas_ = std::move(linhas);
  endResetModel();
}

const LinhaTabela* ModeloTabela::linha(int n) const {
  if (n < 0 || n >= static_cast<int>(linhas_.size())) return nullptr;
  return &linhas_[n];
}

void ModeloTabela::substituir_linha(int n, LinhaTabela nova) {
  if (n < 0 || n >= static_cast<int>(linhas_.size())) return;
  linhas_[n] = std::move(nova);
  emit dataChanged(index(n, 0), index(n, static_cast<int>(colunas_.size()) - 1));
}

int ModeloTabela::coluna_da_chave(const std::string& chave) const {
  for (std::size_t i = 0; i < colunas_.size(); ++i)
    if (colunas_[i].chave == chave) return static_cast<int>(i);
  return -1;
}

Qt::SortOrder ModeloTabela::ordenar(int coluna) {
  if (coluna < 0 || coluna >= static_cast<int>(colunas_.size())) return Qt::AscendingOrder;
  const bool desc = descendente_[coluna];
  descendente_[coluna] = !desc;
  ordenar_em(coluna, desc);
  return desc ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void ModeloTabela::reordenar() {
  if (ultima_coluna_ >= 0) ordenar_em(ultima_coluna_, ultima_desc_);
}

void ModeloTabela::ordenar_em(int coluna, bool desc) {
  ultima_coluna_ = coluna;
  ultima_desc_ = desc;
  std::vector<std::pair<detalhe::ChaveOrdenacao, std::size_t>> chaves;
  chaves.reserve(linhas_.size());
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    const auto& c = linhas_[i].celulas;
    chaves.emplace_back(detalhe::chave_ordenacao(coluna < c.size() ? c[coluna] : QString()), i);
  }
  // Stable both ways: equal cells keep the order they had.
  std::stable_sort(chaves.begin(), chaves.end(), [desc](const auto& a, const auto& b) {
    return desc ? b.first < a.first : a.first < b.first;
  });
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> nova_posicao(linhas_.size());
  std::vector<LinhaTabela> ordenadas;
  ordenadas.reserve(linhas_.size());
  for (auto& [chave, i] : chaves) {
    nova_posicao[i] = static_cast<int>(ordenadas.size());
    ordenadas.push_back(std::move(linhas_[i]));
  }
  linhas_ = std::move(ordenadas);
  // The focused row and the selection follow their rows.
  const auto antigos = persistentIndexList();
  QModelIndexList novos;
  for (const auto& a : antigos) novos.append(index(nova_posicao[a.row()], a.column()));
  changePersistentIndexList(antigos, novos);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace oskel::gui
