#include "core/saude/gravacao.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/monitoramento/intelbras.hpp"

namespace oskel::gravacao {
namespace {

using intelbras::detalhe::kv;

const char* REMOTOS =
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.Address=10.0.0.11\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.Enable=true\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.Port=37777\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.ProtocolType=Dahua3\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.UserName=admin\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.Password=segredo123\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.Mac=00:1a:3f:1e:00:11\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_0.VideoInputs[0].Name=Portaria\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_2.Address=10.0.0.13\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_2.Enable=false\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_3.Address=10.0.0.14\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_3.Enable=true\r\n"
    "table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_3.ProtocolType=Onvif\r\n";

TEST(Gravacao, CanaisDoGravadorDahua) {
  auto canais = ler_dahua(kv(REMOTOS), {},
                          kv("states[0].channel=0\r\nstates[0].connectionState=Connected\r\n"
                             "states[1].channel=3\r\nstates[1].connectionState=Unconnected\r\n"),
                          kv("table.ChannelTitle[0].Name=Portaria\r\ntable.ChannelTitle[3].Name=Hall\r\n"));
  ASSERT_EQ(canais.size(), 2u);  // channel 3 is disabled
  EXPECT_EQ(canais[0].canal, 1);
  EXPECT_EQ(canais[0].ip, "10.0.0.11");
  EXPECT_EQ(canais[0].porta, 37777);
  EXPECT_EQ(canais[0].mac, "001A3F1E0011");
  EXPECT_EQ(canais[0].titulo, "Portaria");
  EXPECT_EQ(canais[0].conectado, true);
  EXPECT_EQ(canais[1].canal, 4);
  EXPECT_EQ(canais[1].titulo, "Hall");
  EXPECT_EQ(canais[1].conectado, false);
  for (const auto& c : canais) {
    for (const auto& campo : {c.titulo, c.protocolo, c.serial, c.modelo, c.estado})
      EXPECT_EQ(campo.find("segredo123"), std::string::npos);
  }
  // Without the remote-device configuration, the camera list gives the same channels.
  auto so_lista =
      ler_dahua({},
                kv("camera[0].Channel=0\r\ncamera[0].Enable=true\r\ncamera[0].DeviceInfo.Address=10.0.0.11\r\n"
                   "camera[1].Channel=1\r\ncamera[1].Enable=false\r\ncamera[1].DeviceInfo.Address=10.0.0.12\r\n"),
                {}, {});
  ASSERT_EQ(so_lista.size(), 1u);
  EXPECT_EQ(so_lista[0].ip, "10.0.0.11");
}

TEST(Gravacao, CanaisDoGravadorHikvision) {
  const std::string canais =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><InputProxyChannelList version=\"2.0\" "
      "xmlns=\"http://www.hikvision.com/ver20/XMLSchema\"><InputProxyChannel><id>1</id><name>Garagem</name>"
      "<sourceInputPortDescriptor><proxyProtocol>HIKVISION</proxyProtocol><addressingFormatType>ipaddress"
      "</addressingFormatType><ipAddress>10.0.0.21</ipAddress><managePortNo>8000</managePortNo><userName>admin"
      "</userName></sourceInputPortDescriptor></InputProxyChannel><InputProxyChannel><id>2</id><name>Fundos &amp; "
      "muro</name><sourceInputPortDescriptor><proxyProtocol>ONVIF</proxyProtocol><ipAddress>10.0.0.22</ipAddress>"
      "</sourceInputPortDescriptor></InputProxyChannel></InputProxyChannelList>";
  const std::string estados =
      "<InputProxyChannelStatusList><InputProxyChannelStatus><id>1</id><online>true</online><chanDetectResult>connect"
      "</chanDetectResult></InputProxyChannelStatus><InputProxyChannelStatus><id>2</id><online>false</online>"
      "<chanDetectResult>ipcStreamFail</chanDetectResult></InputProxyChannelStatus></InputProxyChannelStatusList>";
  auto c = ler_isapi(canais, estados);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].titulo, "Garagem");
  EXPECT_EQ(c[0].porta, 8000);
  EXPECT_EQ(c[0].conectado, true);
  EXPECT_EQ(c[1].titulo, "Fundos & muro");
  EXPECT_EQ(c[1].conectado, false);
  EXPECT_EQ(detalhe::familia_do_canal(c[0]), "hikvision");
  EXPECT_TRUE(ler_isapi("<InputProxyChannel><id>1", "").empty());
}

// A small site: two recorders, cameras, a printer.
struct Sitio {
  std::vector<Dispositivo> d;
  Sitio() {
    auto disp = [&](std::string ip, std::string mac, std::string tipo, std::string apelido, std::string fab) {
      d.push_back({{"ip", ip}, {"mac", mac}, {"tipo", tipo}, {"apelido", apelido}, {"fabricante", fab}});
    };
    disp("10.0.0.2", "001A3F1F0002", "NVR", "NVR Portaria", "Intelbras");     // 0
    disp("10.0.0.3", "BCAD28000003", "NVR", "NVR Fundos", "Hikvision");       // 1
    disp("10.0.0.11", "001A3F1E0011", "Câmera IP", "Portaria", "Intelbras");  // 2
    disp("10.0.0.12", "001A3F1E0012", "Câmera IP", "Garagem", "Intelbras");   // 3
    disp("10.0.0.15", "001A3F1E0014", "Câmera IP", "Hall", "Intelbras");      // 4 (was .14)
    disp("10.0.0.16", "3CD92B000016", "Impressora", "", "HP");                // 5
    disp("10.0.0.21", "BCAD28000021", "Câmera IP", "Fundos", "Hikvision");    // 6
  }
};

