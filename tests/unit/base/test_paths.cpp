#include "core/base/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <map>

#include "plataforma/plataforma.hpp"
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#endif
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::paths {
namespace {

namespace fs = std::filesystem;

void escrever(const fs::path& arquivo, const std::string& conteudo) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << conteudo;
}

std::string ler(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::size_t entradas(const fs::path& pasta) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::recursive_directory_iterator(pasta)) ++n;
  return n;
}

// Makes the write test fail even for root: its file name is taken by a folder.
void impedir_gravacao(const fs::path& pasta) { fs::create_directories(pasta / ".escrita_teste.tmp"); }

// A machine with a program-files folder, a machine-wide data folder, a per-user data
// folder and a home folder, all inside one temporary folder; the environment is a map.
class DecisaoDaPasta : public ::testing::Test {
 protected:
  fs::path raiz() const { return tmp.caminho(); }
  fs::path programas() const { return raiz() / "Arquivos de Programas"; }
  fs::path maquina() const { return raiz() / "ProgramData"; }
  fs::path usuario() const { return raiz() / "AppData" / "Local"; }
  fs::path casa() const { return raiz() / "casa"; }

  void SetUp() override {
    for (const auto& p : {programas() / "Oskel", maquina(), usuario(), casa(), raiz() / "portatil"})
      fs::create_directories(p);
    env["ProgramFiles"] = programas().string();
    env["PROGRAMDATA"] = maquina().string();
    env["LOCALAPPDATA"] = usuario().string();
  }

  fs::path decidir(const fs::path& programa) {
    auto variavel = [this](const std::string& nome) -> std::optional<std::string> {
      auto it = env.find(nome);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    return detalhe::decidir(programa, variavel, casa());
  }

  teste::PastaTemporaria tmp;
  std::map<std::string, std::string> env;
};

TEST_F(DecisaoDaPasta, ForaDosProgramasEGravavelEPortatil) {
  auto p = raiz() / "portatil";
  EXPECT_EQ(decidir(p), p);
  EXPECT_EQ(entradas(p), 0u);  // the write test leaves nothing behind
}

TEST_F(DecisaoDaPasta, DentroDosProgramasVaiParaAPastaDaMaquina) {
  for (const char* variavel : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    env.erase("ProgramFiles");
    env[variavel] = programas().string() + "/";  // a final separator changes nothing
    EXPECT_EQ(decidir(programas() / "Oskel"), maquina() / "CorvexaPro") << variavel;
    env.erase(variavel);
  }
  EXPECT_TRUE(fs::is_directory(maquina() / "CorvexaPro"));
}

TEST_F(DecisaoDaPasta, APropriaPastaDeProgramasContaComoFora) {
  EXPECT_EQ(decidir(programas()), programas());
  impedir_gravacao(programas());
  EXPECT_EQ(decidir(programas()), maquina() / "CorvexaPro");
}

TEST_F(DecisaoDaPasta, MarcadorPortatilVenceMesmoSemPoderGravar) {
  auto p = programas() / "Oskel";
  escrever(p / "portable.txt", "");
  impedir_gravacao(p);
  EXPECT_EQ(decidir(p), p);
}

TEST_F(DecisaoDaPasta, PastaSomenteLeituraForaDosProgramasVaiParaAMaquina) {
  auto p = raiz() / "portatil";
  impedir_gravacao(p);
  EXPECT_EQ(decidir(p), maquina() / "CorvexaPro");
}

TEST_F(DecisaoDaPasta, SemPastaDaMaquinaUsaAPastaDoUsuario) {
  auto p = programas() / "Oskel";
  struct Caso {
    const char* nome;
    std::map<std::string, std::string> mudancas;  // an empty value removes the variable
    fs::path esperado;
  } casos[] = {
      {"sem PROGRAMDATA", {{"PROGRAMDATA", ""}}, usuario() / "CorvexaPro"},
      {"PROGRAMDATA que não se cria", {{"PROGRAMDATA", (raiz() / "arquivo" / "x").string()}}, usuario() / "CorvexaPro"},
      {"só APPDATA",
       {{"PROGRAMDATA", ""}, {"LOCALAPPDATA", ""}, {"APPDATA", (raiz() / "Roaming").string()}},
       raiz() / "Roaming" / "CorvexaPro"},
      {"nenhuma", {{"PROGRAMDATA", ""}, {"LOCALAPPDATA", ""}}, casa() / "CorvexaPro"},
      {"pasta do usuário que não se cria",
       {{"PROGRAMDATA", ""}, {"LOCALAPPDATA", (raiz() / "arquivo").string()}},
       casa() / "CorvexaPro"},
  };
  escrever(raiz() / "arquivo", "um arquivo no lugar de uma pasta");
  for (const auto& c : casos) {
    auto salvo = env;
    for (const auto& [k, v] : c.mudancas) {
      if (v.empty())
        env.erase(k);
      else
        env[k] = v;
    }
    auto r = decidir(p);
    EXPECT_EQ(r, c.esperado) << c.nome;
    EXPECT_TRUE(fs::is_directory(r)) << c.nome;
    env = salvo;
  }
  // An empty variable counts as unset.
  env["PROGRAMDATA"] = "";
  EXPECT_EQ(decidir(p), usuario() / "CorvexaPro");
}

TEST_F(DecisaoDaPasta, SemPastaPossivelUsaUmaTemporariaEAvisa) {
  // A HOME this user may not write to (an unprivileged run with HOME=/root): the scan must
  // still run, not abort.
  escrever(raiz() / "arquivo", "x");
  env.erase("PROGRAMDATA");
  env["LOCALAPPDATA"] = (raiz() / "arquivo").string();
  auto variavel = [this](const std::string& nome) -> std::optional<std::string> {
    if (!env.count(nome)) return std::nullopt;
    return env[nome];
  };
  teste::AvisosCapturados avisos;
  auto p = detalhe::decidir(programas() / "Oskel", variavel, raiz() / "arquivo");
  EXPECT_TRUE(fs::is_directory(p));
  EXPECT_EQ(plataforma::caminho_comparavel(p.parent_path()), plataforma::caminho_comparavel(fs::temp_directory_path()));
  if (!plataforma::EH_WINDOWS) {
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms::owner_all);
  }
  EXPECT_EQ(entradas(p), 0u);
  ASSERT_EQ(avisos.linhas().size(), 1u);
  EXPECT_NE(avisos.linhas()[0].find("os dados desta execução ficam em " + p.string()), std::string::npos)
      << avisos.linhas()[0];
  fs::remove(p);
  // Each run gets a folder of its own.
  auto outra = detalhe::decidir(programas() / "Oskel", variavel, raiz() / "arquivo");
  EXPECT_NE(outra, p);
  fs::remove(outra);
}

