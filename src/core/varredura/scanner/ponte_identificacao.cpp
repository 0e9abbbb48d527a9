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

asio::awaitable<std::map<std::string, Json>> onvif_multicast(rede::Motor& m, rede::Duracao prazo) {
  std::map<std::string, Json> r;
  try {
    r = co_await fingerprint::onvif_multicast(m, prazo);
  } catch (...) {
    r.clear();
  }
  co_return r;
}

}  // namespace oskel::scanner::ponte
