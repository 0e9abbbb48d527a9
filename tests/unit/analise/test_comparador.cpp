/*
 * Compares an earlier survey with the present scan and checks the rows, the summary and the marks
 * that result. comparar takes both lists, returns rows with a situation and a detail plus a
 * summary of counts, and writes its DHCP marks into the present records. The summary and warning
 * texts are then built from those results. aplicar_substituicoes takes the rows and copies name
 * and place into the present list, so in normal use it comes after comparar. The tests share a
 * frozen clock, which makes the summary's date predictable.
 */
#include "core/analise/comparador.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/base/tempo.hpp"
#include "suporte/lista_json.hpp"

namespace oskel {
namespace {

using comparador::Linha;

using teste::lista_json;

// situation, address and detail of each row, in the order given.
std::vector<std::vector<std::string>> resumir(const std::vector<Linha>& linhas) {
  std::vector<std::vector<std::string>> r;
  for (const auto& l : linhas) r.push_back({texto(l, "situacao"), texto(l, "ip"), texto(l, "detalhe")});
  return r;
}

// Freezes the clock at 12/07/2026 15:30, the date that the summaries carry. The clock is set for
// the whole program, so TearDown gives it back; otherwise tests that run later would see the
// frozen time.
class Comparador : public ::testing::Test {
 protected:
  void SetUp() override {
    tempo::definir_relogio([] { return tempo::ler_data_hora("12/07/2026 15:30").value(); });
  }
  void TearDown() override { tempo::definir_relogio({}); }
};

// Each device stands for one outcome. At .10 the address is the same, but the MAC is new and the
// old one is nowhere: replaced. The MAC of .11 answers at .15: moved. For .50 neither MAC nor
// address is left: gone. At .60 both are unknown: new.
TEST_F(Comparador, CameraTrocadaDvrSumiuDhcpENovo) {
  auto antes = lista_json(R"([
    {"ip": "192.168.1.10", "mac": "58108C112233", "tipo": "Câmera IP", "modelo": "VIP 3230 B",
     "apelido": "Câmera 01", "local": "Portaria"},
    {"ip": "192.168.1.11", "mac": "0C75D2AABBCC", "tipo": "Câmera IP", "modelo": "DS-2CD2143",
     "apelido": "Câmera 02", "local": "Garagem"},
    {"ip": "192.168.1.50", "mac": "982A0A778899", "tipo": "DVR", "modelo": "MHDX 1108", "apelido": "DVR",
     "local": "Rack", "visto_em": "10/07/2026 09:00"}])");
  auto agora = lista_json(R"([
    {"ip": "192.168.1.10", "mac": "AC1EA9FFEE11", "tipo": "Câmera IP", "modelo": "VIP 5280 Z", "apelido": ""},
    {"ip": "192.168.1.15", "mac": "0C75D2AABBCC", "tipo": "Câmera IP", "modelo": "DS-2CD2143"},
    {"ip": "192.168.1.60", "mac": "58108C999999", "tipo": "Terminal Facial"}])");

  auto r = comparador::comparar(antes, agora);
  // Rows are grouped by situation before address, which is why .50 comes ahead of .15.
  EXPECT_EQ(resumir(r.linhas),
            (std::vector<std::vector<std::string>>{
                {"SUBSTITUÍDO", "192.168.1.10", "MAC 58:10:8C:11:22:33 → AC:1E:A9:FF:EE:11"},
                {"SUMIU", "192.168.1.50", "visto por último em 10/07/2026 09:00"},
                {"IP MUDOU (DHCP)", "192.168.1.15",
                 "IP mudou sozinho: 192.168.1.11 → 192.168.1.15. Equipamento provavelmente em DHCP."},
                {"NOVO", "192.168.1.60", "não estava na varredura anterior"}}));

