#include "core/base/csv.hpp"

#include "core/base/texto.hpp"

namespace oskel::csv {

namespace {

bool fim_de_linha(char c) { return c == '\r' || c == '\n'; }

bool inicio_de_formula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// True for a value whose first character after any apostrophes would start a formula: such
// a value gets one more apostrophe on the way out and loses one on the way back, so every
// value survives the round trip.
bool protegivel(std::string_view v) {
  std::size_t k = 0;
  while (k < v.size() && v[k] == '\'') ++k;
  return k < v.size() && inicio_de_formula(v[k]);
}

// A small state machine over the whole text. Cells are copied in runs between the
// characters that matter, so a long cell costs one append, not one per byte.
class Leitor {
 public:
  Leitor(std::string_view texto, char delimitador, const std::function<bool(Linha&)>& por_linha)
      : s_(texto), d_(delimitador), por_linha_(por_linha) {}

  std::optional<Falha> ler() {
    while (i_ < s_.size()) {
      if (fim_de_linha(s_[i_])) {  // an empty line is no row
        pular_fim_de_linha();
        continue;
      }
      linha_inicio_ = linha_;
      auto falha = ler_registro();
      if (falha) return falha;
      if (!por_linha_(registro_)) return std::nullopt;
      registro_.clear();
    }
    return std::nullopt;
  }

 private:
  void pular_fim_de_linha() {
    if (s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
    ++i_;
    ++linha_;
  }

  std::optional<Falha> fechar_campo() {
    if (registro_.size() >= LIMITE_COLUNAS)
      return Falha{linha_inicio_, "A linha " + std::to_string(linha_inicio_) + " tem mais de " +
                                      std::to_string(LIMITE_COLUNAS) + " colunas."};
    registro_.push_back(std::move(campo_));
    campo_.clear();
    return std::nullopt;
  }

  // Reads one record starting at a non-empty line; leaves i_ after its line end.
  std::optional<Falha> ler_registro() {
    while (true) {
      if (i_ < s_.size() && s_[i_] == '"') {
        ++i_;
        if (!ler_entre_aspas())
          return Falha{linha_aspas_, "Aspas sem fechamento a partir da linha " + std::to_string(linha_aspas_) + "."};
      }
      ler_sem_aspas();
      if (auto f = fechar_campo()) return f;
      if (i_ >= s_.size()) return std::nullopt;
      if (s_[i_] == d_) {
        ++i_;
        if (i_ >= s_.size()) return fechar_campo();  // a final delimiter ends with an empty cell
        continue;
      }
      pular_fim_de_linha();
      return std::nullopt;
    }
  }

  // After the opening quote: up to the closing one, doubled quotes as one. False when the
  // text ends first.
  bool ler_entre_aspas() {
    linha_aspas_ = linha_;
    while (true) {
      auto q = s_.find('"', i_);
      if (q == std::string_view::npos) return false;
      for (std::size_t k = i_; k < q; ++k)
        if (s_[k] == '\n' || (s_[k] == '\r' && (k + 1 >= s_.size() || s_[k + 1] != '\n'))) ++linha_;
      campo_.append(s_.substr(i_, q - i_));
      i_ = q + 1;
      if (i_ < s_.size() && s_[i_] == '"') {
        campo_.push_back('"');
        ++i_;
        continue;
      }
      return true;
    }
  }

  // Plain characters up to the delimiter or the line end; a quote here is an ordinary
  // character (as after a closing quote), the way spreadsheets read it.
  void ler_sem_aspas() {
    std::size_t k = i_;
    while (k < s_.size() && s_[k] != d_ && !fim_de_linha(s_[k])) ++k;
    campo_.append(s_.substr(i_, k - i_));
    i_ = k;
  }

  std::string_view s_;
  char d_;
  const std::function<bool(Linha&)>& por_linha_;
  std::size_t i_ = 0;
  std::size_t linha_ = 1;
  std::size_t linha_inicio_ = 1;
  std::size_t linha_aspas_ = 1;
  Linha registro_;
  std::string campo_;
};

}  // namespace

std::optional<Falha> percorrer(std::string_view texto, char delimitador, const std::function<bool(Linha&)>& por_linha) {
  return Leitor(texto, delimitador, por_linha).ler();
}

Tabela ler(std::string_view texto, char delimitador) {
  Tabela t;
  t.falha = percorrer(texto, delimitador, [&](Linha& l) {
    t.linhas.push_back(std::move(l));
    return true;
  });
  return t;
}

std::string_view sem_bom(std::string_view texto) {
  if (texto_util::comeca_com(texto, BOM)) texto.remove_prefix(BOM.size());
  return texto;
}

std::string escrever_campo(std::string_view valor, const OpcoesEscrita& opcoes) {
  std::string v = texto_util::utf8_valido(valor);
  if (opcoes.proteger_formulas && protegivel(v)) v.insert(0, 1, '\'');
  bool aspas = false;
  for (char c : v)
    if (c == opcoes.delimitador || c == '"' || fim_de_linha(c)) aspas = true;
  if (!aspas) return v;
  std::string r = "\"";
  for (char c : v) {
    if (c == '"') r.push_back('"');
    r.push_back(c);
  }
  r.push_back('"');
  return r;
}

std::string escrever_linha(const std::vector<std::string>& campos, const OpcoesEscrita& opcoes) {
  // A lone empty cell is written quoted, so it does not read back as an empty line.
  if (campos.size() == 1 && campos[0].empty()) return "\"\"\r\n";
  std::string r;
  for (std::size_t k = 0; k < campos.size(); ++k) {
    if (k) r.push_back(opcoes.delimitador);
    r += escrever_campo(campos[k], opcoes);
  }
  r += "\r\n";
  return r;
}

std::string escrever(const std::vector<Linha>& linhas, const OpcoesEscrita& opcoes) {
  std::string r(BOM);
  for (const auto& l : linhas) r += escrever_linha(l, opcoes);
  return r;
}

std::string desproteger(std::string_view valor) {
  if (!valor.empty() && valor[0] == '\'' && protegivel(valor)) valor.remove_prefix(1);
  return std::string(valor);
}

}  // namespace oskel::csv
