// What an FTP, SSH or Telnet server says first (Telnet option negotiation included).
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto s = fingerprint::detalhe::ler_saudacao(fuzz::como_texto(dados, n));
  fuzz::promete_curto(s, 80);
  // One line, without the control characters of a binary greeting.
  for (unsigned char c : s) OSKEL_PROMETE(c >= 0x20 || c == '\t');
  return 0;
}
