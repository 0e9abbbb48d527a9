#include "core/conhecimento/grupos.hpp"

#include <gtest/gtest.h>

namespace oskel::grupos {
namespace {

Dispositivo disp(const char* ip, const char* mac, const char* grupo = "") {
  return Json{{"ip", ip}, {"mac", mac}, {"grupo", grupo}};
}

std::vector<std::string> ips(const std::vector<Dispositivo>& lista) {
  std::vector<std::string> r;
  for (const auto& d : lista) r.push_back(texto(d, "ip"));
  return r;
}

TEST(Grupos, ChaveDoDispositivo) {
  EXPECT_EQ(chave_disp(disp("10.0.0.1", "aa:bb:cc:dd:ee:ff")), "AABBCCDDEEFF");
  EXPECT_EQ(chave_disp(disp("10.0.0.1", "AA-BB-CC-DD-EE-FF")), chave_disp(disp("10.0.0.2", "AABBCCDDEEFF")));
  EXPECT_EQ(chave_disp(disp("10.0.0.1", "")), "10.0.0.1");
  EXPECT_EQ(chave_disp(Json::object()), "");
}

TEST(Grupos, CriarPreencheAsLacunas) {
  std::vector<Grupo> grupos;
  auto g1 = criar(grupos, "   ");
  EXPECT_EQ(g1["id"], "g1");
  EXPECT_EQ(g1["nome"], "Grupo");
  EXPECT_EQ(g1["gravador"], "");

  auto nvr = disp("10.0.0.2", "A4143712ABCD");
  criar(grupos, " NVR Portaria ", &nvr);
  grupos.push_back(Json{{"id", "g5"}, {"nome", "Antigo"}, {"gravador", ""}});
  grupos.erase(grupos.begin());  // g2 and g5 remain
  auto novo = criar(grupos, "Garagem");
  EXPECT_EQ(novo["id"], "g1");
  EXPECT_EQ(criar(grupos, "x")["id"], "g3");
  EXPECT_EQ(nvr["grupo"], "g2");
  EXPECT_EQ(nome_de(grupos, "g2"), "NVR Portaria");
  EXPECT_EQ(texto(*por_id(grupos, "g2"), "gravador"), "A4143712ABCD");
  EXPECT_EQ(nome_de(grupos, "g9"), "");
  EXPECT_EQ(por_id(grupos, "g9"), nullptr);
  // Members stand in the project file in this order.
  std::vector<std::string> chaves;
  for (auto& [k, v] : grupos.back().items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"id", "nome", "gravador"}));
}

