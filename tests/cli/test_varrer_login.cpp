// --login on the command line: a malformed one stops before anything is sent, and its text
// is never echoed.
#include <gtest/gtest.h>

#include "suporte/executavel.hpp"

namespace oskel::teste {
namespace {

class VarrerLogin : public Executavel {};

TEST_F(VarrerLogin, LoginSemSenhaOuUsuarioEhErroSemMostrarOTexto) {
  for (const char* ruim : {"segredo-sem-dois-pontos", ":segredo"}) {
    auto r = rodar({"--varrer", "127.0.0.1", "--login", "admin:boa", "--login", ruim});
    EXPECT_EQ(r.codigo, 2) << ruim;
    EXPECT_NE(r.erros.find("--login precisa de USUARIO:SENHA."), std::string::npos) << r.erros;
    EXPECT_EQ((r.erros + r.saida).find("segredo"), std::string::npos);
    EXPECT_EQ((r.erros + r.saida).find("boa"), std::string::npos);
  }
  auto falta = rodar({"--varrer", "127.0.0.1", "--login"});
  EXPECT_EQ(falta.codigo, 2);
}

}  // namespace
}  // namespace oskel::teste
