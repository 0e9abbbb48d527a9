// Files between processes and users: the lock other processes see, the machine-wide folder
// that the agent shares with the technicians' group, and what a member of that group can and
// cannot make root do there.
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

// A member of the group who is nobody else: an id of its own, in `grupo` only.
constexpr uid_t MEMBRO = 45678;

// What that member (or, without a group, a stranger) can do there.
int como_outro_usuario(std::optional<gid_t> grupo, const std::string& script) {
  std::vector<std::string> argv{"setpriv", "--reuid=" + std::to_string(MEMBRO), "--regid=" + std::to_string(MEMBRO)};
  if (grupo)
    argv.push_back("--groups=" + std::to_string(*grupo));
  else
    argv.push_back("--clear-groups");
  argv.insert(argv.end(), {"sh", "-c", script});
  return executar(argv, 10s).codigo;
}

// The machine-wide folder as root prepares it, for the group "users" and the user "nobody"
// (standing for corvexapro, which a test does not create), in a fresh temporary folder.
class Compartilhada : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "só o root prepara a pasta da máquina";
    auto* users = ::getgrnam("users");
    auto* nobody = ::getpwnam("nobody");
    if (!users || !nobody) GTEST_SKIP() << "sem o grupo users ou o usuário nobody";
    gid = users->gr_gid;
    uid = nobody->pw_uid;
    // Under sudo, the technician would be put in the group: not from a test.
    if (const char* v = std::getenv("SUDO_USER")) sudo = v;
    ::unsetenv("SUDO_USER");
    fs::permissions(pasta.caminho(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    dados = pasta.caminho() / "CorvexaPro";
    fs::create_directories(dados);
  }
  void TearDown() override {
    if (sudo) ::setenv("SUDO_USER", sudo->c_str(), 1);
    fixar_pasta_segura(fs::temp_directory_path());
  }
  bool preparar() { return preparar_pasta_compartilhada(dados, "users", "nobody"); }
  std::string d() const { return dados.string(); }

  teste::PastaTemporaria pasta;
  fs::path dados;
  gid_t gid = 0;
  uid_t uid = 0;
  std::optional<std::string> sudo;
};

TEST_F(Compartilhada, RootEntregaAoGrupoEOTecnicoDoGrupoLeEGrava) {
  fs::create_directories(dados / "projetos");
  // What an older version left: root's files, readable by everyone; the key owner-only.
  ASSERT_TRUE(gravar_json(dados / "historico.json", Json::object()));
  fs::permissions(dados / "historico.json",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(gravar_texto_atomico(dados / ".chave_maquina", std::string(32, 'k'), Acesso::privado));

  ASSERT_TRUE(preparar());
  auto st = estado_de(dados);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 07777, 03770u) << "fixa: ninguém renomeia nem apaga o arquivo de outro";
  EXPECT_EQ(estado_de(dados / "projetos").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "projetos").st_mode & 07777, 02770u);
  EXPECT_EQ(estado_de(dados / "historico.json").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "historico.json").st_mode & 0777, 0660u);
  EXPECT_EQ(estado_de(dados / ".chave_maquina").st_mode & 0777, 0640u);

  // What root writes from now on is the group's to read and rewrite, and nobody else's.
  ASSERT_TRUE(fixar_pasta_segura(dados));
  ASSERT_TRUE(gravar_json(dados / "dispositivos.json", Json{{"AABBCCDDEEFF", {{"senha", "x"}}}}, Acesso::privado));
  EXPECT_EQ(estado_de(dados / "dispositivos.json").st_gid, gid);
  EXPECT_EQ(estado_de(dados / "dispositivos.json").st_mode & 0777, 0660u);
  EXPECT_EQ(estado_de(dados / "dispositivos.json").st_uid, 0u);

  EXPECT_EQ(como_outro_usuario(gid, "cat '" + d() + "/dispositivos.json' > /dev/null && printf '{}' > '" + d() +
                                        "/dispositivos.json'"),
            0);
  // root's file stays root's: the member may not move another file over it, nor delete it.
  EXPECT_NE(como_outro_usuario(
                gid, "echo x > '" + d() + "/teste.tmp' && mv '" + d() + "/teste.tmp' '" + d() + "/dispositivos.json'"),
            0);
  EXPECT_NE(como_outro_usuario(gid, "rm -f '" + d() + "/dispositivos.json'"), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dados / "dispositivos.json")));
  EXPECT_NE(como_outro_usuario(std::nullopt, "cat '" + d() + "/historico.json'"), 0);
  EXPECT_NE(como_outro_usuario(std::nullopt, "touch '" + d() + "/x'"), 0);
  // Done once: a second run changes nothing and succeeds.
  EXPECT_TRUE(preparar());
}