TEST(Grupos, TrocarERemoverGravador) {
  std::vector<Dispositivo> lista = {disp("10.0.0.2", "000000000002"), disp("10.0.0.3", "000000000003"),
                                    disp("10.0.0.4", "000000000004"), disp("10.0.0.9", "")};
  std::vector<Grupo> grupos;
  criar(grupos, "NVR", &lista[0]);
  atribuir(lista[1], "g1");
  definir_gravador(grupos, "g1", lista[2]);  // the old recorder stays as a member
  definir_gravador(grupos, "g7", lista[3]);  // no such group: nothing changes
  EXPECT_EQ(lista[3]["grupo"], "");

  auto blocos = organizar(grupos, lista);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(texto(*blocos[0].gravador, "ip"), "10.0.0.4");
  EXPECT_EQ(ips(blocos[0].cameras), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(blocos[0].total, 3);
  EXPECT_EQ(blocos[1].id, "");
  EXPECT_EQ(blocos[1].nome, "Sem grupo");
  EXPECT_EQ(ips(blocos[1].cameras), std::vector<std::string>{"10.0.0.9"});

  remover_do_grupo(grupos, lista[2]);
  EXPECT_EQ(grupos[0]["gravador"], "");
  remover_do_grupo(grupos, lista[1]);  // a plain member: the group keeps what it had
  blocos = organizar(grupos, lista);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_FALSE(blocos[0].gravador.has_value());
  EXPECT_EQ(ips(blocos[0].cameras), std::vector<std::string>{"10.0.0.2"});
  EXPECT_EQ(ips(blocos[1].cameras), (std::vector<std::string>{"10.0.0.3", "10.0.0.4", "10.0.0.9"}));
}

TEST(Grupos, OrganizarLimpaReferenciasPerdidas) {
  std::vector<Grupo> grupos = {Json{{"id", "g1"}, {"nome", "DVR"}, {"gravador", "FFFFFFFFFFFF"}}};
  std::vector<Dispositivo> lista = {disp("10.0.0.2", "000000000002", "g1"), disp("10.0.0.3", "", "g4")};
  auto blocos = organizar(grupos, lista);
  EXPECT_EQ(grupos[0]["gravador"], "");  // the recorder vanished from the list
  EXPECT_EQ(lista[1]["grupo"], "");      // g4 does not exist
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(ips(blocos[0].cameras), std::vector<std::string>{"10.0.0.2"});
  EXPECT_EQ(ips(blocos[1].cameras), std::vector<std::string>{"10.0.0.3"});

  // A recorder whose `grupo` points elsewhere is neither loose nor a member of its group.
  std::vector<Grupo> g2 = {Json{{"id", "g1"}, {"nome", "A"}, {"gravador", "000000000002"}},
                           Json{{"id", "g2"}, {"nome", "B"}, {"gravador", ""}}};
  std::vector<Dispositivo> l2 = {disp("10.0.0.2", "000000000002", "g2"), disp("10.0.0.3", "", "")};
  blocos = organizar(g2, l2);
  ASSERT_EQ(blocos.size(), 3u);
  EXPECT_EQ(blocos[0].total, 0);
  EXPECT_TRUE(blocos[0].gravador.has_value());
  EXPECT_EQ(ips(blocos[1].cameras), std::vector<std::string>{"10.0.0.2"});

  // A keyless device is never taken for the recorder of a group without one.
  std::vector<Grupo> g3 = {Json{{"id", "g1"}, {"nome", "A"}, {"gravador", ""}}};
  std::vector<Dispositivo> l3 = {Json{{"grupo", ""}}};
  blocos = organizar(g3, l3);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(blocos[1].total, 1);
}

TEST(Grupos, OutroEnderecoDoGravadorNaoSome) {
  // One recorder box with two network ports: two records, one MAC.
  std::vector<Grupo> grupos = {Json{{"id", "g1"}, {"nome", "NVR"}, {"gravador", "00000000000A"}}};
  std::vector<Dispositivo> lista = {disp("10.0.0.2", "00000000000A", "g1"), disp("10.0.0.3", "000000000003", "g1"),
                                    disp("10.0.1.2", "00:00:00:00:00:0A", ""), disp("10.0.0.9", "", "")};
  auto blocos = organizar(grupos, lista);
  ASSERT_EQ(blocos.size(), 2u);
  ASSERT_TRUE(blocos[0].gravador.has_value());
  EXPECT_EQ(texto(*blocos[0].gravador, "ip"), "10.0.0.2");
  EXPECT_EQ(ips(blocos[0].cameras), std::vector<std::string>{"10.0.0.3"});
  // The second address of the box is listed; only the recorder's own record is left out.
  EXPECT_EQ(ips(blocos[1].cameras), (std::vector<std::string>{"10.0.1.2", "10.0.0.9"}));
  EXPECT_EQ(blocos[1].total, 2);
}

TEST(Grupos, VistasVazias) {
  std::vector<Grupo> grupos;
  std::vector<Dispositivo> lista = {disp("10.0.0.2", ""), disp("10.0.0.3", "")};
  auto blocos = organizar(grupos, lista);
  ASSERT_EQ(blocos.size(), 1u);
  EXPECT_EQ(blocos[0].nome, "Sem grupo");
  EXPECT_EQ(blocos[0].total, 2);

  std::vector<Dispositivo> nenhum;
  EXPECT_TRUE(organizar(grupos, nenhum).empty());
}

}  // namespace
}  // namespace oskel::grupos
