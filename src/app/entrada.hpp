#pragma once
// Start-up dispatch: installer commands first, then the agent, then the command-line
// front ends, and otherwise the window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::app {

using Argumentos = std::vector<std::string>;

// Options count wherever they appear; unknown arguments are ignored.
bool tem_opcao(const Argumentos& args, std::string_view opcao);
// The argument right after the option, whatever it is; empty text when the option is
// last or absent.
std::string valor_opcao(const Argumentos& args, std::string_view opcao);

// The installer and support commands; an exit code when one of them was present.
std::optional<int> comandos_instalador(const Argumentos& args);
// The headless agent; returns when it is switched off.
int rodar_agente(const Argumentos& args);
// The command-line front ends of the window's work (--varrer, --importar, ...);
// an exit code when one of them was present.
std::optional<int> comandos_linha(const Argumentos& args);
// The desktop window; returns when it is closed.
int abrir_janela(const Argumentos& args);

std::string texto_uso();

int principal(const Argumentos& args);

}  // namespace oskel::app
