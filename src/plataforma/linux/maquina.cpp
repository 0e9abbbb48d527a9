// This machine: its name, and one agent per machine (an exclusive flock on a lock file; the
// kernel drops the lock with the process, however it ends, so a killed agent never blocks
// the next one).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

std::string nome_do_computador() {
  char nome[256] = {0};
  if (::gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

TravaInstancia::TravaInstancia(TravaInstancia&& outra) noexcept : estado_(outra.estado_), recurso_(outra.recurso_) {
  outra.estado_ = EstadoTrava::falhou;
  outra.recurso_ = -1;
}

TravaInstancia& TravaInstancia::operator=(TravaInstancia&& outra) noexcept {
  if (this != &outra) {
    soltar();
    estado_ = outra.estado_;
    recurso_ = outra.recurso_;
    outra.estado_ = EstadoTrava::falhou;
    outra.recurso_ = -1;
  }
  return *this;
}

TravaInstancia::~TravaInstancia() { soltar(); }

void TravaInstancia::soltar() {
  if (recurso_ >= 0) ::close(static_cast<int>(recurso_));
  recurso_ = -1;
}

TravaInstancia travar_instancia(const std::filesystem::path& arquivo_trava, std::string_view) {
  std::error_code ec;
  std::filesystem::create_directories(arquivo_trava.parent_path(), ec);
  // Close-on-exec: a child (a ping, say) must not keep the lock after the agent is gone.
  int fd = ::open(arquivo_trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {EstadoTrava::falhou, -1};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    auto estado = errno == EWOULDBLOCK ? EstadoTrava::ocupada : EstadoTrava::falhou;
    ::close(fd);
    return {estado, -1};
  }
  // The holder's pid, for whoever looks at the file.
  auto pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  return {EstadoTrava::obtida, fd};
}

}  // namespace oskel::plataforma
