// Files between processes and users: the lock other processes see, the owner-only rights,
// and the machine-wide folder that the root agent shares with the technicians' group.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/json_util.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::plataforma {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The lock as another program sees it (util-linux's flock, without waiting).
int flock_de_fora(const fs::path& arquivo) { return executar({"flock", "-n", arquivo.string(), "true"}, 5s).codigo; }

TEST(TravaArquivo, OutroProcessoEsperaAteSoltar) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "historico.json.trava";
  {
    auto trava = TravaArquivo::obter(arq, 1s);
    ASSERT_TRUE(trava.ativa());
    EXPECT_EQ(flock_de_fora(arq), 1);
    // Held elsewhere: a second wait here gives up at its deadline.
    auto segunda = TravaArquivo::obter(arq, 50ms);
    EXPECT_FALSE(segunda.ativa());
    auto movida = std::move(trava);
    EXPECT_TRUE(movida.ativa());
    EXPECT_EQ(flock_de_fora(arq), 1);
  }
  EXPECT_EQ(flock_de_fora(arq), 0);
  // Held by another process: we wait for it.
  auto fora = executar({"flock", arq.string(), "sleep", "0.3"}, 5s);
  EXPECT_EQ(fora.codigo, 0);
  EXPECT_TRUE(TravaArquivo::obter(arq, 1s).ativa());
}

struct stat estado_de(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// What uid 65534 can do there, with or without the group.
int como_outro_usuario(std::optional<gid_t> grupo, const std::string& script) {
  std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534"};
  if (grupo)
    argv.push_back("--groups=" + std::to_string(*grupo));
  else
    argv.push_back("--clear-groups");
  argv.insert(argv.end(), {"sh", "-c", script});
  return executar(argv, 10s).codigo;
}

TEST(PastaCompartilhada, RootEntregaAoGrupoEOTecnicoDoGrupoLeEGrava) {
  if (::geteuid() != 0) GTEST_SKIP() << "só o root prepara a pasta da máquina";
  auto* users = ::getgrnam("users");
  if (!users) GTEST_SKIP() << "sem o grupo users";
  const gid_t gid = users->gr_gid;
  // Under sudo, the technician would be put in the group: not from a test.
  std::optional<std::string> sudo;
  if (const char* v = std::getenv("SUDO_USER")) sudo = v;
  ::unsetenv("SUDO_USER");

  teste::PastaTemporaria pasta;
  fs::permissions(pasta.caminho(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  auto dados = pasta.caminho() / "CorvexaPro";
  fs::create_directories(dados / "projetos");
  // What an older version left: root's files, readable by everyone.
  ASSERT_TRUE(gravar_json(dados / "historico.json", Json::object()));
  fs::permissions(dados / "historico.json",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  ASSERT_TRUE(preparar_pasta_compartilhada(dados, "users"));
  auto st = estado_de(dados);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(estado_de(dados / "projetos").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "historico.json").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "historico.json").st_mode & 0777, 0640u);

  // What the agent writes from now on is the group's to read, and nobody else's.
  ASSERT_TRUE(gravar_json(dados / "dispositivos.json", Json{{"AABBCCDDEEFF", {{"senha", "x"}}}}, Acesso::privado));
  EXPECT_EQ(estado_de(dados / "dispositivos.json").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "dispositivos.json").st_mode & 0777, 0640u);

  auto d = dados.string();
  EXPECT_EQ(como_outro_usuario(gid, "cat '" + d + "/dispositivos.json' > /dev/null && echo x > '" + d +
                                        "/teste.tmp' && mv '" + d + "/teste.tmp' '" + d + "/dispositivos.json'"),
            0);
  EXPECT_NE(como_outro_usuario(std::nullopt, "cat '" + d + "/historico.json'"), 0);
  EXPECT_NE(como_outro_usuario(std::nullopt, "touch '" + d + "/x'"), 0);
  // Done once: a second run changes nothing and succeeds.
  EXPECT_TRUE(preparar_pasta_compartilhada(dados, "users"));
  if (sudo) ::setenv("SUDO_USER", sudo->c_str(), 1);
}

TEST(PastaCompartilhada, SoORootPrepara) {
  if (::geteuid() == 0) GTEST_SKIP() << "teste para quem não é root";
  teste::PastaTemporaria pasta;
  EXPECT_FALSE(preparar_pasta_compartilhada(pasta.caminho(), "users"));
}

TEST(Processos, ExisteOuNao) {
  EXPECT_TRUE(processo_existe(id_processo()));
  EXPECT_TRUE(processo_existe(1));
  auto r = executar({"sh", "-c", "echo $$"}, 5s);
  EXPECT_FALSE(processo_existe(std::stoi(r.saida)));
  EXPECT_FALSE(processo_existe(0));
}

}  // namespace
}  // namespace oskel::plataforma