TEST_F(DecisaoDaPasta, PastaDoUsuarioSoParaODono) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows a pasta herda as permissões do perfil";
  env.erase("PROGRAMDATA");
  auto p = decidir(programas() / "Oskel");
  ASSERT_EQ(p, usuario() / "CorvexaPro");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms::owner_all);
  // A folder that already exists keeps what the technician gave it.
  fs::permissions(p, fs::perms::group_exec, fs::perm_options::add);
  decidir(programas() / "Oskel");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms::owner_all | fs::perms::group_exec);
}

#ifndef _WIN32
// Groups, modes and processes of a Linux machine.
TEST_F(DecisaoDaPasta, PastaDaMaquinaEntregueAoGrupoQuandoORootAEscolhe) {
  if (!plataforma::eh_admin()) GTEST_SKIP() << "só o root prepara a pasta da máquina";
  if (!::getgrnam("users") || !::getpwnam("nobody")) GTEST_SKIP() << "sem o grupo users ou o usuário nobody";
  auto variavel = [this](const std::string& nome) -> std::optional<std::string> {
    if (!env.count(nome)) return std::nullopt;
    return env[nome];
  };
  std::optional<std::string> sudo;
  if (const char* v = std::getenv("SUDO_USER")) sudo = v;
  ::unsetenv("SUDO_USER");
  auto m = decidir(programas() / "Oskel");
  ASSERT_EQ(m, maquina() / "CorvexaPro");
  // "nobody" stands for the agent's user, which a test does not create.
  EXPECT_TRUE(detalhe::preparar_se_compartilhada(m, variavel, "users", "nobody"));
  struct stat st {};
  ASSERT_EQ(::stat(m.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, ::getgrnam("users")->gr_gid);
  EXPECT_EQ(st.st_uid, ::getpwnam("nobody")->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  // A portable or per-user folder is nobody else's business.
  EXPECT_FALSE(detalhe::preparar_se_compartilhada(raiz() / "portatil", variavel, "users", "nobody"));
  ASSERT_EQ(::stat((raiz() / "portatil").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 07777, 03770u);
  if (sudo) ::setenv("SUDO_USER", sudo->c_str(), 1);
}

// Something planted where the write test writes is removed, never followed.
TEST(TesteDeGravacao, LinkNoLugarNaoEhSeguido) {
  teste::PastaTemporaria tmp;
  escrever(tmp.caminho() / "alvo", "intocado");
  fs::create_directories(tmp.caminho() / "d");
  fs::create_symlink(tmp.caminho() / "alvo", tmp.caminho() / "d" / ".escrita_teste.tmp");
  EXPECT_TRUE(detalhe::pode_gravar(tmp.caminho() / "d"));
  EXPECT_EQ(ler(tmp.caminho() / "alvo"), "intocado");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.caminho() / "d" / ".escrita_teste.tmp")));
}

