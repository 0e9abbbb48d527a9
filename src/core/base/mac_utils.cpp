/*
 * Reduces MAC addresses to 12 upper-case digits and builds the other notations from that form.
 * Everything passes through limpar, whose empty result means "not a MAC"; the text scan first
 * finds a run of six pairs and then hands just that run to it.
 */
#include "core/base/mac_utils.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/base/texto.hpp"

namespace oskel::mac_utils {

namespace {

bool hexa(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool separador(char c) { return c == ':' || c == '-' || c == '.' || c == ' '; }

// Length of the MAC run starting at `i`, or 0 when none starts there.
std::size_t run_em(std::string_view s, std::size_t i) {
  std::size_t j = i;
  for (int par = 0; par < 6; ++par) {
    // At most one separator between pairs, and none is required: "001A.2B3C.4D5E" is a run of
    // length 14.
    if (par > 0 && j < s.size() && separador(s[j])) ++j;
    if (j + 2 > s.size() || !hexa(s[j]) || !hexa(s[j + 1])) return 0;
    j += 2;
  }
  return j - i;
}

// `mac` must be in canonical form, since 12 digits are taken for granted.
std::string pares(const std::string& mac, char sep) {
  std::string r;
  for (std::size_t i = 0; i < 12; i += 2) {
    if (i) r += sep;
    r += mac.substr(i, 2);
  }
  return r;
}

}  // namespace

std::string limpar(std::string_view mac) {
  std::string r;
  for (char c : mac) {
    if (!hexa(c)) continue;
    // A 13th digit refuses the whole input instead of cutting it. Hexadecimal letters in
    // surrounding words count too, such as the A and C of "MAC".
    if (r.size() == 12) return {};
    r += c;
  }
  if (r.size() != 12) return {};
  return texto_util::maiusculas(r);
}

std::string limpar_valor(const Json& valor) {
  if (valor.is_null()) return {};
  if (valor.is_string()) return limpar(std::string_view(valor.get_ref<const std::string&>()));
  // A MAC made only of decimal digits may be stored as a number: 112233445566 is accepted.
  return limpar(std::string_view(valor.dump()));
}

bool eh_valido(std::string_view mac) { return !limpar(mac).empty(); }

Json formatos(std::string_view mac) {
  auto m = limpar(mac);
  Json r = Json::object();
  if (m.empty()) return r;
  r["colon"] = pares(m, ':');
  r["hyphen"] = pares(m, '-');
  r["dlink"] = pares(m, '-');
  r["cisco"] = m.substr(0, 4) + "." + m.substr(4, 4) + "." + m.substr(8, 4);
  r["plano"] = m;
  r["plano_min"] = texto_util::minusculas(m);
  return r;
}

std::string oui(std::string_view mac) {
  auto m = limpar(mac);
  return m.empty() ? std::string() : m.substr(0, 6);
}

std::vector<std::string> extrair_de_texto(std::string_view texto) {
  std::vector<std::string> r;
  std::unordered_set<std::string> vistos;  // a pasted table may hold millions of MACs
  std::size_t i = 0;
  while (i < texto.size()) {
    auto n = run_em(texto, i);
    if (n == 0) {
      ++i;
      continue;
    }
    auto mac = limpar(texto.substr(i, n));
    if (!mac.empty() && vistos.insert(mac).second) r.push_back(mac);
    // Resumes after the whole run, so its later pairs cannot start an overlapping match.
    i += n;
  }
  return r;
}

}  // namespace oskel::mac_utils
