// This computer's name.
#include <unistd.h>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

std::string nome_do_computador() {
  char nome[256] = {0};
  if (::gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

}  // namespace oskel::plataforma
