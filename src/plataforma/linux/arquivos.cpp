// Files: access rights, locks between processes, processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "plataforma/linux/pasta_segura.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

int id_processo() { return static_cast<int>(::getpid()); }

std::FILE* abrir_arquivo(const std::filesystem::path& caminho, const char* modo) {
  return std::fopen(caminho.c_str(), modo);
}

bool processo_existe(int id) {
  if (id <= 0) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

namespace {

// The folder hands its group to what is created in it (the shared data folder).
bool pasta_com_grupo(const std::filesystem::path& pasta) {
  struct stat st {};
  return ::stat(pasta.empty() ? "." : pasta.c_str(), &st) == 0 && (st.st_mode & S_ISGID);
}

}  // namespace

bool restringir_pasta(const std::filesystem::path& pasta) {
  mode_t modo = pasta_com_grupo(pasta.parent_path()) ? 02770 : 0700;
  return ::chmod(pasta.c_str(), modo) == 0;
}

TravaArquivo TravaArquivo::obter(const std::filesystem::path& arquivo, std::chrono::milliseconds prazo) {
  auto p = guardados::pasta_de(arquivo, true, Direitos::comum);
  if (!p) return {};
  // Read-only is enough for flock: a lock file created by another user of the group still
  // serves (and a sticky folder may refuse O_CREAT on it).
  int fd = guardados::abrir_leitura(*p, 0);
  if (fd < 0 && errno == ENOENT)
    fd = ::openat(p->fd, p->nome.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) fd = guardados::abrir_leitura(*p, 0);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return {};
  auto limite = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TravaArquivo(fd);
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  return {};
}

TravaArquivo::TravaArquivo(TravaArquivo&& outra) noexcept : alca_(outra.alca_) { outra.alca_ = -1; }

TravaArquivo& TravaArquivo::operator=(TravaArquivo&& outra) noexcept {
  if (this != &outra) {
    soltar();
    alca_ = outra.alca_;
    outra.alca_ = -1;
  }
  return *this;
}

TravaArquivo::~TravaArquivo() { soltar(); }

void TravaArquivo::soltar() {
  if (alca_ == -1) return;
  ::close(static_cast<int>(alca_));  // closing the descriptor releases the lock
  alca_ = -1;
}

}  // namespace oskel::plataforma
