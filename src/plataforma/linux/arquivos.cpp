#include "plataforma/plataforma.hpp"

#include <unistd.h>

namespace oskel::plataforma {

int id_processo() { return static_cast<int>(::getpid()); }

std::FILE* abrir_arquivo(const std::filesystem::path& caminho, const char* modo) {
  return std::fopen(caminho.c_str(), modo);
}

bool gravar_no_disco(std::FILE* arquivo) { return ::fsync(::fileno(arquivo)) == 0; }

}  // namespace oskel::plataforma
