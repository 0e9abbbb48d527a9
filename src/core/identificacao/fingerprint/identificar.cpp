// One device by every technique at once, merged in the fixed order of precedence.
#include <algorithm>
#include <functional>

#include "core/identificacao/fingerprint/fingerprint.hpp"

namespace oskel::fingerprint {

namespace {
// At most this many techniques of one device in flight at once.
constexpr std::size_t TECNICAS_EM_PARALELO = 9;
}  // namespace

namespace detalhe {

Cronometro::Cronometro(std::map<std::string, double>* destino, const char* nome)
    : destino_(destino), nome_(nome), inicio_(rede::Relogio::now()) {}

Cronometro::~Cronometro() {
  if (destino_) (*destino_)[nome_] = std::chrono::duration<double>(rede::Relogio::now() - inicio_).count();
}

asio::awaitable<Coleta> coletar(Motor& m, std::string ip, std::vector<int> portas, Enderecos e,
                                std::map<std::string, double>* tempos) {
  auto real = [&](int porta) { return e.tcp ? e.tcp(porta) : porta; };
  auto aberta = [&](int porta) { return std::find(portas.begin(), portas.end(), porta) != portas.end(); };
  const auto porta_web = inteiro(mapa_inicial(portas), "porta_web");

  // Every technique at once; each writes only its own slot of the collection.
  Coleta c;
  std::vector<std::function<asio::awaitable<void>()>> tecnicas;
  // Each keeps the seconds it took under its name (Cronometro), failed or not.
  tecnicas.push_back([&]() -> asio::awaitable<void> {
    Cronometro t(tempos, "netbios");
    c.netbios = co_await netbios(m, ip, 1s, e.netbios);
  });
  tecnicas.push_back([&]() -> asio::awaitable<void> {
    Cronometro t(tempos, "dns");
    c.dns = co_await dns_reverso(m, ip, 1s);
  });
  tecnicas.push_back([&]() -> asio::awaitable<void> {
    Cronometro t(tempos, "mdns");
    c.mdns = co_await mdns(m, ip, 1600ms, e.mdns);
  });
  tecnicas.push_back([&]() -> asio::awaitable<void> {
    Cronometro t(tempos, "ssdp");
    c.ssdp = co_await ssdp(m, ip, 1500ms, e.ssdp);
    // The description is fetched as soon as its location is known, from the device itself
    // only: a location naming another host is never followed.
    auto l = detalhe::ler_location(texto(c.ssdp, "location"));
    if (l && l->host == ip) c.upnp = co_await upnp_descricao(m, texto(c.ssdp, "location"), 2s);
  });
  tecnicas.push_back([&]() -> asio::awaitable<void> {
    Cronometro t(tempos, "onvif");
    c.onvif = co_await onvif_unicast(m, ip, 1500ms, e.ws_discovery);
  });
  if (porta_web)
    tecnicas.push_back([&]() -> asio::awaitable<void> {
      Cronometro t(tempos, "http");
      c.http = co_await banner_http(m, ip, real(static_cast<int>(*porta_web)), 1500ms);
    });
  if (aberta(PORTA_RTSP))
    tecnicas.push_back([&]() -> asio::awaitable<void> {
      Cronometro t(tempos, "rtsp");
      c.rtsp = co_await banner_rtsp(m, ip, real(PORTA_RTSP), 1500ms);
    });
  constexpr int SAUDACOES[] = {21, 22, 23};
  for (std::size_t i = 0; i < 3; ++i)
    if (aberta(SAUDACOES[i]))
      tecnicas.push_back([&, i]() -> asio::awaitable<void> {
        Cronometro t(tempos, i == 0 ? "ftp" : i == 1 ? "ssh" : "telnet");
        c.saudacoes[i] = co_await banner_generico(m, ip, real(SAUDACOES[i]), 1200ms);
      });
  // A technique that fails in any way (memory running out included) leaves only its own
  // slot empty: em_paralelo ends just that item.
  co_await rede::em_paralelo(m, tecnicas.size(), TECNICAS_EM_PARALELO, [&](std::size_t i) { return tecnicas[i](); });
  co_return c;
}

asio::awaitable<Json> concluir(Motor& m, std::string ip, std::vector<int> portas, Enderecos e, const Coleta& c) {
  Json res = mapa_inicial(portas);
  mesclar(res, c);
  if (precisa_sondar(res) && !m.cancelado()) {
    const int porta = static_cast<int>(*inteiro(res, "porta_web"));
    Json sondagem = Json::object();
    try {
      sondagem = co_await sondar_modelo(m, ip, e.tcp ? e.tcp(porta) : porta, texto(res, "esquema_web") == "https",
                                        1400ms);
    } catch (...) {
      sondagem = Json::object();  // the model probe failed; the rest stands
    }
    aplicar_sondagem(res, sondagem);
  }
  co_return res;
}

}  // namespace detalhe

asio::awaitable<Json> identificar(Motor& m, std::string ip, std::vector<int> portas, Enderecos e) {
  auto c = co_await detalhe::coletar(m, ip, portas, e);
  co_return co_await detalhe::concluir(m, std::move(ip), std::move(portas), std::move(e), c);
}

}  // namespace oskel::fingerprint
