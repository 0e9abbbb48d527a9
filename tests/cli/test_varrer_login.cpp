// Device logins for --varrer: --login on the command line (with a warning that others see
// it), --logins from a file only its owner reads or from standard input. A bad one stops
// before anything is sent, and no password is ever echoed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "suporte/executavel.hpp"

namespace oskel::teste {
namespace {

namespace fs = std::filesystem;

class VarrerLogin : public Executavel {
 protected:
  std::string logins(const std::string& nome, const std::string& conteudo, fs::perms modo) {
    auto p = tmp.caminho() / nome;
    std::ofstream(p, std::ios::binary) << conteudo;
    fs::permissions(p, modo);
    return p.string();
  }
};

constexpr const char* AVISO = "Aviso: a senha de --login fica visível para outros usuários deste computador";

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

TEST_F(VarrerLogin, LoginNaLinhaAvisaUmaVez) {
  auto r = rodar({"--varrer", "127.0.0.1", "--modo", "rapido", "--login", "admin:boa", "--login", "root:outra"});
  EXPECT_EQ(r.codigo, 0) << r.erros;
  auto primeiro = r.erros.find(AVISO);
  ASSERT_NE(primeiro, std::string::npos) << r.erros;
  EXPECT_EQ(r.erros.find(AVISO, primeiro + 1), std::string::npos) << "uma linha só";
  EXPECT_EQ((r.erros + r.saida).find("boa"), std::string::npos);
}

TEST_F(VarrerLogin, ArquivoDeLogins) {
  const auto dono = fs::perms::owner_read | fs::perms::owner_write;
  const auto bom = logins("bom.txt", "\xEF\xBB\xBF# logins do site\r\nadmin:Hik12345\r\n\r\nadmin:nvr:2024\n", dono);
  auto r = rodar({"--varrer", "127.0.0.1", "--modo", "rapido", "--logins", bom});
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ(r.erros.find("Aviso"), std::string::npos) << r.erros;

  struct Caso {
    std::string arquivo;
    std::string mensagem;
  } casos[] = {
      {logins("aberto.txt", "admin:segredo\n", dono | fs::perms::group_read | fs::perms::others_read),
       "outros usuários deste computador podem ler " + (tmp.caminho() / "aberto.txt").string() +
           " (permissões 0644); deixe-o só para você: chmod 600"},
      {logins("grupo.txt", "admin:segredo\n", dono | fs::perms::group_read), "(permissões 0640)"},
      {logins("linha.txt", "admin:segredo\nsegredo-sem-usuario\n", dono), "a linha 2 ("},
      {logins("vazio.txt", "# nada\n\n", dono), "nenhum login encontrado ("},
      {(tmp.caminho() / "nao_existe.txt").string(), "não foi possível abrir"},
      {tmp.caminho().string(), "não é um arquivo comum"},
  };
  for (const auto& c : casos) {
    r = rodar({"--varrer", "127.0.0.1", "--modo", "rapido", "--logins", c.arquivo});
    EXPECT_EQ(r.codigo, 2) << c.arquivo;
    EXPECT_EQ(r.erros.rfind("ERRO: --logins: ", 0), 0u) << r.erros;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
    EXPECT_EQ((r.erros + r.saida).find("segredo"), std::string::npos) << r.erros;
    EXPECT_EQ(r.saida, "");
  }
}

// Someone else's file is refused, even one this user may read.
TEST_F(VarrerLogin, ArquivoDeOutroUsuario) {
  if (::geteuid() != 0) GTEST_SKIP() << "só root cria um arquivo de outro usuário";
  auto p = logins("alheio.txt", "admin:segredo\n",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::chown(p.c_str(), 1, 1), 0);
  for (auto pasta : {tmp.caminho(), tmp.caminho() / "programa"}) fs::permissions(pasta, fs::perms::all);
  fs::permissions(exe, fs::perms::all);
  prefixo = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  auto r = rodar({"--varrer", "127.0.0.1", "--modo", "rapido", "--logins", p});
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.erros.find("é de outro usuário"), std::string::npos) << r.erros;
}

TEST_F(VarrerLogin, LoginsDaEntradaPadrao) {
  auto pela_entrada = [&](const std::string& texto) {
    return plataforma::executar({"sh", "-c",
                                 "printf '%s' \"$1\" | env -i PATH=/usr/bin:/bin HOME=\"$2\" \"$0\" --varrer "
                                 "127.0.0.1 --modo rapido --logins -",
                                 exe.string(), texto, (tmp.caminho() / "casa").string()},
                                std::chrono::seconds(30));
  };
  auto r = pela_entrada("admin:segredo\n");
  EXPECT_EQ(r.codigo, 0) << r.erros;
  r = pela_entrada("admin:segredo\nsem-dois-pontos\n");
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.erros.find("a linha 2 (entrada padrão) não é USUARIO:SENHA."), std::string::npos) << r.erros;
  EXPECT_EQ(r.erros.find("segredo"), std::string::npos);
  r = pela_entrada("");
  EXPECT_NE(r.erros.find("nenhum login encontrado (entrada padrão)"), std::string::npos) << r.erros;
}

}  // namespace
}  // namespace oskel::teste