  // Field order and contents of a row.
  EXPECT_EQ(r.linhas[0].dump(),
            Json::parse(R"({"situacao": "SUBSTITUÍDO", "ip": "192.168.1.10", "ip_antigo": "192.168.1.10",
      "mac": "AC1EA9FFEE11", "mac_antigo": "58108C112233", "apelido": "Câmera 01", "local": "Portaria",
      "tipo": "Câmera IP", "fabricante": "", "modelo": "VIP 5280 Z",
      "detalhe": "MAC 58:10:8C:11:22:33 → AC:1E:A9:FF:EE:11"})")
                .dump());
  EXPECT_EQ(texto(r.linhas[1], "apelido"), "DVR");
  EXPECT_EQ(texto(r.linhas[1], "local"), "Rack");
  // The present record has no name, so the row takes name and place from the old one.
  EXPECT_EQ(texto(r.linhas[2], "apelido"), "Câmera 02");
  EXPECT_EQ(texto(r.linhas[2], "local"), "Garagem");
  EXPECT_EQ(texto(r.linhas[2], "ip_anterior"), "192.168.1.11");
  EXPECT_TRUE(flag(r.linhas[2], "dhcp_suspeito"));
  EXPECT_EQ(texto(r.linhas[3], "ip_antigo"), "");
  EXPECT_EQ(texto(r.linhas[3], "apelido"), "");

  // Only the DHCP marks reach the new records.
  EXPECT_TRUE(flag(agora[1], "dhcp_suspeito"));
  EXPECT_EQ(texto(agora[1], "ip_anterior"), "192.168.1.11");
  EXPECT_FALSE(agora[0].contains("dhcp_suspeito"));
  // comparar leaves the old name in the row; the record itself gets it from aplicar_substituicoes,
  // further down.
  EXPECT_EQ(texto(agora[0], "apelido"), "");

  EXPECT_EQ(r.resumo.dump(), Json::parse(R"j({"SUBSTITUÍDO": 1, "SUMIU": 1, "IP MUDOU (DHCP)": 1, "NOVO": 1,
                                             "data": "12/07/2026 15:30"})j")
                                 .dump());
  EXPECT_EQ(comparador::texto_resumo(r.resumo), "Alterações: 1 substituído | 1 sumiu | 1 ip mudou (dhcp) | 1 novo");
  EXPECT_EQ(comparador::texto_dhcp(r.linhas),
            "Estes equipamentos mudaram de IP sozinhos e provavelmente estão em DHCP:\n"
            "  • Câmera 02 (192.168.1.11 → 192.168.1.15)\n\n"
            "Em CFTV o recomendado é IP fixo ou reserva no DHCP: se o endereço muda, a câmera some da lista do "
            "gravador.");

  // The count is of records changed: .10 takes "Câmera 01" and "Portaria", while .15 keeps its
  // empty name, as a move is no replacement.
  EXPECT_EQ(comparador::aplicar_substituicoes(r.linhas, agora), 1);
  EXPECT_EQ(texto(agora[0], "apelido"), "Câmera 01");
  EXPECT_EQ(texto(agora[0], "local"), "Portaria");
  EXPECT_EQ(texto(agora[1], "apelido"), "");
}

