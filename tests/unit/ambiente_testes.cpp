// Every unit test sees the shipped resources (the vendor base above all), whichever test
// happens to touch them first in a process.
#include "core/base/paths.hpp"

namespace {

const bool recursos_da_fonte = [] {
  oskel::paths::fixar_pasta_programa(OSKEL_FONTE);
  return true;
}();

}  // namespace
