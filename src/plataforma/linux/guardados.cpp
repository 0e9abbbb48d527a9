// Stored files on Linux: under the data folder every path is walked from one descriptor of
// that folder, a component at a time, so no link planted there is ever followed; reads
// never block and take only regular files; writes go through exclusive temporaries.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "plataforma/linux/pasta_segura.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace fs = std::filesystem;

namespace guardados {

namespace {

struct Raiz {
  std::mutex trava;
  int fd = -1;
  fs::path caminho;  // absolute, normal
  dev_t dispositivo = 0;
  ino_t no = 0;
};

Raiz& raiz() {
  static Raiz* r = new Raiz;  // never destroyed: stores write while the process ends
  return *r;
}

fs::path absoluto(const fs::path& p) {
  std::error_code ec;
  auto a = fs::absolute(p, ec);
  return (ec ? p : a).lexically_normal();
}

// The folder opened and checked: a folder, not a link of another user, not open to
// everyone's writes unless sticky.
int abrir_raiz(const fs::path& pasta, std::string* erro, struct stat* st) {
  auto falha = [&](std::string texto) {
    if (erro) *erro = std::move(texto);
    return -1;
  };
  struct stat ls {};
  if (::lstat(pasta.c_str(), &ls) != 0) return falha(std::strerror(errno));
  if (S_ISLNK(ls.st_mode) && ls.st_uid != ::geteuid() && ls.st_uid != 0)
    return falha("a pasta é um link de outro usuário");
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return falha(std::strerror(errno));
  if (::fstat(fd, st) != 0 || !S_ISDIR(st->st_mode)) {
    ::close(fd);
    return falha("não é uma pasta");
  }
  if ((st->st_mode & S_IWOTH) && !(st->st_mode & S_ISVTX)) {
    ::close(fd);
    return falha("qualquer usuário pode gravar nela");
  }
  return fd;
}

// Still the folder that was opened: a test (or the technician) may have replaced it since.
void conferir_raiz(Raiz& r) {
  if (r.fd < 0) return;
  struct stat agora {};
  if (::stat(r.caminho.c_str(), &agora) == 0 && agora.st_dev == r.dispositivo && agora.st_ino == r.no) return;
  struct stat st {};
  int fd = abrir_raiz(r.caminho, nullptr, &st);
  ::close(r.fd);
  r.fd = fd;
  r.dispositivo = fd < 0 ? 0 : st.st_dev;
  r.no = fd < 0 ? 0 : st.st_ino;
}

// The parts of `p` below the root, when it lies under it.
std::optional<std::vector<std::string>> abaixo_da_raiz(const fs::path& raiz, const fs::path& p) {
  auto a = raiz.begin(), b = p.begin();
  for (; a != raiz.end(); ++a, ++b) {
    if (a->empty()) continue;  // the empty part a final separator leaves
    if (b == p.end() || *a != *b) return std::nullopt;
  }
  std::vector<std::string> partes;
  for (; b != p.end(); ++b) {
    auto parte = b->string();
    if (parte.empty() || parte == ".") continue;
    if (parte == "..") return std::nullopt;
    partes.push_back(std::move(parte));
  }
  return partes;
}

mode_t modo_pasta_nova(int pai, Direitos direitos, bool* compartilhada) {
  struct stat st {};
  *compartilhada = ::fstat(pai, &st) == 0 && (st.st_mode & S_ISGID);
  if (*compartilhada) return 02770;
  return direitos == Direitos::privado ? 0700 : 0777;
}

// One folder below `pai`, created when missing and asked to.
int abrir_filha(int pai, const std::string& nome, bool criar, Direitos direitos) {
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    int fd = ::openat(pai, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !criar) return fd;
    bool compartilhada = false;
    mode_t modo = modo_pasta_nova(pai, direitos, &compartilhada);
    if (::mkdirat(pai, nome.c_str(), modo) != 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    fd = ::openat(pai, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The mask of the process would take the group's rights away.
    if (fd >= 0 && (compartilhada || direitos == Direitos::privado)) ::fchmod(fd, modo);
    return fd;
  }
  return -1;
}

}  // namespace

Pasta::Pasta(Pasta&& outra) noexcept
    : fd(outra.fd), propria(outra.propria), sob_raiz(outra.sob_raiz), nome(std::move(outra.nome)) {
  outra.fd = -1;
  outra.propria = false;
}

Pasta::~Pasta() {
  if (propria && fd >= 0) ::close(fd);
}

bool Pasta::compartilhada() const {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && (st.st_mode & S_ISGID);
}

bool Pasta::fixa() const {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX);
}

std::optional<Pasta> pasta_de(const fs::path& arquivo, bool criar, Direitos direitos) {
  auto completo = absoluto(arquivo);
  Pasta r;
  r.nome = completo.filename().string();
  if (r.nome.empty() || r.nome == "." || r.nome == "..") {
    errno = EINVAL;
    return std::nullopt;
  }
  return pasta_do_caminho(completo.parent_path(), criar, direitos, std::move(r.nome));
}

std::optional<Pasta> pasta_do_caminho(const fs::path& pasta, bool criar, Direitos direitos, std::string nome) {
  auto completo = absoluto(pasta);
  Pasta r;
  r.nome = std::move(nome);
  auto& rz = raiz();
  {
    std::lock_guard lk(rz.trava);
    conferir_raiz(rz);
    if (rz.fd >= 0) {
      if (auto partes = abaixo_da_raiz(rz.caminho, completo)) {
        int atual = rz.fd;
        bool propria = false;
        for (const auto& parte : *partes) {
          int proxima = abrir_filha(atual, parte, criar, direitos);
          int erro = errno;
          if (propria) ::close(atual);
          if (proxima < 0) {
            errno = erro;
            return std::nullopt;
          }
          atual = proxima;
          propria = true;
        }
        if (!propria) atual = ::fcntl(rz.fd, F_DUPFD_CLOEXEC, 0);  // the root's own stays open
        if (atual < 0) return std::nullopt;
        r.fd = atual;
        r.propria = true;
        r.sob_raiz = true;
        return r;
      }
    }
  }
  // A folder the technician chose: its path as given.
  int fd = ::open(completo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && criar) {
    std::error_code ec;
    fs::create_directories(completo, ec);
    if (!ec && direitos == Direitos::privado) ::chmod(completo.c_str(), 0700);
    fd = ::open(completo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return std::nullopt;
  r.fd = fd;
  r.propria = true;
  return r;
}

std::string aleatorio_hex() {
  unsigned char b[8];
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    // Without the kernel's source the name still must not repeat or be guessed easily.
    static std::atomic<unsigned long> n{0};
    auto v = static_cast<unsigned long>(::getpid()) * 2654435761UL ^ static_cast<unsigned long>(::time(nullptr)) ^
             (++n * 40503UL);
    std::memcpy(b, &v, sizeof b < sizeof v ? sizeof b : sizeof v);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string r;
  for (auto c : b) {
    r += HEX[c >> 4];
    r += HEX[c & 15];
  }
  return r;
}

int abrir_leitura(const Pasta& p, int flags_extra) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags_extra;
  // A link under the data folder is never followed; one the technician chose is.
  if (p.sob_raiz) flags |= O_NOFOLLOW;
  return ::openat(p.fd, p.nome.c_str(), flags);
}

}  // namespace guardados

using guardados::Pasta;

bool fixar_pasta_segura(const fs::path& pasta, std::string* erro) {
  auto& r = guardados::raiz();
  std::lock_guard lk(r.trava);
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  r.caminho = guardados::absoluto(pasta);
  struct stat st {};
  int fd = guardados::abrir_raiz(r.caminho, erro, &st);
  if (fd < 0) return false;
  r.fd = fd;
  r.dispositivo = st.st_dev;
  r.no = st.st_ino;
  return true;
}

std::FILE* abrir_para_ler(const fs::path& arquivo, std::uintmax_t limite, std::uintmax_t* tamanho,
                          EstadoArquivo* estado) {
  auto dizer = [&](EstadoArquivo e) -> std::FILE* {
    if (estado) *estado = e;
    return nullptr;
  };
  auto p = guardados::pasta_de(arquivo, false, Direitos::comum);
  if (!p)
    return dizer(errno == ENOENT                      ? EstadoArquivo::ausente
                 : errno == ENOTDIR || errno == ELOOP ? EstadoArquivo::nao_regular
                                                      : EstadoArquivo::falhou);
  int fd = guardados::abrir_leitura(*p, 0);
  if (fd < 0) {
    if (errno == ENOENT) return dizer(EstadoArquivo::ausente);
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) return dizer(EstadoArquivo::nao_regular);
    return dizer(EstadoArquivo::falhou);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return dizer(EstadoArquivo::falhou);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return dizer(EstadoArquivo::nao_regular);
  }
  if (static_cast<std::uintmax_t>(st.st_size) > limite) {
    ::close(fd);
    return dizer(EstadoArquivo::grande_demais);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return dizer(EstadoArquivo::falhou);
  }
  if (tamanho) *tamanho = static_cast<std::uintmax_t>(st.st_size);
  if (estado) *estado = EstadoArquivo::lido;
  return f;
}

