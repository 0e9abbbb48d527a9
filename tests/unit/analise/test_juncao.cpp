// A scan joined to the list already known: only what it looked at changes, typed data stays,
// the scan's own state is replaced, and the comparison covers what it looked at.
#include "core/analise/juncao.hpp"

#include <gtest/gtest.h>

#include "core/base/tempo.hpp"
#include "suporte/lista_json.hpp"

namespace oskel::juncao {
namespace {

using teste::lista_json;

class Juncao : public ::testing::Test {
 protected:
  void SetUp() override {
    tempo::definir_relogio([] { return tempo::ler_data_hora("12/07/2026 15:30").value(); });
  }
  void TearDown() override { tempo::definir_relogio({}); }
};

std::vector<std::string> campo(const std::vector<Dispositivo>& ds, const char* nome) {
  std::vector<std::string> r;
  for (const auto& d : ds) r.push_back(d.contains(nome) ? d[nome].dump() : "-");
  return r;
}

// 40 devices on screen and a scan of .200-.210: the 40 stay as they were, the one gone inside
// the range is offline, the one found there is added.
TEST_F(Juncao, VarreduraParcialSoMexeNoQueOlhou) {
  auto tela = lista_json(R"([
    {"ip": "10.0.0.10", "mac": "AA0000000010", "apelido": "Câmera portão", "offline": false},
    {"ip": "10.0.0.20", "mac": "AA0000000020", "latencia_ms": 2.5},
    {"ip": "10.0.0.201", "mac": "AA0000000201", "apelido": "Impressora"}])");
  auto varridos = lista_json(R"([{"ip": "10.0.0.205", "mac": "AA0000000205", "vivo": true}])");
  auto r = mesclar(tela, varridos, olhado_por("10.0.0.200-210"));
  EXPECT_EQ(campo(r, "ip"),
            (std::vector<std::string>{"\"10.0.0.10\"", "\"10.0.0.20\"", "\"10.0.0.201\"", "\"10.0.0.205\""}));
  EXPECT_EQ(campo(r, "offline"), (std::vector<std::string>{"false", "-", "true", "false"}));
  EXPECT_EQ(r[1], tela[1]) << "fora da faixa: intocado";
  EXPECT_EQ(texto(r[2], "apelido"), "Impressora");
  EXPECT_EQ(texto(r[3], "visto_por_ultimo"), "12/07/2026 15:30");

  // Without a range (the agent's whole site) every device missed is offline.
  r = mesclar(tela, varridos);
  EXPECT_EQ(campo(r, "offline"), (std::vector<std::string>{"true", "true", "true", "false"}));
}

TEST_F(Juncao, OQueOTecnicoDigitouFicaOEstadoDaVarreduraNao) {
  auto tela = lista_json(R"([
    {"ip": "10.0.0.10", "mac": "AA0000000010", "apelido": "Câmera portão", "local": "Portão", "grupo": "g1",
     "usuario": "admin", "senha": "1234", "tipo": "Controle de acesso", "tipo_manual": "Controle de acesso",
     "macs_extras": ["BB0000000010"], "latencia_ms": 3.0, "dhcp_suspeito": true, "ip_anterior": "10.0.0.9",
     "portas": [80, 37777], "novo": true},
    {"ip": "10.0.0.11", "mac": "AA0000000011", "apelido": "Câmera 11", "apelido_automatico": true,
     "apelido_origem": "tipo"},
    {"ip": "10.0.0.12", "mac": "AA0000000012", "apelido": "Digitado"}])");
  auto varridos = lista_json(R"([
    {"ip": "10.0.0.10", "mac": "AA0000000010", "apelido": "", "local": "", "grupo": "", "tipo": "Câmera IP",
     "confianca": 80, "latencia_ms": null, "portas": [], "vivo": true},
    {"ip": "10.0.0.11", "mac": "AA0000000011", "apelido": "Garagem", "tipo": "Câmera IP"},
    {"ip": "10.0.0.12", "mac": "AA0000000012", "apelido": "Câmera 12", "apelido_automatico": true,
     "apelido_origem": "tipo"}])");
  auto r = mesclar(tela, varridos, olhado_por("10.0.0.0/24"));
  ASSERT_EQ(r.size(), 3u);
  const auto& cam = r[0];
  for (const char* c : {"apelido", "local", "grupo", "usuario", "senha", "tipo_manual"})
    EXPECT_EQ(cam[c], tela[0][c]) << c;
  EXPECT_EQ(texto(cam, "tipo"), "Controle de acesso") << "o tipo escolhido à mão vale sobre a classificação";
  EXPECT_EQ(inteiro(cam, "confianca"), 100);
  EXPECT_EQ(oskel::portas(cam), (std::vector<int>{80, 37777})) << "nenhuma porta achada não apaga as conhecidas";
  for (const char* c : {"macs_extras", "dhcp_suspeito", "ip_anterior", "novo"}) EXPECT_FALSE(cam.contains(c)) << c;
  EXPECT_TRUE(cam["latencia_ms"].is_null());
  // An automatic name gives way to the stored one; a typed name stays over an automatic one.
  EXPECT_EQ(texto(r[1], "apelido"), "Garagem");
  EXPECT_FALSE(r[1].contains("apelido_automatico"));
  EXPECT_EQ(texto(r[2], "apelido"), "Digitado");
  EXPECT_FALSE(r[2].contains("apelido_automatico"));
  EXPECT_FALSE(r[2].contains("apelido_origem"));
}