TEST(Sobras, TemporariosDeEscritasInterrompidasSaemNaPartida) {
  teste::PastaTemporaria tmp;
  auto d = tmp.caminho();
  // A process id that no longer runs, and one that does.
  auto morto = std::stoi(plataforma::executar({"sh", "-c", "echo $$"}, std::chrono::seconds(5)).saida);
  auto vivo = std::to_string(plataforma::id_processo() == 1 ? 2 : 1);
  auto m = std::to_string(morto);
  const std::vector<std::string> sobras = {"historico.json.tmp" + m + "-0",
                                           "dispositivos.json.tmp" + m + "-12",
                                           "dispositivos.json.restaurando" + m,
                                           "projetos/Loja.json.tmp" + m + "-3",
                                           "projetos/Relatorios/Loja/visita.pdf.tmp" + m,
                                           "monitor_config.json.tmp" + m + "-9f3a1c0d7e2b4a65"};
  const std::vector<std::string> ficam = {
      "historico.json",        "historico.json.tmp" + vivo + "-0",          "notas.tmp" + m,
      "historico.json.tmpx-1", "historico.json.corrompido-20250305-140700", "projetos/Loja.json"};
  for (const auto& n : sobras) escrever(d / n, "{");
  for (const auto& n : ficam) escrever(d / n, "{}");
  // A rewrite in place cut short: its complete copy is put where it was headed.
  escrever(d / "status.json", "{\"meio");
  escrever(d / ("status.json.copiando" + m + "-0a1b"), "{\"inteiro\": true}");
  escrever(d / ("agente.json.copiando" + vivo + "-0a1b"), "{}");
  detalhe::limpar_sobras(d);
  for (const auto& n : sobras) EXPECT_FALSE(fs::exists(d / n)) << n;
  for (const auto& n : ficam) EXPECT_TRUE(fs::exists(d / n)) << n;
  EXPECT_EQ(ler(d / "status.json"), "{\"inteiro\": true}");
  EXPECT_FALSE(fs::exists(d / ("status.json.copiando" + m + "-0a1b")));
  EXPECT_TRUE(fs::exists(d / ("agente.json.copiando" + vivo + "-0a1b"))) << "quem a deixou ainda roda";
}

#endif

