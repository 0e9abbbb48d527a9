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

// A long document cut into slices of at most 4 table rows: each piece of a table repeats its
// header rows, the body rows come out once each and in order, the other blocks travel in
// place, and only the last piece keeps the rule under the table. Rows made on demand come out
// exactly as rows held, a short table of them made whole in its slice.
TEST(Fatiar, PedacosRepetemOCabecalhoSemPerderLinhas) {
  auto linha = [](std::string texto) {
    report::Linha l;
    report::Celula c;
    c.paragrafo.trechos.push_back({std::move(texto)});
    l.celulas.push_back(std::move(c));
    return l;
  };
  auto tabela = [&](std::string nome, int corpo, bool adiada) {
    report::Tabela t;
    t.nome = nome;
    t.linhas_cabecalho = 1;
    t.linha_abaixo.espessura_pt = 1;
    t.linhas.push_back(linha(nome + ":cab"));
    if (adiada) {
      t.linhas_adiadas = static_cast<std::size_t>(corpo);
      t.fazer_linha = [=](std::size_t k) { return linha(nome + ":" + std::to_string(k)); };
    } else {
      for (int k = 0; k < corpo; ++k) t.linhas.push_back(linha(nome + ":" + std::to_string(k)));
    }
    return t;
  };
  auto paragrafo = [](std::string texto) {
    report::Paragrafo p;
    p.trechos.push_back({std::move(texto)});
    return p;
  };
  for (bool adiada : {false, true}) {
    SCOPED_TRACE(adiada ? "linhas feitas sob demanda" : "linhas guardadas");
    report::Documento d;
    d.blocos = {paragrafo("antes"), tabela("a", 8, adiada), paragrafo("meio"), tabela("b", 2, adiada),
                paragrafo("fim")};
    ASSERT_TRUE(precisa_fatiar(d, 4));
    // Rows made on demand exist only in slices, however few they are.
    EXPECT_EQ(precisa_fatiar(d, 13), adiada);

    // Each slice as its blocks' texts, a table as "nome[linhas...]" with its rule marked by "_".
    std::vector<std::string> fatias;
    std::vector<bool> continuas;
    fatiar(d, 4, [&](const Fatia& f) {
      std::string s;
      std::size_t linhas = 0;
      for (const auto& b : f.documento.blocos) {
        if (const auto* p = std::get_if<report::Paragrafo>(&b)) s += p->texto() + " ";
        if (const auto* t = std::get_if<report::Tabela>(&b)) {
          EXPECT_EQ(t->linhas_adiadas, 0u);  // what is drawn is held
          s += "[";
          for (const auto& l : t->linhas) s += l.celulas[0].paragrafo.texto() + ",";
          s += t->linha_abaixo.espessura_pt > 0 ? "]_ " : "] ";
          linhas += t->linhas.size();
        }
      }
      EXPECT_LE(linhas, 4u) << s;
      fatias.push_back(s);
      continuas.push_back(f.continua);
    });
    EXPECT_EQ(fatias, (std::vector<std::string>{"antes [a:cab,a:0,a:1,a:2,] ", "[a:cab,a:3,a:4,a:5,] ",
                                                "[a:cab,a:6,a:7,]_ meio ", "[b:cab,b:0,b:1,]_ fim "}));
    EXPECT_EQ(continuas, (std::vector<bool>{false, true, true, false}));
  }
}

}  // namespace
}  // namespace oskel::pdf::detalhe
