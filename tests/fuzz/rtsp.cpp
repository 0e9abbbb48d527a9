// RTSP answers to OPTIONS (TCP 554): the server banner.
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  fuzz::promete_curto(fingerprint::detalhe::ler_banner_rtsp(fuzz::como_texto(dados, n)), 80);
  return 0;
}
