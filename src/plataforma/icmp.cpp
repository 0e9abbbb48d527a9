// ICMP echo and ARP packets, built and read without any system header.
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

std::uint16_t soma_verificacao(std::string_view dados) {
  std::uint32_t soma = 0;
  for (std::size_t i = 0; i + 1 < dados.size(); i += 2)
    soma += (static_cast<std::uint32_t>(static_cast<unsigned char>(dados[i])) << 8) |
            static_cast<unsigned char>(dados[i + 1]);
  if (dados.size() % 2) soma += static_cast<std::uint32_t>(static_cast<unsigned char>(dados.back())) << 8;
  while (soma >> 16) soma = (soma & 0xFFFF) + (soma >> 16);
  return static_cast<std::uint16_t>(~soma);
}

std::uint16_t be16(std::string_view b, std::size_t pos) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[pos]) << 8) | static_cast<unsigned char>(b[pos + 1]));
}

void por16(std::string& b, std::size_t pos, std::uint16_t v) {
  b[pos] = static_cast<char>(v >> 8);
  b[pos + 1] = static_cast<char>(v & 0xFF);
}

}  // namespace

std::optional<PacoteArp> ler_arp(std::string_view p) {
  constexpr std::size_t TAMANHO = 28;
  if (p.size() < TAMANHO || be16(p, 0) != 1 || be16(p, 2) != 0x0800 || p[4] != 6 || p[5] != 4) return std::nullopt;
  PacoteArp a;
  a.operacao = be16(p, 6);
  static const char* HEX = "0123456789ABCDEF";
  for (int k = 0; k < 6; ++k) {
    auto v = static_cast<unsigned char>(p[8 + k]);
    a.mac_origem += HEX[v >> 4];
    a.mac_origem += HEX[v & 0xF];
  }
  for (int k = 0; k < 4; ++k) a.ip_origem = (a.ip_origem << 8) | static_cast<unsigned char>(p[14 + k]);
  return a;
}

std::string montar_pedido_arp(std::string_view mac_origem, std::uint32_t ip_origem, std::uint32_t alvo) {
  std::string p(28, '\0');
  por16(p, 0, 1);
  por16(p, 2, 0x0800);
  p[4] = 6;
  p[5] = 4;
  por16(p, 6, 1);
  for (std::size_t k = 0; k < 6 && k < mac_origem.size(); ++k) p[8 + k] = mac_origem[k];
  for (int k = 0; k < 4; ++k) {
    p[14 + k] = static_cast<char>((ip_origem >> (24 - 8 * k)) & 0xFF);
    p[24 + k] = static_cast<char>((alvo >> (24 - 8 * k)) & 0xFF);
  }
  return p;
}

std::string montar_pedido_eco(std::uint16_t identificador, std::uint16_t sequencia, std::string_view dados) {
  std::string p(8, '\0');
  p[0] = 8;
  por16(p, 4, identificador);
  por16(p, 6, sequencia);
  p.append(dados);
  por16(p, 2, soma_verificacao(p));
  return p;
}

std::optional<Eco> ler_eco(std::string_view pacote, bool com_cabecalho_ip) {
  Eco e;
  if (com_cabecalho_ip) {
    if (pacote.size() < 20) return std::nullopt;
    auto v = static_cast<unsigned char>(pacote[0]);
    std::size_t cabecalho = (v & 0x0F) * 4u;
    if ((v >> 4) != 4 || cabecalho < 20 || cabecalho > pacote.size() || pacote[9] != 1) return std::nullopt;
    for (int k = 0; k < 4; ++k) e.origem = (e.origem << 8) | static_cast<unsigned char>(pacote[12 + k]);
    pacote.remove_prefix(cabecalho);
  }
  if (pacote.size() < 8) return std::nullopt;
  e.tipo = static_cast<std::uint8_t>(pacote[0]);
  if ((e.tipo != 0 && e.tipo != 8) || pacote[1] != 0) return std::nullopt;
  e.identificador = be16(pacote, 4);
  e.sequencia = be16(pacote, 6);
  e.dados = std::string(pacote.substr(8));
  return e;
}

}  // namespace oskel::plataforma
