// One address by the rules and, in the same time, by what it announces beyond them.
#include "core/identificacao/fingerprint/anuncios.hpp"

namespace oskel::fingerprint {

namespace {
constexpr rede::Duracao ESPERA_MDNS = std::chrono::milliseconds(1600);
constexpr rede::Duracao ESPERA_UPNP = std::chrono::seconds(2);
constexpr rede::Duracao ESPERA_HNAP = std::chrono::milliseconds(1400);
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
  // D-Link's device settings, on the web port, at the same time as the rest.
  const Json inicial = detalhe::mapa_inicial(portas);
  const auto porta_web = inteiro(inicial, "porta_web");
  Json hnap = Json::object();
  co_await rede::em_paralelo(m, 4, 4, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      c = co_await detalhe::coletar(m, ip, portas, e);
    } else if (i == 1) {
      servicos = co_await mdns_servicos(m, ip, ESPERA_MDNS, e.mdns);
    } else if (i == 2) {
      if (buscar_upnp) upnp = co_await upnp_descricao(m, location, ESPERA_UPNP);
    } else if (porta_web) {
      const int porta = static_cast<int>(*porta_web);
      auto resposta = co_await detalhe::get_http(m, ip, e.tcp ? e.tcp(porta) : porta, std::string(detalhe::CAMINHO_HNAP),
                                                 ESPERA_HNAP, texto(inicial, "esquema_web") == "https");
      if (resposta.status == 200) hnap = detalhe::ler_hnap(resposta.corpo);
    }
  });
  Identificacao r;
  r.regras = co_await detalhe::concluir(m, ip, portas, e, c);
  if (c.ssdp.empty() && !ssdp_multicast.empty()) r.achados = achados_upnp(ssdp_multicast, upnp);
  auto mdns = achados_mdns(servicos);
  r.achados.insert(r.achados.end(), mdns.begin(), mdns.end());
  auto ditas = evidencias_da_coleta(c, hnap);
  r.achados.insert(r.achados.end(), ditas.begin(), ditas.end());
  co_return r;
}

}  // namespace oskel::fingerprint