// Pairs of one old and one present record with the same MAC, which must give a single row and not
// one gone plus one new.
TEST_F(Comparador, MesmoEquipamentoNoMesmoOuEmOutroEndereco) {
  struct Caso {
    const char* nome;
    const char* antes;
    const char* agora;
    std::string situacao, detalhe;
  };
  // A move counts as manual when the fixed address, trimmed, equals the one now seen, whether it
  // stands in the new or the old record; fixed at .21 but seen at .20, it counts as DHCP. Ports
  // 80, 554, 37777 against 80, 8000, 443 give opened 443, 8000 and closed 554, 37777, in numeric
  // order. A field that is now missing shows as a dash, and a different name is no change.
  const std::vector<Caso> casos = {
      {"endereço fixado pelo técnico", R"({"ip": "10.0.0.5", "mac": "AA0000000001"})",
       R"({"ip": "10.0.0.20", "mac": "aa0000000001", "ip_definido_manual": " 10.0.0.20 "})", "TROCOU IP",
       "IP 10.0.0.5 → 10.0.0.20 (alteração manual registrada)"},
      {"endereço fixado no registro antigo", R"({"ip": "10.0.0.5", "mac": "AA0000000001",
       "ip_definido_manual": "10.0.0.20"})",
       R"({"ip": "10.0.0.20", "mac": "AA0000000001"})", "TROCOU IP",
       "IP 10.0.0.5 → 10.0.0.20 (alteração manual registrada)"},
      {"fixado em outro endereço", R"({"ip": "10.0.0.5", "mac": "AA0000000001"})",
       R"({"ip": "10.0.0.20", "mac": "AA0000000001", "ip_definido_manual": "10.0.0.21"})", "IP MUDOU (DHCP)",
       "IP mudou sozinho: 10.0.0.5 → 10.0.0.20. Equipamento provavelmente em DHCP."},
      {"ganhou modelo", R"({"ip": "10.0.0.5", "mac": "AA0000000001", "modelo": ""})",
       R"({"ip": "10.0.0.5", "mac": "AA0000000001", "modelo": "VIP 1130"})", "MUDOU", "modelo: — → VIP 1130"},
      {"modelo, tipo e portas", R"({"ip": "10.0.0.5", "mac": "AA0000000001", "modelo": "A", "tipo": "DVR",
       "portas": [80, 554, 37777]})",
       R"({"ip": "10.0.0.5", "mac": "AA0000000001", "modelo": "B", "portas": [80, 8000, 443]})", "MUDOU",
       "modelo: A → B; tipo: DVR → —; abriu porta(s): 443, 8000; fechou porta(s): 554, 37777"},
      {"nada mudou", R"({"ip": "10.0.0.5", "mac": "AA0000000001", "portas": [80], "apelido": "x"})",
       R"({"ip": "10.0.0.5", "mac": "AA0000000001", "portas": [80]})", "IGUAL", ""},
  };
  for (const auto& c : casos) {
    std::vector<Dispositivo> antes{Json::parse(c.antes)}, agora{Json::parse(c.agora)};
    auto r = comparador::comparar(antes, agora);
    ASSERT_EQ(r.linhas.size(), 1u) << c.nome;
    EXPECT_EQ(texto(r.linhas[0], "situacao"), c.situacao) << c.nome;
    EXPECT_EQ(texto(r.linhas[0], "detalhe"), c.detalhe) << c.nome;
    // The mark is tied to the DHCP situation alone, so a manual move or changed data must leave
    // the record unmarked.
    EXPECT_EQ(flag(agora[0], "dhcp_suspeito"), c.situacao == "IP MUDOU (DHCP)") << c.nome;
  }
}

// A match on both MAC and address must win over a match on the MAC alone, or the two legs would be
// reported as moving to each other's address.
TEST_F(Comparador, UmMacEmDoisEnderecosNaoEhDhcp) {
  // A router with two legs and a recorder with two ports, seen the same way on both visits.
  auto antes = lista_json(R"([
    {"ip": "192.168.1.1", "mac": "A4143712ABCD", "tipo": "Roteador"},
    {"ip": "10.0.0.1", "mac": "A4143712ABCD", "tipo": "Roteador"},
    {"ip": "192.168.1.50", "mac": "982A0A778899", "tipo": "NVR", "modelo": "NVD 1416"},
    {"ip": "192.168.1.51", "mac": "982A0A778899", "tipo": "NVR", "modelo": "NVD 1416"}])");
  auto agora = antes;
  agora[3]["modelo"] = "NVD 1432";  // one port answers with another model text
  auto r = comparador::comparar(antes, agora);
  EXPECT_EQ(resumir(r.linhas),
            (std::vector<std::vector<std::string>>{{"MUDOU", "192.168.1.51", "modelo: NVD 1416 → NVD 1432"},
                                                   {"IGUAL", "10.0.0.1", ""},
                                                   {"IGUAL", "192.168.1.1", ""},
                                                   {"IGUAL", "192.168.1.50", ""}}));
  for (const auto& d : agora) EXPECT_FALSE(d.contains("dhcp_suspeito")) << texto(d, "ip");
  EXPECT_EQ(comparador::texto_dhcp(r.linhas), "");

  // Only an address the MAC never had is a move.
  agora = lista_json(R"([{"ip": "192.168.1.77", "mac": "A4143712ABCD", "tipo": "Roteador"}])");
  r = comparador::comparar(antes, agora);
  EXPECT_TRUE(flag(agora[0], "dhcp_suspeito"));
  EXPECT_EQ(texto(agora[0], "ip_anterior"), "10.0.0.1");
}

