// Takes one of the PNG images out of data/icone.ico (the large sizes are kept as PNG inside
// the icon), for the desktop's icon theme: icone_png ICONE.ico LADO SAIDA.png
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::uint32_t le(const std::string& b, std::size_t pos, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[pos + static_cast<std::size_t>(k)]);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "uso: icone_png ICONE.ico LADO SAIDA.png\n";
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  std::string ico((std::istreambuf_iterator<char>(f)), {});
  const unsigned lado = static_cast<unsigned>(std::stoul(argv[2]));
  if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) {
    std::cerr << "icone_png: " << argv[1] << " não é um ícone\n";
    return 1;
  }
  const std::uint32_t n = le(ico, 4, 2);
  for (std::uint32_t i = 0; i < n && 6 + 16 * (i + 1) <= ico.size(); ++i) {
    const std::size_t entrada = 6 + 16 * i;
    // A width byte of 0 stands for 256.
    const unsigned largura = le(ico, entrada, 1) == 0 ? 256 : le(ico, entrada, 1);
    const std::uint32_t tamanho = le(ico, entrada + 8, 4), inicio = le(ico, entrada + 12, 4);
    if (largura != lado || std::size_t{inicio} + tamanho > ico.size()) continue;
    const std::string imagem = ico.substr(inicio, tamanho);
    if (imagem.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
      std::cerr << "icone_png: o tamanho " << lado << " de " << argv[1] << " não está em PNG\n";
      return 1;
    }
    std::ofstream saida(argv[3], std::ios::binary | std::ios::trunc);
    saida << imagem;
    return saida ? 0 : 1;
  }
  std::cerr << "icone_png: " << argv[1] << " não tem o tamanho " << lado << "\n";
  return 1;
}
