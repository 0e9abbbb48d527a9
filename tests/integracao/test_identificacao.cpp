// Identification of every simulated device by the probes themselves, field by field, and
// the multicast ONVIF probe over the whole site.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/identificacao/codigo_produto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/fingerprint/fingerprint.hpp"
#include "core/rede/motor.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"
#include "integracao/sitio.hpp"
#include "suporte/executavel.hpp"
#include "suporte/poppler.hpp"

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
      // The rules take the UPnP modelName, the operating system: what comes after them corrects it.
      {"roteador-mikrotik", "hAP ac2", "RouterOS", false, "RouterOS/6.49.10 UPnP/1.0 MikroTik UPnP/1.0",
       "RouterOS router configuration page", "", "220 hAP ac2 FTP server (MikroTik 6.49.10) ready | SSH-2.0-ROSSSH",
       "", 80},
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
      // Its DLNA server's generic modelName, as the rules read it.
      {"nas", "NAS-CONDOMINIO", "Windows Media Connect compatible (MiniDLNA)", false,
       "Linux 4.4.180+ DLNADOC/1.50 UPnP/1.0 MiniDLNA/1.3.0", "", "", "", "", 80, {"_http._tcp.local"}},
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
      // What the rules see of the units that show more only beyond them.
      {"cam-hik-3", "", "", false, "webserver", "", "", "", "", 80},
      {"nvr-intelbras-2", "", "", false, "", "WEB SERVICE", "Rtsp Server/3.0", "", "", 80},
      {"nas-2", "", "", false, "http server 1.0", "", "", "", "", 8080},
      {"chromecast-2", "8d1f2c3b-4a5e-6f70-8192-a3b4c5d6e7f8", "", false, "", "", "", "", "", 8443,
       {"_googlecast._tcp.local"}},
      {"appletv", "C07ZK1LJQ6L4", "", false, "", "", "", "", "", 0, {"_airplay._tcp.local", "_raop._tcp.local"}},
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
  esperado["10.20.30.40"] = "IPC322LB-SF28-A";  // outside the range, on the same link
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

// A field of a scan record against the rules' value: equal, unless a technique beyond the
// rules filled it (its origin says which), and then the rules had left it empty (a name: or
// gave a UUID or a serial; a model: or gave software, which is then the runner-up) and the
// value is the one the site says the unit announces.
void conferir_campo(const Json& d, const char* campo, const std::string& regra, const Json& alem) {
  const std::string origem = d.contains("origem_ident") ? texto(d["origem_ident"], campo) : "";
  if (origem.empty()) {
    EXPECT_EQ(texto(d, campo), regra) << campo;
    return;
  }
  const bool modelo_generico = std::string_view(campo) == "modelo" && codigo_produto::eh_software(regra);
  if (modelo_generico) EXPECT_EQ(texto(d, "modelo_alternativo"), regra);
  EXPECT_TRUE(regra.empty() || (std::string_view(campo) == "nome" && fingerprint::nome_sem_sentido(regra)) ||
              modelo_generico)
      << campo << ": a regra dizia '" << regra << "', " << origem << " trocou por '" << texto(d, campo) << "'";
  if (alem.contains(campo)) {
    EXPECT_EQ(texto(d, campo), texto(alem, campo)) << campo;
  }
}

