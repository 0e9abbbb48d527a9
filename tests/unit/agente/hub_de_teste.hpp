#pragma once
// The stand-in hub served in the test's own process, its certificate trusted through
// OSKEL_HUB_CA as a self-hosted hub's would be.
#include <cstdlib>

#include "dados_agente.hpp"
#include "hub_falso.hpp"

namespace oskel::teste {

class ComHub : public DadosAgente {
 protected:
  void SetUp() override {
    DadosAgente::SetUp();
    ca = tmp.caminho() / "hub-ca.pem";
    hub.gravar_certificado(ca);
    ::setenv("OSKEL_HUB_CA", ca.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OSKEL_HUB_CA");
    DadosAgente::TearDown();
  }
  HubFalso hub;
  std::filesystem::path ca;
};

}  // namespace oskel::teste
