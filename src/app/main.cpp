#include "app/entrada.hpp"
#include "plataforma/plataforma.hpp"

int main(int argc, char** argv) {
  oskel::plataforma::iniciar_processo();
  auto lidos = oskel::plataforma::argumentos_do_processo(argc, argv);
  oskel::app::Argumentos args(lidos.begin(), lidos.end());
  return oskel::app::principal(args);
}