// The command line's full scan: identification runs for every address, the multicast ONVIF
// step fills what it knows, the techniques beyond the rules fill only what the rules left
// empty, and the table shows name, model and web address.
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
    const Json alem = dispositivo.entrada.value("alem", Json::object());
    conferir_campo(d, "nome", e.nome, alem);
    conferir_campo(d, "modelo", e.modelo, alem);
    conferir_campo(d, "server", e.server, alem);
    conferir_campo(d, "tipo_modelo", e.tipo_modelo, alem);
    EXPECT_EQ(flag(d, "onvif"), e.onvif);
    EXPECT_EQ(texto(d, "title"), e.title);
    EXPECT_EQ(texto(d, "rtsp"), e.rtsp);
    EXPECT_EQ(texto(d, "extra"), e.extra);
    EXPECT_EQ(lista_texto(d, "servicos_mdns"), e.servicos_mdns);
    EXPECT_EQ(inteiro(d, "porta_web").value_or(0), e.porta_web);
    if (texto(d, "nome").empty() && texto(d, "modelo").empty()) continue;
    // The table line of the device carries its name, model and web address.
    auto inicio = r.saida.find("\n" + dispositivo.ip + " ");
    ASSERT_NE(inicio, std::string::npos);
    auto linha = r.saida.substr(inicio + 1, r.saida.find('\n', inicio + 1) - inicio - 1);
    EXPECT_NE(linha.find(texto_util::cortar_utf8(texto(d, "nome"), 20)), std::string::npos) << linha;
    EXPECT_NE(linha.find(texto_util::cortar_utf8(texto(d, "modelo"), 18)), std::string::npos) << linha;
    EXPECT_NE(linha.find(fingerprint::url_acesso(d)), std::string::npos) << linha;
  }
  EXPECT_GE(comparados, 25);
}

// ---- beyond the rules ------------------------------------------------------------------------

// Every unit of the site (the ones outside its range too) whose profile has the section.
std::vector<Json> unidades_com(const Sitio& sitio, const char* secao) {
  std::vector<Json> r;
  for (const char* lista : {"dispositivos", "fora_da_faixa"})
    for (const auto& d : sitio.descricao().value(lista, Json::array()))
      if (d.contains("perfil") && d["perfil"].contains(secao)) r.push_back(d);
  return r;
}

TEST(IdentificacaoNoSitio, PerguntasDosFabricantesOuvemCadaUnidade) {
  OSKEL_SITIO_OU_PULAR(sitio);
  rede::Motor m;
  for (const char* protocolo : {"sadp", "dhdiscover"}) {
    SCOPED_TRACE(protocolo);
    auto respostas = std::string(protocolo) == "sadp" ? m.rodar(fingerprint::sadp(m, std::chrono::seconds(2)))
                                                      : m.rodar(fingerprint::dhdiscover(m, std::chrono::seconds(2)));
    std::map<std::string, Json> por_mac;
    for (const auto& r : respostas) por_mac[texto(r, "mac")] = r;
    std::map<std::string, Json> esperado;
    for (const auto& u : unidades_com(sitio, protocolo)) {
      auto mac = texto_util::substituir_todos(texto(u, "mac"), ":", "");
      esperado[mac] = u;
    }
    ASSERT_EQ(por_mac.size(), esperado.size());
    for (const auto& [mac, u] : esperado) {
      SCOPED_TRACE(texto(u, "id"));
      ASSERT_TRUE(por_mac.count(mac));
      const auto& r = por_mac[mac];
      const auto& perfil = u["perfil"][protocolo];
      EXPECT_EQ(texto(r, "ip"), texto(u, "ip"));
      EXPECT_EQ(texto(r, "modelo"), texto(perfil, "modelo"));
      EXPECT_EQ(texto(r, "serial"), texto(perfil, "serial"));
      if (std::string(protocolo) == "sadp") {
        EXPECT_EQ(r["ativado"], perfil.value("ativado", true));
      }
    }
  }
}

TEST(IdentificacaoNoSitio, BuscaSsdpMulticastOuveQuemCalaNaBuscaDireta) {
  OSKEL_SITIO_OU_PULAR(sitio);
  rede::Motor m;
  auto todos = m.rodar(fingerprint::ssdp_multicast(m, std::chrono::seconds(2)));
  std::set<std::string> ouvidos, esperados;
  for (const auto& [ip, _] : todos) ouvidos.insert(ip);
  for (const auto& u : unidades_com(sitio, "ssdp")) esperados.insert(texto(u, "ip"));
  EXPECT_EQ(ouvidos, esperados);
  const auto& nas = sitio.dispositivo("nas-2");
  EXPECT_TRUE(m.rodar(fingerprint::ssdp(m, nas.ip)).empty());
  EXPECT_EQ(texto(todos[nas.ip], "location"), "http://" + nas.ip + ":8080/description.xml");
}