Leitura ler_arquivo(const fs::path& arquivo, std::uintmax_t limite) {
  Leitura r;
  std::uintmax_t tamanho = 0;
  std::FILE* f = abrir_para_ler(arquivo, limite, &tamanho, &r.estado);
  if (!f) return r;
  int fd = ::fileno(f);
  r.bytes.reserve(static_cast<std::size_t>(tamanho));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.estado = EstadoArquivo::falhou;
      break;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the cap all the same.
    if (r.bytes.size() + static_cast<std::size_t>(n) > limite) {
      r.estado = EstadoArquivo::grande_demais;
      break;
    }
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
  std::fclose(f);
  if (r.estado != EstadoArquivo::lido) r.bytes.clear();
  return r;
}

// ---- writes ----------------------------------------------------------------------

struct ArquivoNovo::Estado {
  std::optional<Pasta> pasta;
  std::string temporario;
  int fd = -1;
  std::string buffer;
  bool falhou = false;
  bool direto = false;  // written straight into a device or a pipe the technician named

  ~Estado() {
    if (fd >= 0) ::close(fd);
    if (!temporario.empty() && pasta) ::unlinkat(pasta->fd, temporario.c_str(), 0);
  }

  bool despejar() {
    std::size_t feito = 0;
    while (feito < buffer.size()) {
      ssize_t n = ::write(fd, buffer.data() + feito, buffer.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      feito += static_cast<std::size_t>(n);
    }
    buffer.clear();
    return true;
  }

  // The content, now whole in the temporary, copied into another user's file that only its
  // owner may replace in a sticky folder.
  bool copiar_no_lugar() {
    const std::string copia = pasta->nome + ".copiando" + std::to_string(::getpid()) + "-" + guardados::aleatorio_hex();
    if (::renameat(pasta->fd, temporario.c_str(), pasta->fd, copia.c_str()) != 0) return false;
    temporario = copia;
    int alvo = ::openat(pasta->fd, pasta->nome.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (alvo < 0) return false;
    struct stat st {
    }, meu{};
    bool ok = ::fstat(alvo, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ::fstat(fd, &meu) == 0;
    // The room first: a full disk must fail before a byte of the old content is gone.
    if (ok && meu.st_size > 0 && ::fallocate(alvo, FALLOC_FL_KEEP_SIZE, 0, meu.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
      ok = false;
    bool tocado = false;
    char buf[1 << 16];
    for (off_t pos = 0; ok && pos < meu.st_size;) {
      ssize_t n = ::pread(fd, buf, sizeof buf, pos);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      for (ssize_t feito = 0; ok && feito < n;) {
        ssize_t m = ::pwrite(alvo, buf + feito, static_cast<std::size_t>(n - feito), pos + feito);
        if (m < 0 && errno == EINTR) continue;
        tocado = true;
        if (m <= 0) ok = false;
        feito += m > 0 ? m : 0;
      }
      pos += n;
    }
    if (ok) tocado = true;
    ok = ok && ::ftruncate(alvo, meu.st_size) == 0 && ::fsync(alvo) == 0;
    ok = ::close(alvo) == 0 && ok;
    // A copy that failed midway keeps the complete one beside it, for the next start.
    if (!ok && tocado) temporario.clear();
    return ok;
  }
};

ArquivoNovo::ArquivoNovo() = default;
ArquivoNovo::ArquivoNovo(ArquivoNovo&& outro) noexcept = default;
ArquivoNovo& ArquivoNovo::operator=(ArquivoNovo&& outro) noexcept = default;
ArquivoNovo::~ArquivoNovo() = default;

bool ArquivoNovo::aberto() const { return e_ && e_->fd >= 0; }

ArquivoNovo ArquivoNovo::criar(const fs::path& destino, Direitos direitos) {
  ArquivoNovo r;
  auto p = guardados::pasta_de(destino, true, direitos);
  if (!p) return r;
  auto e = std::make_unique<Estado>();
  e->pasta.emplace(std::move(*p));
  // Outside the data folder a device or a pipe the technician named (`--json /dev/null`,
  // `--csv >(…)`) takes the bytes as a shell redirection would: renaming over it would put a
  // plain file in /dev/null's place.
  struct stat alvo {};
  if (!e->pasta->sob_raiz && ::fstatat(e->pasta->fd, e->pasta->nome.c_str(), &alvo, 0) == 0 && !S_ISREG(alvo.st_mode) &&
      !S_ISDIR(alvo.st_mode)) {
    e->fd = ::openat(e->pasta->fd, e->pasta->nome.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (e->fd < 0) return r;
    e->direto = true;
    r.e_ = std::move(e);
    return r;
  }
  const bool compartilhada = e->pasta->compartilhada();
  // The rights are settled before any byte is written: a password never sits in a file that
  // others may read, not even for a moment.
  mode_t modo = 0;
  bool fixar = true;
  struct stat atual {};
  if (compartilhada) {
    modo = 0660;
  } else if (direitos == Direitos::privado) {
    modo = 0600;
  } else if (::fstatat(e->pasta->fd, e->pasta->nome.c_str(), &atual, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(atual.st_mode)) {
    modo = atual.st_mode & 0777;
  } else {
    modo = 0666;  // the process's mask decides
    fixar = false;
  }
  for (int tentativa = 0; tentativa < 8 && e->fd < 0; ++tentativa) {
    e->temporario = e->pasta->nome + ".tmp" + std::to_string(::getpid()) + "-" + guardados::aleatorio_hex();
    e->fd = ::openat(e->pasta->fd, e->temporario.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                     fixar ? 0600 : modo);
    if (e->fd < 0 && errno != EEXIST) break;
  }
  if (e->fd < 0) {
    e->temporario.clear();
    return r;
  }
  if (fixar && ::fchmod(e->fd, modo) != 0) return r;  // the temporary goes with `e`
  r.e_ = std::move(e);
  return r;
}

bool ArquivoNovo::escrever(std::string_view bytes) {
  if (!aberto() || e_->falhou) return false;
  e_->buffer.append(bytes);
  if (e_->buffer.size() >= (1 << 16) && !e_->despejar()) e_->falhou = true;
  return !e_->falhou;
}

bool ArquivoNovo::concluir(std::optional<fs::file_time_type> modificado) {
  if (!aberto()) return false;
  auto& e = *e_;
  bool ok = !e.falhou && e.despejar();
  if (e.direto) {
    ok = ::close(e.fd) == 0 && ok;
    e.fd = -1;
    e_.reset();
    return ok;
  }
  if (ok && modificado) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::file_clock::to_sys(*modificado).time_since_epoch())
                  .count();
    // The file keeps the time it is to carry; its last reading stays as the system has it.
    timespec tempos[2] = {{0, UTIME_OMIT},
                          {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
    if (tempos[1].tv_nsec < 0) {
      tempos[1].tv_nsec += 1'000'000'000;
      --tempos[1].tv_sec;
    }
    ::futimens(e.fd, tempos);
  }
  ok = ok && ::fsync(e.fd) == 0;
  if (ok) {
    if (::renameat(e.pasta->fd, e.temporario.c_str(), e.pasta->fd, e.pasta->nome.c_str()) == 0) {
      e.temporario.clear();
    } else {
      ok = (errno == EPERM || errno == EACCES) && e.pasta->fixa() && e.copiar_no_lugar();
      if (ok) ::unlinkat(e.pasta->fd, e.temporario.c_str(), 0);
      if (ok) e.temporario.clear();
    }
  }
  ok = ::close(e.fd) == 0 && ok;
  e.fd = -1;
  e_.reset();  // a temporary still named goes with it
  return ok;
}

// ---- the rest --------------------------------------------------------------------

bool acrescentar(const fs::path& arquivo, std::string_view texto, std::uintmax_t girar_acima) {
  auto p = guardados::pasta_de(arquivo, true, Direitos::comum);
  if (!p) return false;
  const bool compartilhada = p->compartilhada();
  // A link (or a FIFO, a device) in the file's place goes, never followed nor written to.
  auto tirar_do_lugar = [&]() {
    struct stat st {};
    return ::fstatat(p->fd, p->nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode) && ::unlinkat(p->fd, p->nome.c_str(), 0) == 0;
  };
  auto abrir = [&]() {
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
      // Without O_CREAT first: in a sticky folder the kernel may refuse O_CREAT on another's file.
      int fd = ::openat(p->fd, p->nome.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        ::close(fd);
        if (!tirar_do_lugar()) return -1;
        continue;
      }
      if (errno == ELOOP || errno == ENXIO) {
        if (!tirar_do_lugar()) return -1;
        continue;
      }
      if (errno != ENOENT) return fd;
      fd = ::openat(p->fd, p->nome.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    0666);
      if (fd >= 0) {
        if (compartilhada) ::fchmod(fd, 0660);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    return -1;
  };
  int fd = abrir();
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > girar_acima) {
    const std::string antigo = p->nome + ".1";
    if (::renameat(p->fd, p->nome.c_str(), p->fd, antigo.c_str()) == 0) {
      ::close(fd);
      fd = abrir();
      if (fd < 0) return false;
    }
  }
  std::size_t feito = 0;
  while (feito < texto.size()) {
    ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    feito += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return feito == texto.size();
}

bool renomear(const fs::path& de, const fs::path& para, std::string* erro) {
  auto origem = guardados::pasta_de(de, false, Direitos::comum);
  auto destino = origem ? guardados::pasta_de(para, false, Direitos::comum) : std::nullopt;
  if (origem && destino && ::renameat(origem->fd, origem->nome.c_str(), destino->fd, destino->nome.c_str()) == 0)
    return true;
  if (erro) *erro = std::strerror(errno);
  return false;
}

bool remover(const fs::path& arquivo) {
  auto p = guardados::pasta_de(arquivo, false, Direitos::comum);
  if (!p) return errno == ENOENT;
  return ::unlinkat(p->fd, p->nome.c_str(), 0) == 0 || errno == ENOENT;
}

bool criar_pastas(const fs::path& pasta, Direitos direitos) {
  return guardados::pasta_do_caminho(pasta, true, direitos, ".").has_value();
}

std::vector<EntradaPasta> listar_pasta(const fs::path& pasta) {
  std::vector<EntradaPasta> r;
  auto p = guardados::pasta_do_caminho(pasta, false, Direitos::comum, ".");
  if (!p) return r;
  int fd = ::fcntl(p->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return r;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return r;
  }
  while (auto* e = ::readdir(d)) {
    std::string nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    r.push_back({pasta / nome, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
  }
  ::closedir(d);
  return r;
}

bool gravar_e_apagar(const fs::path& arquivo) {
  auto p = guardados::pasta_de(arquivo, false, Direitos::comum);
  if (!p) return false;
  int fd = -1;
  for (int tentativa = 0; tentativa < 2 && fd < 0; ++tentativa) {
    fd = ::openat(p->fd, p->nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 || errno != EEXIST) break;
    struct stat st {};
    if (::fstatat(p->fd, p->nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
        ::unlinkat(p->fd, p->nome.c_str(), 0) != 0)
      return false;
  }
  if (fd < 0) return false;
  bool ok = ::write(fd, "ok", 2) == 2;
  ok = ::close(fd) == 0 && ok;
  ok = ::unlinkat(p->fd, p->nome.c_str(), 0) == 0 && ok;
  return ok;
}

std::optional<fs::path> pasta_privada(const fs::path& base, const std::string& nome) {
  auto serve = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  };
  auto pasta = base / nome;
  if (::mkdir(pasta.c_str(), 0700) == 0 || errno == EEXIST) {
    if (serve(pasta)) return pasta;
  }
  // Someone else's, or a link: never used. A fresh one, made here and now.
  std::string modelo = (base / (nome + "-XXXXXX")).string();
  if (::mkdtemp(modelo.data()) && serve(modelo)) return fs::path(modelo);
  return std::nullopt;
}

bool restringir_arquivo(const fs::path& arquivo) {
  auto p = guardados::pasta_de(arquivo, false, Direitos::privado);
  int fd = p ? ::openat(p->fd, p->nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, p->compartilhada() ? 0660 : 0600) == 0;
  ::close(fd);
  return ok;
}

std::string dono(const fs::path& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return {};
  passwd pw{};
  passwd* achado = nullptr;
  char buf[4096];
  if (::getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &achado) != 0 || !achado) return {};
  return achado->pw_name;
}

}  // namespace oskel::plataforma
