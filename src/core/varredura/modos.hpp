#pragma once
// The scan modes of the scan tab and the command line ("rapido", "completo", "profundo") and
// what each sets in the scan driver: identification, the ports tested, the discovery waits.
// One table, so the window, the command line and the agent scan alike.
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/varredura/scanner.hpp"

namespace oskel::modos {

struct Modo {
  std::string_view nome;
  bool identificar;  // identification and the multicast ONVIF probe
  int ping_ms;       // discovery ping wait of the first pass
  double tcp_s;      // discovery TCP wait of the first pass
  std::size_t pool;  // discovery pool
  int repasses;      // extra discovery passes
};

inline constexpr Modo MODOS[] = {
    {"rapido", false, 600, 0.35, 120, 0},
    {"completo", true, 800, 0.45, 90, 1},
    {"profundo", true, 1200, 0.7, 60, 2},
};
inline constexpr std::string_view MODO_PADRAO = "completo";

// The mode of that name, or nullptr.
const Modo* achar(std::string_view nome);
bool alcance_valido(std::string_view alcance);

// The range whose ports a mode stands for: "profundo" reads "conhecidas" as "completo".
std::string_view alcance_efetivo(std::string_view modo, std::string_view alcance);
// The ports a mode tests: with "conhecidas", "rapido" the quick list and "completo" the quick
// list followed by 1900, 5060, 5357 and 8899; otherwise the effective range's ports.
std::vector<int> portas(const Modo& modo, std::string_view alcance);
// The driver's options for a mode and range (progress and cancel left to the caller):
// identification as the mode says and as this build allows, the mode's ports with 0.3 s per
// connection above 5000 ports and 0.5 s otherwise, and the mode's discovery settings.
scanner::OpcoesVarredura opcoes(const Modo& modo, std::string_view alcance);

}  // namespace oskel::modos