Canal canal(int n, std::string ip, std::string titulo, std::string mac = {}, std::string protocolo = {}) {
  Canal c;
  c.canal = n;
  c.ip = std::move(ip);
  c.titulo = std::move(titulo);
  c.mac = std::move(mac);
  c.protocolo = std::move(protocolo);
  c.conectado = true;
  return c;
}

const auto NO_ALVO = [](std::string_view ip) { return ip.substr(0, 8) == "10.0.0.1" || ip.substr(0, 8) == "10.0.0.2"; };

std::vector<std::string> tipos(const Cruzamento& c) {
  std::vector<std::string> r;
  for (const auto& a : c.achados) r.push_back(a.tipo + "@" + std::to_string(a.indice) + "#" + std::to_string(a.canal));
  std::sort(r.begin(), r.end());
  return r;
}

TEST(Gravacao, SitioSaudavelNaoTemAchado) {
  Sitio s;
  s.d.erase(s.d.begin() + 5);  // no printer on a channel: it is no camera anyway
  s.d[4]["ip"] = "10.0.0.14";
  Gravador a{0,
             "NVR Portaria (10.0.0.2)",
             "intelbras",
             "ok",
             {canal(1, "10.0.0.11", "Portaria"), canal(2, "10.0.0.12", "garagem "), canal(3, "10.0.0.14", "Hall")}};
  Gravador b{1, "NVR Fundos (10.0.0.3)", "hikvision", "ok", {canal(1, "10.0.0.21", "Fundos", {}, "HIKVISION")}};
  auto c = cruzar({a, b}, s.d, NO_ALVO);
  EXPECT_TRUE(c.achados.empty()) << ::testing::PrintToString(tipos(c));
  ASSERT_EQ(c.gravado_por.size(), 4u);
  EXPECT_EQ(texto(c.gravado_por[2][0], "titulo"), "Portaria");
  EXPECT_EQ(inteiro(c.gravado_por[5][0], "canal"), 1);
}

TEST(Gravacao, CadaAchadoDoCruzamento) {
  Sitio s;
  Gravador a{0,
             "NVR Portaria (10.0.0.2)",
             "intelbras",
             "ok",
             {canal(1, "10.0.0.11", "Entrada"),                   // title differs from "Portaria"
              canal(2, "10.0.0.19", "Lateral"),                   // nothing there
              canal(3, "10.0.0.14", "Hall"),                      // moved to .15: by title
              canal(4, "10.0.0.16", "Depósito", "001A3F1E0099"),  // a printer there now
              canal(5, "192.168.9.5", "Externa"),                 // outside the scan, disconnected
              canal(6, "10.0.0.21", "Fundos")}};                  // also on the other recorder
  a.canais[4].conectado = false;
  Gravador b{1, "NVR Fundos (10.0.0.3)", "hikvision", "ok", {canal(1, "10.0.0.21", "Fundos")}};
  auto c = cruzar({a, b}, s.d, NO_ALVO);
  EXPECT_EQ(tipos(c),
            (std::vector<std::string>{"camera_dois_gravadores@6#0", "camera_mudou@0#3", "camera_sem_gravacao@3#0",
                                      "canal_desconectado@0#5", "canal_outro_equipamento@0#4", "canal_sem_resposta@0#2",
                                      "titulo_diferente@0#1"}));
  auto de = [&](std::string_view tipo) {
    for (const auto& x : c.achados)
      if (x.tipo == tipo) return x.texto;
    return std::string();
  };
  EXPECT_NE(de("camera_mudou").find("está agora em 10.0.0.15"), std::string::npos) << de("camera_mudou");
  EXPECT_NE(de("canal_outro_equipamento").find("HP, Impressora"), std::string::npos);
  EXPECT_NE(de("titulo_diferente").find("\"Entrada\", mas a câmera 10.0.0.11 está no projeto como \"Portaria\""),
            std::string::npos);
}

TEST(Gravacao, CameraQueMudouPeloMacEGravadorNaoLido) {
  Sitio s;
  Gravador a{0, "NVR Portaria (10.0.0.2)", "intelbras", "ok", {canal(3, "10.0.0.14", "CAM 3", "001A3F1E0014")}};
  auto c = cruzar({a}, s.d, NO_ALVO);
  ASSERT_FALSE(c.achados.empty());
  EXPECT_EQ(c.achados[0].tipo, "camera_mudou");
  // A recorder that could not be read: no camera is called unrecorded.
  Gravador b{1, "NVR Fundos (10.0.0.3)", "hikvision", "senha recusada", {}};
  auto d = cruzar({a, b}, s.d, NO_ALVO);
  EXPECT_EQ(tipos(d), (std::vector<std::string>{"camera_mudou@0#3", "gravador_nao_lido@1#0"}));
}

TEST(Gravacao, NomesComoOTecnicoLe) {
  EXPECT_TRUE(detalhe::mesmo_nome("Câmera Portão", "camera portao"));
  EXPECT_TRUE(detalhe::mesmo_nome("Hall-Social", "hall social"));
  EXPECT_FALSE(detalhe::mesmo_nome("Hall", "Garagem"));
}

}  // namespace
}  // namespace oskel::gravacao
