// The command line Windows hands a child: quoting that the C runtime splits back into the
// same arguments (the Windows build runs each case for real, tests/windows).
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>

namespace oskel::plataforma {
namespace {

TEST(LinhaDeComandoWindows, CadaArgumentoVoltaComoEra) {
  struct Caso {
    std::vector<std::string> argv;
    const char* linha;
  } casos[] = {
      {{"schtasks", "/Query", "/TN", "CorvexaPro Agente"}, R"(schtasks /Query /TN "CorvexaPro Agente")"},
      {{"a", ""}, R"(a "")"},
      {{R"(C:\Program Files\Oskel\oskel.exe)", "--agente"}, R"("C:\Program Files\Oskel\oskel.exe" --agente)"},
      {{R"(sem\barras\no\fim\)"}, R"(sem\barras\no\fim\)"},          // no quote needed: left as is
      {{R"(com espaço\)"}, R"("com espaço\\")"},                       // doubled before the closing quote
      {{R"(diz "oi")"}, R"("diz \"oi\"")"},
      {{R"(barra\"aspas)"}, R"("barra\\\"aspas")"},
      {{"tab\tulação"}, "\"tab\tulação\""},
  };
  for (const auto& c : casos) EXPECT_EQ(linha_de_comando_windows(c.argv), c.linha) << c.linha;
  // The elevation request quotes every argument, plain ones too.
  EXPECT_EQ(linha_de_comando_windows({"--remover-servico", "a b"}, true), R"("--remover-servico" "a b")");
}

}  // namespace
}  // namespace oskel::plataforma
