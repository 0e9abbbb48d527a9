/*
 * Checks rule-based device identification at three levels. pontuar turns a JSON record into points
 * per type plus a list of reasons, decidir picks a type and a confidence from such points, and
 * classificar goes from record to final result in one call. Many cases are table rows holding a
 * record and its exact expected numbers, so changing the weight of a rule means recomputing the
 * rows that use it. The tests share no state and can run in any order.
 */
#include "core/identificacao/classifier.hpp"

#include <gtest/gtest.h>

#include <map>

namespace oskel::classifier {
namespace {

// A type that never scored has no entry in the list, so it reads as 0. A row expecting 0 therefore
// passes both for an absent type and for one stored with 0 points.
int pontos_de(const detalhe::Pontuacao& p, std::string_view tipo) {
  for (const auto& [t, n] : p.pontos)
    if (t == tipo) return n;
  return 0;
}

TEST(Classificador, ResultadosConhecidos) {
  struct Caso {
    const char* registro;
    std::string_view tipo;
    // Row one shows how the value arises: 30 + 45 * 1 + 25 * (136 - 75) / 136 = 86.2, giving 86.
    // The middle factor is the top score over 110, capped at 1, and the last is the lead over the
    // runner-up.
    int confianca;
    std::map<std::string_view, int> pontos;  // the scores the result comes from
  } casos[] = {
      {R"({"categoria_oui": "cftv", "portas": [80, 554, 8000], "title": "DS-2CD2143G0-I",
           "modelo": "DS-2CD2143G0-I", "onvif": true})",
       CAMERA,
       86,
       {{CAMERA, 136}, {NVR, 75}, {DVR, 54}}},
      {R"({"categoria_oui": "cftv", "portas": [80, 554, 34567, 37777], "title": "NVD 3116", "modelo": "NVD 3116"})",
       NVR,
       87,
       {{NVR, 159}, {DVR, 80}, {CAMERA, 61}}},
      {R"({"categoria_oui": "impressora", "portas": [80, 515, 631, 9100], "title": "LaserJet"})",
       IMPRESSORA,
       98,
       {{IMPRESSORA, 250}}},
      {R"({"categoria_oui": "computador", "portas": [135, 139, 445, 3389], "nome": "DESKTOP-A1B2C3"})",
       PC_WIN,
       96,
       {{PC_WIN, 173}, {NAS, 30}}},
      {R"({"categoria_oui": "rede", "portas": [22, 23, 53, 80, 8291], "server": "Mikrotik HttpProxy"})",
       ROTEADOR,
       92,
       {{ROTEADOR, 108}, {SWITCH, 31}}},
      {R"({"fabricante": "Apple", "categoria_oui": "computador", "portas": [22, 5900], "nome": "iPhone-de-Joao"})",
       MOBILE,
       55,
       {{MOBILE, 55}, {PC_LINUX, 50}}},
      {R"({"categoria_oui": "cftv", "portas": [80, 554, 37777], "tipo_modelo": "NVR", "modelo": "NVD 3116"})",
       NVR,
       93,
       {{NVR, 222}}},
      {R"({"categoria_oui": "cftv", "portas": [80, 554, 37777]})", CAMERA, 59, {{CAMERA, 61}, {DVR, 52}, {NVR, 52}}},
      {R"({"portas": [23]})", SWITCH, 41, {{SWITCH, 15}, {ROTEADOR, 12}, {DVR, 8}}},
      {R"({"portas": [80]})", DESCONHECIDO, 5, {}},
      {R"({})", DESCONHECIDO, 5, {}},
  };
  for (const auto& c : casos) {
    auto d = Json::parse(c.registro);
    auto r = classificar(d);
    EXPECT_EQ(r.tipo, c.tipo) << c.registro;
    EXPECT_EQ(r.confianca, c.confianca) << c.registro;
    auto p = detalhe::pontuar(d);
    // Just the listed types are compared. An empty map checks no scores, and a row may leave out a
    // runner-up that still lowers its confidence.
    for (const auto& [tipo, n] : c.pontos) EXPECT_EQ(pontos_de(p, tipo), n) << c.registro << " " << tipo;
    EXPECT_LE(r.motivos.size(), 6u);
  }
}

