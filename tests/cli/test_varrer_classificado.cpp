// oskel-scanner --varrer finishes its result as the scan tab does: type, confidence,
// reasons, network and automatic names, shown in the table and in the JSON.
#include <gtest/gtest.h>

#include "core/identificacao/classifier.hpp"
#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel {
namespace {

using teste::Executavel;

TEST_F(Executavel, VarrerClassificaENomeia) {
  teste::ServidorTcp rtsp({}, "127.0.0.14", 16, 554);
  ASSERT_EQ(rtsp.porta(), 554);
  auto r = rodar({"--varrer", "127.0.0.14", "--modo", "rapido", "--json", "-"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto d = Json::parse(r.saida)["dispositivos"][0];
  auto abertas = portas(d);
  ASSERT_NE(std::find(abertas.begin(), abertas.end(), 554), abertas.end());
  // The classifier's answer for the very record printed.
  auto c = classifier::classificar(d);
  EXPECT_EQ(d["tipo"], "Câmera IP");
  EXPECT_EQ(d["tipo"], c.tipo);
  EXPECT_EQ(d["confianca"], c.confianca);
  EXPECT_EQ(lista_texto(d, "motivos"), c.motivos);
  EXPECT_EQ(d["apelido"], "Câmera IP 14");
  EXPECT_EQ(d["apelido_automatico"], true);
  EXPECT_EQ(d["apelido_origem"], "tipo");
  EXPECT_EQ(d["rede"], "127.0.0.0/24");
  EXPECT_FALSE(d.contains("senha"));

  auto tabela = rodar({"--varrer", "127.0.0.14", "--modo", "rapido"});
  ASSERT_EQ(tabela.codigo, 0) << tabela.erros;
  for (const std::string& parte :
       {std::string("Tipo"), std::string("Conf."), std::string("Câmera IP 14"), std::to_string(c.confianca) + "%",
        std::string("1 nome(s) preenchido(s) automaticamente: 1 por tipo")})
    EXPECT_NE(tabela.saida.find(parte), std::string::npos) << parte << "\n" << tabela.saida;
}

}  // namespace
}  // namespace oskel
