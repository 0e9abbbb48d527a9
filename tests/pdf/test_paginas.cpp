// The page plan cut from the continuous layout: where each page breaks and which header rows
// it repeats. Pages 100 high.
#include <gtest/gtest.h>

#include "pdf/montagem.hpp"

namespace oskel::pdf::detalhe {
namespace {

TEST(Paginar, QuebraNoUltimoCorteQueCabeERepeteOCabecalho) {
  const auto nada = std::nullopt;
  Faixa cab{95, 105};  // a table's header row; its data rows are 20 high from 105
  std::vector<Corte> tabela = {{60, nada}};
  for (double y = 125; y < 300; y += 20) tabela.push_back({y, cab});
  Faixa alto{0, 60};
  struct Caso {
    const char* nome;
    std::vector<Corte> cortes;
    double total;
    std::vector<PlanoPagina> esperado;
  } casos[] = {
      {"cabe tudo", {{50, nada}}, 100, {{nada, {0, 100}}}},
      {"último corte que cabe",
       {{40, nada}, {90, nada}, {150, nada}},
       230,
       {{nada, {0, 90}}, {nada, {90, 150}}, {nada, {150, 230}}}},
      {"cabeçalho repetido ocupa o seu lugar",
       tabela,
       300,
       {{nada, {0, 60}}, {nada, {60, 145}}, {cab, {145, 225}}, {cab, {225, 300}}}},
      {"sem corte que caiba: corta onde a página acaba",
       {{150, nada}},
       250,
       {{nada, {0, 100}}, {nada, {100, 150}}, {nada, {150, 250}}}},
      {"cabeçalho alto demais não se repete",
       {{70, alto}, {130, alto}},
       180,
       {{nada, {0, 70}}, {nada, {70, 130}}, {nada, {130, 180}}}},
  };
  for (const auto& c : casos) {
    auto p = paginar(c.cortes, c.total, 100);
    ASSERT_EQ(p.size(), c.esperado.size()) << c.nome;
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_EQ(p[k].corpo, c.esperado[k].corpo) << c.nome << ", página " << k + 1;
      EXPECT_EQ(p[k].cabecalho, c.esperado[k].cabecalho) << c.nome << ", página " << k + 1;
    }
  }
}

}  // namespace
}  // namespace oskel::pdf::detalhe
