// The terminal the program's output goes to.
#include <sys/ioctl.h>
#include <unistd.h>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

int descritor(Saida saida) { return saida == Saida::padrao ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool eh_terminal(Saida saida) { return ::isatty(descritor(saida)) == 1; }

std::optional<int> largura_terminal(Saida saida) {
  if (!eh_terminal(saida)) return std::nullopt;
  winsize ws{};
  if (::ioctl(descritor(saida), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return static_cast<int>(ws.ws_col);
}

}  // namespace oskel::plataforma
