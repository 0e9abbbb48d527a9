// Target texts: what the technician types in the network field, and the networks the hub's
// remote settings hand the agent. Both come as valid UTF-8 (a text field, a JSON string).
#include <algorithm>

#include "comum.hpp"
#include "core/base/ipv4.hpp"
#include "core/varredura/alvos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const auto entrada = texto_util::utf8_valido(fuzz::como_texto(dados, n));
  std::vector<std::string> ips;
  try {
    ips = alvos::interpretar(entrada, 4096);
  } catch (const alvos::ErroAlvo& e) {
    fuzz::promete_utf8(e.what());
  }
  // Distinct valid addresses, ascending as numbers, never more than asked for.
  OSKEL_PROMETE(ips.size() <= 4096);
  for (std::size_t i = 0; i < ips.size(); ++i) {
    OSKEL_PROMETE(ipv4::eh_valido(ips[i]));
    if (i > 0) OSKEL_PROMETE(ipv4::menor(ips[i - 1], ips[i]));
  }
  fuzz::promete_utf8(alvos::descrever(entrada));
  fuzz::promete_utf8(alvos::rede_para_historico(entrada));
  return 0;
}
