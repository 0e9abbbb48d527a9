// The automatic inventory's merge: what a scan refreshes, what it never touches, and what
// it marks offline.
#include "core/agente/inventario.hpp"

#include <gtest/gtest.h>

#include "core/base/tempo.hpp"
#include "core/conhecimento/projetos.hpp"
#include "dados_agente.hpp"

namespace oskel::inventario {
namespace {

class Mesclar : public ::testing::Test {
 protected:
  void SetUp() override {
    agora = *tempo::ler_data_hora("05/03/2025 14:20");
    tempo::definir_relogio([this] { return agora; });
  }
  void TearDown() override { tempo::definir_relogio({}); }
  tempo::Instante agora;
};

TEST(PortasDoInventario, ListaRapidaMaisAsDeCftv) {
  EXPECT_EQ(portas(), (std::vector<int>{21,   22,   23,   80,   139,   443,   445,  554,  631,  3389,
                                        4370, 8000, 8080, 9100, 34567, 37777, 1900, 5060, 5357, 8899}));
}

TEST(RedesAlvo, ConfiguradasOuAMinhaRede) {
  EXPECT_EQ(redes_alvo({{"redes", "  10.0.5.0/24, 10.0.6.1-20 "}}), "10.0.5.0/24, 10.0.6.1-20");
  EXPECT_EQ(redes_alvo({{"redes", "  "}}), scanner::meu_ip_e_faixa().second);
  EXPECT_EQ(redes_alvo(Json::object()), scanner::meu_ip_e_faixa().second);
}

TEST_F(Mesclar, ManuaisFicamVaziosNaoApagamAusentesFicamOffline) {
  std::vector<Dispositivo> antigos = {
      {{"ip", "10.0.0.5"},
       {"mac", "AABBCC000005"},
       {"apelido", "Câmera do portão"},
       {"local", "Portão"},
       {"usuario", "admin"},
       {"senha", "x"},
       {"grupo", "g1"},
       {"modelo", "DS-2CD1023"},
       {"portas", {80, 554}},
       {"visto_por_ultimo", "01/03/2025 10:00"}},
      {{"ip", "10.0.0.9"}, {"mac", "AABBCC000009"}, {"apelido", "Sumiu"}, {"visto_por_ultimo", "01/03/2025 10:00"}},
      {{"ip", "10.0.0.20"}, {"mac", "AABBCC000020"}, {"apelido", "Mudou de IP"}},
  };
  std::vector<Dispositivo> novos = {
      {{"ip", "10.0.0.5"},
       {"mac", "AABBCC000005"},
       {"apelido", "Hikvision 5"},
       {"local", ""},
       {"modelo", ""},
       {"portas", {80, 443, 554}},
       {"fabricante", "Hikvision"},
       {"usuario", nullptr}},
      {{"ip", "10.0.0.33"}, {"mac", "AABBCC000020"}, {"apelido", "Auto"}},
      {{"ip", "10.0.0.40"}, {"mac", ""}, {"apelido", "Novo"}},
  };
  auto r = mesclar(antigos, novos);
  ASSERT_EQ(r.size(), 4u);
  const auto& cam = r[0];
  EXPECT_EQ(texto(cam, "apelido"), "Câmera do portão");
  EXPECT_EQ(texto(cam, "local"), "Portão");
  EXPECT_EQ(texto(cam, "usuario"), "admin");
  EXPECT_EQ(texto(cam, "senha"), "x");
  EXPECT_EQ(texto(cam, "grupo"), "g1");
  EXPECT_EQ(texto(cam, "modelo"), "DS-2CD1023") << "um modelo vazio não apaga o guardado";
  EXPECT_EQ(oskel::portas(cam), (std::vector<int>{80, 443, 554}));
  EXPECT_EQ(texto(cam, "fabricante"), "Hikvision");
  EXPECT_FALSE(flag(cam, "offline"));
  EXPECT_EQ(texto(cam, "visto_por_ultimo"), "05/03/2025 14:20");

  EXPECT_TRUE(flag(r[1], "offline"));
  EXPECT_EQ(texto(r[1], "visto_por_ultimo"), "01/03/2025 10:00");
  EXPECT_EQ(texto(r[1], "apelido"), "Sumiu");

  EXPECT_EQ(texto(r[2], "ip"), "10.0.0.33") << "achado pelo MAC, com o IP novo";
  EXPECT_EQ(texto(r[2], "apelido"), "Mudou de IP");
  EXPECT_FALSE(flag(r[2], "offline"));

  EXPECT_EQ(texto(r[3], "apelido"), "Novo");
  EXPECT_FALSE(flag(r[3], "offline"));
  EXPECT_EQ(texto(r[3], "visto_por_ultimo"), "05/03/2025 14:20");
}

// The same key twice at one address: the later record stands, at the first's place. One MAC
// at two addresses (a router's two legs) is two records, each refreshed at its address.
TEST_F(Mesclar, ChaveRepetidaNoMesmoIpFicaComOUltimoEmDoisIpsSaoDois) {
  std::vector<Dispositivo> antigos = {{{"ip", "10.0.0.1"}, {"mac", "AA0000000001"}, {"apelido", "primeiro"}},
                                      {{"ip", "10.0.0.2"}, {"apelido", "meio"}},
                                      {{"ip", "10.0.0.1"}, {"mac", "aa:00:00:00:00:01"}, {"apelido", "segundo"}},
                                      {{"ip", "10.0.0.254"}, {"mac", "AA0000000001"}, {"apelido", "outra perna"}},
                                      {{"apelido", "sem chave"}}};
  auto r = mesclar(antigos, {});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(texto(r[0], "apelido"), "segundo");
  EXPECT_EQ(texto(r[1], "apelido"), "meio");
  EXPECT_EQ(texto(r[2], "apelido"), "outra perna");
  EXPECT_EQ(texto(r[3], "apelido"), "sem chave");
  for (const auto& d : r) EXPECT_TRUE(flag(d, "offline"));

  r = mesclar(r, {{{"ip", "10.0.0.254"}, {"mac", "AA0000000001"}, {"modelo", "Archer"}},
                  {{"ip", "10.0.0.1"}, {"mac", "AA0000000001"}, {"modelo", "Archer"}}});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(texto(r[0], "ip"), "10.0.0.1");
  EXPECT_EQ(texto(r[2], "ip"), "10.0.0.254");
  EXPECT_EQ(texto(r[2], "apelido"), "outra perna");
  EXPECT_FALSE(flag(r[0], "offline"));
  EXPECT_FALSE(flag(r[2], "offline"));
}

TEST_F(Mesclar, LembradoPeloHistoricoNaoContaComoVisto) {
  std::vector<Dispositivo> antigos = {
      {{"ip", "10.0.0.9"}, {"mac", "AABBCC000009"}, {"modelo", "X"}, {"visto_por_ultimo", "01/03/2025 10:00"}}};
  std::vector<Dispositivo> novos = {
      {{"ip", "10.0.0.9"},
       {"mac", "AABBCC000009"},
       {"modelo", "Y"},
       {"offline", true},
       {"visto_por_ultimo", "28/02/2025 08:00"}},
      {{"ip", "10.0.0.10"}, {"mac", "AABBCC000010"}, {"offline", true}, {"visto_por_ultimo", "28/02/2025 08:00"}}};
  auto r = mesclar(antigos, novos);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(flag(r[0], "offline"));
  EXPECT_EQ(texto(r[0], "modelo"), "X");
  EXPECT_EQ(texto(r[0], "visto_por_ultimo"), "01/03/2025 10:00");
  EXPECT_TRUE(flag(r[1], "offline"));
  EXPECT_EQ(texto(r[1], "visto_por_ultimo"), "28/02/2025 08:00");
}

using Atualizar = teste::DadosAgente;

// A real scan of loopback only.
TEST_F(Atualizar, CriaOProjetoComONomeDoLocalEMantemOQueFoiDigitado) {
  std::vector<std::string> log;
  auto registrar = [&](const std::string& l) { log.push_back(l); };
  Json cfg = {{"redes", "127.0.0.1"}, {"hub_local_nome", "Loja Centro"}};
  auto p = atualizar_projeto("Loja", cfg, {}, registrar);
  ASSERT_EQ(p["dispositivos"].size(), 1u);
  EXPECT_EQ(texto(p["cliente"], "nome"), "Loja Centro");
  EXPECT_EQ(texto(p, "alvo"), "127.0.0.1");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Inventário: varrendo 127.0.0.1…");
  EXPECT_EQ(log[1], "Inventário: 1 equipamento(s) respondendo, 1 no projeto 'Loja'.");

  // The technician names it and fills the client; the next inventory keeps both.
  auto lista = p["dispositivos"];
  lista[0]["apelido"] = "Este PC";
  lista[0].erase("apelido_automatico");  // as the editor saves a typed name
  projetos::salvar("Loja", "127.0.0.1", lista, {}, Json{{"nome", "Cliente de verdade"}});
  p = atualizar_projeto("Loja", cfg, {}, registrar);
  EXPECT_EQ(texto(p["dispositivos"][0], "apelido"), "Este PC");
  EXPECT_EQ(texto(p["cliente"], "nome"), "Cliente de verdade");
  // A scan cancelled halfway saves nothing: the device is not marked offline.
  EXPECT_THROW(atualizar_projeto(
                   "Loja", cfg, [] { return true; }, registrar),
               ErroInventario);
  EXPECT_FALSE(flag(projetos::abrir(projetos::caminho("Loja"))["dispositivos"][0], "offline"));
  EXPECT_THROW(atualizar_projeto("Loja", {{"redes", "isto não é rede"}}, {}, registrar), std::exception);
  EXPECT_EQ(texto(projetos::abrir(projetos::caminho("Loja"))["dispositivos"][0], "apelido"), "Este PC");
}

}  // namespace
}  // namespace oskel::inventario