TEST_F(DecisaoDaPasta, MigracaoUnicaDaPastaAntiga) {
  auto antiga = usuario() / "CorvexaPro";
  escrever(antiga / "dispositivos.json", "{\"A4143712ABCD\": {}}");
  escrever(antiga / "projetos" / "Condomínio.json", "{}");
  escrever(antiga / "projetos" / "Relatorios" / "Condomínio" / "r.pdf", "%PDF");
  auto quando = fs::last_write_time(antiga / "dispositivos.json") - std::chrono::hours(48);
  fs::last_write_time(antiga / "dispositivos.json", quando);
  fs::permissions(antiga / "projetos" / "Condomínio.json", fs::perms::owner_read | fs::perms::owner_write);

  auto m = decidir(programas() / "Oskel");
  ASSERT_EQ(m, maquina() / "CorvexaPro");
  EXPECT_EQ(ler(m / "dispositivos.json"), "{\"A4143712ABCD\": {}}");
  EXPECT_EQ(ler(m / "projetos" / "Relatorios" / "Condomínio" / "r.pdf"), "%PDF");
  EXPECT_EQ(fs::last_write_time(m / "dispositivos.json"), quando);
#ifndef _WIN32  // Windows keeps only a read-only flag, not owner and group bits
  EXPECT_EQ(fs::status(m / "projetos" / "Condomínio.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(entradas(antiga), 6u);  // the old folder is left as it was

  // The next start finds the machine-wide folder in use and copies nothing more.
  escrever(antiga / "historico.json", "{}");
  escrever(antiga / "dispositivos.json", "mudou");
  EXPECT_EQ(decidir(programas() / "Oskel"), m);
  EXPECT_FALSE(fs::exists(m / "historico.json"));
  EXPECT_EQ(ler(m / "dispositivos.json"), "{\"A4143712ABCD\": {}}");
}

TEST_F(DecisaoDaPasta, MigracaoNaoCopiaParaSiMesma) {
  // The old per-user folder and the machine-wide folder are the same one.
  env["LOCALAPPDATA"] = maquina().string();
  auto m = decidir(programas() / "Oskel");
  EXPECT_EQ(m, maquina() / "CorvexaPro");
  EXPECT_EQ(entradas(m), 0u);
}

TEST(TesteDeGravacao, SoPassaQuandoTudoFunciona) {
  teste::PastaTemporaria tmp;
  EXPECT_TRUE(detalhe::pode_gravar(tmp.caminho()));
  EXPECT_FALSE(fs::exists(tmp.caminho() / ".escrita_teste.tmp"));
  EXPECT_FALSE(detalhe::pode_gravar(tmp.caminho() / "nao_existe"));
  impedir_gravacao(tmp.caminho());
  EXPECT_FALSE(detalhe::pode_gravar(tmp.caminho()));
}

// The process-wide cache: the folders are decided once; runs may fix them.
TEST(PastasDoProcesso, ProgramaEDadosCacheados) {
  // The unit tests fix the program folder at start (ambiente_testes.cpp), so the shipped
  // resources resolve from the source tree.
  EXPECT_EQ(pasta_programa(), fs::path(OSKEL_FONTE));
  EXPECT_TRUE(fs::exists(recurso("data/oui.dat.gz")));
  teste::PastaTemporaria tmp;
  fixar_pasta_dados(tmp.caminho());
  EXPECT_EQ(pasta_dados(), tmp.caminho());
  EXPECT_EQ(onde_estou(), tmp.caminho().string());

  auto arq = caminho_dados({"projetos", "Condomínio Azul.json"});
  // Built from UTF-8 as the program builds it: a narrow literal is ANSI on Windows.
  const auto condominio = plataforma::caminho_utf8("Condomínio");
  EXPECT_EQ(arq, tmp.caminho() / "projetos" / plataforma::caminho_utf8("Condomínio Azul.json"));
  EXPECT_TRUE(fs::is_directory(tmp.caminho() / "projetos"));
  EXPECT_FALSE(fs::exists(arq));
  EXPECT_EQ(caminho_dados({"projetos", "Relatorios", "Condomínio", "r.pdf"}).parent_path(),
            tmp.caminho() / "projetos" / "Relatorios" / condominio);
  EXPECT_TRUE(fs::is_directory(tmp.caminho() / "projetos" / "Relatorios" / condominio));
  // A name that tries to leave the data folder stays inside it.
  EXPECT_EQ(caminho_dados({"projetos", "../../etc/passwd"}), tmp.caminho() / "projetos" / "etc" / "passwd");
  EXPECT_EQ(caminho_dados({"/tmp/x.json"}), tmp.caminho() / "tmp" / "x.json");
  EXPECT_EQ(caminho_dados({"..", "status.json"}), tmp.caminho() / "status.json");
}

TEST(PastasDoProcesso, RecursoQueFaltaAvisaUmaVez) {
  teste::PastaTemporaria tmp;
  teste::AvisosCapturados avisos;
  fixar_pasta_programa(tmp.caminho() / "sem-recursos");
  recurso("data/oui.dat.gz");
  recurso("data/logo_oskel.jpg");
  ASSERT_EQ(avisos.linhas().size(), 1u);
  EXPECT_NE(avisos.linhas()[0].find("pasta de recursos do programa não foi encontrada"), std::string::npos);
  EXPECT_NE(avisos.linhas()[0].find("\"Desconhecido\""), std::string::npos);
  fixar_pasta_programa(OSKEL_FONTE);
  recurso("data/oui.dat.gz");
  EXPECT_EQ(avisos.linhas().size(), 1u);
}

TEST(PastasDoProcesso, RecursoAoLadoOuEmShare) {
  teste::PastaTemporaria tmp;
  auto bin = tmp.caminho() / "bin";
  fs::create_directories(bin);
  fixar_pasta_programa(bin);
  EXPECT_EQ(recurso("data/oui.dat.gz"), bin / "data" / "oui.dat.gz");
  escrever(tmp.caminho() / "share" / "oskel-scanner" / "data" / "oui.dat.gz", "x");
  EXPECT_EQ(recurso("data/oui.dat.gz"), tmp.caminho() / "share" / "oskel-scanner" / "data" / "oui.dat.gz");
  escrever(bin / "data" / "oui.dat.gz", "x");
  EXPECT_EQ(recurso("data/oui.dat.gz"), bin / "data" / "oui.dat.gz");
  // The guide: looked up the same way, and its absence is no warning (the window says it).
  teste::AvisosCapturados avisos;
  EXPECT_FALSE(recurso_se_houver("guia/index.html"));
  escrever(tmp.caminho() / "share" / "oskel-scanner" / "guia" / "index.html", "x");
  EXPECT_EQ(recurso_se_houver("guia/index.html"), tmp.caminho() / "share" / "oskel-scanner" / "guia" / "index.html");
  EXPECT_TRUE(avisos.linhas().empty());
  fixar_pasta_programa(OSKEL_FONTE);  // the other tests of this process read the real resources
}

}  // namespace
}  // namespace oskel::paths
