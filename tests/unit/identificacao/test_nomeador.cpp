#include "core/identificacao/nomeador.hpp"

#include <gtest/gtest.h>

namespace oskel::nomeador {
namespace {

std::vector<Dispositivo> nove_registros() {
  return {
      Json::parse(R"({"ip": "192.168.1.10", "tipo": "Câmera IP", "nome": "CameraPortaria", "onvif": true})"),
      Json::parse(R"({"ip": "192.168.1.11", "tipo": "NVR", "nome": "", "modelo": "NVD 3116"})"),
      Json::parse(R"({"ip": "192.168.1.20", "tipo": "Computador Windows", "nome": "PC-PORTARIA"})"),
      Json::parse(R"({"ip": "192.168.1.30", "nome": "iPhone-de-Joao", "servicos_mdns": ["_companion-link._tcp"]})"),
      Json::parse(R"({"ip": "192.168.1.40", "tipo": "Câmera IP", "nome": "IPCAM"})"),
      Json::parse(R"({"ip": "192.168.1.41", "tipo": "Câmera IP", "nome": "192.168.1.41"})"),
      Json::parse(R"({"ip": "192.168.1.42", "mac": "AABBCCDDEEFF", "tipo": "Câmera IP", "nome": "AABBCCDDEEFF"})"),
      Json::parse(R"({"ip": "192.168.1.50", "tipo": "DVR", "nome": "localhost", "modelo": "MHDX 1108"})"),
      Json::parse(R"({"ip": "192.168.1.60", "tipo": "Terminal Facial"})"),
  };
}

TEST(Nomeador, SugestoesDosNoveRegistros) {
  std::pair<const char*, std::string_view> esperado[] = {
      {"Camera Portaria", ORIGEM_ONVIF}, {"NVR - NVD 3116", ORIGEM_MODELO},  {"PC-PORTARIA", ORIGEM_NETBIOS},
      {"iPhone-de-Joao", ORIGEM_MDNS},   {"Câmera IP 40", ORIGEM_TIPO},      {"Câmera IP 41", ORIGEM_TIPO},
      {"Câmera IP 42", ORIGEM_TIPO},     {"DVR - MHDX 1108", ORIGEM_MODELO}, {"Terminal Facial 60", ORIGEM_TIPO},
  };
  auto registros = nove_registros();
  for (std::size_t i = 0; i < registros.size(); ++i) {
    auto s = sugerir(registros[i]);
    EXPECT_EQ(s.nome, esperado[i].first) << i;
    EXPECT_EQ(s.origem, esperado[i].second) << i;
  }

  auto alterados = aplicar(registros);
  ASSERT_EQ(alterados.size(), 9u);
  EXPECT_EQ(registros[0]["apelido"], "Camera Portaria");
  EXPECT_EQ(registros[0]["apelido_automatico"], true);
  EXPECT_EQ(registros[0]["apelido_origem"], "ONVIF");
  EXPECT_EQ(alterados[8]["apelido"], "Terminal Facial 60");
  EXPECT_EQ(resumo(alterados),
            "9 nome(s) preenchido(s) automaticamente: 4 por tipo, 2 por modelo, 1 por ONVIF, 1 por NetBIOS/DNS, "
            "1 por mDNS/Bonjour");
  // Counting only names the records alike and says the same.
  auto contados = nove_registros();
  EXPECT_EQ(resumo(aplicar_contando(contados)), resumo(alterados));
  EXPECT_EQ(contados, registros);

  // A second pass finds every device named.
  EXPECT_TRUE(aplicar(registros).empty());
  EXPECT_EQ(resumo(std::vector<Dispositivo>{}), "Nenhum nome novo encontrado.");
  EXPECT_EQ(resumo(aplicar_contando(registros)), "Nenhum nome novo encontrado.");
}

TEST(Nomeador, OrigensDoNome) {
  struct Caso {
    const char* registro;
    std::string_view origem;
  } casos[] = {
      {R"({"nome": "Portaria", "onvif": true, "servicos_mdns": ["_http._tcp"]})", ORIGEM_ONVIF},
      {R"({"nome": "Portaria", "servicos_mdns": ["_http._tcp"], "porta_web": 80, "title": "X"})", ORIGEM_MDNS},
      {R"({"nome": "Portaria", "porta_web": 80, "title": "Login"})", ORIGEM_WEB},
      {R"({"nome": "Portaria", "porta_web": 80})", ORIGEM_NETBIOS},
      {R"({"nome": "admin", "fabricante_fp": "Garagem Subsolo"})", ORIGEM_ONVIF},
      {R"({"modelo": "  DS-2CD1043 "})", ORIGEM_MODELO},
  };
  for (const auto& c : casos) EXPECT_EQ(sugerir(Json::parse(c.registro)).origem, c.origem) << c.registro;
  EXPECT_EQ(sugerir(Json::parse(R"({"modelo": "  DS-2CD1043 "})")).nome, "DS-2CD1043");
  EXPECT_EQ(sugerir(Json::parse(R"({"tipo": "Câmera IP"})")).nome, "");
  EXPECT_EQ(sugerir(Json::object()).nome, "");
}

TEST(Nomeador, LimpezaEUtilidade) {
  struct Caso {
    const char* bruto;
    const char* limpo;  // empty: the name is not useful
  } casos[] = {
      {"CameraPortaria", "Camera Portaria"},
      {"  portaria.LOCAL ", "portaria"},
      {"nvr-garagem.localdomain", "nvr-garagem"},
      {"Sala_de%20Reuniao", "Sala de Reuniao"},
      {"__Recepcao__", "Recepcao"},
      {"cam-01", ""},
      {"cam", ""},
      {"CAMERA_2", "CAMERA 2"},  // underscores are blanks by then: only hyphens meet the patterns
      {"abcdef", ""},
      {"ipc-123", ""},
      {"ESP_3A4B5C", "ESP 3A4B5C"},  // the underscore became a blank: no pattern matches
      {"esp-3a4b5c", ""},
      {"device-7", ""},
      {"ab", ""},
      {"1234567890123456789012345678901234567890123456789", ""},  // 49 characters
      {"Recepcao-Bloco-A-Terreo-Sala-Reunioes-Principal", "Recepcao-Bloco-A-Terreo-Sala-Reunioes-Principal"},
      {"10.0.0", ""},
      {"10-0-0-7", ""},
      {"android-3f2a91", ""},
      {"android_tablet", "android tablet"},
      {"Câmera", ""},
      {"HIKVISION", ""},
      {"Portão Garagem", "Portão Garagem"},
      // No-break spaces are white space too: trimmed before the suffix, collapsed inside.
      {"\u00a0Portaria\u00a0 Norte.local\u00a0", "Portaria Norte"},
      {"\u00a0cam-01", ""},
  };
  for (const auto& c : casos) {
    auto limpo = detalhe::limpar(c.bruto);
    bool util = detalhe::util(limpo, "192.168.1.9", "AABBCCDDEEFF");
    EXPECT_EQ(util ? limpo : "", c.limpo) << c.bruto;
  }
  // A long glued word with a blank or a hyphen is left as it is.
  EXPECT_EQ(detalhe::limpar("CameraPortaria-2"), "CameraPortaria-2");
  EXPECT_EQ(detalhe::limpar("camPorta"), "camPorta");
  // The address and the MAC in any separator form.
  EXPECT_FALSE(detalhe::util("192-168-1-9", "192.168.1.9", ""));
  EXPECT_FALSE(detalhe::util("aa:bb:cc:dd:ee:ff", "", "AABBCCDDEEFF"));
  EXPECT_TRUE(detalhe::util("Cam Portaria", "", "AABBCCDDEEFF"));
}

TEST(Nomeador, NomeDoTecnicoPrevalece) {
  std::vector<Dispositivo> lista = {
      Json::parse(R"({"ip": "10.0.0.5", "apelido": "Câmera 01 - Portaria", "nome": "CameraGaragem", "onvif": true})"),
      Json::parse(R"({"ip": "10.0.0.6", "apelido": "Câmera IP 6", "tipo": "Câmera IP"})"),
  };
  EXPECT_TRUE(aplicar(lista).empty());
  EXPECT_EQ(lista[0]["apelido"], "Câmera 01 - Portaria");
  EXPECT_FALSE(lista[0].contains("apelido_automatico"));

  auto alterados = aplicar(lista, /*sobrescrever=*/true);
  ASSERT_EQ(alterados.size(), 1u);  // the second one already carries its suggestion
  EXPECT_EQ(lista[0]["apelido"], "Camera Garagem");
}

// A router answering at two addresses with one MAC is one device with one name: its first
// address's, not "Roteador 254" for the second.
TEST(Nomeador, UmMacEmDoisIpsTemUmNome) {
  std::vector<Dispositivo> lista = {
      Json::parse(R"({"ip": "10.0.0.1", "mac": "50C7BF1A0001", "tipo": "Roteador", "nome": "roteador"})"),
      Json::parse(R"({"ip": "10.0.0.30", "mac": "001A3F1E0030", "tipo": "Câmera IP"})"),
      Json::parse(R"({"ip": "10.0.0.254", "mac": "50C7BF1A0001", "tipo": "Roteador"})"),
  };
  aplicar(lista);
  EXPECT_EQ(texto(lista[0], "apelido"), texto(lista[2], "apelido"));
  EXPECT_EQ(texto(lista[2], "apelido_origem"), texto(lista[0], "apelido_origem"));
  EXPECT_EQ(texto(lista[1], "apelido"), "Câmera IP 30");
  // And a second run over a list where one leg already carries its automatic name.
  lista[2].erase("apelido");
  aplicar(lista);
  EXPECT_EQ(texto(lista[2], "apelido"), texto(lista[0], "apelido"));
}

}  // namespace
}  // namespace oskel::nomeador
