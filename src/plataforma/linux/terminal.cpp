// The width of the terminal the program's output goes to, and typing unseen.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

// Measures the terminal, giving nothing when its width is unknown (0 columns), and reads a line
// with echo switched off and restored afterwards.
std::optional<int> largura_terminal(std::FILE* fluxo) {
  if (!fluxo || !::isatty(::fileno(fluxo))) return std::nullopt;
  winsize ws{};
  if (::ioctl(::fileno(fluxo), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return static_cast<int>(ws.ws_col);
}

std::optional<std::string> ler_linha_sem_eco() {
  termios antes{};
  // Both must succeed: antes is what gets restored later.
  bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &antes) == 0;
  if (terminal) {
    termios sem_eco = antes;
    sem_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sem_eco);
  }
  std::string linha;
  // Kept instead of returning at once, so the echo comes back even at end of input.
  bool leu = static_cast<bool>(std::getline(std::cin, linha));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
    // The typed Enter was not shown; standard error keeps this line break out of redirected
    // output.
    std::cerr << std::endl;
  }
  if (!leu) return std::nullopt;
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

}  // namespace oskel::plataforma