class VarreduraAlem : public Executavel {};

std::map<std::string, Json> por_ip(const Json& varredura) {
  std::map<std::string, Json> r;
  for (const auto& d : varredura.value("dispositivos", Json::array())) r[texto(d, "ip")] = d;
  return r;
}

// The units the site plugs in outside its range, as the scan must list them.
std::vector<Json> fora_esperados(const Sitio& sitio) {
  std::vector<Json> r;
  for (const auto& u : sitio.descricao().value("fora_da_faixa", Json::array())) {
    const auto& p = u["perfil"];
    Json e = {{"ip", texto(u, "ip")}};
    if (p.contains("sadp")) {
      e.update({{"mac", texto_util::substituir_todos(texto(u, "mac"), ":", "")},
                {"modelo", texto(p["sadp"], "modelo")}, {"ativado", p["sadp"].value("ativado", true)},
                {"protocolo", "SADP"}});
    } else if (p.contains("dhdiscover")) {
      e.update({{"mac", texto_util::substituir_todos(texto(u, "mac"), ":", "")},
                {"modelo", texto(p["dhdiscover"], "modelo")}, {"ativado", nullptr}, {"protocolo", "DHDiscover"}});
    } else {
      // ONVIF and SSDP carry no MAC; the model is the ONVIF hardware scope.
      e.update({{"mac", ""}, {"modelo", "IPC322LB-SF28-A"}, {"ativado", nullptr}, {"protocolo", "ONVIF, SSDP"}});
    }
    r.push_back(e);
  }
  std::sort(r.begin(), r.end(), [](const Json& a, const Json& b) { return ipv4::menor(texto(a, "ip"), texto(b, "ip")); });
  return r;
}

std::vector<Json> fora_obtidos(const Json& varredura) {
  std::vector<Json> r;
  for (const auto& f : varredura.value("fora_da_faixa", Json::array()))
    r.push_back({{"ip", f["ip"]}, {"mac", f["mac"]}, {"modelo", f["modelo"]}, {"ativado", f["ativado"]},
                 {"protocolo", f["protocolo"]}});
  return r;
}

