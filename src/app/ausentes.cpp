// Uses of the executable that this build does not have yet; each says so plainly and
// fails, so nobody takes silence for success.
#include <iostream>

#include "app/entrada.hpp"

namespace oskel::app {

namespace {
constexpr int CODIGO_AUSENTE = 1;
}

#if !defined(OSKEL_COM_GUI)
// A build without Qt (OSKEL_GUI off) has no window.
int abrir_janela() {
  std::cerr << "Esta versão foi compilada sem a janela. Use a linha de comando:\n\n" << texto_uso();
  return CODIGO_AUSENTE;
}
#endif

}  // namespace oskel::app
