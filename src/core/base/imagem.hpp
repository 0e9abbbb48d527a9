#pragma once
// The pixel size of an image file, read from its header (PNG, JPEG, GIF, BMP), so the core
// can size a picture without an imaging library.
#include <filesystem>
#include <optional>

namespace oskel::imagem {

struct Tamanho {
  int largura = 0;
  int altura = 0;
};

// Nothing when the file cannot be read or is not one of the four formats.
std::optional<Tamanho> tamanho(const std::filesystem::path& arquivo);

}  // namespace oskel::imagem
