// NetBIOS node-status answers (UDP 137).
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto nome = oskel::fingerprint::detalhe::ler_netbios(oskel::fuzz::como_texto(dados, n));
  // A NetBIOS name has 15 characters, trimmed, without NULs.
  oskel::fuzz::promete_curto(nome, 15);
  OSKEL_PROMETE(nome.find('\0') == std::string::npos);
  OSKEL_PROMETE(nome == oskel::texto_util::aparar(nome));
  return 0;
}
