#pragma once
// Start-up: the command line read once (opcoes.hpp), then the use it chose: an installer
// command, the agent, the help or the version, a command-line front end, or the window.
#include "app/opcoes.hpp"

namespace oskel::app {

// The headless agent; returns when it is switched off.
int rodar_agente();
// The desktop window; returns when it is closed.
int abrir_janela();

// The exit code of a command line that cannot be carried out as typed.
inline constexpr int CODIGO_LINHA_INVALIDA = 2;

int principal(const Argumentos& args);

}  // namespace oskel::app
