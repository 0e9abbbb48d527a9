// The scan driver's way into identification (module fingerprint).
#include "core/varredura/scanner/ponte_identificacao.hpp"

#include "core/identificacao/fingerprint/fingerprint.hpp"

namespace oskel::scanner::ponte {

bool identificacao_disponivel() { return true; }

asio::awaitable<Json> identificar(rede::Motor& m, std::string ip, std::vector<int> portas) {
  Json r = fingerprint::detalhe::mapa_inicial(portas);
  try {
    r = co_await fingerprint::identificar(m, std::move(ip), std::move(portas));
  } catch (...) {
    // A failure leaves the initial values: the record is still built.
  }
  co_return r;
}

asio::awaitable<fingerprint::Identificacao> identificar_com_anuncios(rede::Motor& m, std::string ip,
                                                                     std::vector<int> portas,
                                                                     fingerprint::RespostaSsdp ssdp_multicast) {
  fingerprint::Identificacao r;
  r.regras = fingerprint::detalhe::mapa_inicial(portas);
  try {
    r = co_await fingerprint::identificar_com_anuncios(m, std::move(ip), std::move(portas), std::move(ssdp_multicast));
  } catch (...) {
    // As above: the record is still built.
  }
  co_return r;
}

asio::awaitable<std::map<std::string, Json>> onvif_multicast(rede::Motor& m, rede::Duracao prazo) {
  std::map<std::string, Json> r;
  try {
    r = co_await fingerprint::onvif_multicast(m, prazo);
  } catch (...) {
    r.clear();
  }
  co_return r;
}

asio::awaitable<void> perguntar_multicast(rede::Motor& m, rede::Duracao prazo_onvif, rede::Duracao prazo_ssdp,
                                          Multicast& r, rede::Corte& fim, rede::Corte& ssdp_ouvido) {
  // The vendor probes listen until the caller cuts them.
  constexpr auto SEM_FIM = std::chrono::hours(1);
  co_await rede::em_paralelo(m, 4, 4, [&](std::size_t i) -> asio::awaitable<void> {
    struct Ouvido {  // whatever happens to the search
      rede::Corte& corte;
      ~Ouvido() { corte.cortar(); }
    };
    try {
      if (i == 0) r.onvif = co_await onvif_multicast(m, prazo_onvif);
      if (i == 1) {
        Ouvido ouvido{ssdp_ouvido};
        r.ssdp = co_await fingerprint::ssdp_multicast(m, prazo_ssdp, &fim);
      }
      if (i == 2) {
        auto v = co_await fingerprint::sadp(m, SEM_FIM, &fim);
        r.fabricantes.insert(r.fabricantes.end(), v.begin(), v.end());
      }
      if (i == 3) {
        auto v = co_await fingerprint::dhdiscover(m, SEM_FIM, &fim);
        r.fabricantes.insert(r.fabricantes.end(), v.begin(), v.end());
      }
    } catch (...) {
      // One question's failure leaves its part empty.
    }
  });
}

}  // namespace oskel::scanner::ponte
