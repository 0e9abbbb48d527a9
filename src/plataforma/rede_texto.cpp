// Text and byte formats of the system's network listings: ping output, "arp -a",
// /proc/net/arp, /proc/net/route and the GetIpNetTable buffer. Portable, so the
// Windows forms stay tested on every build.
#include <bit>
#include <charconv>
#include <cstring>
#include <regex>
#include <thread>
#include <sstream>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

// Strict enough for a command line: digits and dots only, so nothing reaches the
// program as an option.
bool parece_ipv4(std::string_view ip) {
  if (ip.size() < 7 || ip.size() > 15) return false;
  int pontos = 0;
  for (char c : ip) {
    if (c == '.')
      ++pontos;
    else if (c < '0' || c > '9')
      return false;
  }
  return pontos == 3 && ip.front() != '.' && ip.back() != '.';
}

std::uint32_t hex32(std::string_view s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}

// A 32-bit value that the kernel printed from network-order bytes in the host's order.
std::uint32_t de_rede(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
  return v;
}

std::uint32_t le32(std::string_view b, std::size_t pos) {
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + i])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

std::vector<std::string_view> linhas(std::string_view texto) {
  std::vector<std::string_view> r;
  std::size_t ini = 0;
  while (ini < texto.size()) {
    auto fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) fim = texto.size();
    r.push_back(texto.substr(ini, fim - ini));
    ini = fim + 1;
  }
  return r;
}

std::vector<std::string> colunas(std::string_view linha) {
  std::vector<std::string> r;
  std::istringstream in{std::string(linha)};
  for (std::string c; in >> c;) r.push_back(c);
  return r;
}

}  // namespace

std::vector<std::string> argumentos_ping(const std::string& ip, int timeout_ms, bool windows) {
  if (windows) return {"ping", "-n", "1", "-w", std::to_string(timeout_ms), ip};
  int segundos = std::max(1, timeout_ms / 1000);
  return {"ping", "-c", "1", "-W", std::to_string(segundos), ip};
}

std::optional<double> interpretar_ping(int codigo, std::string_view saida) {
  if (codigo != 0) return std::nullopt;
  std::string maiusc(saida);
  for (auto& c : maiusc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (maiusc.find("TTL") == std::string::npos) return std::nullopt;
  static const std::regex latencia(R"([=<]\s*(\d+(?:[.,]\d+)?)\s*ms)");
  std::string texto(saida);
  std::smatch m;
  if (!std::regex_search(texto, m, latencia)) return 0.0;
  std::string numero = m[1].str();
  for (auto& c : numero)
    if (c == ',') c = '.';
  double v = 0;
  std::from_chars(numero.data(), numero.data() + numero.size(), v);
  return v;
}

std::optional<double> ping_comando(const std::string& ip, int timeout_ms) {
  if (!parece_ipv4(ip) || timeout_ms < 0) return std::nullopt;
  // The command waits whole seconds; the echo's own wait is what counts, as with an ICMP
  // socket: the child ends then (a moment later, the time it takes to start), and a reply
  // ends it at once.
  constexpr int PARTIDA_MS = 100;
  auto r = executar(argumentos_ping(ip, timeout_ms, EH_WINDOWS), std::chrono::milliseconds(timeout_ms + PARTIDA_MS));
  if (!r.iniciou || r.expirou) return std::nullopt;
  return interpretar_ping(r.codigo, r.saida);
}

std::vector<LinhaArp> interpretar_arp_a(std::string_view saida) {
  static const std::regex ip(R"(\d{1,3}(?:\.\d{1,3}){3})");
  static const std::regex mac(R"([0-9A-Fa-f]{2}(?:[:-][0-9A-Fa-f]{2}){5})");
  std::vector<LinhaArp> r;
  for (auto linha : linhas(saida)) {
    std::string l(linha);
    std::smatch mi, mm;
    if (!std::regex_search(l, mi, ip) || !std::regex_search(l, mm, mac)) continue;
    r.push_back({mi.str(), mm.str()});
  }
  return r;
}

std::vector<LinhaArp> interpretar_arping(std::string_view saida, std::string_view alvo) {
  std::vector<LinhaArp> r;
  for (auto& l : interpretar_arp_a(saida))
    if (l.ip == alvo) r.push_back(std::move(l));
  return r;
}

std::vector<std::string> argumentos_arping(const std::string& interface, const std::string& alvo, int respostas,
                                           int segundos) {
  return {
      "arping", "-b",      "-c", std::to_string(std::max(1, respostas)), "-w", std::to_string(std::max(1, segundos)),
      "-I",     interface, alvo};
}

std::optional<std::vector<LinhaArp>> arping(const std::string& interface, const std::string& alvo, int respostas,
                                            std::chrono::seconds espera,
                                            std::optional<std::chrono::milliseconds> janela) {
  // Nothing typed reaches the program as an option: our own interface name, a dotted address.
  if (!parece_ipv4(alvo) || interface.empty() || interface.front() == '-') return std::vector<LinhaArp>{};
  int s = static_cast<int>(std::max<std::int64_t>(1, espera.count()));
  // arping writes each answer as it comes: once enough came, or the window after the first
  // passed, it has said all it will.
  Encurtar encurtar;
  if (janela)
    encurtar = [&alvo, respostas, janela](std::string_view saida) -> std::optional<std::chrono::milliseconds> {
      auto n = static_cast<int>(interpretar_arping(saida, alvo).size());
      if (n >= std::max(1, respostas)) return std::chrono::milliseconds(0);
      if (n > 0) return *janela;
      return std::nullopt;
    };
  const auto argv = argumentos_arping(interface, alvo, respostas, s);
  auto r = executar(argv, std::chrono::seconds(s + 2), encurtar);
  // Not started may be a moment without processes to spare, not a missing program: that
  // would leave the whole scan without its duplicate check.
  for (int tentativa = 0; !r.iniciou && tentativa < 2; ++tentativa) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r = executar(argv, std::chrono::seconds(s + 2), encurtar);
  }
  if (!r.iniciou) return std::nullopt;
  auto respostas_lidas = interpretar_arping(r.saida, alvo);
  // 2 is arping's own failure (no permission to send, say): as good as not installed.
  if (respostas_lidas.empty() && r.codigo == 2) return std::nullopt;
  return respostas_lidas;
}

