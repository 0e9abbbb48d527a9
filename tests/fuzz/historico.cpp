// The network history (historico.json): loaded from the bytes, then asked for the devices
// missing from a scan of each network it holds.
#include "comum.hpp"
#include "core/base/ipv4.hpp"
#include "core/conhecimento/historico.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto lido = ler_json_texto(fuzz::como_texto(dados, n));
  const Json mapa = lido && lido->is_object() ? std::move(*lido) : Json::object();

  std::size_t redes = 0;
  for (const auto& [cidr, rede] : mapa.items()) {
    if (++redes > 8) break;
    // A scan that found the network's first entry only.
    std::vector<Dispositivo> vistos;
    if (rede.is_object() && !rede.empty()) vistos.push_back(rede.begin().value());
    auto faltam = historico::detalhe::ausentes_de(mapa, cidr, vistos);
    for (std::size_t i = 0; i < faltam.size(); ++i) {
      const auto& d = faltam[i];
      OSKEL_PROMETE(flag(d, "offline") && d["vivo"] == false);
      OSKEL_PROMETE(texto(d, "visto_por_ultimo") == texto(d, "visto_em"));
      // By address, those that do not read last.
      if (i > 0) OSKEL_PROMETE(!ipv4::menor(texto(d, "ip"), texto(faltam[i - 1], "ip")));
    }
  }
  OSKEL_PROMETE(historico::detalhe::ausentes_de(mapa, "", {}).empty() || mapa.contains(""));
  return 0;
}
