#pragma once
// The pixel size of an image file, read from its header (PNG, JPEG, GIF, BMP), so the core
// can size a picture without an imaging library.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace oskel::imagem {

struct Tamanho {
  int largura = 0;
  int altura = 0;
};

// The largest image file read (a logo, a picture of the report).
inline constexpr std::uintmax_t LIMITE_ARQUIVO = 32u << 20;

// Nothing when the file cannot be read (not a regular file, larger than LIMITE_ARQUIVO) or is
// not one of the four formats.
std::optional<Tamanho> tamanho(const std::filesystem::path& arquivo);

}  // namespace oskel::imagem
