// The width of the terminal the program's output goes to.
#include <sys/ioctl.h>
#include <unistd.h>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

std::optional<int> largura_terminal(std::FILE* fluxo) {
  if (!fluxo || !::isatty(::fileno(fluxo))) return std::nullopt;
  winsize ws{};
  if (::ioctl(::fileno(fluxo), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return static_cast<int>(ws.ws_col);
}

}  // namespace oskel::plataforma
