#pragma once
// The real executable against the stand-in hub served by the test: OSKEL_HUB points at it
// and OSKEL_HUB_CA makes its certificate trusted, as a self-hosted hub's would be.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "hub_falso.hpp"
#include "suporte/executavel.hpp"

namespace oskel::teste {

class ExecutavelComHub : public Executavel {
 protected:
  void SetUp() override {
    Executavel::SetUp();
    hub.gravar_certificado(tmp.caminho() / "hub-ca.pem");
    ambiente = {"OSKEL_HUB=" + hub.base(), "OSKEL_HUB_CA=" + (tmp.caminho() / "hub-ca.pem").string()};
  }
  // From now on the program runs as an ordinary user (nobody) when the test runs as root.
  bool sem_root() {
    if (::geteuid() != 0) return true;
    if (plataforma::executar({"chown", "-R", "65534:65534", tmp.caminho().string()}, std::chrono::seconds(10)).codigo !=
        0)
      return false;
    prefixo = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    return true;
  }
  std::filesystem::path dados(const std::string& nome) const { return programa() / nome; }
  std::filesystem::path unidade() const { return tmp.caminho() / "raiz/etc/systemd/system/corvexapro-agente.service"; }

  HubFalso hub;
};

}  // namespace oskel::teste
