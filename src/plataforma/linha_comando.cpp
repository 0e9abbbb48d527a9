// How Windows hands arguments to a program: one command-line text that the C runtime
// splits again. Portable, so its quoting stays tested on every build.
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

// Backslashes are literal except before a quote, where each pair becomes one and an
// odd one escapes the quote.
std::string citar(const std::string& a, bool sempre) {
  if (!sempre && !a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string r = "\"";
  std::size_t barras = 0;
  for (char c : a) {
    if (c == '\\') {
      ++barras;
      continue;
    }
    if (c == '"') {
      r.append(barras * 2 + 1, '\\');
    } else {
      r.append(barras, '\\');
    }
    barras = 0;
    r += c;
  }
  r.append(barras * 2, '\\');  // before the closing quote
  r += '"';
  return r;
}

}  // namespace

std::string linha_de_comando_windows(const std::vector<std::string>& argv, bool sempre_aspas) {
  std::string r;
  for (const auto& a : argv) {
    if (!r.empty()) r += ' ';
    r += citar(a, sempre_aspas);
  }
  return r;
}

}  // namespace oskel::plataforma
