// Process start, rights, the single-instance lock, memory and disk figures of Linux.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "plataforma/plataforma.hpp"

extern char** environ;

namespace oskel::plataforma {

void iniciar_processo() {}

std::vector<std::string> argumentos_do_processo(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string id_usuario() { return std::to_string(::getuid()); }

std::tm tempo_local(std::time_t instante) {
  std::tm tm{};
  ::localtime_r(&instante, &tm);
  return tm;
}

bool preparar_terminal(std::FILE* fluxo) { return fluxo && ::isatty(::fileno(fluxo)); }

std::size_t pico_memoria() {
  rusage uso{};
  if (::getrusage(RUSAGE_SELF, &uso) != 0) return 0;
  return static_cast<std::size_t>(uso.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::optional<std::uintmax_t> espaco_livre(const std::filesystem::path& pasta) {
  struct statvfs v {};
  if (::statvfs(pasta.c_str(), &v) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(v.f_bavail) * v.f_frsize;
}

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
  // A session of its own: no terminal of ours, and our group's signals do not reach it.
  sigset_t vazio, todos;
  sigemptyset(&vazio);
  sigfillset(&todos);
  ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setsigmask(&atributos, &vazio);
  ::posix_spawnattr_setsigdefault(&atributos, &todos);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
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

bool abrir_com_padrao(const std::string& alvo) { return !alvo.empty() && iniciar_destacado({"xdg-open", alvo}); }

bool eh_admin() { return ::geteuid() == 0; }

bool pedir_elevacao(const std::vector<std::string>&) { return false; }

bool segurar_instancia_unica(const std::string&, const std::filesystem::path& arquivo) {
  // Read-only is enough for flock, so a user can test a lock file root created.
  int fd = ::open(arquivo.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}

std::optional<std::string> proteger_na_maquina(std::string_view, std::string_view, const std::string&,
                                               std::string* erro) {
  if (erro) *erro = "proteção da máquina indisponível neste sistema";
  return std::nullopt;
}

std::optional<std::string> desproteger_na_maquina(std::string_view, std::string_view, std::string* erro) {
  if (erro) *erro = "proteção da máquina indisponível neste sistema";
  return std::nullopt;
}

std::optional<double> ping_sem_socket(const std::string& ip, int timeout_ms) { return ping_comando(ip, timeout_ms); }

std::string mac_por_sendarp(const std::string&) { return {}; }

}  // namespace oskel::plataforma
