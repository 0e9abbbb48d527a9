#include "core/base/ipv4.hpp"

#include <algorithm>
#include <charconv>

#include "core/base/texto.hpp"

namespace oskel::ipv4 {

std::optional<std::uint32_t> ler(std::string_view s) {
  std::uint32_t r = 0;
  int partes = 0;
  std::size_t i = 0;
  while (partes < 4) {
    std::size_t ini = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - ini < 4) ++i;
    std::size_t n = i - ini;
    if (n == 0 || n > 3) return std::nullopt;
    if (n > 1 && s[ini] == '0') return std::nullopt;
    int v = 0;
    for (std::size_t k = ini; k < i; ++k) v = v * 10 + (s[k] - '0');
    if (v > 255) return std::nullopt;
    r = (r << 8) | static_cast<std::uint32_t>(v);
    ++partes;
    if (partes < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return r;
}

std::string texto(std::uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
         "." + std::to_string(ip & 255);
}

bool eh_valido(std::string_view s) { return ler(s).has_value(); }

std::array<int, 4> ordem(std::string_view s) {
  auto partes = texto_util::dividir(s, '.');
  std::array<int, 4> r{999, 999, 999, 999};
  if (partes.size() < 4) return r;
  std::array<int, 4> v{};
  for (int k = 0; k < 4; ++k) {
    auto p = texto_util::aparar(partes[k]);
    int n = 0;
    auto [fim, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
    if (ec != std::errc() || fim != p.data() + p.size() || p.empty()) return r;
    v[k] = n;
  }
  return v;
}

bool menor(std::string_view a, std::string_view b) { return ordem(a) < ordem(b); }

void ordenar(std::vector<std::string>& ips) {
  std::stable_sort(ips.begin(), ips.end(), [](const std::string& a, const std::string& b) { return menor(a, b); });
}

std::string rede24(std::string_view ip) {
  auto partes = texto_util::dividir(ip, '.');
  if (partes.size() != 4) return {};
  return partes[0] + "." + partes[1] + "." + partes[2] + ".0/24";
}

}  // namespace oskel::ipv4
