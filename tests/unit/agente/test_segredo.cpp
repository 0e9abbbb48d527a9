// The hub key on disk: machine-bound, never in clear, and never read back as garbage.
#include "core/agente/segredo.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "dados_agente.hpp"

namespace oskel::segredo {
namespace {

namespace fs = std::filesystem;
using Segredo = teste::DadosAgente;

TEST(Base64, VetoresPadraoEFormasRecusadas) {
  struct Caso {
    std::string bytes, texto;
  } casos[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const auto& c : casos) {
    EXPECT_EQ(detalhe::base64(c.bytes), c.texto);
    EXPECT_EQ(detalhe::de_base64(c.texto), c.bytes) << c.texto;
  }
  for (const char* ruim : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zm9", "Zm 9v"})
    EXPECT_FALSE(detalhe::de_base64(ruim)) << ruim;
}

TEST_F(Segredo, CifraNaMaquinaEDecifraDeVolta) {
  EXPECT_EQ(cifrar(""), "");
  EXPECT_EQ(decifrar(""), "");
  for (std::string t : {"abc", "cxp_9f3a1c0d", "chave com acentuação ç ñ 😀"}) {
    auto a = cifrar(t), b = cifrar(t);
    EXPECT_EQ(a.rfind("dpapi:", 0), 0u) << a;
    EXPECT_NE(a, b) << "cada cifragem tem o seu nonce";
    EXPECT_EQ(a.find(t), std::string::npos);
    EXPECT_EQ(decifrar(a), t);
    EXPECT_EQ(decifrar(b), t);
  }
  EXPECT_TRUE(linhas_segredo().empty());
  // The machine key: owner-only, in the data folder.
  struct stat st {};
  ASSERT_EQ(::stat((paths::pasta_dados() / ".chave_maquina").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(Segredo, FormasAntigasSaoLidas) {
  struct Caso {
    const char* valor;
    const char* texto;
    bool loga;
  } casos[] = {
      {"b64:YWJj", "abc", false}, {"b64:", "", false},    {"token-antigo-em-claro", "token-antigo-em-claro", false},
      {"b64:YWJ", "", true},                               // broken Base64
      {"b64:!!!!", "", true},     {"b64:/w==", "", true},  // the byte 0xFF is not UTF-8
      {"dpapi:%%%%", "", true},
  };
  for (const auto& c : casos) EXPECT_EQ(decifrar(c.valor), c.texto) << c.valor;
  EXPECT_EQ(linhas_segredo().size(), 4u);
}

TEST_F(Segredo, OutroComputadorOuValorAlteradoViramSemChave) {
  auto valor = cifrar("cxp_segredo_do_local");

  // Another machine id, same key file (the whole folder copied elsewhere).
  plataforma::detalhe::fixar_id_maquina("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(decifrar(valor), "");
  plataforma::detalhe::fixar_id_maquina(std::nullopt);
  EXPECT_EQ(decifrar(valor), "cxp_segredo_do_local");

  // One byte of the blob changed.
  auto blob = *detalhe::de_base64(valor.substr(6));
  for (std::size_t i : {std::size_t{0}, std::size_t{8}, blob.size() / 2, blob.size() - 1}) {
    auto alterado = blob;
    alterado[i] = static_cast<char>(alterado[i] ^ 0x01);
    EXPECT_EQ(decifrar("dpapi:" + detalhe::base64(alterado)), "") << "byte " << i;
  }
  EXPECT_EQ(decifrar("dpapi:" + detalhe::base64(blob.substr(0, 20))), "");

  // The configuration copied to a computer with a key of its own.
  usar_pasta(tmp.caminho() / "outro");
  auto antes = linhas_segredo().size();
  EXPECT_EQ(decifrar(valor), "");
  EXPECT_EQ(decifrar(valor), "") << "ainda vazio na segunda leitura";
  auto linhas = linhas_segredo();
  // One line per unreadable value, not one per read (the agent reads it every cycle).
  EXPECT_EQ(linhas.size(), antes + 1);
  ASSERT_FALSE(linhas.empty());
  for (const auto& l : linhas) {
    EXPECT_NE(l.find("Chave do Oskel Hub não pôde ser lida neste PC"), std::string::npos) << l;
    EXPECT_EQ(l.find("cxp_segredo"), std::string::npos) << l;
    EXPECT_EQ(l.find(valor), std::string::npos) << "o valor não vai para o log";
  }
}

TEST_F(Segredo, SemChaveDaMaquinaNadaEhGravadoEmClaro) {
  fs::create_directories(paths::pasta_dados() / ".chave_maquina");  // not a key file
  EXPECT_THROW(cifrar("cxp_x"), ErroSegredo);
  try {
    cifrar("cxp_x");
  } catch (const ErroSegredo& e) {
    EXPECT_NE(std::string(e.what()).find("Não foi possível proteger a chave do Oskel Hub"), std::string::npos);
  }
}

TEST_F(Segredo, ChaveDaMaquinaLegivelPorOutrosEhFechada) {
  auto valor = cifrar("abc");
  auto chave = paths::pasta_dados() / ".chave_maquina";
  ::chmod(chave.c_str(), 0644);
  EXPECT_EQ(decifrar(valor), "abc");
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// In the shared data folder the window's user, in the group, deciphers what the agent
// ciphered: the key is the group's to read, and reading it never takes that away.
TEST_F(Segredo, ChaveNaPastaCompartilhadaEhDoGrupoParaLer) {
  if (::geteuid() != 0) GTEST_SKIP() << "o grupo da pasta compartilhada precisa do root";
  auto* users = ::getgrnam("users");
  if (!users) GTEST_SKIP() << "sem o grupo users";
  auto pasta = paths::pasta_dados();
  ASSERT_EQ(::chown(pasta.c_str(), static_cast<uid_t>(-1), users->gr_gid), 0);
  ASSERT_EQ(::chmod(pasta.c_str(), 03770), 0);
  fs::permissions(tmp.caminho(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  auto valor = cifrar("cxp_do_local");
  auto chave = pasta / ".chave_maquina";
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_gid, users->gr_gid);
  EXPECT_EQ(decifrar(valor), "cxp_do_local");
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a leitura não fecha a chave para o grupo";
  // Open to everyone: closed back to the group.
  ::chmod(chave.c_str(), 0644);
  EXPECT_EQ(decifrar(valor), "cxp_do_local");
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto r = plataforma::executar(
      {"setpriv", "--reuid=45678", "--regid=45678", "--groups=" + std::to_string(users->gr_gid), "cat", chave.string()},
      std::chrono::seconds(10));
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ(r.saida.size(), 32u);
}

}  // namespace
}  // namespace oskel::segredo
