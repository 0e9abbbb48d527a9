#include <iostream>

#include "app/cli.hpp"

namespace oskel::app {

int cli_importar(const Argumentos&) {
  std::cerr << "ERRO: esta versão ainda não tem o comando --importar.\n";
  return 1;
}

}  // namespace oskel::app