// One full scan as a technician runs it (and again as an ordinary user): every value the site
// says a unit announces beyond the rules is on its record with the technique that gave it;
// the units outside the range are listed on the command line, in the JSON and in the PDF.
TEST_F(VarreduraAlem, AnunciosPreenchemOsVaziosEForaDaFaixaApareceEmTudo) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto json = tmp.caminho() / "varredura.json";
  auto pdf = tmp.caminho() / "varredura.pdf";
  auto r = rodar({"--varrer", sitio.alvo(), "--json", json.string(), "--pdf", pdf.string()}, std::chrono::seconds(120));
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto lido = ler_json(json);
  ASSERT_TRUE(lido);
  auto registros = por_ip(*lido);
  for (const auto& d : sitio.dispositivos()) {
    if (!d.entrada.contains("alem")) continue;
    SCOPED_TRACE(d.id);
    const Json& reg = registros[d.ip];
    for (const auto& [campo, valor] : d.entrada["alem"].items()) {
      EXPECT_EQ(reg.value(campo, Json()), valor) << campo;
      EXPECT_TRUE(reg.contains("origem_ident") && reg["origem_ident"].contains(campo)) << campo;
    }
  }
  // A name the unit announces names it where the rules would only give its type and model.
  EXPECT_EQ(texto(registros[sitio.dispositivo("nvr-intelbras-2").ip], "apelido"), "NVR Bloco B");
  EXPECT_EQ(texto(registros[sitio.dispositivo("nvr-intelbras-2").ip], "apelido_origem"), "descoberta do fabricante");
  EXPECT_EQ(texto(registros[sitio.dispositivo("chromecast-2").ip], "apelido"), "TV Quarto");

  EXPECT_EQ(fora_obtidos(*lido), fora_esperados(sitio));
  auto secao = r.saida.find("Equipamentos fora da faixa (3)");
  ASSERT_NE(secao, std::string::npos) << r.saida;
  auto linha = r.saida.substr(r.saida.find("\n192.168.1.64 ", secao) + 1);
  linha = linha.substr(0, linha.find('\n'));
  EXPECT_NE(linha.find("NÃO ATIVADO"), std::string::npos) << linha;
  EXPECT_NE(linha.find("C0:56:E3:0E:00:64"), std::string::npos) << linha;
  auto texto_pdf_lido = texto_pdf(pdf);
  EXPECT_NE(texto_pdf_lido.find("Equipamentos fora da faixa"), std::string::npos);
  EXPECT_NE(texto_pdf_lido.find("NÃO ATIVADO"), std::string::npos);
  EXPECT_NE(texto_pdf_lido.find("10.20.30.40"), std::string::npos);

  // Without root: the same multicast questions, the same answers; and with the site's logins,
  // what the recorder's channels and the cameras' own pages say, no password anywhere.
  std::filesystem::permissions(tmp.caminho(), std::filesystem::perms::all);
  for (auto pasta : {programa(), tmp.caminho() / "casa"}) std::filesystem::permissions(pasta, std::filesystem::perms::all);
  std::filesystem::permissions(exe, std::filesystem::perms::all);
  auto json_comum = tmp.caminho() / "comum.json";
  // The logins from a file only the technician reads, out of the list of processes.
  auto logins = tmp.caminho() / "logins.txt";
  std::ofstream(logins) << "# logins do site\nadmin:Hik12345\nadmin:nvr2024\n";
  ASSERT_EQ(::chown(logins.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(logins, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto c = plataforma::executar({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                                 "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (tmp.caminho() / "casa").string(),
                                 exe.string(), "--varrer", sitio.alvo(), "--json", json_comum.string(), "--logins",
                                 logins.string()},
                                std::chrono::seconds(120));
  ASSERT_EQ(c.codigo, 0) << c.erros;
  auto comum = ler_json(json_comum);
  ASSERT_TRUE(comum);
  EXPECT_EQ(fora_obtidos(*comum), fora_esperados(sitio));
  auto registros_comum = por_ip(*comum);
  for (const auto& d : sitio.dispositivos()) {
    if (!d.entrada.contains("alem")) continue;
    for (const auto& [campo, valor] : d.entrada["alem"].items())
      EXPECT_EQ(registros_comum[d.ip].value(campo, Json()), valor) << d.id << " " << campo;
  }
  // The NVR's first channel shows the Hikvision camera's address: its title names it; the
  // camera's own page (ISAPI, the first login) gives its device name.
  const auto& guarita = registros_comum[sitio.dispositivo("cam-hik-3").ip];
  EXPECT_EQ(texto(guarita, "nome"), "Guarita");
  EXPECT_EQ(guarita["origem_ident"]["nome"], "canal-gravador");
  EXPECT_EQ(texto(guarita, "nome_anunciado"), "Camera Guarita");
  EXPECT_EQ(guarita["origem_ident"]["nome_anunciado"], "isapi-login");
  EXPECT_EQ(texto(guarita, "apelido"), "Guarita");
  // A camera the rules name only by brand takes its channel title; the rules' name stays.
  const auto& portao = registros_comum[sitio.dispositivo("cam-intelbras-1").ip];
  EXPECT_EQ(texto(portao, "nome"), "Intelbras");
  EXPECT_EQ(texto(portao, "apelido"), "Portão social");
  EXPECT_EQ(texto(portao, "apelido_origem"), "canal do gravador");
  EXPECT_NE(c.saida.find("Login: credenciais aceitas por"), std::string::npos) << c.saida;
  const auto tudo = c.saida + c.erros + ler_texto(json_comum).value_or("");
  for (auto segredo : {"Hik12345", "nvr2024"}) EXPECT_EQ(tudo.find(segredo), std::string::npos) << segredo;
}

}  // namespace
}  // namespace oskel::teste