TEST_F(Juncao, MesmoMacEmDoisIpsEEquipamentoQueMudouDeIp) {
  auto tela = lista_json(R"([
    {"ip": "10.0.0.1", "mac": "AA00000000FF", "apelido": "Roteador"},
    {"ip": "10.0.0.254", "mac": "AA00000000FF", "apelido": "Roteador"},
    {"ip": "10.0.0.13", "mac": "AA0000000013", "apelido": "Câmera hall", "grupo": "g1"}])");
  auto varridos = lista_json(R"([
    {"ip": "10.0.0.1", "mac": "AA00000000FF"}, {"ip": "10.0.0.14", "mac": "AA0000000013"},
    {"ip": "10.0.0.254", "mac": "AA00000000FF"}])");
  auto r = mesclar(tela, varridos, olhado_por("10.0.0.14, 10.0.0.1, 10.0.0.254"));
  EXPECT_EQ(campo(r, "ip"), (std::vector<std::string>{"\"10.0.0.1\"", "\"10.0.0.254\"", "\"10.0.0.14\""}));
  EXPECT_EQ(texto(r[2], "grupo"), "g1");
  for (const auto& d : r) EXPECT_FALSE(flag(d, "offline")) << texto(d, "ip");
}

// A device an earlier scan found without MAC (it could not read it) is the one now found at
// its address with a MAC; a record without MAC is not taken for a known device with one.
TEST_F(Juncao, SemMacCasaPeloEnderecoSoComQuemNaoTinhaMac) {
  auto tela = lista_json(R"([{"ip": "10.0.0.5", "mac": "", "apelido": "Câmera sem MAC"},
                             {"ip": "10.0.0.6", "mac": "AA0000000006", "apelido": "Com MAC"}])");
  auto varridos = lista_json(R"([{"ip": "10.0.0.5", "mac": "AA0000000005"}, {"ip": "10.0.0.6", "mac": ""}])");
  auto r = mesclar(tela, varridos, olhado_por("10.0.0.5, 10.0.0.6"));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(texto(r[0], "mac"), "AA0000000005");
  EXPECT_EQ(texto(r[0], "apelido"), "Câmera sem MAC");
  EXPECT_FALSE(flag(r[0], "offline"));
  EXPECT_EQ(texto(r[1], "apelido"), "Com MAC");
  EXPECT_TRUE(flag(r[1], "offline"));
  EXPECT_EQ(texto(r[2], "mac"), "");
}

TEST_F(Juncao, LembradoPeloHistoricoFicaOfflineOndeEstava) {
  auto tela = lista_json(R"([{"ip": "10.0.0.9", "mac": "AA0000000009", "apelido": "Sumida"}])");
  auto varridos = lista_json(R"([{"ip": "10.0.0.9", "mac": "AA0000000009", "offline": true,
                                  "visto_por_ultimo": "01/07/2026 08:00"}])");
  auto r = mesclar(tela, varridos, olhado_por("10.0.0.9"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(flag(r[0], "offline"));
  EXPECT_EQ(texto(r[0], "visto_por_ultimo"), "01/07/2026 08:00");
  EXPECT_EQ(texto(r[0], "apelido"), "Sumida");
}

TEST_F(Juncao, ConflitosForaDoQueOlhouFicam) {
  auto antigos = lista_json(R"([
    {"ip": "10.0.0.108", "macs": ["A1", "A2"], "tipo": "IP duplicado"},
    {"ip": "10.0.0.1, 10.0.0.254", "macs": ["FF"], "tipo": "MAC em vários IPs"}])");
  auto novos = lista_json(R"([{"ip": "10.0.0.205", "macs": ["B1", "B2"], "tipo": "IP duplicado"}])");
  auto r = mesclar_conflitos(antigos, novos, olhado_por("10.0.0.200-210"));
  EXPECT_EQ(r.size(), 3u);
  r = mesclar_conflitos(antigos, novos, olhado_por("10.0.0.100-254"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(texto(r[0], "ip"), "10.0.0.205");
}

// The project as opened, compared only where the scan looked: the device gone in the range is
// gone, the one that moved into the range moved, and nothing else is told.
TEST_F(Juncao, ComparacaoSoDoQueOlhou) {
  auto base = lista_json(R"([
    {"ip": "10.0.0.10", "mac": "AA0000000010", "apelido": "Câmera portão"},
    {"ip": "10.0.0.13", "mac": "AA0000000013", "apelido": "Câmera hall"},
    {"ip": "10.0.0.201", "mac": "AA0000000201", "apelido": "Impressora"},
    {"ip": "10.0.0.202", "mac": "AA0000000202", "apelido": "Câmera queimada", "local": "Rampa"}])");
  auto novos = lista_json(R"([
    {"ip": "10.0.0.205", "mac": "AA0000000013"}, {"ip": "10.0.0.202", "mac": "CC0000000202"}])");
  const auto olhado = olhado_por("10.0.0.200-210");
  auto lista = mesclar(base, novos, olhado);
  auto c = comparar_olhados(base, lista, novos, olhado);
  std::vector<std::string> linhas;
  for (const auto& l : c.resultado.linhas)
    if (texto(l, "situacao") != comparador::IGUAL) linhas.push_back(texto(l, "situacao") + " " + texto(l, "ip"));
  EXPECT_EQ(linhas,
            (std::vector<std::string>{"SUBSTITUÍDO 10.0.0.202", "SUMIU 10.0.0.201", "IP MUDOU (DHCP) 10.0.0.205"}));
  EXPECT_EQ(c.transferidos, 1);
  const auto* substituta = &lista.back();
  EXPECT_EQ(texto(*substituta, "mac"), "CC0000000202");
  EXPECT_EQ(texto(*substituta, "apelido"), "Câmera queimada");
  EXPECT_EQ(texto(*substituta, "local"), "Rampa");
  EXPECT_TRUE(flag(lista[1], "dhcp_suspeito"));
  EXPECT_FALSE(lista[0].contains("dhcp_suspeito"));
}

}  // namespace
}  // namespace oskel::juncao
