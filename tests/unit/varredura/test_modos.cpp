#include "core/varredura/modos.hpp"

#include <gtest/gtest.h>

namespace oskel::modos {
namespace {

TEST(Modos, PortasPorModoEFaixa) {
  struct Caso {
    const char* modo;
    const char* alcance;
    std::size_t portas;
    double timeout;
  } casos[] = {
      {"rapido", "conhecidas", 16, 0.5},    {"completo", "conhecidas", 20, 0.5},
      {"profundo", "conhecidas", 65535, 0.3}, {"rapido", "comuns", 1046, 0.5},
      {"completo", "estendido", 10003, 0.3}, {"profundo", "comuns", 1046, 0.5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modo) + " " + c.alcance);
    const Modo* m = achar(c.modo);
    ASSERT_NE(m, nullptr);
    auto op = opcoes(*m, c.alcance);
    ASSERT_TRUE(op.portas);
    EXPECT_EQ(op.portas->size(), c.portas);
    EXPECT_DOUBLE_EQ(op.timeout_porta, c.timeout);
    EXPECT_TRUE(op.sondar);
  }
}

TEST(Modos, CompletoAcrescentaQuatroPortasAListaRapida) {
  auto p = portas(*achar("completo"), "conhecidas");
  std::vector<int> fim(p.end() - 4, p.end());
  EXPECT_EQ(fim, (std::vector<int>{1900, 5060, 5357, 8899}));
  EXPECT_EQ(p.front(), 21);
}

TEST(Modos, DescobertaEIdentificacao) {
  auto rapido = opcoes(*achar("rapido"), "conhecidas");
  EXPECT_FALSE(rapido.fingerprint_completo);
  EXPECT_EQ(rapido.descoberta_timeout_ping, 600);
  EXPECT_EQ(rapido.descoberta_max_workers, std::size_t{120});
  EXPECT_EQ(rapido.descoberta_repasses, 0);
  auto profundo = opcoes(*achar("profundo"), "conhecidas");
  EXPECT_EQ(profundo.descoberta_timeout_ping, 1200);
  EXPECT_DOUBLE_EQ(profundo.descoberta_timeout_tcp, 0.7);
  EXPECT_EQ(profundo.descoberta_max_workers, std::size_t{60});
  EXPECT_EQ(profundo.descoberta_repasses, 2);
  EXPECT_EQ(achar("lento"), nullptr);
  EXPECT_EQ(alcance_efetivo("profundo", "conhecidas"), "completo");
  EXPECT_EQ(alcance_efetivo("completo", "conhecidas"), "conhecidas");
  EXPECT_FALSE(alcance_valido("todas"));
}

}  // namespace
}  // namespace oskel::modos
