#include "app/entrada.hpp"

int main(int argc, char** argv) {
  oskel::app::Argumentos args(argv + 1, argv + argc);
  return oskel::app::principal(args);
}
