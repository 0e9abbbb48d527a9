// The data folder in hostile hands: an ordinary member of the technicians' group plants links
// where root will write, and stores are swapped for a FIFO or a link to /dev/zero. The real
// executable, run as root (and as the member), leaves every target untouched and neither
// hangs nor swells.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_agente_comum.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* REGISTRADO =
    "OK: registrado no Oskel Hub como 'Condomínio Jardim das Acácias' (projeto 'Condomínio Jardim das Acácias').\n";
// An ordinary member of the group: an id of its own and no other right.
constexpr uid_t MEMBRO = 45678;
constexpr const char* INTOCADO = "intocado\n";

struct stat estado_de(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

class Hostil : public teste::ExecutavelComHub {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "o root é quem o membro do grupo tenta enganar";
    ExecutavelComHub::SetUp();
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  }

  std::vector<std::string> como_membro(gid_t grupo) const {
    return {"setpriv", "--reuid=" + std::to_string(MEMBRO), "--regid=" + std::to_string(MEMBRO),
            "--groups=" + std::to_string(grupo)};
  }
  int membro(gid_t grupo, const std::string& script) const {
    auto argv = como_membro(grupo);
    argv.insert(argv.end(), {"sh", "-c", script});
    return plataforma::executar(argv, 30s).codigo;
  }

  // Targets outside the data folder, root's, readable by all: what must stay as it is.
  fs::path alvo(const std::string& nome) {
    auto a = tmp.caminho() / "alvos" / nome;
    if (!fs::exists(a)) {
      fs::create_directories(a.parent_path());
      std::ofstream(a) << INTOCADO;
      ::chmod(a.c_str(), 0644);
    }
    return a;
  }

  // The member plants a link wherever root is about to write: the log, the outcome file, the
  // write test, and every temporary name the next few hundred processes would give the
  // settings file. One process of the member does it all, so that it uses no process id of
  // those it plants for.
  void plantar(const fs::path& dados, gid_t grupo) {
    std::vector<std::pair<fs::path, fs::path>> links = {{alvo("log"), dados / "agente.log"},
                                                        {alvo("operacao"), dados / "ultima-operacao.txt"},
                                                        {alvo("teste"), dados / ".escrita_teste.tmp"}};
    int ultimo = std::stoi(ler_texto("/proc/sys/kernel/ns_last_pid").value_or("1"));
    for (int p = ultimo + 1; p <= ultimo + 400; ++p)
      for (int n : {0, 1})
        links.emplace_back(alvo("temporario"),
                           dados / ("monitor_config.json.tmp" + std::to_string(p) + "-" + std::to_string(n)));
    pid_t filho = ::fork();
    if (filho == 0) {
      gid_t grupos[] = {grupo};
      if (::setgroups(1, grupos) != 0 || ::setresgid(MEMBRO, MEMBRO, MEMBRO) != 0 ||
          ::setresuid(MEMBRO, MEMBRO, MEMBRO) != 0)
        _exit(2);
      for (const auto& [de, para] : links)
        if (::symlink(de.c_str(), para.c_str()) != 0) _exit(1);
      _exit(0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  }

  // What root does there: the agent's start (a log line: it is switched off) and a pairing.
  void rodar_como_root() {
    auto r = rodar({"--agente"});
    EXPECT_EQ(r.codigo, 0) << r.erros;
    r = rodar({"--registrar", "AB12CD34EF56"});
    EXPECT_EQ(r.saida, REGISTRADO) << r.erros;
  }

  void conferir(const fs::path& dados) {
    for (auto nome : {"log", "operacao", "teste", "temporario"}) {
      EXPECT_EQ(ler_texto(alvo(nome)), INTOCADO) << nome;
      auto st = estado_de(alvo(nome));
      EXPECT_EQ(st.st_mode & 07777, 0644u) << nome;
      EXPECT_EQ(st.st_uid, 0u) << nome;
    }
    // Root's files are where they should be, its own, and the links gone from their place.
    EXPECT_NE(ler_texto(dados / "agente.log").value_or("").find("Agente desligado na configuração"), std::string::npos);
    EXPECT_EQ(ler_texto(dados / "ultima-operacao.txt"), REGISTRADO);
    EXPECT_TRUE(ler_json(dados / "monitor_config.json"));
    for (auto nome : {"agente.log", "ultima-operacao.txt", "monitor_config.json"})
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dados / nome))) << nome;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dados / ".escrita_teste.tmp")));
  }
};

// The installed copy in a folder standing for "/": the data folder is the machine's, which the
// program hands to the agent's user and the group itself.
class PastaDaMaquina : public Hostil {
 protected:
  void SetUp() override {
    Hostil::SetUp();
    if (IsSkipped()) return;
    auto raiz = tmp.caminho() / "raiz";
    fs::create_directories(raiz / "usr/bin");
    fs::create_directories(raiz / "usr/share/oskel-scanner");
    fs::create_directories(raiz / "var/lib");
    fs::rename(exe, raiz / "usr/bin/oskel-scanner");
    exe = raiz / "usr/bin/oskel-scanner";
    fs::create_directory_symlink(fs::path(OSKEL_FONTE) / "data", raiz / "usr/share/oskel-scanner/data");
    dados = raiz / "var/lib/CorvexaPro";
  }
  fs::path dados;
};