TEST(Classificador, MotivosNosCasosDeBorda) {
  auto modelo = classificar(Json::parse(
      R"({"categoria_oui": "cftv", "portas": [80, 554, 37777], "tipo_modelo": "NVR", "modelo": "NVD 3116"})"));
  // Stops the test here on an empty list, because calling front() on an empty vector is undefined
  // behaviour.
  ASSERT_FALSE(modelo.motivos.empty());
  EXPECT_EQ(modelo.motivos.front(), "Modelo reconhecido: NVD 3116 → NVR");

  // Without a model text the description names the model.
  auto por_descricao =
      classificar(Json::parse(R"({"tipo_modelo": "DVR", "desc_modelo": "detectado por 'xvr'", "nome": "x"})"));
  EXPECT_EQ(por_descricao.motivos.front(), "Modelo reconhecido: detectado por 'xvr' → DVR");

  auto so_porta = classificar(Json::parse(R"({"portas": [80]})"));
  // Port 80 alone ends as unknown in the first table, yet it still leaves its reason. The
  // placeholder text below is for a record with no signals at all.
  EXPECT_EQ(so_porta.motivos, std::vector<std::string>{"Portas: 80"});
  EXPECT_EQ(classificar(Json::object()).motivos, std::vector<std::string>{"Sem sinais suficientes"});

  // Many signals: six reasons at most, the model reason first although it came seventh.
  auto cheio = classificar(Json::parse(R"({"categoria_oui": "cftv", "fabricante": "Apple Inc",
      "portas": [9000, 8000, 80, 554, 37777, 34567, 8899, 23, 4370, 22], "server": "dvr nvr camera router",
      "onvif": true, "tipo_modelo": "DVR", "modelo": "XVR 1B08", "pista_mdns": "câmera", "mac_aleatorio": true,
      "nome": "cam-portaria"})"));
  ASSERT_EQ(cheio.motivos.size(), 6u);
  EXPECT_EQ(cheio.motivos[0], "Modelo reconhecido: XVR 1B08 → DVR");
  EXPECT_EQ(cheio.motivos[1], "Fabricante: Apple Inc");
  // The ports are sorted before the list is cut to eight, so 34567 and 37777 drop out. Cutting the
  // input order first would have lost 4370 and 22 instead.
  EXPECT_EQ(cheio.motivos[3], "Portas: 22, 23, 80, 554, 4370, 8000, 8899, 9000");

  // A low score keeps every reason.
  auto fraco = detalhe::pontuar(Json::parse(R"({"pista_mdns": "impressora", "nome": "cam", "mac_aleatorio": true,
      "portas": [80, 443, 554]})"));
  // pontuar returns the reasons in the order its rules run, not in the order of the record's keys:
  // ports come first here although the record names them last.
  EXPECT_EQ(fraco.motivos, (std::vector<std::string>{"Portas: 80, 443, 554", "mDNS: impressora",
                                                     "MAC aleatório (privacidade) — típico de celular", "Nome: cam"}));
  // Three "fixed device" ports: the random MAC adds no phone points.
  EXPECT_EQ(pontos_de(fraco, MOBILE), 0);
}

