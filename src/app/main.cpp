#include "app/entrada.hpp"
#include "plataforma/plataforma.hpp"

int main(int argc, char** argv) {
  oskel::plataforma::iniciar_processo();
  auto lidos = oskel::plataforma::argumentos_do_processo(argc, argv);
  // Only the command-line uses write to the console that started us; the window, opened
  // from one, stays free of it (closing that console would end the window with it).
  if (!lidos.empty()) oskel::plataforma::usar_console_do_pai();
  oskel::app::Argumentos args(lidos.begin(), lidos.end());
  return oskel::app::principal(args);
}
