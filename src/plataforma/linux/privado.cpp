// Files that only their owner may read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

std::optional<std::string> ler_arquivo_privado(const std::filesystem::path& arquivo, std::string& erro,
                                               std::size_t limite) {
  const std::string nome = arquivo.string();
  int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    erro = "não foi possível abrir " + nome + " (" + std::strerror(errno) + ").";
    return std::nullopt;
  }
  // Checked on what was opened, so the file cannot be swapped between the check and the read.
  struct stat st {};
  std::optional<std::string> r;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    erro = nome + " não é um arquivo comum.";
  } else if (st.st_uid != ::geteuid() && ::geteuid() != 0) {
    erro = nome + " é de outro usuário: use um arquivo seu, que só você possa ler.";
  } else if (st.st_mode & 077) {
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    erro = "outros usuários deste computador podem ler " + nome + " (permissões " + modo +
           "); deixe-o só para você: chmod 600 " + nome;
  } else if (static_cast<std::uintmax_t>(st.st_size) > limite) {
    erro = nome + " é grande demais (mais de " + std::to_string(limite / 1024) + " KiB).";
  } else {
    std::string conteudo;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && conteudo.size() <= limite) conteudo.append(buf, n);
    if (n < 0)
      erro = "não foi possível ler " + nome + " (" + std::strerror(errno) + ").";
    else
      r = std::move(conteudo);
  }
  ::close(fd);
  return r;
}

bool eh_terminal(std::FILE* fluxo) { return fluxo && ::isatty(::fileno(fluxo)); }

}  // namespace oskel::plataforma
