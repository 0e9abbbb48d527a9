// The platform's first pieces, with real child processes.
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace oskel::plataforma {
namespace {

using namespace std::chrono_literals;

// Runs a script through the shell. The default limit is far above what the scripts need, so a test
// that reaches it has hung.
ResultadoProcesso sh(const std::string& script, std::chrono::milliseconds prazo = 10s) {
  return executar({"sh", "-c", script}, prazo);
}

// No child of this process is left, ended or not.
bool sem_filhos() {
  // With WNOHANG, waitpid returns 0 while a child still runs and a pid for an ended one it has
  // just reaped; only -1 with ECHILD means none is left. It looks at the whole process, so call it
  // when no other thread has a child running.
  int estado = 0;
  return ::waitpid(-1, &estado, WNOHANG) < 0 && errno == ECHILD;
}

// Gone, or only waiting for init to reap it.
bool processo_morto(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string linha;
  std::getline(stat, linha);
  // The line reads like "4242 (sleep) S 1 ...". The name may itself hold spaces or parentheses, so
  // the state letter is found two places after the last ')', not by splitting.
  auto fim = linha.rfind(')');
  return fim != std::string::npos && fim + 2 < linha.size() && (linha[fim + 2] == 'Z' || linha[fim + 2] == 'X');
}

TEST(Executar, CapturaSaidaErrosECodigo) {
  struct Caso {
    const char* script;
    const char* saida;
    const char* erros;
    int codigo;
  } casos[] = {
      {"echo ola; echo falhou >&2; exit 3", "ola\n", "falhou\n", 3},
      {"printf 'sem fim de linha'", "sem fim de linha", "", 0},
      {"read x; echo \"[$x]\"", "[]\n", "", 0},  // standard input is empty
      {"kill -9 $$", "", "", 128 + 9},
  };
  for (const auto& c : casos) {
    auto r = sh(c.script);
    EXPECT_TRUE(r.iniciou) << c.script;
    EXPECT_FALSE(r.expirou) << c.script;
    EXPECT_EQ(r.saida, c.saida) << c.script;
    EXPECT_EQ(r.erros, c.erros) << c.script;
    // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL is 9, hence
    // 137.
    EXPECT_EQ(r.codigo, c.codigo) << c.script;
  }
  EXPECT_TRUE(sem_filhos());
}

TEST(Executar, ArgumentosChegamComoSaoSemShell) {
  // printf repeats its format for each argument left, so each one ends in its own bar. The closing
  // "||" proves that the empty last argument arrived too.
  auto r = executar({"printf", "%s|", "a b", "$HOME", "'x'", ";ls", "*", ""}, 10s);
  EXPECT_EQ(r.saida, "a b|$HOME|'x'|;ls|*||");
  EXPECT_EQ(r.codigo, 0);
}

TEST(Executar, SaidaGrandeNaoTrava) {
  // Three million bytes are far more than a pipe holds. If the output were not drained while the
  // child runs, the child would block on writing and never end.
  auto r = sh("head -c 3000000 /dev/zero; echo fim >&2");
  EXPECT_EQ(r.saida.size(), 3000000u);
  EXPECT_EQ(r.erros, "fim\n");
  EXPECT_EQ(r.codigo, 0);
}

TEST(Executar, ProgramaInexistenteNaoInicia) {
  EXPECT_FALSE(executar({"oskel-programa-que-nao-existe"}, 1s).iniciou);
  EXPECT_FALSE(executar({}, 1s).iniciou);
  EXPECT_TRUE(sem_filhos());
}

TEST(Executar, PrazoMataOProcessoESeuGrupo) {
  // The shell prints the pid of its background sleep, then waits for it.
  auto r = sh("sleep 30 & echo $!; wait", 300ms);
  EXPECT_TRUE(r.iniciou);
  EXPECT_TRUE(r.expirou);
  EXPECT_EQ(r.codigo, -1);
  ASSERT_FALSE(r.saida.empty());
  // atoi stops at the newline that echo adds after the pid.
  int neto = std::atoi(r.saida.c_str());
  ASSERT_GT(neto, 0);
  // The background sleep is a grandchild, which this process cannot wait for, so its death is
  // polled for up to 100 × 10 ms, about a second.
  for (int i = 0; i < 100 && !processo_morto(neto); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(processo_morto(neto));
  EXPECT_TRUE(sem_filhos());
}

TEST(Executar, PrazoValeMesmoComASaidaFechada) {
  // The script closes both its outputs and keeps running. End of output therefore does not mean
  // the child has ended, and the limit must still apply to the wait that follows.
  auto r = sh("echo antes; exec >&- 2>&-; sleep 30", 300ms);
  EXPECT_TRUE(r.expirou);
  EXPECT_EQ(r.saida, "antes\n");
  EXPECT_TRUE(sem_filhos());
}

// A caller that reads enough in the output ends the child sooner, keeping what it wrote;
// one that never says so leaves the limit as it was.
TEST(Executar, SaidaQueBastaEncerraAntesDoPrazo) {
  // The answer is how much longer the child may run. "segunda" is tested first because the text
  // may hold both words by then, and 0 ms must win over the 200 ms window.
  auto basta = [](std::string_view saida) -> std::optional<std::chrono::milliseconds> {
    if (saida.find("segunda") != std::string_view::npos) return 0ms;
    if (saida.find("primeira") != std::string_view::npos) return 200ms;
    return std::nullopt;
  };
  struct Caso {
    const char* script;
    const char* saida;
    // The lower bounds sit just under the time each script or window needs (0.18 for 200 ms) to
    // allow for timer slack. The upper ones stay far below the 10 s limit, so an ignored answer
    // fails.
    double min_s, max_s;
  } casos[] = {
      {"echo primeira; sleep 0.05; echo segunda; sleep 30", "primeira\nsegunda\n", 0.04, 1.0},  // enough: now
      {"echo primeira; sleep 30", "primeira\n", 0.18, 1.0},                                 // the window after it
      {"sleep 0.3; echo nada", "nada\n", 0.28, 2.0},                                        // ends by itself
  };
  for (const auto& c : casos) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = executar({"sh", "-c", c.script}, 10s, basta);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.saida, c.saida) << c.script;
    EXPECT_GE(s, c.min_s) << c.script;
    EXPECT_LE(s, c.max_s) << c.script;
  }
  EXPECT_TRUE(sem_filhos());
}

TEST(Executar, VariasThreadsAoMesmoTempo) {
  // Each child gets its own output and code, and a long one started meanwhile delays none.
  std::atomic<bool> longo_acabou{false};
  std::vector<std::thread> curtos;
  std::atomic<int> certos{0}, antes_do_longo{0};
  for (int i = 0; i < 16; ++i) {
    curtos.emplace_back([&, i] {
      // The shell puts the first argument after the script in $0, so each child prints its own
      // number and swapped outputs would be noticed.
      auto r = executar({"sh", "-c", "sleep 0.3; echo $0", std::to_string(i)}, 10s);
      if (r.saida == std::to_string(i) + "\n" && r.codigo == 0) ++certos;
      if (!longo_acabou) ++antes_do_longo;
    });
  }
  // Lets the short children start first, so the long one begins while they are still in their 0.3
  // s sleep. If it inherited their pipes, their end of output would not come until it ended, 3 s
  // later.
  std::this_thread::sleep_for(100ms);
  std::thread longo([&] {
    sh("sleep 3", 10s);
    longo_acabou = true;
  });
  for (auto& t : curtos) t.join();
  longo.join();
  EXPECT_EQ(certos, 16);
  EXPECT_EQ(antes_do_longo, 16);
  EXPECT_TRUE(sem_filhos());
}

TEST(Ambiente, VariavelDefinidaOuNao) {
  ::setenv("OSKEL_TESTE_VARIAVEL", "valor com espaço", 1);
  EXPECT_EQ(ambiente("OSKEL_TESTE_VARIAVEL"), "valor com espaço");
  ::unsetenv("OSKEL_TESTE_VARIAVEL");
  EXPECT_EQ(ambiente("OSKEL_TESTE_VARIAVEL"), std::nullopt);
}

TEST(PastasDoSistema, EquivalentesLinuxDasPastasDoWindows) {
  // The environment belongs to the whole process, so the real values are kept here and put back at
  // the end for the tests that follow.
  auto casa = ambiente("HOME");
  auto xdg = ambiente("XDG_DATA_HOME");
  ::setenv("HOME", "/home/tecnico", 1);
  ::unsetenv("XDG_DATA_HOME");
  struct Caso {
    const char* variavel;
    const char* pasta;
  } casos[] = {{"ProgramFiles", "/usr"},
               {"ProgramFiles(x86)", "/opt"},
               {"ProgramW6432", "/usr/local"},
               {"PROGRAMDATA", "/var/lib"},
               {"LOCALAPPDATA", "/home/tecnico/.local/share"},
               {"APPDATA", "/home/tecnico/.local/share"}};
  for (const auto& c : casos) EXPECT_EQ(pasta_do_sistema(c.variavel), c.pasta) << c.variavel;
  EXPECT_EQ(pasta_pessoal(), "/home/tecnico");
  ::setenv("XDG_DATA_HOME", "/dados/tecnico", 1);
  EXPECT_EQ(pasta_do_sistema("LOCALAPPDATA"), "/dados/tecnico");
  ::setenv("XDG_DATA_HOME", "relativo", 1);  // not absolute: ignored
  EXPECT_EQ(pasta_do_sistema("LOCALAPPDATA"), "/home/tecnico/.local/share");
  ::unsetenv("HOME");
  EXPECT_FALSE(pasta_pessoal().empty());  // from the user database
  // HOME was removed just above, so if it had no value to begin with, leaving it alone already
  // restores it.
  if (casa) ::setenv("HOME", casa->c_str(), 1);
  if (xdg)
    ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  // Both the ".." step and the trailing slash are resolved, so two spellings of one folder compare
  // equal.
  EXPECT_EQ(caminho_comparavel("/usr/local/../lib/"), "/usr/lib");
}

TEST(Executavel, CaminhoAbsolutoDesteProcesso) {
  auto p = executavel();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(p));
  // Tied to the name of the test binary: renaming that target means changing this line.
  EXPECT_EQ(p.filename(), "oskel_testes_unit");
}

}  // namespace
}  // namespace oskel::plataforma
