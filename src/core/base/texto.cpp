/*
 * Converts, cleans and splits text, with UTF-8 as the form that the decoders produce. The
 * functions that work by code point go through one walker, which hands over valid sequences and
 * stray bytes separately, so each caller decides whether a bad byte is kept, replaced, dropped or
 * counted. File decoding tries the encodings from the most to the least recognisable. The plain
 * case and search helpers work on bytes and change only ASCII letters.
 */
#include "core/base/texto.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "plataforma/plataforma.hpp"

namespace oskel::texto_util {

namespace {

bool espaco(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// UTF-8 takes at most four bytes per code point, which is why the buffer is that size.
void anexar_utf8(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Walks the code points; an invalid byte is handed over as -1 with its byte.
template <typename F>
void percorrer(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  std::size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      // Moving on by a single byte keeps the loop advancing and finds valid text right after a
      // broken sequence: E2 82 41 gives two invalid bytes, then "A".
      f(-1, s.substr(i, 1));
      ++i;
    } else {
      f(cp, s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

std::string aparar(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && espaco(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && espaco(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they never match A-Z: accented
// letters keep their case and the encoding stays intact.
std::string minusculas(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string maiusculas(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

namespace {

// Maps every code point; invalid bytes pass through unchanged.
std::string mapear_utf8(std::string_view s, utf8proc_int32_t (*mapa)(utf8proc_int32_t)) {
  std::string r;
  r.reserve(s.size());
  // The mapping is one code point to one code point, though the byte length may change, so the
  // reserve above is only an estimate.
  percorrer(s, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp < 0)
      r.append(bytes);
    else
      anexar_utf8(r, mapa(cp));
  });
  return r;
}

}  // namespace

std::string minusculas_utf8(std::string_view s) { return mapear_utf8(s, utf8proc_tolower); }

std::string maiusculas_utf8(std::string_view s) { return mapear_utf8(s, utf8proc_toupper); }

std::string sem_acentos(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  percorrer(s, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp < 0) {
      r.append(bytes);
      return;
    }
    if (cp < 0x80) {
      r.push_back(static_cast<char>(cp));
      return;
    }
    utf8proc_int32_t dec[8];
    int opcoes = 0;
    // Canonical decomposition splits a letter from its marks and the strip option drops the marks:
    // U+00E7 becomes "c" plus U+0327, and only "c" is left.
    auto n = utf8proc_decompose_char(cp, dec, 8,
                                     static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK), &opcoes);
    // A count above 8 is the room the expansion would need, so dec does not hold all of it and the
    // original bytes are used instead.
    if (n <= 0 || n > 8) {
      r.append(bytes);
      return;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k) {
      const auto* prop = utf8proc_get_property(dec[k]);
      if (prop->category == UTF8PROC_CATEGORY_MN || prop->category == UTF8PROC_CATEGORY_MC ||
          prop->category == UTF8PROC_CATEGORY_ME)
        continue;
      anexar_utf8(r, dec[k]);
    }
  });
  return r;
}

// Each invalid byte gets its own U+FFFD, so the result can be up to three times as long as the
// input.
std::string utf8_valido(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  percorrer(s, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp < 0)
      r.append("\xEF\xBF\xBD");
    else
      r.append(bytes);
  });
  return r;
}

std::string de_latin1(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else {
      // Code points 0x80-0xFF need two bytes, the top two bits in the first and the low six in the
      // second: 0xE9 becomes C3 A9.
      r.push_back(static_cast<char>(0xC0 | (c >> 6)));
      r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return r;
}

std::string sem_utf8_invalido(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  percorrer(s, [&](utf8proc_int32_t cp, std::string_view bytes) {
    if (cp >= 0) r.append(bytes);
  });
  return r;
}

bool eh_utf8_valido(std::string_view s) {
  bool ok = true;
  percorrer(s, [&](utf8proc_int32_t cp, std::string_view) { ok = ok && cp >= 0; });
  return ok;
}

// UTF-8 is tested first because Latin-1 accepts any bytes and could never be ruled out.
std::string decodificar_texto(std::string_view bytes) {
  return eh_utf8_valido(bytes) ? std::string(bytes) : de_latin1(bytes);
}

namespace {

constexpr char32_t SUBSTITUTO = 0xFFFD;

// 0x80-0x9F of Windows-1252; the five holes of the code page read as the replacement mark.
constexpr char32_t WINDOWS_1252[32] = {0x20AC,     SUBSTITUTO, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
                                       0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, SUBSTITUTO, 0x017D, SUBSTITUTO,
                                       SUBSTITUTO, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
                                       0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, SUBSTITUTO, 0x017E, 0x0178};

// A trailing odd byte is ignored and zero units are left out of the result.
std::string de_utf16(std::string_view bytes, bool little_endian) {
  std::string r;
  r.reserve(bytes.size());
  auto unidade = [&](std::size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (char32_t(b) << 8 | a) : (char32_t(a) << 8 | b);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = unidade(i);
    // The size check makes sure the second unit is complete before it is read.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t baixa = unidade(i + 2);
      if (baixa >= 0xDC00 && baixa <= 0xDFFF) {
        // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600. The extra step over the second half adds to the loop's own.
        anexar_utf8(r, static_cast<utf8proc_int32_t>(0x10000 + ((u - 0xD800) << 10) + (baixa - 0xDC00)));
        i += 2;
        continue;
      }
    }
    // A surrogate still here has no partner and cannot be encoded in UTF-8.
    if (u >= 0xD800 && u <= 0xDFFF) u = SUBSTITUTO;
    if (u != 0) anexar_utf8(r, static_cast<utf8proc_int32_t>(u));
  }
  return r;
}

// UTF-16 without a byte-order mark: every other byte zero over the start of the file (the
// high byte of Latin text). Which bytes are zero tells the byte order.
std::optional<bool> utf16_sem_marca(std::string_view bytes) {
  constexpr std::size_t AMOSTRA = 4096;
  // Clearing the lowest bit makes the sample even, so bytes[i + 1] stays in range.
  auto n = std::min(bytes.size(), AMOSTRA) & ~std::size_t{1};
  if (n < 4) return std::nullopt;
  bool pares_zero = true, impares_zero = true;
  for (std::size_t i = 0; i < n; i += 2) {
    pares_zero = pares_zero && bytes[i] == 0;
    impares_zero = impares_zero && bytes[i + 1] == 0;
  }
  if (impares_zero && !pares_zero) return true;   // "a\0b\0": little-endian
  if (pares_zero && !impares_zero) return false;  // "\0a\0b": big-endian
  return std::nullopt;
}

}  // namespace

std::string de_windows_1252(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size());
  for (unsigned char c : bytes) {
    // Outside 0x80-0x9F a byte's value is its code point; inside, the table decides: 0x80 gives
    // U+20AC.
    if (c >= 0x80 && c < 0xA0)
      anexar_utf8(r, static_cast<utf8proc_int32_t>(WINDOWS_1252[c - 0x80]));
    else
      anexar_utf8(r, static_cast<utf8proc_int32_t>(c));
  }
  return r;
}

std::string decodificar_arquivo_texto(std::string_view bytes) {
  if (comeca_com(bytes, "\xEF\xBB\xBF")) return sem_utf8_invalido(bytes.substr(3));
  if (comeca_com(bytes, "\xFF\xFE")) return de_utf16(bytes.substr(2), true);
  if (comeca_com(bytes, "\xFE\xFF")) return de_utf16(bytes.substr(2), false);
  // This has to come before the UTF-8 test, because ASCII text interleaved with zero bytes is
  // valid UTF-8 too. Windows-1252 comes last since it takes any byte.
  if (auto le = utf16_sem_marca(bytes)) return de_utf16(bytes, *le);
  if (eh_utf8_valido(bytes)) return std::string(bytes);
  return de_windows_1252(bytes);
}

std::size_t tamanho_utf8(std::string_view s) {
  std::size_t n = 0;
  percorrer(s, [&](utf8proc_int32_t, std::string_view) { ++n; });
  return n;
}

// Counts as tamanho_utf8 does, an invalid byte being one unit, so a sequence is never cut in the
// middle.
std::string cortar_utf8(std::string_view s, std::size_t n) {
  std::string r;
  std::size_t k = 0;
  percorrer(s, [&](utf8proc_int32_t, std::string_view bytes) {
    if (k++ < n) r.append(bytes);
  });
  return r;
}

std::string limpar_texto(std::string_view bruto, std::size_t maximo) {
  // With invalid bytes gone, the lead byte alone gives the sequence length, which the decoding
  // below relies on.
  const std::string s = sem_utf8_invalido(bruto);
  std::string r;
  r.reserve(s.size());
  // A space waiting to be written; inside this function the name hides the helper espaco().
  bool espaco = false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = c < 0x80 ? c : c < 0xE0 ? (c & 0x1F) : c < 0xF0 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const bool branco = cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0xA0;
    // C0, DEL, C1, and the marks that reorder or hide text on screen.
    const bool controle = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
                          (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
    // Blanks are tested before controls because tab and newline are in both sets and must become a
    // space, not vanish. The space is written only before the next visible character, so runs
    // collapse and none leads or trails: " a \n b" gives "a b".
    if (branco) {
      espaco = !r.empty();
    } else if (!controle) {
      if (espaco) r.push_back(' ');
      espaco = false;
      r.append(s, i, n);
    }
    i += n;
  }
  // The cut can fall just after a space, hence the trim: "ab cd" with a maximum of 3 gives "ab".
  return aparar(cortar_utf8(r, maximo));
}

bool comeca_com(std::string_view s, std::string_view prefixo) { return s.substr(0, prefixo.size()) == prefixo; }

// The size test comes first because the subtraction would wrap around for a shorter s.
bool termina_com(std::string_view s, std::string_view sufixo) {
  return s.size() >= sufixo.size() && s.substr(s.size() - sufixo.size()) == sufixo;
}

bool comeca_com_sem_caixa(std::string_view s, std::string_view prefixo) {
  return s.size() >= prefixo.size() && minusculas(s.substr(0, prefixo.size())) == minusculas(prefixo);
}

bool contem(std::string_view s, std::string_view parte) { return s.find(parte) != std::string_view::npos; }

bool contem_sem_caixa(std::string_view s, std::string_view parte) {
  return minusculas(s).find(minusculas(parte)) != std::string::npos;
}

// The result has at least one element and empty fields are kept: "a;;b" split at ";" gives "a",
// "", "b".
std::vector<std::string> dividir(std::string_view s, char separador) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  while (true) {
    auto pos = s.find(separador, inicio);
    if (pos == std::string_view::npos) {
      r.emplace_back(s.substr(inicio));
      return r;
    }
    r.emplace_back(s.substr(inicio, pos - inicio));
    inicio = pos + 1;
  }
}

std::string juntar(const std::vector<std::string>& partes, std::string_view separador) {
  std::string r;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    if (i) r.append(separador);
    r.append(partes[i]);
  }
  return r;
}

std::string substituir_todos(std::string_view s, std::string_view de, std::string_view para) {
  // An empty pattern matches everywhere without moving inicio forward, so the loop would never
  // end.
  if (de.empty()) return std::string(s);
  std::string r;
  std::size_t inicio = 0;
  while (true) {
    auto pos = s.find(de, inicio);
    if (pos == std::string_view::npos) break;
    r.append(s.substr(inicio, pos - inicio));
    r.append(para);
    // The search resumes after the match in s, so inserted text is not searched again: "aaa" with
    // "aa" replaced by "b" gives "ba".
    inicio = pos + de.size();
  }
  r.append(s.substr(inicio));
  return r;
}

std::string texto_do_caminho(const std::filesystem::path& p) { return plataforma::texto_utf8(p); }

std::filesystem::path caminho_do_texto(std::string_view s) { return plataforma::caminho_utf8(s); }

}  // namespace oskel::texto_util
