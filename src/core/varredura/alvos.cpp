#include "core/varredura/alvos.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"

namespace oskel::alvos {

namespace {

// Every form of a piece yields one run of consecutive addresses.
struct Faixa {
  std::uint32_t inicio;
  std::uint32_t fim;
  std::uint64_t tamanho() const { return std::uint64_t{fim} - inicio + 1; }
};

[[noreturn]] void nao_entendi(const std::string& peca) { throw ErroAlvo("Não entendi: " + peca); }
[[noreturn]] void faixa_invalida(const std::string& peca) { throw ErroAlvo("Faixa inválida: " + peca); }

bool digitos(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "a.b.c" followed by exactly `resto`: the /24 a.b.c.0, or nothing when the text has
// another shape. `valido` tells whether the three groups are real octets.
std::optional<std::uint32_t> tres_octetos(std::string_view s, std::string_view resto, bool& valido) {
  auto partes = texto_util::dividir(s, '.');
  if (partes.size() != 4 || partes[3] != resto) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (!digitos(partes[i], 1, 3)) return std::nullopt;
  auto rede = ipv4::ler(partes[0] + "." + partes[1] + "." + partes[2] + ".0");
  valido = rede.has_value();
  return rede.value_or(0);
}

// A netmask, else a Cisco wildcard mask. The netmask is tried first for every length:
// 255.255.255.255 is the /32 netmask, not the wildcard of /0.
std::optional<std::uint32_t> mascara_em_prefixo(std::uint32_t mascara) {
  for (bool curinga : {false, true}) {
    for (int n = 0; n <= 32; ++n) {
      std::uint32_t rede = n == 0 ? 0 : ~std::uint32_t{0} << (32 - n);
      if (mascara == (curinga ? ~rede : rede)) return static_cast<std::uint32_t>(n);
    }
  }
  return std::nullopt;
}

Faixa rede_cidr(const std::string& peca) {
  auto barra = peca.find('/');
  std::string_view endereco = std::string_view(peca).substr(0, barra);
  std::string_view sufixo = std::string_view(peca).substr(barra + 1);
  auto ip = ipv4::ler(endereco);
  if (!ip) faixa_invalida(peca);
  std::optional<std::uint32_t> prefixo;
  if (digitos(sufixo, 1, 3)) {
    prefixo = static_cast<std::uint32_t>(std::stoi(std::string(sufixo)));
    if (*prefixo > 32) prefixo.reset();
  } else if (auto mascara = ipv4::ler(sufixo)) {
    prefixo = mascara_em_prefixo(*mascara);
  }
  if (!prefixo) faixa_invalida(peca);
  std::uint32_t mascara = *prefixo == 0 ? 0 : ~std::uint32_t{0} << (32 - *prefixo);
  std::uint32_t rede = *ip & mascara;
  std::uint32_t difusao = rede | ~mascara;
  if (*prefixo >= 31) return {rede, difusao};
  return {rede + 1, difusao - 1};
}

Faixa intervalo(const std::string& peca) {
  auto traco = peca.find('-');
  auto esquerda = texto_util::aparar(std::string_view(peca).substr(0, traco));
  auto direita = texto_util::aparar(std::string_view(peca).substr(traco + 1));
  auto inicio = ipv4::ler(esquerda);
  if (!inicio) faixa_invalida(peca);
  auto fim = ipv4::ler(direita);
  if (!fim && digitos(direita, 1, 3)) {
    auto prefixo = esquerda.substr(0, esquerda.rfind('.') + 1);
    fim = ipv4::ler(prefixo + direita);
  }
  if (!fim) faixa_invalida(peca);
  if (*fim < *inicio) std::swap(*inicio, *fim);
  return {*inicio, *fim};
}

Faixa expandir(const std::string& peca) {
  if (peca.find('/') != std::string::npos) return rede_cidr(peca);
  bool valido = false;
  for (std::string_view curinga : {"*", "x", "X"}) {
    if (auto rede = tres_octetos(peca, curinga, valido)) {
      if (!valido) nao_entendi(peca);
      return {*rede + 1, *rede + 254};
    }
  }
  if (peca.find('-') != std::string::npos) return intervalo(peca);
  if (auto ip = ipv4::ler(peca)) return {*ip, *ip};
  // "192.168.1" and "192.168.1." both mean that /24.
  auto rede = tres_octetos(peca + ".", "", valido);
  if (!rede) rede = tres_octetos(peca, "", valido);
  if (rede) {
    if (!valido) nao_entendi(peca);
    return {*rede + 1, *rede + 254};
  }
  nao_entendi(peca);
}

}  // namespace

std::vector<std::string> interpretar(std::string_view entrada, std::size_t limite) {
  if (texto_util::aparar(entrada).empty()) throw ErroAlvo("Informe um IP ou uma faixa.");
  const std::string excesso =
      "A faixa informada tem mais de " + std::to_string(limite) + " endereços. Reduza o intervalo.";

  std::vector<std::uint32_t> enderecos;
  std::unordered_set<std::uint32_t> vistos;
  std::string normalizado = texto_util::substituir_todos(entrada, ";", ",");
  for (const auto& bruta : texto_util::dividir(normalizado, ',')) {
    auto peca = texto_util::aparar(bruta);
    if (peca.empty()) continue;
    auto faixa = expandir(peca);
    // A piece larger than the limit is refused before a single address of it is built.
    if (faixa.tamanho() > limite) throw ErroAlvo(excesso);
    for (std::uint64_t ip = faixa.inicio; ip <= faixa.fim; ++ip) {
      auto v = static_cast<std::uint32_t>(ip);
      if (!vistos.insert(v).second) continue;
      enderecos.push_back(v);
      if (enderecos.size() > limite) throw ErroAlvo(excesso);
    }
  }
  if (enderecos.empty()) throw ErroAlvo("Nenhum endereço válido encontrado.");

  std::sort(enderecos.begin(), enderecos.end());
  std::vector<std::string> r;
  r.reserve(enderecos.size());
  for (auto ip : enderecos) r.push_back(ipv4::texto(ip));
  return r;
}

std::string descrever(std::string_view entrada) {
  try {
    auto ips = interpretar(entrada);
    if (ips.size() == 1) return "1 endereço: " + ips.front();
    return std::to_string(ips.size()) + " endereços: " + ips.front() + " até " + ips.back();
  } catch (const ErroAlvo& e) {
    return e.what();
  }
}

std::string rede_para_historico(std::string_view entrada) {
  try {
    return ipv4::rede24(interpretar(entrada).front());
  } catch (const ErroAlvo&) {
    return texto_util::aparar(entrada);
  }
}

}  // namespace oskel::alvos
