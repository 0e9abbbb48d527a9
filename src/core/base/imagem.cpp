#include "core/base/imagem.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/json_util.hpp"

namespace oskel::imagem {

namespace {

using Bytes = std::array<unsigned char, 32>;

std::uint32_t be(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

std::uint32_t le(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

// The file's bytes, read in order as a stream would give them.
struct Leitor {
  const std::string& bytes;
  std::size_t pos = 0;
  bool ler(unsigned char* destino, std::size_t n) {
    if (pos > bytes.size() || bytes.size() - pos < n) return false;
    std::memcpy(destino, bytes.data() + pos, n);
    pos += n;
    return true;
  }
  bool pular(std::size_t n) {
    if (pos > bytes.size() || bytes.size() - pos < n) return false;
    pos += n;
    return true;
  }
};

std::optional<Tamanho> valido(std::int64_t largura, std::int64_t altura) {
  if (largura <= 0 || altura <= 0 || largura > 1'000'000 || altura > 1'000'000) return std::nullopt;
  return Tamanho{static_cast<int>(largura), static_cast<int>(altura)};
}

bool eh_sof(unsigned char m) {
  // Start-of-frame markers; C4 (Huffman), C8 (reserved) and CC (arithmetic) are not frames.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::optional<Tamanho> jpeg(Leitor f) {
  f.pos = 2;
  unsigned char b[8];
  for (int segmentos = 0; segmentos < 10'000; ++segmentos) {
    if (!f.ler(b, 1)) return std::nullopt;
    if (b[0] != 0xFF) return std::nullopt;
    unsigned char marca = 0xFF;
    while (marca == 0xFF) {  // fill bytes
      if (!f.ler(&marca, 1)) return std::nullopt;
    }
    if (marca == 0x01 || (marca >= 0xD0 && marca <= 0xD7)) continue;  // no length
    if (marca == 0xD9 || marca == 0xDA) return std::nullopt;          // image data before any frame
    if (!f.ler(b, 2)) return std::nullopt;
    auto comprimento = be(b, 2);
    if (comprimento < 2) return std::nullopt;
    if (eh_sof(marca)) {
      if (comprimento < 7 || !f.ler(b, 5)) return std::nullopt;
      return valido(be(b + 3, 2), be(b + 1, 2));
    }
    if (!f.pular(comprimento - 2)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Tamanho> tamanho(const std::filesystem::path& arquivo) {
  auto conteudo = ler_texto(arquivo, LIMITE_ARQUIVO);
  if (!conteudo) return std::nullopt;
  Bytes b{};
  auto lidos = std::min(b.size(), conteudo->size());
  std::memcpy(b.data(), conteudo->data(), lidos);
  const unsigned char* p = b.data();
  if (lidos >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0)
    return valido(be(p + 16, 4), be(p + 20, 4));
  if (lidos >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
    return valido(le(p + 6, 2), le(p + 8, 2));
  if (lidos >= 26 && p[0] == 'B' && p[1] == 'M') {
    auto cabecalho = le(p + 14, 4);
    if (cabecalho == 12) return valido(le(p + 18, 2), le(p + 20, 2));
    auto altura = static_cast<std::int32_t>(le(p + 22, 4));  // negative: rows stored top-down
    return valido(static_cast<std::int32_t>(le(p + 18, 4)), altura < 0 ? -static_cast<std::int64_t>(altura) : altura);
  }
  if (lidos >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return jpeg(Leitor{*conteudo});
  return std::nullopt;
}

}  // namespace oskel::imagem
