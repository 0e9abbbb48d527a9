#pragma once
// Small pieces the scanner's files share.
#include <algorithm>
#include <chrono>

#include "core/rede/motor.hpp"

namespace oskel::scanner::detalhe {

// A wait given in (fractional) seconds, as the scan's settings write it.
inline rede::Duracao segundos(double s) {
  return std::chrono::duration_cast<rede::Duracao>(std::chrono::duration<double>(std::max(0.0, s)));
}

// How long the neighbour resolution of an address is watched in a discovery pass with these
// waits: it overlaps the echo and the TCP connects, so it costs nothing of its own.
rede::Duracao espera_vizinhos(int timeout_ping_ms, double timeout_tcp);

}  // namespace oskel::scanner::detalhe
