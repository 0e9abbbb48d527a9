#include "app/tabela.hpp"

#include <algorithm>

#include "core/base/texto.hpp"

namespace oskel::app {

namespace {

// Cells come from files and devices: control characters (escape sequences included) would
// reach the terminal, so each becomes a blank.
std::string para_terminal(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      r.push_back(' ');
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      r.push_back(' ');
      ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

}  // namespace

std::string tabela_texto(const std::vector<std::string>& cabecalho,
                         const std::vector<std::vector<std::string>>& linhas) {
  std::vector<std::size_t> larguras(cabecalho.size());
  auto medir = [&](const std::vector<std::string>& l) {
    for (std::size_t k = 0; k < l.size() && k < larguras.size(); ++k)
      larguras[k] = std::max(larguras[k], texto_util::tamanho_utf8(para_terminal(l[k])));
  };
  medir(cabecalho);
  for (const auto& l : linhas) medir(l);
  auto escrever = [&](const std::vector<std::string>& l) {
    std::string r;
    for (std::size_t k = 0; k < larguras.size(); ++k) {
      std::string cel = k < l.size() ? para_terminal(l[k]) : "";
      if (k + 1 < larguras.size()) cel.append(larguras[k] - texto_util::tamanho_utf8(cel) + 2, ' ');
      r += cel;
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r + "\n";
  };
  std::string r = escrever(cabecalho);
  for (const auto& l : linhas) r += escrever(l);
  return r;
}

}  // namespace oskel::app
