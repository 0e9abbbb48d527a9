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

}  // namespace oskel::scanner::detalhe