TEST_F(Comparador, SubstituicaoSoQuandoOAntigoSumiuDeVez) {
  // The old camera at .10 shows up at .11; the newcomer at .10 is new, not a replacement.
  auto antes = lista_json(R"([{"ip": "10.0.0.10", "mac": "AA0000000001", "apelido": "Cam"},
                         {"ip": "10.0.0.30", "mac": "AA0000000003", "offline": true, "apelido": "Off"}])");
  auto agora =
      lista_json(R"([{"ip": "10.0.0.10", "mac": "BB0000000002"}, {"ip": "10.0.0.11", "mac": "AA0000000001"}])");
  auto r = comparador::comparar(antes, agora);
  // An old record that was already offline never counts as gone.
  EXPECT_EQ(resumir(r.linhas), (std::vector<std::vector<std::string>>{
                                   {"IP MUDOU (DHCP)", "10.0.0.11",
                                    "IP mudou sozinho: 10.0.0.10 → 10.0.0.11. Equipamento provavelmente em DHCP."},
                                   {"NOVO", "10.0.0.10", "não estava na varredura anterior"}}));
}

// A device gone before and still gone (the history brings it back offline on every visit)
// has not changed; one gone before that answers again is back, as new equipment.
TEST_F(Comparador, AusenteQueContinuaAusenteNaoEhNovo) {
  auto antes = lista_json(R"([{"ip": "10.0.0.33", "mac": "AA0000000033", "offline": true, "apelido": "Cam 33"},
                         {"ip": "10.0.0.34", "mac": "AA0000000034", "offline": true}])");
  auto agora = lista_json(R"([{"ip": "10.0.0.33", "mac": "AA0000000033", "offline": true, "apelido": "Cam 33"},
                         {"ip": "10.0.0.34", "mac": "AA0000000034"}])");
  auto r = comparador::comparar(antes, agora);
  EXPECT_EQ(resumir(r.linhas), (std::vector<std::vector<std::string>>{
                                   {"NOVO", "10.0.0.34", "não estava na varredura anterior"},
                                   {"IGUAL", "10.0.0.33", ""}}));
  // Equal rows are counted in the summary but left out of its text, so the unchanged .33 does not
  // show.
  EXPECT_EQ(comparador::texto_resumo(r.resumo), "Alterações: 1 novo");
}

// The history (or the list a partial scan joined) brings back offline the devices it no
// longer sees: one there in the survey is gone, and its address is free for a replacement.
TEST_F(Comparador, LembradoOfflineQueEstavaNaBaseSumiuEDeixaOEnderecoAoSubstituto) {
  auto antes = lista_json(R"([{"ip": "10.0.0.10", "mac": "AA0000000001", "apelido": "Cam"},
                         {"ip": "10.0.0.20", "mac": "AA0000000002", "apelido": "DVR"}])");
  // Address .10 appears twice: the remembered camera, offline, and the newcomer with another MAC.
  // They give one replaced row, with no extra row for the camera as gone. At .20 nobody took the
  // place, so the row says gone, dated from visto_por_ultimo.
  auto agora = lista_json(R"([
    {"ip": "10.0.0.10", "mac": "AA0000000001", "offline": true, "visto_por_ultimo": "11/07/2026 08:00"},
    {"ip": "10.0.0.10", "mac": "CC0000000001"},
    {"ip": "10.0.0.20", "mac": "AA0000000002", "offline": true, "visto_por_ultimo": "11/07/2026 08:00"}])");
  auto r = comparador::comparar(antes, agora);
  EXPECT_EQ(resumir(r.linhas), (std::vector<std::vector<std::string>>{
                                   {"SUBSTITUÍDO", "10.0.0.10", "MAC AA:00:00:00:00:01 → CC:00:00:00:00:01"},
                                   {"SUMIU", "10.0.0.20", "visto por último em 11/07/2026 08:00"}}));
  EXPECT_EQ(comparador::aplicar_substituicoes(r.linhas, agora), 1);
  // The offline record comes first in the list, so looking up the address without regard to
  // offline would give the name to the wrong one.
  EXPECT_EQ(texto(agora[1], "apelido"), "Cam");
  EXPECT_EQ(texto(agora[0], "apelido"), "") << "o registro lembrado não recebe o nome";
}

