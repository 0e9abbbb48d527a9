// The program's own path, the environment, and child processes with a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "plataforma/plataforma.hpp"

extern char** environ;

namespace oskel::plataforma {

std::filesystem::path executavel() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

std::optional<std::string> ambiente(const std::string& nome) {
  const char* v = std::getenv(nome.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {

using Relogio = std::chrono::steady_clock;

// Closes a descriptor once, whatever path leaves the function.
struct Descritor {
  int fd = -1;
  Descritor() = default;
  explicit Descritor(int f) : fd(f) {}
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  ~Descritor() { fechar(); }
  void fechar() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A pipe whose ends are not inherited by children that other threads start meanwhile:
// a stray copy of the write end would keep our read from ever seeing the end.
bool abrir_tubo(Descritor& leitura, Descritor& escrita) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  leitura.fd = fds[0];
  escrita.fd = fds[1];
  return true;
}

// Lets us wait for the child's end in the same poll as its output (Linux 5.3 and later).
int abrir_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Whether the child has ended, without reaping it: while it stays a zombie its process
// group id cannot be handed to anybody else, so killing the group stays safe.
bool terminou(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// Reads what is ready on the descriptor; false at the end of the stream or on an error.
bool ler_disponivel(int fd, std::string& destino) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      destino.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// The child starts with no blocked or ignored signal, whatever this thread had, and in a
// group (POSIX_SPAWN_SETPGROUP) or a session (POSIX_SPAWN_SETSID) of its own.
void sinais_padrao(posix_spawnattr_t& atributos, short separacao) {
  sigset_t vazio, todos;
  sigemptyset(&vazio);
  sigfillset(&todos);
  ::posix_spawnattr_setflags(&atributos, separacao | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setsigmask(&atributos, &vazio);
  ::posix_spawnattr_setsigdefault(&atributos, &todos);
}

std::vector<char*> argumentos_c(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

bool iniciar_destacado(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t atributos;
  if (::posix_spawn_file_actions_init(&acoes) != 0) return false;
  if (::posix_spawnattr_init(&atributos) != 0) {
    ::posix_spawn_file_actions_destroy(&acoes);
    return false;
  }
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    ::posix_spawn_file_actions_addopen(&acoes, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  // No handle inherited, even one opened without close-on-exec (it would outlive us in it).
  ::posix_spawn_file_actions_addclosefrom_np(&acoes, STDERR_FILENO + 1);
  // A session of its own: no terminal of ours, and our group's signals do not reach it.
  sinais_padrao(atributos, POSIX_SPAWN_SETSID);
  auto args = argumentos_c(argv);
  pid_t pid = -1;
  int erro = ::posix_spawnp(&pid, args[0], &acoes, &atributos, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&acoes);
  ::posix_spawnattr_destroy(&atributos);
  if (erro != 0) return false;
  // Reaped when it ends, so it never stays a zombie while we live.
  std::thread([pid] {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo) {
  return executar(argv, prazo, Encurtar{});
}

ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo,
                           const Encurtar& encurtar) {
  ResultadoProcesso r;
  if (argv.empty() || argv[0].empty()) return r;

  Descritor saida_l, saida_e, erro_l, erro_e;
  if (!abrir_tubo(saida_l, saida_e) || !abrir_tubo(erro_l, erro_e)) return r;

  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t atributos;
  if (::posix_spawn_file_actions_init(&acoes) != 0) return r;
  if (::posix_spawnattr_init(&atributos) != 0) {
    ::posix_spawn_file_actions_destroy(&acoes);
    return r;
  }
  ::posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&acoes, saida_e.fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&acoes, erro_e.fd, STDERR_FILENO);
  // A group of its own, so the time limit also ends whatever the child started.
  sinais_padrao(atributos, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&atributos, 0);
  auto args = argumentos_c(argv);

  pid_t pid = -1;
  int erro = ::posix_spawnp(&pid, args[0], &acoes, &atributos, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&acoes);
  ::posix_spawnattr_destroy(&atributos);
  saida_e.fechar();
  erro_e.fechar();
  if (erro != 0) return r;
  r.iniciou = true;

  ::fcntl(saida_l.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(erro_l.fd, F_SETFL, O_NONBLOCK);
  Descritor pidfd(abrir_pidfd(pid));

  auto limite = Relogio::now() + prazo;
  bool acabou = false;
  for (;;) {
    if (!acabou) acabou = terminou(pid);
    if (acabou && saida_l.fd < 0 && erro_l.fd < 0) break;
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    if (resta <= 0) break;

    pollfd fds[3];
    nfds_t n = 0;
    for (int fd : {saida_l.fd, erro_l.fd}) {
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    if (!acabou && pidfd.fd >= 0) fds[n++] = {pidfd.fd, POLLIN, 0};
    // Without a pidfd (older kernels) the end of the child is checked every 20 ms.
    int espera = static_cast<int>(resta);
    if (!acabou && pidfd.fd < 0 && espera > 20) espera = 20;
    if (::poll(fds, n, espera) < 0 && errno != EINTR) break;

    const auto lidos = r.saida.size();
    if (saida_l.fd >= 0 && !ler_disponivel(saida_l.fd, r.saida)) saida_l.fechar();
    if (erro_l.fd >= 0 && !ler_disponivel(erro_l.fd, r.erros)) erro_l.fechar();
    if (encurtar && r.saida.size() > lidos)
      if (auto mais = encurtar(r.saida)) limite = std::min(limite, Relogio::now() + *mais);
  }

  if (!acabou) acabou = terminou(pid);
  r.expirou = !acabou;
  // Past the limit nothing of the group survives: the child, or what it left holding
  // our pipes. The child is reaped only afterwards, so the group id is still ours.
  if (!acabou || saida_l.fd >= 0 || erro_l.fd >= 0) ::kill(-pid, SIGKILL);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  if (!r.expirou) {
    if (WIFEXITED(estado))
      r.codigo = WEXITSTATUS(estado);
    else if (WIFSIGNALED(estado))
      r.codigo = 128 + WTERMSIG(estado);
  }
  return r;
}

}  // namespace oskel::plataforma
