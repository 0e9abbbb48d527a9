/*
 * Checks, on literal strings, that a MAC address is reduced to twelve uppercase hexadecimal
 * digits, rewritten in other notations and picked out of free text. The functions are called
 * directly and no state passes between the tests. Input that holds no MAC gives an empty string,
 * object or list instead of an error.
 */
#include "core/base/mac_utils.hpp"

#include <gtest/gtest.h>

namespace oskel::mac_utils {
namespace {

TEST(MacUtils, LimparAceitaQualquerSeparador) {
  struct Caso {
    const char* entrada;
    const char* canonico;
  } casos[] = {
      {"A4:14:37:12:AB:CD", "A4143712ABCD"},
      {"a4-14-37-12-ab-cd", "A4143712ABCD"},
      {"a41437.12abcd", "A4143712ABCD"},
      {"A41437 12 ABCD", "A4143712ABCD"},
      {"a41437-12abcd", "A4143712ABCD"},
      {"a414.3712.abcd", "A4143712ABCD"},
      {"  a4:14:37:12:ab:cd\r\n", "A4143712ABCD"},
      {"", ""},
      {"A4143712ABC", ""},              // 11 digits
      {"A4143712ABCDE", ""},            // 13 digits
      {"Dahua A4:14:37:12:AB:CD", ""},  // other hexadecimal letters around it
      {"não é mac", ""},
      {"gg:hh:ii:jj:kk:ll", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(limpar(c.entrada), c.canonico) << c.entrada;
    // Validity is read off the same table: an empty canonico means invalid, so limpar and
    // eh_valido cannot drift apart.
    EXPECT_EQ(eh_valido(c.entrada), *c.canonico != '\0') << c.entrada;
  }
  EXPECT_EQ(limpar_valor(Json()), "");
  EXPECT_EQ(limpar_valor(Json("a4:14:37:12:ab:cd")), "A4143712ABCD");
  // A JSON number counts by its decimal digits; this one has exactly twelve.
  EXPECT_EQ(limpar_valor(Json(123456789012)), "123456789012");
}

TEST(MacUtils, SeisFormasEmOrdem) {
  auto f = formatos("aa-bb-cc-dd-ee-ff");
  EXPECT_EQ(f, Json::parse(R"({"colon": "AA:BB:CC:DD:EE:FF", "hyphen": "AA-BB-CC-DD-EE-FF",
    "dlink": "AA-BB-CC-DD-EE-FF", "cisco": "AABB.CCDD.EEFF", "plano": "AABBCCDDEEFF",
    "plano_min": "aabbccddeeff"})"));
  // With sorted keys "cisco" would come first, so this shows that insertion order is kept.
  EXPECT_EQ(f.begin().key(), "colon");
  EXPECT_EQ(formatos("não é mac"), Json::object());
  EXPECT_EQ(oui("a4:14:37:12:ab:cd"), "A41437");
  EXPECT_EQ(oui("não é mac"), "");
}

TEST(MacUtils, ExtrairDeTexto) {
  struct Caso {
    const char* texto;
    std::vector<std::string> macs;
  } casos[] = {
      {"cam1 A4:14:37:12:AB:CD ok\ncam1 a4-14-37-12-ab-cd", {"A4143712ABCD"}},
      {"switch: aabb.ccdd.eeff Gi0/1", {"AABBCCDDEEFF"}},
      {"10.0.0.5  00-11-22-33-44-55  dinâmico\n10.0.0.6  00:11:22:33:44:66", {"001122334455", "001122334466"}},
      {"misto 00:11-22.33 44:55", {"001122334455"}},
      // In a longer run of digits the first 12 count: here the same MAC again.
      {"sem separador 001122334455 e 00112233445566778899", {"001122334455"}},
      {"último par com separador 00:11:22:33:44:", {}},
      {"", {}},
  };
  // Repeats are judged on the canonical form: the first row writes one address in two notations
  // and expects it once.
  for (const auto& c : casos) EXPECT_EQ(extrair_de_texto(c.texto), c.macs) << c.texto;
  // The eight digits left after the first twelve are too few for a second MAC.
  EXPECT_EQ(extrair_de_texto("AABBCCDDEEFF0011 2233"), (std::vector<std::string>{"AABBCCDDEEFF"}));
  // Twelve pairs in one run give two addresses, the second starting at 66.
  EXPECT_EQ(extrair_de_texto("x00:11:22:33:44:55:66:77:88:99:aa:bb"),
            (std::vector<std::string>{"001122334455", "66778899AABB"}));
}

}  // namespace
}  // namespace oskel::mac_utils