// What a member of the group plants in the shared folder never makes root write, read or
// change anything outside it: links in the place of the log, the outcome file, the write
// test, the temporaries, the projects folder and a project's report folder.
TEST_F(Compartilhada, LinksDeUmMembroNaoLevamORootParaFora) {
  ASSERT_TRUE(preparar());
  ASSERT_TRUE(fixar_pasta_segura(dados));
  auto alvos = pasta.caminho() / "alvos";
  fs::create_directories(alvos / "pasta");
  const std::string intocado = "intocado\n";
  for (auto nome : {"log", "operacao", "teste", "temporario", "projeto"}) {
    std::ofstream(alvos / nome) << intocado;
    fs::permissions(alvos / nome,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  auto a = alvos.string();
  std::string plantar = "cd '" + d() + "' && ln -s '" + a + "/log' agente.log && ln -s '" + a +
                        "/operacao' ultima-operacao.txt && ln -s '" + a +
                        "/teste' .escrita_teste.tmp && mkdir projetos" + " && ln -s '" + a +
                        "/projeto' projetos/Loja.json && ln -s '" + a + "/pasta' relatorios";
  // Every temporary name the old writers used for this process, for the next calls.
  for (int n = 0; n < 8; ++n)
    plantar += " && ln -s '" + a + "/temporario' monitor_config.json.tmp" + std::to_string(id_processo()) + "-" +
               std::to_string(n);
  ASSERT_EQ(como_outro_usuario(gid, plantar), 0);

  EXPECT_TRUE(acrescentar(dados / "agente.log", "linha do root\n", 1'000'000));
  EXPECT_TRUE(gravar_texto_atomico(dados / "ultima-operacao.txt", "OK\n"));
  EXPECT_TRUE(gravar_e_apagar(dados / ".escrita_teste.tmp"));
  EXPECT_TRUE(gravar_json(dados / "monitor_config.json", Json{{"nuvem_token", "dpapi:x"}}, Acesso::privado));
  EXPECT_EQ(ler_texto(dados / "projetos" / "Loja.json"), std::nullopt) << "um link não é lido";
  EXPECT_FALSE(criar_pastas(dados / "relatorios" / "Loja"));
  EXPECT_FALSE(ArquivoNovo::criar(dados / "relatorios" / "r.pdf", Direitos::privado).aberto());
  EXPECT_TRUE(gravar_json(dados / "projetos" / "Loja.json", Json::object(), Acesso::privado));

  for (auto nome : {"log", "operacao", "teste", "temporario", "projeto"}) {
    EXPECT_EQ(ler_texto(alvos / nome), intocado) << nome;
    EXPECT_EQ(estado_de(alvos / nome).st_mode & 07777, 0644u) << nome;
    EXPECT_EQ(estado_de(alvos / nome).st_uid, 0u) << nome;
  }
  EXPECT_TRUE(fs::is_empty(alvos / "pasta"));
  // The links are gone from the files root wrote, which are root's own now.
  for (auto nome : {"agente.log", "ultima-operacao.txt", "monitor_config.json", "projetos/Loja.json"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dados / nome))) << nome;
    EXPECT_EQ(estado_de(dados / nome).st_mode & 0777, 0660u) << nome;
  }
  EXPECT_EQ(ler_texto(dados / "agente.log"), "linha do root\n");
}

// A member rewrites a store that another user owns in the sticky folder: its owner alone may
// replace it, so the content is copied in place, whole, and nothing is left beside it.
TEST_F(Compartilhada, MembroRegravaNoLugarOArquivoDeOutro) {
  ASSERT_TRUE(preparar());
  ASSERT_TRUE(fixar_pasta_segura(dados));
  ASSERT_TRUE(gravar_json(dados / "historico.json", Json{{"de", "root"}}));
  auto exe = executavel().string();
  // The test program itself, as the member, saving through the same writer.
  fs::permissions(pasta.caminho(), fs::perms::others_exec, fs::perm_options::add);
  auto r = executar({"setpriv", "--reuid=" + std::to_string(MEMBRO), "--regid=" + std::to_string(MEMBRO),
                     "--groups=" + std::to_string(gid), "env", "OSKEL_GRAVAR_COMO_MEMBRO=" + d(), exe,
                     "--gtest_filter=AjudanteCompartilhada.GravaComoMembro"},
                    30s);
  ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
  EXPECT_EQ(ler_json(dados / "historico.json"), (Json{{"de", "membro"}, {"texto", std::string(200000, 'x')}}));
  EXPECT_EQ(estado_de(dados / "historico.json").st_uid, 0u) << "continua do root";
  std::vector<std::string> ao_lado;
  for (auto& e : fs::directory_iterator(dados)) ao_lado.push_back(e.path().filename().string());
  std::sort(ao_lado.begin(), ao_lado.end());
  EXPECT_EQ(ao_lado, (std::vector<std::string>{"historico.json", "historico.json.trava"}))
      << "nem temporário nem cópia sobram";
}

