// Every unit test sees the shipped resources (the vendor base above all), whichever test
// happens to touch them first in a process; and the loopback, where the fake devices listen,
// shows in the neighbour table as a device of the site's link (suporte/vizinho_de_teste.hpp).
#include "core/base/paths.hpp"
#include "suporte/vizinho_de_teste.hpp"

namespace {

const bool recursos_da_fonte = [] {
  oskel::paths::fixar_pasta_programa(OSKEL_FONTE);
  return true;
}();

const oskel::teste::VizinhoDeTeste loopback("127.0.0.1", std::string(oskel::teste::MAC_DO_LOOPBACK));

}  // namespace