std::vector<LinhaArp> tabela_arp_comando() {
  std::vector<std::string> argv{"arp", "-a"};
  if (!EH_WINDOWS) argv.push_back("-n");
  auto r = executar(argv, std::chrono::seconds(10));
  if (!r.iniciou) return {};
  return interpretar_arp_a(r.saida);
}

std::vector<LinhaArp> interpretar_proc_net_arp(std::string_view texto) {
  constexpr unsigned ATF_COM = 0x2;
  std::vector<LinhaArp> r;
  auto ls = linhas(texto);
  for (std::size_t i = 1; i < ls.size(); ++i) {
    auto c = colunas(ls[i]);
    if (c.size() < 4) continue;
    auto flags = c[2];
    if (flags.size() > 2 && flags[0] == '0' && (flags[1] == 'x' || flags[1] == 'X')) flags = flags.substr(2);
    if ((hex32(flags) & ATF_COM) == 0) continue;
    r.push_back({c[0], c[3]});
  }
  return r;
}

std::string hex_maiusculo(std::string_view bytes) {
  static const char* HEX = "0123456789ABCDEF";
  std::string r;
  for (char c : bytes) {
    auto v = static_cast<unsigned char>(c);
    r += HEX[v >> 4];
    r += HEX[v & 0xF];
  }
  return r;
}

std::string mac_de_sendarp(std::uint32_t codigo, std::string_view buffer, std::uint32_t tamanho) {
  if (codigo != 0 || tamanho < 6 || buffer.size() < 6) return {};
  return hex_maiusculo(buffer.substr(0, 6));
}

std::vector<LinhaArp> interpretar_tabela_ipnet(std::string_view b) {
  constexpr std::size_t LINHA = 24;  // index, length, 8-byte address, IPv4, type
  std::vector<LinhaArp> r;
  if (b.size() < 4) return r;
  std::uint32_t n = le32(b, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::size_t pos = 4 + static_cast<std::size_t>(i) * LINHA;
    if (pos + LINHA > b.size()) break;
    if (le32(b, pos + 4) != 6 || le32(b, pos + 20) == 2) continue;
    std::string mac = hex_maiusculo(b.substr(pos + 8, 6));
    std::string ip;
    for (int k = 0; k < 4; ++k) {
      if (k) ip += '.';
      ip += std::to_string(static_cast<unsigned char>(b[pos + 16 + k]));
    }
    r.push_back({ip, mac});
  }
  return r;
}

std::vector<Rota> interpretar_proc_net_route(std::string_view texto) {
  constexpr std::uint32_t RTF_UP = 0x1;
  std::vector<Rota> r;
  auto ls = linhas(texto);
  for (std::size_t i = 1; i < ls.size(); ++i) {
    auto c = colunas(ls[i]);
    if (c.size() < 8) continue;
    if ((hex32(c[3]) & RTF_UP) == 0) continue;
    r.push_back({de_rede(hex32(c[1])), de_rede(hex32(c[7])), de_rede(hex32(c[2])), c[0]});
  }
  return r;
}

}  // namespace oskel::plataforma