// Run by MembroRegravaNoLugarOArquivoDeOutro as the member; skipped otherwise.
TEST(AjudanteCompartilhada, GravaComoMembro) {
  const char* pasta = std::getenv("OSKEL_GRAVAR_COMO_MEMBRO");
  if (!pasta) GTEST_SKIP() << "só como ajudante de outro teste";
  ASSERT_TRUE(fixar_pasta_segura(pasta));
  ASSERT_TRUE(gravar_mesclando(fs::path(pasta) / "historico.json", Json::value_t::object, [](std::optional<Json> j) {
    Json r = j.value_or(Json::object());
    r["de"] = "membro";
    r["texto"] = std::string(200000, 'x');
    return r;
  }));
}

TEST(PastaCompartilhada, SoORootPrepara) {
  if (::geteuid() == 0) GTEST_SKIP() << "teste para quem não é root";
  teste::PastaTemporaria pasta;
  EXPECT_FALSE(preparar_pasta_compartilhada(pasta.caminho(), "users", "nobody"));
}

// The per-user runtime folder under the shared temporary folder: one that another user made
// first (or a link there) is never taken.
TEST(PastaPrivada, ADeOutroUsuarioOuUmLinkSaoRecusadas) {
  teste::PastaTemporaria base;
  auto conferir = [](const std::optional<fs::path>& p) {
    ASSERT_TRUE(p);
    auto st = estado_de(*p);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  };
  auto propria = pasta_privada(base.caminho(), "oskel-runtime-1");
  conferir(propria);
  EXPECT_EQ(propria, base.caminho() / "oskel-runtime-1");
  EXPECT_EQ(pasta_privada(base.caminho(), "oskel-runtime-1"), propria) << "a própria serve de novo";

  fs::create_directories(base.caminho() / "alvo");
  fs::create_directory_symlink(base.caminho() / "alvo", base.caminho() / "oskel-runtime-2");
  auto outra = pasta_privada(base.caminho(), "oskel-runtime-2");
  conferir(outra);
  EXPECT_NE(outra, base.caminho() / "oskel-runtime-2");
  if (::geteuid() == 0) {
    fs::create_directories(base.caminho() / "oskel-runtime-3");
    ASSERT_EQ(::chown((base.caminho() / "oskel-runtime-3").c_str(), MEMBRO, MEMBRO), 0);
    auto alheia = pasta_privada(base.caminho(), "oskel-runtime-3");
    conferir(alheia);
    EXPECT_NE(alheia, base.caminho() / "oskel-runtime-3");
  }
  EXPECT_TRUE(fs::is_empty(base.caminho() / "alvo"));

  // The run-time folder a headless run makes for the graphics library is such a folder.
  std::optional<std::string> xdg, tmpdir;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR")) xdg = v;
  if (const char* v = std::getenv("TMPDIR")) tmpdir = v;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", base.caminho().c_str(), 1);
  auto nome = base.caminho() / ("oskel-runtime-" + id_usuario());
  fs::create_directory_symlink(base.caminho() / "alvo", nome);
  auto execucao = pasta_execucao_usuario();
  conferir(execucao);
  EXPECT_NE(execucao, nome);
  EXPECT_EQ(fs::status(base.caminho() / "alvo").permissions() & fs::perms::mask,
            fs::status(base.caminho()).permissions() & fs::perms::mask)
      << "o alvo do link fica como estava";
  if (xdg) ::setenv("XDG_RUNTIME_DIR", xdg->c_str(), 1);
  if (tmpdir)
    ::setenv("TMPDIR", tmpdir->c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// An output the technician names may be a pipe or a device (`--json /dev/null`, `--csv >(…)`):
// the bytes go into it as a shell redirection would, and it stays what it was (a rename over
// it once put a plain file in /dev/null's place).
TEST(ArquivoNovo, SaidaNumPipeOuDispositivoEntraNeleENaoViraArquivo) {
  teste::PastaTemporaria pasta;
  auto pipe = pasta.caminho() / "saida";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto link = pasta.caminho() / "fd";  // what /dev/fd/N is: a link to the pipe
  fs::create_symlink(pipe, link);
  std::string lido;
  std::thread leitor([&] {
    std::ifstream entrada(pipe);
    lido.assign(std::istreambuf_iterator<char>(entrada), {});
  });
  EXPECT_TRUE(gravar_texto_atomico(link, "{\"a\": 1}\n"));
  // The reader is never left waiting, whatever the write did.
  if (int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  leitor.join();
  EXPECT_EQ(lido, "{\"a\": 1}\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.caminho()), fs::directory_iterator()), 2) << "nada ao lado";

  if (::geteuid() != 0) return;
  auto nulo = pasta.caminho() / "nulo";  // a twin of /dev/null
  ASSERT_EQ(::mknod(nulo.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  EXPECT_TRUE(gravar_json(nulo, Json{{"a", 1}}));
  EXPECT_TRUE(fs::is_character_file(fs::symlink_status(nulo)));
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
