// The scan driver's use of the multicast answers: units outside the target listed, units in
// it left to their records, and each record's vendor discovery answer found by MAC first.
#include "core/varredura/scanner/anuncios.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/ipv4.hpp"

namespace oskel::scanner::detalhe {
namespace {

ponte::Multicast ouvido() {
  ponte::Multicast mc;
  mc.fabricantes = {
      {{"protocolo", "SADP"}, {"fabricante", "Hikvision"}, {"ip", "192.168.1.64"}, {"mac", "C056E30E0064"},
       {"modelo", "DS-2CD1043G2-I"}, {"ativado", false}},
      // Two cameras left on one factory address inside the range: one record each, by MAC.
      {{"protocolo", "DHDiscover"}, {"fabricante", "Intelbras"}, {"ip", "10.0.0.108"}, {"mac", "001A3F1E0108"},
       {"modelo", "VIP 1230 B G4"}, {"nome", "Portão A"}},
      {{"protocolo", "DHDiscover"}, {"fabricante", "Intelbras"}, {"ip", "10.0.0.108"}, {"mac", "001A3F1E0208"},
       {"modelo", "VIP 1230 B G4"}, {"nome", "Portão B"}},
      // A unit that names no vendor of its own: the vendor base's for its MAC.
      {{"protocolo", "DHDiscover"}, {"fabricante", ""}, {"ip", "172.16.0.9"}, {"mac", "001A3F000009"}}};
  mc.onvif = {{"10.0.0.5", {{"onvif", true}, {"hardware", "IPC-A"}}},
              {"10.20.30.40", {{"onvif", true}, {"hardware", "IPC322LB"}, {"nome", "UNV"}}}};
  mc.ssdp = {{"10.0.0.7", {{"server", "x"}}}, {"10.20.30.40", {{"server", "y"}}}};
  return mc;
}

bool no_alvo(std::uint32_t ip) { return (ip >> 8) == (*ipv4::ler("10.0.0.0") >> 8); }

TEST(ForaDaFaixa, SoOQueEstaForaDoAlvoUmaEntradaPorUnidade) {
  auto l = fora_da_faixa(ouvido(), no_alvo);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(texto(l[0], "ip"), "10.20.30.40");
  EXPECT_EQ(texto(l[0], "protocolo"), "ONVIF, SSDP");
  EXPECT_EQ(texto(l[0], "modelo"), "IPC322LB");
  EXPECT_EQ(texto(l[1], "ip"), "172.16.0.9");
  EXPECT_EQ(texto(l[1], "fabricante"), "Intelbras");
  EXPECT_EQ(texto(l[2], "ip"), "192.168.1.64");
  EXPECT_EQ(l[2]["ativado"], false);
  EXPECT_TRUE(fora_da_faixa({}, no_alvo).empty());
}

TEST(ForaDaFaixa, RegistroDoEnderecoDuplicadoPegaARespostaDoSeuMac) {
  auto mc = ouvido();
  auto a = achados_de_fabricante({{"ip", "10.0.0.108"}, {"mac", "001A3F1E0208"}}, mc);
  auto nome = std::find_if(a.begin(), a.end(), [](const auto& x) { return x.campo == "nome_anunciado"; });
  ASSERT_NE(nome, a.end());
  EXPECT_EQ(nome->valor, "Portão B");
  EXPECT_TRUE(achados_de_fabricante({{"ip", "10.0.0.99"}, {"mac", "AA0000000099"}}, mc).empty());
}

}  // namespace
}  // namespace oskel::scanner::detalhe
