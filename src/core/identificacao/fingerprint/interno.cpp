/*
 * Turns the raw text of replies into clean fields: finds a header's value, decodes entities to
 * UTF-8, folds white space and drops control characters. The functions keep no state that changes
 * between calls, so each can be used alone. Order matters when they are combined: decoding "&#27;"
 * yields a real ESC, so limpar_campo has to run after decodificar_entidades, not before.
 */
#include "core/identificacao/fingerprint/interno.hpp"

#include <charconv>

#include "core/base/regex.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint::interno {

std::optional<std::string> valor_cabecalho(std::string_view texto, std::string_view nome) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    auto linha = texto.substr(inicio, fim - inicio);
    // The size test keeps the index in range, and the colon must follow the name directly:
    // "Server" matches "server: abc" but not "Server-Id: abc". A header with no value gives an
    // empty string, not nullopt.
    if (linha.size() > nome.size() && linha[nome.size()] == ':' && texto_util::comeca_com_sem_caixa(linha, nome))
      return texto_util::aparar(linha.substr(nome.size() + 1));
    // On a last line without '\n' this goes one past the end, which stops the loop.
    inicio = fim + 1;
  }
  return std::nullopt;
}

namespace {

// Appends cp as UTF-8 in one to four bytes: 0xE9 becomes 0xC3 0xA9. It checks no range, so callers
// must pass a valid code point.
void anexar_codigo(std::string& r, std::uint32_t cp) {
  if (cp < 0x80) {
    r.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    r.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    r.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    r.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    r.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A numeric reference "#233" or "#xE9" (without & and ;) as a code point.
std::optional<std::uint32_t> referencia_numerica(std::string_view nome) {
  // Two characters at least, so nome[0] still exists once the '#' is removed.
  if (nome.size() < 2 || nome[0] != '#') return std::nullopt;
  int base = 10;
  nome.remove_prefix(1);
  if (nome[0] == 'x' || nome[0] == 'X') {
    base = 16;
    nome.remove_prefix(1);
  }
  std::uint32_t cp = 0;
  auto [p, ec] = std::from_chars(nome.data(), nome.data() + nome.size(), cp, base);
  // The digits must fill the whole name: "#12a", a bare "#x" and a number too big for 32 bits are
  // all refused.
  if (ec != std::errc() || p != nome.data() + nome.size()) return std::nullopt;
  // Surrogates and values past 0x10FFFF have no valid UTF-8 form; zero would put a NUL in the
  // text.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

}  // namespace

std::string decodificar_entidades(std::string_view s) {
  // The XML five, the blank pages put between words, and the signs and letters of
  // Portuguese pages written as entities.
  static constexpr std::pair<std::string_view, std::uint32_t> NOMEADAS[] = {
      {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
      {"nbsp", ' '},      {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122},  {"ndash", 0x2013},
      {"mdash", 0x2014},  {"hellip", 0x2026}, {"laquo", 0xAB},    {"raquo", 0xBB},    {"middot", 0xB7},
      {"deg", 0xB0},      {"ordm", 0xBA},     {"ordf", 0xAA},     {"aacute", 0xE1},   {"agrave", 0xE0},
      {"acirc", 0xE2},    {"atilde", 0xE3},   {"eacute", 0xE9},   {"ecirc", 0xEA},    {"iacute", 0xED},
      {"oacute", 0xF3},   {"ocirc", 0xF4},    {"otilde", 0xF5},   {"uacute", 0xFA},   {"uuml", 0xFC},
      {"ccedil", 0xE7},   {"Aacute", 0xC1},   {"Agrave", 0xC0},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
      {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Iacute", 0xCD},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},
      {"Otilde", 0xD5},   {"Uacute", 0xDA},   {"Ccedil", 0xC7}};
  std::string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '&') {
      auto fim = s.find(';', i + 1);
      // The distance counts the '&', so a name has at most 9 characters, enough for "#x10FFFF". A
      // stray '&' with a distant ';' stays plain text.
      if (fim != std::string_view::npos && fim - i <= 10) {
        auto nome = s.substr(i + 1, fim - i - 1);
        bool feito = false;
        for (auto [n, c] : NOMEADAS)
          if (nome == n) {
            anexar_codigo(r, c);
            feito = true;
          }
        if (!feito)
          if (auto cp = referencia_numerica(nome)) {
            anexar_codigo(r, *cp);
            feito = true;
          }
        if (feito) {
          // Resumes after the ';', so the result is not decoded again: "&amp;lt;" gives "&lt;".
          i = fim + 1;
          continue;
        }
      }
    }
    r.push_back(s[i++]);
  }
  return r;
}

std::string colapsar_espacos(std::string_view s) {
  static const regex::Padrao espacos(R"(\s+)");
  return texto_util::aparar(espacos.substituir(s, " "));
}

std::string limpar_campo(std::string_view s, std::size_t maximo) {
  // Done first because the 0xC2 test below relies on whole UTF-8 sequences.
  const std::string valido = texto_util::sem_utf8_invalido(s);
  std::string r;
  r.reserve(valido.size());
  for (std::size_t i = 0; i < valido.size(); ++i) {
    auto c = static_cast<unsigned char>(valido[i]);
    // A carriage return is not among these and is dropped, so "a\r\nb" becomes "a b".
    if (c == '\t' || c == '\n') {
      r.push_back(' ');
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (c == 0xC2 && i + 1 < valido.size() && static_cast<unsigned char>(valido[i + 1]) <= 0x9F) {
      ++i;  // U+0080..U+009F, the C1 controls (CSI among them)
    } else {
      r.push_back(valido[i]);
    }
  }
  // Trimmed before the cut so that outer blanks don't use up the limit, and again after it because
  // the cut can end on a blank: "ab cd" at 3 gives "ab".
  if (maximo != std::string::npos) r = texto_util::cortar_utf8(texto_util::aparar(r), maximo);
  return texto_util::aparar(r);
}

}  // namespace oskel::fingerprint::interno