TEST(Classificador, ModeloQueSoOOnvifDeuPassaPelasRegras) {
  // A facial terminal of a camera brand: the banners name no model, ONVIF gave the hardware.
  auto terminal = Json::parse(R"({"categoria_oui": "cftv", "fabricante": "Hikvision", "portas": [80, 443, 554],
      "onvif": true, "modelo": "DS-K1T671M", "extra": "ONVIF: NetworkVideoTransmitter"})");
  auto r = classificar(terminal);
  // The model text has to outweigh the vendor category, port 554 and ONVIF, which all point to a
  // camera.
  EXPECT_EQ(r.tipo, FACIAL);
  ASSERT_FALSE(r.motivos.empty());
  EXPECT_EQ(r.motivos.front(), "Modelo reconhecido: DS-K1T671M → Terminal Facial");
  // UPnP's model of a recorder, likewise.
  EXPECT_EQ(classificar(Json::parse(R"({"categoria_oui": "cftv", "portas": [80, 554], "modelo": "NVD 1416"})")).tipo,
            NVR);
  // Banners that match a rule were already asked: the model gets only its prefix points.
  auto p = detalhe::pontuar(Json::parse(R"({"title": "DS-2CD2143G0-I", "modelo": "DS-2CD2143G0-I"})"));
  // 35 is the same amount the prefix rows of SinaisIsolados expect. A higher number would mean the
  // model text had been scored a second time through the model rules.
  EXPECT_EQ(pontos_de(p, CAMERA), 35);
}

// Each row isolates one rule or one limit of it. For example, "hp" plus six hex digits scores as a
// printer name in either case, while five digits score nothing, and a port repeated three times
// counts once.
TEST(Classificador, SinaisIsolados) {
  struct Caso {
    const char* registro;
    std::string_view tipo;
    int pontos;
  } casos[] = {
      {R"({"mac_aleatorio": true})", MOBILE, 55},
      {R"({"mac_aleatorio": true, "portas": [80, 443]})", MOBILE, 25},
      {R"({"mac_aleatorio": true, "portas": [80, 443, 554]})", MOBILE, 0},
      {R"({"fabricante": "VMware, Inc."})", VM, 35},
      {R"({"nome": "hp3a4b5c"})", IMPRESSORA, 35},
      {R"({"nome": "hp3a4b5"})", IMPRESSORA, 0},
      {R"({"nome": "HP3A4B5C"})", IMPRESSORA, 35},
      // Only the first specific word counts: "facial" wins over "catraca".
      {R"({"title": "catraca facial"})", ACESSO, 50},
      {R"({"title": "catraca facial"})", FACIAL, 60 + 60},
      // Banner rows count once, whatever the number of their keywords present.
      {R"({"server": "printer laserjet cups"})", IMPRESSORA, 55},
      // Plain substring tests: "ups" inside "groups".
      {R"({"title": "groups"})", NOBREAK, 50},
      // The vendor name is not banner text.
      {R"({"fabricante": "Hikvision camera"})", CAMERA, 0},
      // The model prefixes, for models that no model rule knows.
      {R"({"modelo": "ss 9000"})", FACIAL, 35},
      {R"({"modelo": "DS-7A08NI", "tipo_modelo": ""})", NVR, 35},
      {R"({"portas": [4370]})", PONTO, 30},
      {R"({"servicos_mdns": ["_airplay._tcp", "_googlecast._tcp"]})", TV, 80},
      {R"({"servicos_mdns": ["_companion-link._tcp", "_airplay._tcp"]})", APPLE, 0},
      {R"({"servicos_mdns": ["_workstation._tcp"]})", PC_LINUX, 25},
      {R"({"portas": [554, 554, 554]})", CAMERA, 25},
  };
  // Reads the raw points instead of the final type, so scores that lose to another type can still
  // be checked. That is how one title can appear in two rows, once for ACESSO and once for FACIAL.
  for (const auto& c : casos)
    EXPECT_EQ(pontos_de(detalhe::pontuar(Json::parse(c.registro)), c.tipo), c.pontos) << c.registro << " " << c.tipo;

  // The hint is not repeated once an mDNS reason exists.
  auto p = detalhe::pontuar(Json::parse(R"({"servicos_mdns": ["_ipp._tcp"], "pista_mdns": "impressora"})"));
  EXPECT_EQ(p.motivos, std::vector<std::string>{"mDNS: serviço de impressora"});
}

