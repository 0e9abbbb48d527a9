#pragma once
// --varrer ALVO --livres [N] [--dhcp INICIO-FIM]: the free addresses of the scanned range,
// after the scan, as the window's free-address window shows them.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/analise/livres.hpp"
#include "core/base/dispositivo.hpp"

namespace oskel::app {

struct OpcoesLivres {
  int quantidade = 1;  // new devices to suggest addresses for
  std::optional<livres::FaixaDhcp> dhcp;
};
// The blocks of the range (this scan's devices and the network's history) and the
// suggestion for the requested number of devices.
void imprimir_livres(std::ostream& out, const std::string& alvo, const std::vector<Dispositivo>& dispositivos,
                     const OpcoesLivres& op);

}  // namespace oskel::app
