#pragma once
// The real executable against the stand-in hub served by the test: OSKEL_HUB points at it
// and OSKEL_HUB_CA makes its certificate trusted, as a self-hosted hub's would be.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "core/agente/config_monitor.hpp"
#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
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

// The agent running in the background while the test looks at what the hub receives and
// changes the configuration as the window would.
class AgenteComHub : public ExecutavelComHub {
 protected:
  void SetUp() override {
    ExecutavelComHub::SetUp();
    paths::fixar_pasta_dados(programa());
  }
  void TearDown() override {
    if (fio.joinable()) {
      parar();
      fio.join();
    }
    ExecutavelComHub::TearDown();
  }
  // Registered with the stand-in hub, watching loopback only, every 5 s.
  void registrar(Json extra = Json::object()) {
    auto r = rodar({"--registrar", "AB12CD34EF56"});
    ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
    Json cfg = {{"intervalo", 5}, {"redes", "127.0.0.1"}, {"inventario_em", tempo::iso8601(tempo::agora())}};
    for (auto it = extra.begin(); it != extra.end(); ++it) cfg[it.key()] = it.value();
    config_monitor::salvar(cfg);
  }
  void iniciar(std::chrono::seconds prazo = std::chrono::seconds(240)) {
    auto pid = tmp.caminho() / "agente.pid";
    std::filesystem::remove(pid);
    prefixo.insert(prefixo.begin(), {"sh", "-c", "echo $$ > '" + pid.string() + "'; exec \"$@\"", "sh"});
    fio = std::thread([this, prazo] { resultado = rodar({"--agente"}, prazo); });
    for (int i = 0; i < 200 && !std::filesystem::exists(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    this->pid = std::stoi(ler_texto(pid).value_or("0"));
    prefixo.erase(prefixo.begin(), prefixo.begin() + 4);
  }
  // Switched off in the configuration: the agent ends at its next cycle.
  void parar() { config_monitor::salvar({{"ativo", false}}); }
  plataforma::ResultadoProcesso terminar() {
    parar();
    fio.join();
    return resultado;
  }
  bool esperar(const std::function<bool()>& condicao, std::chrono::seconds prazo = std::chrono::seconds(60)) {
    auto fim = std::chrono::steady_clock::now() + prazo;
    while (std::chrono::steady_clock::now() < fim) {
      if (condicao()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condicao();
  }
  bool esperar_envios(std::size_t n, std::chrono::seconds prazo = std::chrono::seconds(60)) {
    return hub.esperar(HubFalso::Rota::status, n, prazo);
  }
  std::string log() const { return ler_texto(dados("agente.log")).value_or(""); }
  bool no_log(const std::string& trecho) const { return log().find(trecho) != std::string::npos; }
  // The log's messages without their date and time, one per line.
  std::string mensagens() const {
    std::string r;
    std::istringstream in(log());
    for (std::string linha; std::getline(in, linha);) r += (linha.size() > 21 ? linha.substr(21) : linha) + "\n";
    return r;
  }
  std::vector<Json> envios() const {
    std::vector<Json> r;
    for (const auto& p : hub.pedidos(HubFalso::Rota::status)) r.push_back(p.json);
    return r;
  }

  std::thread fio;
  plataforma::ResultadoProcesso resultado;
  int pid = 0;
};

}  // namespace oskel::teste
