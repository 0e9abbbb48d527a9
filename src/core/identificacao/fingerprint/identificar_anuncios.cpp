// One address by the rules and, in the same time, by what it announces beyond them.
#include "core/identificacao/fingerprint/anuncios.hpp"

namespace oskel::fingerprint {

namespace {
constexpr rede::Duracao ESPERA_MDNS = std::chrono::milliseconds(1600);
constexpr rede::Duracao ESPERA_UPNP = std::chrono::seconds(2);
constexpr rede::Duracao ESPERA_HNAP = std::chrono::milliseconds(1400);

// Taken by value: the coroutine frame holds its own copy, so the answer stays valid whatever
// becomes of the function object that started it.
asio::awaitable<Json> ja_conhecida(Json ssdp) { co_return ssdp; }

}  // namespace

// Wraps an answer already in hand as a RespostaSsdp, so both overloads share one path.
asio::awaitable<Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                        Json ssdp_multicast, Enderecos e) {
  // Not a coroutine lambda: g++ 12 destroys such a lambda's captures twice.
  RespostaSsdp resposta = [ssdp = std::move(ssdp_multicast)] { return ja_conhecida(ssdp); };
  co_return co_await identificar_com_anuncios(m, std::move(ip), std::move(portas), std::move(resposta), std::move(e));
}

// Four branches run together and fill locals of this frame, which is why nothing is merged until
// em_paralelo has been awaited. The rules' map stays apart in r.regras; what the extra questions
// found goes to r.achados.
asio::awaitable<Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                        RespostaSsdp ssdp_multicast, Enderecos e) {
  detalhe::Coleta c;
  Identificacao r;
  std::vector<InstanciaMdns> servicos;
  Json upnp = Json::object();
  Json ssdp = Json::object();
  std::map<std::string, double> tempos;
  // D-Link's device settings, on the web port, at the same time as the rest.
  const Json inicial = detalhe::mapa_inicial(portas);
  const auto porta_web = inteiro(inicial, "porta_web");
  Json hnap = Json::object();
  co_await rede::em_paralelo(m, 4, 4, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      c = co_await detalhe::coletar(m, ip, portas, e, &r.tempos);
      // Started after coletar, so "modelo_web" counts only the merge and the model probe.
      detalhe::Cronometro t(&tempos, "modelo_web");
      r.regras = co_await detalhe::concluir(m, ip, portas, e, c);
    } else if (i == 1) {
      detalhe::Cronometro t(&tempos, "mdns_servicos");
      servicos = co_await mdns_servicos(m, ip, ESPERA_MDNS, e.mdns);
    } else if (i == 2) {
      if (ssdp_multicast) {
        detalhe::Cronometro t(&tempos, "ssdp_multicast");
        ssdp = co_await ssdp_multicast();
      }
      if (!ssdp.is_object()) ssdp = Json::object();
      // Only a location on the device itself is followed, as the rules do for the unicast answer.
      const auto location = texto(ssdp, "location");
      const auto l = detalhe::ler_location(location);
      if (l && l->host == ip) {
        detalhe::Cronometro t(&tempos, "upnp_multicast");
        upnp = co_await upnp_descricao(m, location, ESPERA_UPNP);
      }
    } else if (porta_web) {
      detalhe::Cronometro t(&tempos, "hnap");
      const int porta = static_cast<int>(*porta_web);
      auto resposta = co_await detalhe::get_http(m, ip, e.tcp ? e.tcp(porta) : porta, std::string(detalhe::CAMINHO_HNAP),
                                                 ESPERA_HNAP, texto(inicial, "esquema_web") == "https");
      // Any other status leaves hnap the empty object it began as.
      if (resposta.status == 200) hnap = detalhe::ler_hnap(resposta.corpo);
    }
  });
  // When branch 0 ends before concluir gives its map, the caller still gets one with every key and
  // the web port.
  if (!r.regras.is_object()) r.regras = detalhe::mapa_inicial(portas);
  // The multicast answer counts only when the unicast question got none; otherwise mesclar has
  // already used the unicast one.
  if (c.ssdp.empty() && !ssdp.empty()) r.achados = achados_upnp(ssdp, upnp);
  auto mdns = achados_mdns(servicos);
  r.achados.insert(r.achados.end(), mdns.begin(), mdns.end());
  auto ditas = evidencias_da_coleta(c, hnap);
  r.achados.insert(r.achados.end(), ditas.begin(), ditas.end());
  // insert does not overwrite, but nothing is lost: none of these names is among those coletar
  // writes.
  r.tempos.insert(tempos.begin(), tempos.end());
  co_return r;
}

}  // namespace oskel::fingerprint
