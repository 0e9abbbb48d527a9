/*
 * Compiles a pattern with PCRE2 once, then runs searches and replacements on the result. The
 * constructor keeps the compiled code behind a shared pointer to const, so copies of a Padrao
 * share it and the last one frees it. Each buscar call allocates its own match data, which is what
 * lets threads use one pattern at the same time; substituir is a loop over buscar.
 */
#include "core/base/regex.hpp"

#include <pcre2.h>

#include <stdexcept>

namespace oskel::regex {

struct Padrao::Compilado {
  pcre2_code* codigo = nullptr;
  ~Compilado() { pcre2_code_free(codigo); }
};

namespace {

struct Dados {
  pcre2_match_data* d;
  explicit Dados(const pcre2_code* c) : d(pcre2_match_data_create_from_pattern(c, nullptr)) {
    if (!d) throw std::bad_alloc();
  }
  ~Dados() { pcre2_match_data_free(d); }
  Dados(const Dados&) = delete;
  Dados& operator=(const Dados&) = delete;
};

}  // namespace

Padrao::Padrao(std::string_view padrao, bool ignorar_caixa) {
  std::uint32_t opcoes = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (ignorar_caixa) opcoes |= PCRE2_CASELESS;
  int erro = 0;
  PCRE2_SIZE pos = 0;
  auto* codigo =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(padrao.data()), padrao.size(), opcoes, &erro, &pos, nullptr);
  if (!codigo) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(erro, msg, sizeof msg);
    throw std::invalid_argument("regex inválida na posição " + std::to_string(pos) + ": " +
                                reinterpret_cast<const char*>(msg));
  }
  // JIT is an optimisation only: when it is unavailable the interpreter gives the same results.
  pcre2_jit_compile(codigo, PCRE2_JIT_COMPLETE);
  auto c = std::make_shared<Compilado>();
  c->codigo = codigo;
  c_ = std::move(c);
}

std::optional<Casamento> Padrao::buscar(std::string_view texto, std::size_t desde) const {
  if (desde > texto.size()) return std::nullopt;
  Dados dados(c_->codigo);
  int n = pcre2_match(c_->codigo, reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), desde, 0, dados.d, nullptr);
  // A negative result covers both no match and a PCRE2 error such as a reached match limit;
  // callers see either as nothing found.
  if (n <= 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(dados.d);
  std::uint32_t total = pcre2_get_ovector_count(dados.d);
  Casamento m;
  m.inicio = ov[0];
  m.fim = ov[1];
  m.grupos.reserve(total);
  for (std::uint32_t g = 0; g < total; ++g) {
    // A group that took no part still gets an entry, so indexes in grupos keep the pattern's group
    // numbers.
    if (ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] < ov[2 * g])
      m.grupos.emplace_back();
    else
      m.grupos.emplace_back(texto.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
  }
  return m;
}

std::string Padrao::substituir(std::string_view texto, std::string_view por) const {
  std::string r;
  std::size_t pos = 0;
  // The end position is searched too: replacing x* by "-" in "ab" gives "-a-b-", the last dash
  // from the empty match at 2.
  while (pos <= texto.size()) {
    auto m = buscar(texto, pos);
    if (!m) break;
    r.append(texto.substr(pos, m->inicio - pos));
    r.append(por);
    if (m->fim == m->inicio) {
      // An empty match: copy one character and move on, so the loop always advances.
      std::size_t prox = m->fim + 1;
      while (prox < texto.size() && (static_cast<unsigned char>(texto[prox]) & 0xC0) == 0x80) ++prox;
      if (m->fim < texto.size()) r.append(texto.substr(m->fim, prox - m->fim));
      pos = prox;
    } else {
      pos = m->fim;
    }
  }
  // After an empty match at the end, pos is size + 1, where substr would throw.
  if (pos < texto.size()) r.append(texto.substr(pos));
  return r;
}

}  // namespace oskel::regex
