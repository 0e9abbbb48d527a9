// Identification is not built in yet: the scan runs without it.
#include "core/scanner/ponte_identificacao.hpp"

namespace oskel::scanner::ponte {

bool identificacao_disponivel() { return false; }

asio::awaitable<Json> identificar(rede::Motor&, std::string, std::vector<int>) { co_return Json::object(); }

asio::awaitable<std::map<std::string, Json>> onvif_multicast(rede::Motor&, rede::Duracao) {
  co_return std::map<std::string, Json>{};
}

}  // namespace oskel::scanner::ponte
