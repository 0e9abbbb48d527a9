// Identification of every simulated device by the probes themselves, field by field, and
// the multicast ONVIF probe over the whole site.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/identificacao/fingerprint/fingerprint.hpp"
#include "core/rede/motor.hpp"
#include "core/base/texto.hpp"
#include "integracao/sitio.hpp"
#include "suporte/executavel.hpp"

namespace oskel::teste {
namespace {

// Every device of the site identified at once, as the scan does it.
const Json& identificados(const Sitio& sitio) {
  return uma_vez("identificacao", [&] {
    rede::Motor m;
    Json r = Json::object();
    const auto& ds = sitio.dispositivos();
    m.rodar(rede::em_paralelo(m, ds.size(), 24, [&](std::size_t i) -> asio::awaitable<void> {
      r[ds[i].id] = co_await fingerprint::identificar(m, ds[i].ip, ds[i].portas);
    }));
    return r;
  });
}

struct Esperado {
  const char* id;
  const char* nome;
  const char* modelo;
  bool onvif;
  const char* server;
  const char* title;
  const char* rtsp;
  const char* extra;
  const char* tipo_modelo;
  int porta_web;  // 0: none
  std::vector<std::string> servicos_mdns = {};
};

constexpr const char* SERVER_HP =
    "HP HTTP Server; HP LaserJet MFP M428fdw - W1A30A; Serial Number: PHBBL12345; Built: Thu Ja";  // cut at 90

const std::vector<Esperado>& tabela() {
  static const std::vector<Esperado> t = {
      {"roteador", "roteador", "Archer C6", false, "Linux/2.6.36, UPnP/1.0, Portable SDK for UPnP devices/1.6.19",
       "Opening...", "", "", "", 80},
      {"cam-hik-1", "HIKVISION DS-2CD2143G2-I", "DS-2CD2143G2-I", true, "webserver", "", "", "ONVIF: video encoder",
       "Câmera IP", 80},
      {"cam-hik-2", "HIKVISION DS-2CD1023G0E-I", "DS-2CD1023G0E-I", true, "App-webs/", "", "", "ONVIF: video encoder",
       "Câmera IP", 80},
      {"nvr-hik", "HIKVISION DS-7608NI-K2", "DS-7608NI-K2", true,
       "Linux/3.0.8, UPnP/1.0, Portable SDK for UPnP devices/1.6.6", "", "", "ONVIF: video encoder", "NVR", 80},
      {"cam-dahua", "Dahua", "IPC-HFW2431S-S-S2", true, "", "WEB SERVICE", "Rtsp Server/3.0",
       "ONVIF: Network Video Transmitter", "", 80},
      {"xvr-dahua", "", "XVR5108HS", false, "", "WEB SERVICE", "Rtsp Server/2.0", "", "DVR", 80},
      {"cam-intelbras-1", "Intelbras", "VIP 3230 B", true, "", "WEB SERVICE", "Rtsp Server/3.0",
       "ONVIF: Network Video Transmitter", "Câmera IP", 80},
      {"cam-dup-a", "Intelbras", "VIP 1230 B G4", true, "", "WEB SERVICE", "Rtsp Server/3.0",
       "ONVIF: Network Video Transmitter", "Câmera IP", 80},
      {"dvr-intelbras", "", "MHDX 1108", false, "", "WEB SERVICE", "Rtsp Server/2.0", "", "DVR", 80},
      {"nvr-intelbras", "Intelbras", "NVD 3116 P", true, "", "WEB SERVICE", "Rtsp Server/3.0",
       "ONVIF: Network Video Storage", "", 80},
      {"facial-intelbras", "", "SS 3530", false, "", "WEB SERVICE", "", "", "Terminal Facial", 80},
      // The model only in the realm of the protected pages the model probe asks for.
      {"facial-hik", "", "DS-K1T341AMF", false, "webserver", "", "", "", "Terminal Facial", 80},
      {"idface", "", "IDFACE", false, "lighttpd/1.4.69", "iDFace", "", "", "Terminal Facial", 80},
      {"speedface", "", "SPEEDFACE-V5L", false, "ZK Web Server", "ZKTeco", "", "", "Terminal Facial", 80},
      {"acesso-hik", "", "DS-K2604T", false, "webserver", "", "", "", "Controle de acesso", 80},
      {"ponto-henry", "", "PRIMME", false, "Henry-WebServer", "Henry - Primme SF", "", "", "Relógio de ponto", 80},
      // Port 80 only redirects to HTTPS, where the model is: nothing without following it.
      {"ponto-controlid", "", "", false, "", "", "", "", "", 80},
      {"impressora",
       "HP3CD92B3C0060",
       "",
       false,
       SERVER_HP,
       "HP LaserJet MFP M428fdw",
       "",
       "220 JD FTP Server Ready",
       "",
       80,
       {"_http._tcp.local", "_ipp._tcp.local", "_pdl-datastream._tcp.local"}},
      {"pc-recepcao", "RECEPCAO-PC", "", false, "", "", "", "", "", 0},
      {"servidor-linux", "servidor-arquivos", "", false, "", "", "",
       "220 (vsFTPd 3.0.3) | SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u10", "", 0},
      {"nas", "NAS-CONDOMINIO", "DS220+", false, "Synology/DSM/198.51.100.72", "", "", "", "", 80},
      {"iphone",
       "iPhone-de-Ana",
       "",
       false,
       "",
       "",
       "",
       "",
       "",
       0,
       {"_apple-mobdev2._tcp.local", "_companion-link._tcp.local", "_rdlink._tcp.local"}},
      {"android", "", "", false, "", "", "", "", "", 0},
      {"chromecast", "Chromecast-Sala", "", false, "", "", "", "", "", 8443, {"_googlecast._tcp.local"}},
      {"ap-unifi", "", "", false, "lighttpd/1.4.54", "", "", "SSH-2.0-dropbear_2019.78", "", 80},
      {"voip", "", "", false, "Grandstream GXP1625 1.0.11.23", "Grandstream Device Configuration", "", "", "", 80},
      {"alarme", "", "", false, "", "", "", "", "", 0},
      {"interfone", "", "VTO2202F", false, "", "WEB SERVICE", "Rtsp Server/3.0", "", "Interfone / Porteiro IP", 80},
      {"cam-uniview", "UNV", "IPC2124LB-SF28KM-G", true, "Uniview", "Web Client", "Uniview RTSP Server",
       "ONVIF: video encoder", "", 80},
      {"cam-axis",
       "axis-accc8e790121",
       "AXIS M3106-L Mk II",
       false,
       "Linux/4.9.206-axis8, UPnP/1.0, Portable SDK for UPnP devices/1.8.4",
       "",
       "",
       "",
       "",
       80,
       {"_axis-video._tcp.local"}},
      {"cam-reolink", "Reolink", "RLC-510A", true, "", "Reolink", "", "ONVIF: video encoder", "", 80},
      // Telnet option negotiation stripped from the greeting.
      {"dvr-generico", "", "", false, "uc-httpd 1.0.0", "NETSurveillance WEB", "H264DVR 1.0", "LocalHost login:", "",
       80},
  };
  return t;
}

TEST(IdentificacaoNoSitio, CadaDispositivoCampoACampo) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const Json& r = identificados(sitio);
  for (const auto& e : tabela()) {
    SCOPED_TRACE(e.id);
    ASSERT_TRUE(r.contains(e.id));
    const Json& d = r[e.id];
    EXPECT_EQ(texto(d, "nome"), e.nome);
    EXPECT_EQ(texto(d, "modelo"), e.modelo);
    EXPECT_EQ(flag(d, "onvif"), e.onvif);
    EXPECT_EQ(texto(d, "server"), e.server);
    EXPECT_EQ(texto(d, "title"), e.title);
    EXPECT_EQ(texto(d, "realm"), "");  // no device of the site challenges its root page
    EXPECT_EQ(texto(d, "rtsp"), e.rtsp);
    EXPECT_EQ(texto(d, "extra"), e.extra);
    EXPECT_EQ(texto(d, "tipo_modelo"), e.tipo_modelo);
    EXPECT_EQ(lista_texto(d, "servicos_mdns"), e.servicos_mdns);
    EXPECT_EQ(inteiro(d, "porta_web").value_or(0), e.porta_web);
    EXPECT_EQ(texto(d, "esquema_web"), e.porta_web == 0 ? "" : e.porta_web == 8443 ? "https" : "http");
  }
  // The table covers the whole site (the second of the duplicate pair answers as the first).
  EXPECT_EQ(tabela().size() + 1, sitio.dispositivos().size());
  EXPECT_EQ(r["cam-dup-b"], r["cam-dup-a"]);
}

TEST(IdentificacaoNoSitio, DescricaoDoProdutoVemDaRegraOuDaPalavra) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const Json& r = identificados(sitio);
  EXPECT_EQ(texto(r["nvr-hik"], "desc_modelo"), "Hikvision DS-76xx - NVR");
  EXPECT_EQ(texto(r["facial-intelbras"], "desc_modelo"), "Intelbras SS - Facial");
  EXPECT_EQ(texto(r["iphone"], "pista_mdns"), "Apple móvel (iPhone/iPad)");
  EXPECT_EQ(texto(r["impressora"], "pista_mdns"), "Impressora");
  EXPECT_EQ(texto(r["cam-axis"], "fabricante_fp"), "AXIS");
  EXPECT_EQ(texto(r["nas"], "fabricante_fp"), "Synology");
}

