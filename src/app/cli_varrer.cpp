#include <iostream>

#include "app/cli.hpp"

namespace oskel::app {

int cli_varrer(const Argumentos&) {
  std::cerr << "ERRO: esta versão ainda não tem o comando --varrer.\n";
  return 1;
}

}  // namespace oskel::app
