#pragma once
// Stands for the network in tests of what must never be sent there: every plain-HTTP
// request of this process goes to a loopback server through the proxy variables while the
// object lives, so a request the program should have refused arrives here (and nowhere
// else) instead of leaving the machine. Linux only (setenv).
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suporte/servidor_http_falso.hpp"

namespace oskel::teste {

class ProxyFalso {
 public:
  ProxyFalso() {
    for (const char* nome : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
      const char* v = std::getenv(nome);
      salvos_.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(nome);
    }
    ::setenv("http_proxy", servidor.base().c_str(), 1);
  }
  ~ProxyFalso() {
    for (const auto& [nome, valor] : salvos_) {
      if (valor)
        ::setenv(nome.c_str(), valor->c_str(), 1);
      else
        ::unsetenv(nome.c_str());
    }
  }
  ProxyFalso(const ProxyFalso&) = delete;
  ProxyFalso& operator=(const ProxyFalso&) = delete;
  // Requests that reached the "network".
  int chegadas() const { return servidor.chegadas(); }

  ServidorHttpFalso servidor;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> salvos_;
};

}  // namespace oskel::teste
