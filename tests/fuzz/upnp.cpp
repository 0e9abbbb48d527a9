// UPnP device descriptions (the XML behind an SSDP location).
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto r = fingerprint::detalhe::ler_upnp(fuzz::como_texto(dados, n));
  fuzz::promete_utf8(r);
  OSKEL_PROMETE(r.size() == 5);
  for (auto chave : {"fabricante", "modelo", "descricao", "nome", "serial"}) {
    OSKEL_PROMETE(r.contains(chave) && r[chave].is_string());
    OSKEL_PROMETE(texto(r, chave) == texto_util::aparar(texto(r, chave)));
  }
  return 0;
}
