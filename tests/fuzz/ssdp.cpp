// SSDP answers (UDP 1900) and the location they give, which becomes our next request.
#include "comum.hpp"
#include "core/base/ipv4.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

namespace {

// An accepted location gives a request of exactly one line and one header.
void promete_pedido_limpo(std::string_view location) {
  auto l = fingerprint::detalhe::ler_location(location);
  if (!l) return;
  OSKEL_PROMETE(ipv4::eh_valido(l->host));
  OSKEL_PROMETE(l->porta >= 1 && l->porta <= 65535);
  OSKEL_PROMETE(!l->caminho.empty() && l->caminho.front() == '/');
  for (unsigned char c : l->caminho) OSKEL_PROMETE(c > 0x20 && c != 0x7F);
  auto pedido = fingerprint::detalhe::pedido_upnp(*l);
  OSKEL_PROMETE(pedido == "GET " + l->caminho + " HTTP/1.0\r\nHost: " + l->host + "\r\n\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto r = fingerprint::detalhe::ler_ssdp(entrada);
  fuzz::promete_utf8(r);
  for (const auto& [chave, valor] : r.items()) {
    OSKEL_PROMETE(chave == "server" || chave == "location" || chave == "usn" || chave == "st");
    OSKEL_PROMETE(valor.is_string());
  }
  promete_pedido_limpo(texto(r, "location"));
  promete_pedido_limpo(entrada);
  return 0;
}
