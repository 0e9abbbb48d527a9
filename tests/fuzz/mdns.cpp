// Unicast mDNS answers (UDP 5353): names, services and the hint they give.
#include <algorithm>

#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto lidos = fingerprint::detalhe::parse_mdns(entrada);
  for (const auto& nome : lidos.nomes) {
    fuzz::promete_curto(nome, 48);
    OSKEL_PROMETE(!nome.empty());
  }
  for (const auto& s : lidos.servicos) fuzz::promete_utf8(s);

  // Two answers gathered together, as the two questions of one probe are.
  auto juntos = lidos;
  auto outro = fingerprint::detalhe::parse_mdns(entrada.substr(std::min<std::size_t>(n, 12)));
  juntos.nomes.insert(juntos.nomes.end(), outro.nomes.begin(), outro.nomes.end());
  juntos.servicos.insert(juntos.servicos.end(), outro.servicos.begin(), outro.servicos.end());
  auto r = fingerprint::detalhe::resumir_mdns(juntos);
  fuzz::promete_curto(r.nome, 48);
  OSKEL_PROMETE(std::adjacent_find(r.servicos.begin(), r.servicos.end(), std::greater_equal<>()) == r.servicos.end());
  OSKEL_PROMETE(r.pista == fingerprint::pista_mdns(r.servicos));

  // Any position of the packet may hold a name or a pointer.
  if (n >= 2) {
    std::size_t pos = (dados[0] << 8 | dados[1]) % n;
    auto [nome, depois] = fingerprint::detalhe::ler_nome_dns(entrada, pos);
    fuzz::promete_utf8(nome);
    OSKEL_PROMETE(depois >= pos);
  }
  return 0;
}