TEST(IdentificacaoNoSitio, OnvifMulticastReuneTodasAsCameras) {
  OSKEL_SITIO_OU_PULAR(sitio);
  rede::Motor m;
  auto todos = m.rodar(fingerprint::onvif_multicast(m, std::chrono::seconds(2)));
  std::map<std::string, std::string> esperado, obtido;
  for (const auto& d : sitio.dispositivos())
    if (d.entrada.contains("perfil") && d.entrada["perfil"].contains("onvif"))
      esperado[d.ip] = texto(identificados(sitio)[d.id], "modelo");
  for (const auto& [ip, r] : todos) obtido[ip] = texto(r, "hardware");
  EXPECT_EQ(obtido, esperado);
}

// The ports that decide which banners are read: a scan whose port list misses one of them
// identifies the device from less.
std::vector<int> portas_de_identificacao(const std::vector<int>& portas) {
  std::vector<int> r;
  for (int p : portas)
    if (p == 21 || p == 22 || p == 23 || p == 554 ||
        std::any_of(fingerprint::PORTAS_WEB.begin(), fingerprint::PORTAS_WEB.end(),
                    [p](const auto& w) { return w.porta == p; }))
      r.push_back(p);
  return r;
}

class VarreduraCompleta : public Executavel {};

// The command line's full scan: identification runs for every address, the multicast ONVIF
// step fills what it knows, and the table shows name, model and web address.
TEST_F(VarreduraCompleta, IdentificaCadaDispositivoEMostraNomeModeloEWeb) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto arquivo = tmp.caminho() / "varredura.json";
  auto r =
      rodar({"--varrer", sitio.alvo(), "--modo", "completo", "--json", arquivo.string()}, std::chrono::seconds(120));
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto json = ler_json(arquivo);
  ASSERT_TRUE(json && json->contains("dispositivos"));
  std::map<std::string, Json> por_ip;
  for (const auto& d : (*json)["dispositivos"]) por_ip[texto(d, "ip")] = d;

  int comparados = 0;
  for (const auto& e : tabela()) {
    SCOPED_TRACE(e.id);
    const auto& dispositivo = sitio.dispositivo(e.id);
    ASSERT_TRUE(por_ip.count(dispositivo.ip));
    const Json& d = por_ip[dispositivo.ip];
    if (portas_de_identificacao(portas(d)) != portas_de_identificacao(dispositivo.portas)) continue;
    ++comparados;
    EXPECT_EQ(texto(d, "nome"), e.nome);
    EXPECT_EQ(texto(d, "modelo"), e.modelo);
    EXPECT_EQ(flag(d, "onvif"), e.onvif);
    EXPECT_EQ(texto(d, "server"), e.server);
    EXPECT_EQ(texto(d, "title"), e.title);
    EXPECT_EQ(texto(d, "rtsp"), e.rtsp);
    EXPECT_EQ(texto(d, "extra"), e.extra);
    EXPECT_EQ(texto(d, "tipo_modelo"), e.tipo_modelo);
    EXPECT_EQ(lista_texto(d, "servicos_mdns"), e.servicos_mdns);
    EXPECT_EQ(inteiro(d, "porta_web").value_or(0), e.porta_web);
    if (!e.nome[0] && !e.modelo[0]) continue;
    // The table line of the device carries its name, model and web address.
    auto inicio = r.saida.find("\n" + dispositivo.ip + " ");
    ASSERT_NE(inicio, std::string::npos);
    auto linha = r.saida.substr(inicio + 1, r.saida.find('\n', inicio + 1) - inicio - 1);
    EXPECT_NE(linha.find(texto_util::cortar_utf8(e.nome, 20)), std::string::npos) << linha;
    EXPECT_NE(linha.find(texto_util::cortar_utf8(e.modelo, 18)), std::string::npos) << linha;
    EXPECT_NE(linha.find(fingerprint::url_acesso(d)), std::string::npos) << linha;
  }
  EXPECT_GE(comparados, 25);
}

}  // namespace
}  // namespace oskel::teste