// Feeds made-up scores straight to decidir to pin its limits. A DVR and an NVR 4 points apart
// become the generic recorder, but 10 points apart the leader wins. A top score of 12 stays
// unknown, while 15 is enough to name a type.
TEST(Classificador, Decisao) {
  using P = std::vector<std::pair<std::string, int>>;
  struct Caso {
    P pontos;
    std::string_view tipo;
    // 0 means the row checks the type alone; the loop below skips the confidence comparison.
    int confianca;
  } casos[] = {
      {{{"DVR", 60}, {"NVR", 64}}, GRAVADOR, 0},
      {{{"DVR", 64}, {"NVR", 60}}, GRAVADOR, 0},
      {{{"DVR", 70}, {"NVR", 60}}, DVR, 0},
      {{{"NVR", 80}}, NVR, 0},
      {{{"Roteador", 12}}, DESCONHECIDO, 12},
      {{{"Roteador", 3}}, DESCONHECIDO, 8},
      // Equal scores: the type that scored first wins.
      {{{"Roteador", 40}, {"Access Point", 40}}, ROTEADOR, 0},
      {{{"Access Point", 40}, {"Roteador", 40}}, AP, 0},
      // 30 + 45 * (22/110) + 25 * 0.5 = 51.5, which rounds to the even 52.
      {{{"Roteador", 22}, {"Access Point", 11}}, ROTEADOR, 52},
      // 43.5 -> 44 and 60.5 -> 60: both to the even neighbour.
      {{{"Roteador", 33}, {"Access Point", 33}}, ROTEADOR, 44},
      {{{"Roteador", 44}, {"Access Point", 22}}, ROTEADOR, 60},
      {{{"Roteador", 55}, {"Access Point", 55}}, ROTEADOR, 52},
      // Floor and ceiling of the range.
      {{{"Roteador", 15}, {"Access Point", 15}}, ROTEADOR, 36},
      {{{"Roteador", 500}}, ROTEADOR, 98},
  };
  for (const auto& c : casos) {
    // The reason "x" is filler, since no check here looks at the reasons.
    auto r = detalhe::decidir({c.pontos, {"x"}});
    EXPECT_EQ(r.tipo, c.tipo) << c.pontos.front().first << c.pontos.front().second;
    if (c.confianca) {
      EXPECT_EQ(r.confianca, c.confianca) << c.pontos.front().second;
    }
  }
  // Halves go to the even neighbour, so 2.5 gives 2 where std::round would give 3. The confidences
  // that land on .5 in the table above depend on this.
  EXPECT_EQ(detalhe::arredondar_par(2.5), 2);
  EXPECT_EQ(detalhe::arredondar_par(3.5), 4);
  EXPECT_EQ(detalhe::arredondar_par(3.49), 3);
}

TEST(Classificador, TiposEMenus) {
  EXPECT_EQ(TIPOS_DISPONIVEIS.size(), 25u);
  EXPECT_TRUE(eh_cftv("Câmera IP"));
  EXPECT_TRUE(eh_cftv("Interfone / Porteiro IP"));
  EXPECT_FALSE(eh_cftv("Roteador"));
  // The type name must match exactly, including case, unlike motivos_tem below, which finds "MDNS"
  // in "mDNS: AirPlay".
  EXPECT_FALSE(eh_cftv("câmera ip"));

  EXPECT_TRUE(motivos_tem({"Fabricante: X", "mDNS: AirPlay"}, "MDNS"));
  EXPECT_TRUE(motivos_tem({"Responde ONVIF"}, "onvif"));
  EXPECT_FALSE(motivos_tem({"Portas: 80"}, "mdns"));

  auto menu = tipos_para_menu({"Catraca Inner", "", "DVR", "Catraca Inner"});
  // 25 built-in types plus one: the empty string is dropped, "DVR" is already built in, and the
  // repeated "Catraca Inner" is added once.
  ASSERT_EQ(menu.size(), 26u);
  EXPECT_EQ(menu.front(), "Câmera IP");
  // Extra types go after the whole built-in list, so the unidentified entry keeps its place at
  // index 24 instead of moving to the end.
  EXPECT_EQ(menu[24], "Não identificado");
  EXPECT_EQ(menu.back(), "Catraca Inner");
}

}  // namespace
}  // namespace oskel::classifier