TEST_F(Comparador, SubstituicaoDizQuandoOTipoMudou) {
  struct Caso {
    const char *tipo_antes, *tipo_agora, *mac_antes;
    std::string detalhe;
  };
  // The type is noted when both sides have one and they differ beyond upper and lower case,
  // accented letters included. A MAC that is not twelve digits long is shown as stored, "AA01",
  // and an empty one as a dash; an old record without MAC still counts as replaced when the
  // present one has a MAC.
  const std::vector<Caso> casos = {
      {"Câmera IP", "DVR", "AA0000000001", "MAC AA:00:00:00:00:01 → BB:00:00:00:00:02 | era Câmera IP, agora DVR"},
      {"CÂMERA IP", "câmera ip", "aa0000000001", "MAC AA:00:00:00:00:01 → BB:00:00:00:00:02"},
      {"", "DVR", "AA01", "MAC AA01 → BB:00:00:00:00:02"},
      {"DVR", "", "", "MAC — → BB:00:00:00:00:02"},
  };
  for (const auto& c : casos) {
    std::vector<Dispositivo> antes{{{"ip", "10.0.0.10"}, {"mac", c.mac_antes}, {"tipo", c.tipo_antes}}};
    std::vector<Dispositivo> agora{{{"ip", "10.0.0.10"}, {"mac", "BB0000000002"}, {"tipo", c.tipo_agora}}};
    auto r = comparador::comparar(antes, agora);
    ASSERT_EQ(r.linhas.size(), 1u);
    EXPECT_EQ(texto(r.linhas[0], "situacao"), "SUBSTITUÍDO");
    EXPECT_EQ(texto(r.linhas[0], "detalhe"), c.detalhe);
  }
}

// With no MAC on either side the address is what pairs two records: .100 is equal on both lists,
// and .9 has no partner and is gone.
TEST_F(Comparador, SemMacCasaPeloEnderecoEOrdenaPorNumero) {
  auto antes = lista_json(R"([{"ip": "10.0.0.9", "apelido": "Sensor"}, {"ip": "10.0.0.100"}])");
  auto agora = lista_json(R"([{"ip": "10.0.0.100"}, {"ip": "10.0.0.10"}, {"ip": "lixo", "mac": "CC0000000001"},
                         {"ip": "10.0.0.2", "mac": "CC0000000002"}])");
  auto r = comparador::comparar(antes, agora);
  // As text .10 would come before .2; here the number decides, and an address that cannot be read
  // as one goes last in its group. No date is stored for .9, hence the dash.
  EXPECT_EQ(resumir(r.linhas),
            (std::vector<std::vector<std::string>>{{"SUMIU", "10.0.0.9", "visto por último em —"},
                                                   {"NOVO", "10.0.0.2", "não estava na varredura anterior"},
                                                   {"NOVO", "10.0.0.10", "não estava na varredura anterior"},
                                                   {"NOVO", "lixo", "não estava na varredura anterior"},
                                                   {"IGUAL", "10.0.0.100", ""}}));
  EXPECT_EQ(texto(r.linhas[0], "apelido"), "Sensor");
  EXPECT_EQ(comparador::texto_resumo(r.resumo), "Alterações: 1 sumiu | 3 novo");
}

