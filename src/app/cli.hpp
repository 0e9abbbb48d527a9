#pragma once
// Command-line front ends: the same core functions the window uses, printed.
#include "app/entrada.hpp"

namespace oskel::app {

// oskel-scanner --varrer ALVO [...]: exit code 0, or 2 for a target error.
int cli_varrer(const Argumentos& args);
// oskel-scanner --importar ARQ
int cli_importar(const Argumentos& args);

}  // namespace oskel::app
