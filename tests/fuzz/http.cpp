// HTTP answers: the banner (server, realm, title) and a page as the model probe reads it.
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto banner = fingerprint::detalhe::ler_banner_http(entrada);
  fuzz::promete_utf8(banner);
  if (banner.contains("server")) fuzz::promete_curto(texto(banner, "server"), 90);
  if (banner.contains("realm")) fuzz::promete_curto(texto(banner, "realm"), 90);
  if (banner.contains("title")) fuzz::promete_curto(texto(banner, "title"), 80);

  auto pagina = fingerprint::detalhe::ler_resposta_http(entrada);
  fuzz::promete_utf8(pagina.cabecalho);
  fuzz::promete_curto(pagina.corpo, 4000);
  OSKEL_PROMETE(pagina.status >= 0 && pagina.status <= 999);
  return 0;
}
