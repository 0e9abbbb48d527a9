// Large files written in pieces come out exactly as the whole text would.
#include <gtest/gtest.h>

#include "core/base/json_util.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel {
namespace {

TEST(GravarEmPartes, MesmoTextoQueOInteiro) {
  teste::PastaTemporaria pasta;
  const auto arquivo = pasta.caminho() / "loja.json";
  const Json casos[] = {
      Json::parse(R"({"198.51.100.0/24": {"AABB": {"ip": "198.51.100.7", "portas": [80, 554], "nome": "Câmera \"1\"\n"}},
                      "vazio": {}, "lista": [], "n": 1.5, "e": null})"),
      Json::object(),
      Json::array({1, "dois", Json::object()}),
      Json("só texto"),
  };
  for (const auto& v : casos) {
    ASSERT_TRUE(gravar_json(arquivo, v));
    EXPECT_EQ(ler_texto(arquivo), json_para_texto(v) + "\n");
  }
  std::string juntas;
  ASSERT_TRUE(gravar_texto_atomico(arquivo, [&](const Escritor& escrever) {
    for (auto parte : {"um ", "dois ", "três"}) {
      if (!escrever(parte)) return false;
      juntas += parte;
    }
    return true;
  }));
  EXPECT_EQ(ler_texto(arquivo), juntas);
  // A producer that gives up leaves the file as it was.
  EXPECT_FALSE(gravar_texto_atomico(arquivo, [](const Escritor& escrever) { return escrever("meio") && false; }));
  EXPECT_EQ(ler_texto(arquivo), juntas);
}

}  // namespace
}  // namespace oskel
