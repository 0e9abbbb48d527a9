// Process start, rights, the single-instance lock, memory and disk figures of Linux.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "plataforma/linux/pasta_segura.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

// Answers the program's questions about its process, user, memory and disk with direct system
// calls, and does nothing where only Windows needs a step. The functions stand alone and keep no
// variables; what lasts are the fork handlers and the lock's open descriptor.
void iniciar_processo() {}

void usar_console_do_pai() {}

std::vector<std::string> argumentos_do_processo(int argc, char** argv) {
  // With argc 3 the range is argv[1] and argv[2]; with argc 0 it is empty instead of starting past
  // its end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string id_usuario() { return std::to_string(::getuid()); }

// localtime_r fills the caller's own tm, so threads do not share a result.
std::tm tempo_local(std::time_t instante) {
  std::tm tm{};
  ::localtime_r(&instante, &tm);
  return tm;
}

bool preparar_terminal(std::FILE* fluxo) { return fluxo && ::isatty(::fileno(fluxo)); }

void devolver_memoria_livre() { ::malloc_trim(0); }

// Handlers cannot be taken back: a second call adds another pair.
void ao_bifurcar(void (*antes)(), void (*depois)()) { ::pthread_atfork(antes, depois, depois); }

std::size_t pico_memoria() {
  rusage uso{};
  if (::getrusage(RUSAGE_SELF, &uso) != 0) return 0;
  return static_cast<std::size_t>(uso.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::optional<std::uintmax_t> espaco_livre(const std::filesystem::path& pasta) {
  struct statvfs v {};
  if (::statvfs(pasta.c_str(), &v) != 0) return std::nullopt;
  // f_bavail leaves out the blocks kept for root and counts in units of f_frsize; the cast comes
  // first so the product is not computed in a narrower type.
  return static_cast<std::uintmax_t>(v.f_bavail) * v.f_frsize;
}

bool abrir_com_padrao(const std::string& alvo) { return !alvo.empty() && iniciar_destacado({"xdg-open", alvo}); }

bool eh_admin() { return ::geteuid() == 0; }

bool pedir_elevacao(const std::vector<std::string>&) { return false; }

EstadoTrava segurar_instancia_unica(const std::string&, const std::filesystem::path& arquivo) {
  auto p = guardados::pasta_de(arquivo, false, Direitos::comum);
  if (!p) return EstadoTrava::falhou;
  // Read-only is enough for flock, so a user can test a lock file another user created.
  int fd = guardados::abrir_leitura(*p, 0);
  // O_EXCL makes this fail when another process creates the file in between; the next line then
  // opens that one.
  if (fd < 0 && errno == ENOENT)
    fd = ::openat(p->fd, p->nome.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fd = guardados::abrir_leitura(*p, 0);
  if (fd < 0) return EstadoTrava::falhou;
  // LOCK_NB returns at once instead of waiting for the holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can change it.
    auto estado = errno == EWOULDBLOCK ? EstadoTrava::ocupada : EstadoTrava::falhou;
    ::close(fd);
    return estado;
  }
  return EstadoTrava::obtida;  // the descriptor stays open, and the lock held, until the process ends
}

std::optional<double> ping_sem_socket(const std::string& ip, int timeout_ms) { return ping_comando(ip, timeout_ms); }

std::string mac_por_sendarp(const std::string&) { return {}; }

}  // namespace oskel::plataforma