TEST_F(Comparador, ListasIguaisNaoTemAlteracao) {
  auto antes = lista_json(R"([{"ip": "10.0.0.1", "mac": "AA0000000001", "portas": [80]}, {"ip": "10.0.0.2"}])");
  auto agora = antes;
  auto r = comparador::comparar(antes, agora);
  for (const auto& l : r.linhas) EXPECT_EQ(texto(l, "situacao"), "IGUAL");
  // The date is kept in the same object as the counts, so code that goes through the counts must
  // step over it.
  EXPECT_EQ(r.resumo.dump(), R"({"IGUAL":2,"data":"12/07/2026 15:30"})");
  EXPECT_EQ(comparador::texto_resumo(r.resumo), "Nenhuma alteração desde a última varredura.");
  EXPECT_EQ(comparador::texto_dhcp(r.linhas), "");
  EXPECT_TRUE(comparador::suspeitos_dhcp(r.linhas).empty());
}

// The rows are written by hand, without comparar, to reach the fallbacks of the name: an empty
// apelido gives way to the type, "NVR", and with neither the line says "equipamento".
TEST_F(Comparador, AvisoDeDhcpUsaNomeTipoOuEquipamento) {
  std::vector<Linha> linhas{
      {{"situacao", "IP MUDOU (DHCP)"},
       {"ip", "10.0.0.2"},
       {"ip_anterior", "10.0.0.1"},
       {"tipo", "NVR"},
       {"apelido", ""},
       {"dhcp_suspeito", true}},
      {{"situacao", "IP MUDOU (DHCP)"}, {"ip", "10.0.0.4"}, {"ip_anterior", "10.0.0.3"}, {"dhcp_suspeito", true}},
      {{"situacao", "NOVO"}, {"ip", "10.0.0.9"}}};
  auto t = comparador::texto_dhcp(linhas);
  EXPECT_NE(t.find("\n  • NVR (10.0.0.1 → 10.0.0.2)\n  • equipamento (10.0.0.3 → 10.0.0.4)\n\n"), std::string::npos)
      << t;
  EXPECT_EQ(comparador::suspeitos_dhcp(linhas).size(), 2u);
}

TEST_F(Comparador, SubstituicaoLevaNomeELocalETiraAMarcaAutomatica) {
  // Of the five rows two change a record: .1 brings a name and .3 a place. Row .2 has neither to
  // carry, .4 is no replacement and .99 is not in the present list.
  std::vector<Linha> linhas{{{"situacao", "SUBSTITUÍDO"}, {"ip", "10.0.0.1"}, {"apelido", "Câmera 01"}, {"local", ""}},
                            {{"situacao", "SUBSTITUÍDO"}, {"ip", "10.0.0.2"}, {"apelido", ""}, {"local", ""}},
                            {{"situacao", "SUBSTITUÍDO"}, {"ip", "10.0.0.3"}, {"apelido", "Auto"}, {"local", "Rack"}},
                            {{"situacao", "NOVO"}, {"ip", "10.0.0.4"}, {"apelido", "x"}},
                            {{"situacao", "SUBSTITUÍDO"}, {"ip", "10.0.0.99"}, {"apelido", "fora"}}};
  auto atuais = lista_json(R"([
    {"ip": "10.0.0.1", "apelido": "VIP-1130", "apelido_automatico": true, "apelido_origem": "ONVIF"},
    {"ip": "10.0.0.2", "apelido": "y"},
    {"ip": "10.0.0.3", "apelido": "Auto", "apelido_automatico": true},
    {"ip": "10.0.0.4", "apelido": ""}])");
  EXPECT_EQ(comparador::aplicar_substituicoes(linhas, atuais), 2);
  // The new name differs from the automatic one, so both marks go. The empty place of the row is
  // written as well, which creates the key.
  EXPECT_EQ(atuais[0].dump(), R"({"ip":"10.0.0.1","apelido":"Câmera 01","local":""})");
  EXPECT_EQ(texto(atuais[1], "apelido"), "y");
  // The device's own automatic name, carried to itself, stays automatic.
  EXPECT_TRUE(flag(atuais[2], "apelido_automatico"));
  EXPECT_EQ(texto(atuais[2], "local"), "Rack");
  EXPECT_EQ(texto(atuais[3], "apelido"), "");
}

}  // namespace
}  // namespace oskel
