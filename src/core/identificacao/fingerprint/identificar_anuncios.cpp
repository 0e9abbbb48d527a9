// One address by the rules and, in the same time, by what it announces beyond them.
#include "core/identificacao/fingerprint/anuncios.hpp"

namespace oskel::fingerprint {

namespace {
constexpr rede::Duracao ESPERA_MDNS = std::chrono::milliseconds(1600);
constexpr rede::Duracao ESPERA_UPNP = std::chrono::seconds(2);
}  // namespace

asio::awaitable<Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                        Json ssdp_multicast, Enderecos e) {
  detalhe::Coleta c;
  std::vector<InstanciaMdns> servicos;
  Json upnp = Json::object();
  // Only a location on the device itself is followed, as the rules do for the unicast answer.
  const auto location = texto(ssdp_multicast, "location");
  const auto l = detalhe::ler_location(location);
  const bool buscar_upnp = l && l->host == ip;
  co_await rede::em_paralelo(m, 3, 3, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      c = co_await detalhe::coletar(m, ip, portas, e);
    } else if (i == 1) {
      servicos = co_await mdns_servicos(m, ip, ESPERA_MDNS, e.mdns);
    } else if (buscar_upnp) {
      upnp = co_await upnp_descricao(m, location, ESPERA_UPNP);
    }
  });
  Identificacao r;
  r.regras = co_await detalhe::concluir(m, ip, portas, e, c);
  if (c.ssdp.empty() && !ssdp_multicast.empty()) r.achados = achados_upnp(ssdp_multicast, upnp);
  auto mdns = achados_mdns(servicos);
  r.achados.insert(r.achados.end(), mdns.begin(), mdns.end());
  co_return r;
}

}  // namespace oskel::fingerprint
