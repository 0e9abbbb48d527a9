// WS-Discovery ProbeMatches (UDP 3702, unicast and multicast).
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto r = fingerprint::detalhe::parse_onvif(fuzz::como_texto(dados, n));
  fuzz::promete_utf8(r);
  if (r.empty()) return 0;
  OSKEL_PROMETE(flag(r, "onvif"));
  // The first service address only: one word.
  auto xaddr = texto(r, "xaddr");
  OSKEL_PROMETE(xaddr.find_first_of(" \t\r\n\f\v") == std::string::npos);
  for (auto chave : {"nome", "hardware", "local", "tipo_onvif"})
    if (r.contains(chave)) OSKEL_PROMETE(r[chave].is_string());
  return 0;
}
