#pragma once
// What the monitor's tests share: device records and a project with one NVR group whose
// recorder answers on the loopback.
#include <map>
#include <string>
#include <vector>

#include "core/monitoramento/intelbras.hpp"
#include "core/monitoramento/monitor.hpp"
#include "suporte/servidor_http_falso.hpp"

namespace oskel::monitor::teste_monitor {

using teste::ServidorHttpFalso;

inline Dispositivo disp(const std::string& ip, const std::string& mac, const std::string& nome = "") {
  Dispositivo d = Json::object();
  d["ip"] = ip;
  d["mac"] = mac;
  if (!nome.empty()) d["apelido"] = nome;
  return d;
}

inline const std::string CHAVE_NVR = "001A3F1F0032";

inline void como_nvr(ServidorHttpFalso& s) {
  namespace c = intelbras::caminhos;
  s.responder(std::string(c::INFO_SISTEMA), "deviceType=NVD 3116 P\r\nserialNumber=5M0B7E1PAZ0032\r\n");
  s.responder(std::string(c::TITULOS), "table.ChannelTitle[0].Name=Portaria\r\ntable.ChannelTitle[1].Name=Garagem\r\n");
  s.responder(std::string(c::ESTADOS),
              "states[0].channel=0\r\nstates[0].connectionState=Connected\r\n"
              "states[1].channel=1\r\nstates[1].connectionState=Unconnected\r\n"
              "states[2].channel=2\r\nstates[2].connectionState=Connected\r\n");
  s.responder(std::string(c::CAMERAS),
              "camera[0].Channel=0\r\ncamera[0].DeviceInfo.Address=10.1.1.101\r\n"
              "camera[1].Channel=2\r\ncamera[1].Enable=false\r\n");
}

// The project of one recorder group: the NVR (on the fake's port) and a camera.
struct ProjetoNvr {
  std::vector<Dispositivo> dispositivos;
  std::vector<Grupo> grupos;
  std::map<std::string, std::string> nomes{{"g1", "Bloco A"}};
};

inline ProjetoNvr projeto_nvr(int porta, const std::string& senha = "admin123") {
  ProjetoNvr p;
  Dispositivo nvr = disp("127.0.0.1", "00:1A:3F:1F:00:32", "NVR Portaria");
  nvr["grupo"] = "g1";
  nvr["usuario"] = " admin ";
  nvr["senha"] = senha;
  nvr["porta_web"] = porta;
  Dispositivo cam = disp("10.0.0.40", "00:1A:3F:1E:00:40", "Câmera hall");
  cam["grupo"] = "g1";
  p.dispositivos = {nvr, cam};
  p.grupos = {Json{{"id", "g1"}, {"nome", "Bloco A"}, {"gravador", CHAVE_NVR}}};
  return p;
}

inline void definir(Monitor& m, const ProjetoNvr& p) { m.definir_alvos(p.dispositivos, p.nomes, p.grupos); }

}  // namespace oskel::monitor::teste_monitor
