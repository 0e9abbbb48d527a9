// What comes after the rules: the model chosen among its sources with its runner-up, the kind
// from the clues the classifier does not read where it is weak, and the computer running the
// scan. The records are what the scan gives for the devices of the simulated site and of the
// recorded real answers (tests/integracao/corpus_real).
#include "core/identificacao/evidencias.hpp"

#include <gtest/gtest.h>

#include "core/identificacao/nomeador.hpp"

namespace oskel::evidencias {
namespace {

// Builds one evidence entry in the shape the records carry: the technique that read it, the field
// it was in and the raw value.
Json ev(const char* tecnica, const char* campo, const char* valor) {
  return {{"tecnica", tecnica}, {"campo", campo}, {"valor", valor}};
}

// One record and the outcome expected for it. The runner-up and its origin are blank when the
// sources agree or when nothing else in the evidence reads as a model.
struct CasoModelo {
  const char* nome;
  // The record before the choice: modelo is what the rules had already set, evidencias what each
  // technique read.
  Dispositivo d;
  const char* modelo;
  const char* origem;  // "" when the record's value stayed as the rules gave it
  const char* alternativo;
  const char* origem_alternativo;
};

TEST(ConcluirModelo, CodigoDoProprioEquipamentoVenceTextoGenerico) {
  // In the first row the rules gave "RouterOS", which UPnP also says. The FTP greeting names the
  // product, so "hAP ac2" becomes the model with origin "ftp", and "RouterOS" moves to
  // modelo_alternativo with origin "upnp". In the NAS row the same code comes from two techniques
  // and the origin recorded is "mdns-txt", not "upnp".
  const CasoModelo casos[] = {
      {"roteador com o sistema no modelName",
       {{"modelo", "RouterOS"},
        {"evidencias",
         {ev("upnp", "modelName", "RouterOS"), ev("upnp", "modelNumber", "6.49.10"), ev("upnp", "friendlyName", "hAP ac2"),
          ev("ftp", "saudacao", "220 hAP ac2 FTP server (MikroTik 6.49.10) ready"),
          ev("ssh", "saudacao", "SSH-2.0-ROSSSH")}}},
       "hAP ac2", "ftp", "RouterOS", "upnp"},
      {"NAS com o modelName genérico do servidor DLNA",
       {{"modelo", "Windows Media Connect compatible (MiniDLNA)"},
        {"evidencias",
         {ev("upnp", "modelName", "Windows Media Connect compatible (MiniDLNA)"), ev("upnp", "modelNumber", "DS220+"),
          ev("mdns-txt", "model", "DS220+"), ev("http-titulo", "title", "NAS-CONDOMINIO - Synology DiskStation")}}},
       "DS220+", "mdns-txt", "Windows Media Connect compatible (MiniDLNA)", "upnp"},
      {"título com o código, sem modelo das regras",
       {{"modelo", ""}, {"evidencias", {ev("http-titulo", "title", "WV-NS202A Network Camera")}}},
       "WV-NS202A", "http-titulo", "", ""},
      {"o nome completo do mDNS e o código do título são o mesmo modelo",
       {{"modelo", "HP LaserJet MFP M428fdw"},
        {"origem_ident", {{"modelo", "mdns-txt"}}},
        {"evidencias",
         {ev("http-titulo", "title", "HP LaserJet MFP M428fdw"),
          ev("http-server", "server", "HP HTTP Server; HP LaserJet MFP M428fdw - W1A30A; Serial Number: PHBBL12345"),
          ev("mdns-txt", "ty", "HP LaserJet MFP M428fdw")}}},
       "HP LaserJet MFP M428fdw", "mdns-txt", "", ""},
      {"um modelo que uma regra conhece fica",
       {{"modelo", "DS-2CD2143G2-I"}, {"evidencias", {ev("http-titulo", "title", "DS-2CD2143G0-I")}}},
       "DS-2CD2143G2-I", "", "DS-2CD2143G0-I", "http-titulo"},
      {"o valor das regras que nomeia um produto fica diante de um texto livre",
       {{"modelo", "Archer C6"}, {"evidencias", {ev("http-realm", "realm", "TP-LINK Wireless N Router WR841N")}}},
       "Archer C6", "", "WR841N", "http-realm"},
      {"só texto genérico: nada vira modelo",
       {{"modelo", ""},
        {"evidencias",
         {ev("upnp", "modelName", "Windows Media Connect compatible (MiniDLNA)"),
          ev("http-server", "server", "lighttpd/1.4.34"), ev("ssdp", "server", "Linux/3.14.0 UPnP/1.0 IpBridge/1.9.0")}}},
       "", "", "", ""},
      {"o que a CGI do gravador diz, de um deviceType numérico",
       {{"modelo", "NVR2X-4KS3"}, {"origem_ident", {{"modelo", "cgi-login"}}},
        {"evidencias", {ev("cgi-login", "modelo", "NVR2X-4KS3")}}},
       "NVR2X-4KS3", "cgi-login", "", ""},
      {"HNAP e o SSDP concordam",
       {{"modelo", ""},
        {"evidencias",
         {ev("ssdp", "server", "Linux,    UPnP/1.0 DCS-935L/1.0"), ev("hnap", "ModelName", "DCS-935L"),
          ev("hnap", "DeviceName", "DCS-935L")}}},
       "DCS-935L", "hnap", "", ""},
      {"o fabricante no modelNumber não é segunda leitura",
       {{"modelo", "FRITZ!Box 7590"},
        {"evidencias", {ev("upnp", "modelName", "FRITZ!Box 7590"), ev("upnp", "modelNumber", "avm")}}},
       "FRITZ!Box 7590", "", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // concluir_modelo writes into the record it is given, so each case works on a copy of its row.
    Dispositivo d = c.d;
    concluir_modelo(d);
    EXPECT_EQ(texto(d, "modelo"), c.modelo);
    // A record whose model stayed as the rules gave it may have no origem_ident. The empty default
    // makes both origins read as blank in that case.
    const Json origem = d.value("origem_ident", Json::object());
    EXPECT_EQ(texto(origem, "modelo"), c.origem);
    EXPECT_EQ(texto(d, "modelo_alternativo"), c.alternativo);
    EXPECT_EQ(texto(origem, "modelo_alternativo"), c.origem_alternativo);
    // Running it again over its own result changes nothing.
    Dispositivo de_novo = d;
    concluir_modelo(de_novo);
    // The whole record is compared, not just the model. A second run must not swap winner and
    // runner-up, nor take the model written by the first run for a new source.
    EXPECT_EQ(de_novo, d);
  }
}

// The record starts with no model and no type. From the greeting "220 NVD 3116 P ready" the rule
// takes "NVD 3116", without the "P", and its type and description are filled in along with the
// model.
TEST(ConcluirModelo, ModeloNovoQueUmaRegraConheceTrazOTipo) {
  Dispositivo d = {{"modelo", ""}, {"evidencias", {ev("ftp", "saudacao", "220 NVD 3116 P ready")}}};
  concluir_modelo(d);
  EXPECT_EQ(texto(d, "modelo"), "NVD 3116");
  EXPECT_EQ(texto(d, "tipo_modelo"), "NVR");
  EXPECT_EQ(texto(d, "desc_modelo"), "Intelbras NVD");
}

// The stored technique keys are turned into readable names: "mdns-txt" is shown as "mDNS (TXT)"
// and "upnp" as "descrição UPnP". Each reading gets its own line.
TEST(ConcluirModelo, DetalhesDizemDeOndeVeioEOQueFicouDeLado) {
  Dispositivo d = {{"modelo", "DS220+"},
                   {"modelo_alternativo", "Windows Media Connect compatible (MiniDLNA)"},
                   {"origem_ident", {{"modelo", "mdns-txt"}, {"modelo_alternativo", "upnp"}}}};
  EXPECT_EQ(texto_da_escolha(d),
            "Modelo lido em: mDNS (TXT)\nOutra leitura do modelo: Windows Media Connect compatible (MiniDLNA) "
            "(descrição UPnP)");
  // With neither an origin nor a second reading there is nothing to explain, so the text is empty
  // although a model is present.
  EXPECT_EQ(texto_da_escolha({{"modelo", "NVD 3116 P"}}), "");
}

// A record, the type the clues must lead to, and one reason that must appear among those given.
struct CasoTipo {
  const char* nome;
  Dispositivo d;
  const char* tipo;
  const char* motivo;  // a reason the result lists
};

TEST(ClassificarComPistas, PistasDecidemOndeOClassificadorEhFracoOuEmpata) {
  // The records hold clues of different kinds: a model family, a word in a title, Server or SSDP
  // value, a UPnP device type, and a CCTV maker named in an answer. The "socket" row shows a word
  // found inside a USN, "uuid:Socket-1_0-...".
  const CasoTipo casos[] = {
      {"câmera de um fabricante que também vende TVs",
       {{"categoria_oui", "tv"}, {"fabricante", "Panasonic Corporation"}, {"portas", {80}},
        {"title", "WV-NS202A Network Camera"}, {"modelo", "WV-NS202A"}},
       "Câmera IP", "Família do modelo WV-NS202A → Câmera IP"},
      {"NVR de um fabricante que também vende access points",
       {{"categoria_oui", "rede"}, {"fabricante", "Ubiquiti Inc"}, {"portas", {80}},
        {"title", "UniFi NVR: Software Portal"}},
       "NVR", "Sinal 'nvr' em título"},
      {"câmera com Telnet aberto",
       {{"categoria_oui", "cftv"}, {"fabricante", "Bosch Security Systems"}, {"portas", {23}},
        {"extra", "Welcome to FLEXIDOME NDC-455-P 1.2.3.4 from 5.6.7.8"}, {"modelo", "NDC-455-P"}},
       "Câmera IP", "Família do modelo NDC-455-P → Câmera IP"},
      {"roteador que só se descreve por UPnP",
       {{"categoria_oui", "desconhecido"}, {"fabricante", "AVM GmbH"}, {"modelo", "FRITZ!Box 7590"},
        {"evidencias", {ev("upnp", "deviceType", "urn:schemas-upnp-org:device:InternetGatewayDevice:1")}}},
       "Roteador", "UPnP: InternetGatewayDevice → Roteador"},
      {"ponte de lâmpadas de um fabricante de TVs",
       {{"categoria_oui", "tv"}, {"fabricante", "Philips Lighting BV"}, {"portas", {80}},
        {"server", "Linux/3.14.0 UPnP/1.0 IpBridge/1.9.0"}},
       "Dispositivo IoT", "Sinal 'ipbridge' em Server"},
      {"tomada que se anuncia no USN",
       {{"categoria_oui", "rede"}, {"fabricante", "Belkin International Inc."},
        {"evidencias", {ev("ssdp", "usn", "uuid:Socket-1_0-221519K1100F55::upnp:rootdevice")}}},
       "Dispositivo IoT", "Sinal 'socket' em SSDP"},
      {"câmera pelo caminho da sua descrição UPnP",
       {{"categoria_oui", "rede"}, {"fabricante", "Edimax Technology Co. Ltd."}, {"portas", {80}},
        {"evidencias", {ev("ssdp", "location", "http://10.251.0.12:80/IPCamDesc.xml")}}},
       "Câmera IP", "Sinal 'ip cam' em SSDP"},
      {"câmera cujo servidor UPnP é de um fabricante de câmeras",
       {{"categoria_oui", "rede"}, {"fabricante", "D-Link International"}, {"server", "Cellvision UPnP/1.0"}},
       "Câmera IP", "Fabricante de CFTV nas respostas: Cellvision"},
      {"central doméstica com servidor lighttpd",
       {{"categoria_oui", "rede"}, {"fabricante", "D-Link International"}, {"portas", {80}},
        {"server", "lighttpd/1.4.34"}, {"modelo", "DCH-G020"},
        {"evidencias", {ev("hnap", "ModelDescription", "D-Link ConnectedHome Gateway"), ev("hnap", "ModuleTypes", "Gateway")}}},
       "Dispositivo IoT", "Família do modelo DCH-G020 → Dispositivo IoT"},
      {"campainha que o login identificou",
       {{"categoria_oui", "cftv"}, {"fabricante", "Amcrest Technologies"}, {"portas", {80}}, {"modelo", "AD410"}},
       "Interfone / Porteiro IP", "Família do modelo AD410 → Interfone / Porteiro IP"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The classifier is run alone first and must give another type. Without this check a row could
    // pass although the clues had contributed nothing.
    const auto antes = classifier::classificar(c.d);
    EXPECT_NE(antes.tipo, c.tipo) << "o classificador sozinho já acertava: o caso não mostra nada";
    const auto r = classificar(c.d);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_TRUE(classifier::motivos_tem(r.motivos, c.motivo)) << ::testing::PrintToString(r.motivos);
    // The list of reasons stays at six or fewer even after the clues add theirs, and a type
    // reached through clues carries a confidence of at least 25.
    EXPECT_LE(r.motivos.size(), 6u);
    EXPECT_GE(r.confianca, 25);
  }
}

TEST(ClassificarComPistas, OQueOClassificadorDecideComFirmezaFica) {
  // Each record also holds something that could pull the type elsewhere or leaves nothing to add.
  // The first has a title saying "Network Camera" against a model rule that says NVR, and the
  // rule's type must win.
  const Dispositivo casos[] = {
      // A model rule's type.
      {{"categoria_oui", "cftv"}, {"portas", {80, 554}}, {"modelo", "DS-7608NI-K2"}, {"tipo_modelo", "NVR"},
       {"title", "Network Camera"}},
      // A confident type of its own signals: the Apple TV stays "Mac / Apple", as the rules say.
      {{"categoria_oui", "computador"}, {"fabricante", "Apple, Inc."}, {"portas", {7000}},
       {"servicos_mdns", {"_airplay._tcp.local", "_raop._tcp.local"}}, {"modelo", "AppleTV11,1"}},
      // A printer whose OUI says computer.
      {{"categoria_oui", "computador"}, {"fabricante", "Hewlett Packard"}, {"portas", {80, 631, 9100}},
       {"server", "HP HTTP Server; HP Officejet 6500 E709n - CB057A"}, {"modelo", "Officejet 6500 E709n"}},
      // No clue beyond the classifier's: its guess stays.
      {{"categoria_oui", "rede"}, {"fabricante", "Edimax Technology Co. Ltd."}},
  };
  for (const auto& d : casos) {
    // Type, confidence and reasons are all compared with the classifier's own result, so a clue
    // may not even raise the confidence or append a reason when it does not decide.
    const auto c = classifier::classificar(d);
    const auto r = classificar(d);
    EXPECT_EQ(r.tipo, c.tipo) << d.dump();
    EXPECT_EQ(r.confianca, c.confianca) << d.dump();
    EXPECT_EQ(r.motivos, c.motivos) << d.dump();
  }
}

TEST(FamiliaDoModelo, TipoPeloComecoDoCodigo) {
  struct Caso {
    const char* modelo;
    const char* tipo;
  };
  // Similar beginnings must be told apart. "DS218" and "DS220+" are NAS models, while
  // "DS-7608NI-K2", with its hyphen, gets no family. "M1065-LW" is a camera, but "M428fdw" is a
  // printer.
  const Caso casos[] = {
      {"DCS-935L", "Câmera IP"},        {"M1065-LW", "Câmera IP"},       {"NVR2X-4KS3", "NVR"},
      {"DH-XVR5108C-X", "DVR"},         {"AD410", "Interfone / Porteiro IP"}, {"FRITZ!Box 7590", "Roteador"},
      {"hAP ac2", "Roteador"},          {"R6100", "Roteador"},           {"WR841N", "Roteador"},
      {"DS218", "Servidor / NAS"},      {"DS220+", "Servidor / NAS"},    {"TS-253D", "Servidor / NAS"},
      {"MFC-L5900DW", "Impressora"},    {"HP LaserJet MFP M428fdw", "Impressora"}, {"GXP1625", "Telefone VoIP"},
      {"DCH-G020", "Dispositivo IoT"},  {"AppleTV11,1", "TV / Media player"},
      // A Hikvision recorder is no Synology, a LaserJet's number alone no camera.
      {"DS-7608NI-K2", ""},             {"M428fdw", "Impressora"},      {"RouterOS", ""},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::tipo_da_familia(c.modelo), c.tipo) << c.modelo;
}

TEST(EsteComputador, OComputadorDaVarreduraComSeuNomeETipo) {
  // Three devices: another host, the computer that runs the scan, and one that is offline. Just
  // the second has an address in the list passed below.
  std::vector<Dispositivo> ds = {{{"ip", "10.251.0.10"}, {"nome", ""}},
                                 {{"ip", "10.251.0.250"}, {"nome", ""}, {"portas", {22}}},
                                 {{"ip", "10.251.0.251"}, {"offline", true}}};
  // The list of the computer's own addresses includes the loopback one, which matches no device;
  // one match is enough for the call to return true.
  EXPECT_TRUE(marcar_este_computador(ds, {"127.0.0.1", "10.251.0.250"}, "notebook-tecnico"));
  EXPECT_FALSE(ds[0].contains("este_computador"));
  const auto& eu = ds[1];
  EXPECT_TRUE(flag(eu, "este_computador"));
  EXPECT_EQ(texto(eu, "nome"), "notebook-tecnico");
  // The kind follows the system the program was built for, not the open port 22, so the expected
  // type differs between Windows and the others.
  const auto c = classificar(eu);
#ifdef _WIN32
  EXPECT_EQ(c.tipo, "Computador Windows");
#else
  EXPECT_EQ(c.tipo, "Computador Linux/Unix");
#endif
  // The mark replaces the usual reasoning: this is the one reason listed.
  EXPECT_EQ(c.motivos, std::vector<std::string>{MOTIVO_ESTE_COMPUTADOR});
  EXPECT_EQ(nomeador::sugerir(eu).nome, "Este computador");
  EXPECT_EQ(nomeador::sugerir(eu).origem, "este computador");
  // When none of the own addresses is among the devices, the call reports it by returning false.
  EXPECT_FALSE(marcar_este_computador(ds, {"192.0.2.1"}, "x"));
}

// The scan never hears its own address's MAC; the interface's is what a typed name is kept by.
TEST(EsteComputador, SemMacTomaODaInterfaceSemTrocarUmQueJaTem) {
  // The MAC the scan saw, the one the network interface reports, and the one the record must end
  // up with.
  struct Caso {
    std::string mac_visto, da_interface, esperado;
  };
  // The interface's "08:00:27:aa:bb:cc" is stored as "080027AABBCC", without separators and in
  // capitals. A text that is no MAC, such as "nada", leaves the field blank, and a MAC already
  // seen is kept even when the interface reports another.
  for (const auto& c : {Caso{"", "08:00:27:aa:bb:cc", "080027AABBCC"}, Caso{"", "", ""}, Caso{"", "nada", ""},
                        Caso{"001A3F000001", "080027AABBCC", "001A3F000001"}}) {
    std::vector<Dispositivo> ds = {{{"ip", "10.251.0.250"}, {"mac", c.mac_visto}}};
    ASSERT_TRUE(marcar_este_computador(ds, {"10.251.0.250"}, "pc", {{"10.251.0.250", c.da_interface}}));
    EXPECT_EQ(texto(ds[0], "mac"), c.esperado) << c.da_interface;
  }
}

}  // namespace
}  // namespace oskel::evidencias