TEST_F(PastaDaMaquina, UmMembroDoGrupoNaoLevaORootAGravarForaDela) {
  auto r = rodar({"--status"});
  ASSERT_NE(r.saida.find("\nDados: " + dados.string() + "\n"), std::string::npos) << r.saida;
  auto* grupo = ::getgrnam("corvexapro");
  auto* usuario = ::getpwnam("corvexapro");
  ASSERT_TRUE(grupo && usuario) << "o root cria o grupo e o usuário do agente";
  EXPECT_EQ(usuario->pw_gid, grupo->gr_gid);
  EXPECT_EQ(std::string(usuario->pw_shell).find("nologin") != std::string::npos, true) << usuario->pw_shell;
  auto st = estado_de(dados);
  EXPECT_EQ(st.st_uid, usuario->pw_uid);
  EXPECT_EQ(st.st_gid, grupo->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  // A fresh installation, where the member gets there first.
  fs::remove(dados / "ultima-operacao.txt");

  plantar(dados, grupo->gr_gid);
  rodar_como_root();
  conferir(dados);
  EXPECT_EQ(estado_de(dados / "monitor_config.json").st_mode & 0777, 0660u);
  EXPECT_EQ(estado_de(dados / "monitor_config.json").st_gid, grupo->gr_gid);
  EXPECT_EQ(estado_de(dados / ".chave_maquina").st_mode & 0777, 0640u);

  // The member cannot move root's files away, and the window of the member reads the hub key
  // root stored (the machine key is the group's to read).
  EXPECT_NE(membro(grupo->gr_gid,
                   "mv '" + (dados / "monitor_config.json").string() + "' '" + (dados / "x.json").string() + "'"),
            0);
  prefixo = como_membro(grupo->gr_gid);
  r = rodar({"--status"});
  EXPECT_NE(r.saida.find("\nRegistrado no Oskel Hub: sim — Condomínio Jardim das Acácias\n"), std::string::npos)
      << r.saida << r.erros;

  // The service the installed copy sets up runs the agent as that user, writing only here.
  prefixo.clear();
  r = rodar({"--instalar-servico"});
  if (!plataforma::executar({"systemctl", "--version"}, 10s).iniciou) return;
  EXPECT_EQ(r.codigo, 0) << r.saida;
  auto unidade = ler_texto(tmp.caminho() / "raiz/etc/systemd/system/corvexapro-agente.service").value_or("");
  EXPECT_NE(unidade.find("\nUser=corvexapro\n"), std::string::npos) << unidade;
  EXPECT_NE(unidade.find("\nReadWritePaths=" + dados.string() + "\n"), std::string::npos) << unidade;
  EXPECT_NE(unidade.find("\nCapabilityBoundingSet=CAP_NET_RAW\n"), std::string::npos) << unidade;
}

// A data folder a group may write to, the program's own (portable) folder shared by hand: the
// same planted links, the same untouched targets.
TEST_F(Hostil, PastaPortatilCompartilhadaPeloGrupo) {
  auto* users = ::getgrnam("users");
  if (!users) GTEST_SKIP() << "sem o grupo users";
  ASSERT_EQ(::chown(programa().c_str(), 0, users->gr_gid), 0);
  ASSERT_EQ(::chmod(programa().c_str(), 03770), 0);
  fs::permissions(tmp.caminho(), fs::perms::others_exec, fs::perm_options::add);
  plantar(programa(), users->gr_gid);
  rodar_como_root();
  conferir(programa());
}

// A store replaced by a FIFO or by a link to /dev/zero: the program neither waits on it nor
// reads it without end; it is kept aside as a damaged store and a fresh one written.
class ArquivosEspeciais : public teste::ExecutavelComHub {};

TEST_F(ArquivosEspeciais, FifoOuDevZeroNoLugarDaConfiguracao) {
  auto cfg = dados("monitor_config.json");
  ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
  auto inicio = std::chrono::steady_clock::now();
  auto r = rodar({"--status"});
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
  EXPECT_NE(r.saida.find("\nAgente ativo: False"), std::string::npos) << r.saida;
  r = rodar({"--registrar", "AB12CD34EF56"});
  EXPECT_EQ(r.saida, REGISTRADO);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cfg)));

  fs::remove(cfg);
  fs::create_symlink("/dev/zero", cfg);
  // Under a 2 GB address limit: reading it without end would end the program, not the machine.
  prefixo = {"prlimit", "--as=2147483648"};
  r = rodar({"--registrar", "AB12CD34EF56"});
  EXPECT_EQ(r.saida, REGISTRADO) << r.erros;
  r = rodar({"--status"});
  EXPECT_NE(r.saida.find("\nRegistrado no Oskel Hub: sim"), std::string::npos) << r.saida;
  int fifos = 0, links = 0;
  for (const auto& e : fs::directory_iterator(programa())) {
    if (e.path().filename().string().rfind("monitor_config.json.corrompido-", 0) != 0) continue;
    fifos += fs::is_fifo(e.symlink_status());
    links += fs::is_symlink(e.symlink_status());
  }
  EXPECT_EQ(fifos, 1);
  EXPECT_EQ(links, 1);
}

}  // namespace
}  // namespace oskel
