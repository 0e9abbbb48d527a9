// Linux equivalents of the Windows folders the data folder is decided by:
//
//   ProgramFiles       -> /usr         (where packages install programs)
//   ProgramFiles(x86)  -> /opt         (programs installed by hand, one folder each)
//   ProgramW6432       -> /usr/local   (programs built and installed locally)
//   PROGRAMDATA        -> /var/lib     (machine-wide data: /var/lib/CorvexaPro)
//   LOCALAPPDATA       -> $XDG_DATA_HOME, else ~/.local/share (per-user data)
//   APPDATA            -> the same as LOCALAPPDATA (Linux has no roaming profile)
//
// So a copy under /usr, /opt or /usr/local is "installed" and writes to /var/lib/CorvexaPro
// (shared by the agent's system user and the technicians' group) or, for a user who cannot
// write there, to ~/.local/share/CorvexaPro; a copy anywhere else is portable. The four
// system folders lie under OSKEL_RAIZ_SISTEMA when it names a folder standing for "/" (a
// staging root: packaging, tests).
#include <pwd.h>
#include <unistd.h>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

std::optional<std::string> pasta_dados_usuario() {
  // XDG_DATA_HOME counts only when absolute, as the XDG rules say.
  if (auto xdg = ambiente("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return xdg;
  auto casa = pasta_pessoal();
  if (casa.empty()) return std::nullopt;
  return (casa / ".local" / "share").string();
}

std::string da_raiz(const std::string& pasta) {
  auto raiz = ambiente("OSKEL_RAIZ_SISTEMA");
  if (!raiz || raiz->empty()) return pasta;
  return (std::filesystem::path(*raiz) / pasta.substr(1)).string();
}

}  // namespace

std::optional<std::string> pasta_do_sistema(const std::string& variavel) {
  if (variavel == "ProgramFiles") return da_raiz("/usr");
  if (variavel == "ProgramFiles(x86)") return da_raiz("/opt");
  if (variavel == "ProgramW6432") return da_raiz("/usr/local");
  if (variavel == "PROGRAMDATA") return da_raiz("/var/lib");
  if (variavel == "LOCALAPPDATA" || variavel == "APPDATA") return pasta_dados_usuario();
  return ambiente(variavel);
}

std::filesystem::path pasta_pessoal() {
  if (auto casa = ambiente("HOME"); casa && !casa->empty()) return *casa;
  passwd pw{};
  passwd* achado = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &achado) == 0 && achado && achado->pw_dir) return achado->pw_dir;
  return {};
}

std::optional<std::filesystem::path> pasta_fontes_sistema() { return std::nullopt; }

std::optional<std::filesystem::path> pasta_execucao_usuario() {
  if (auto xdg = ambiente("XDG_RUNTIME_DIR"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  // Another user's folder of that name (or a link there) is never taken: a fresh one is made.
  return pasta_privada(base, "oskel-runtime-" + id_usuario());
}

std::string caminho_comparavel(const std::filesystem::path& caminho) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(caminho, ec);
  if (ec) abs = caminho;
  auto r = abs.lexically_normal().string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace oskel::plataforma

// ---- the machine-wide data folder ----------------------------------------------

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace oskel::plataforma {

namespace {

std::optional<gid_t> gid_do_grupo(const std::string& nome) {
  group gr{};
  group* achado = nullptr;
  std::vector<char> buf(16384);
  if (::getgrnam_r(nome.c_str(), &gr, buf.data(), buf.size(), &achado) != 0 || !achado) return std::nullopt;
  return achado->gr_gid;
}

std::optional<uid_t> uid_do_usuario(const std::string& nome) {
  passwd pw{};
  passwd* achado = nullptr;
  std::vector<char> buf(16384);
  if (::getpwnam_r(nome.c_str(), &pw, buf.data(), buf.size(), &achado) != 0 || !achado) return std::nullopt;
  return achado->pw_uid;
}

// groupadd, useradd and usermod live in sbin, which a plain PATH may lack.
std::optional<std::string> programa_de_administracao(const std::string& programa) {
  for (const char* pasta : {"/usr/sbin/", "/sbin/", "/usr/bin/"}) {
    std::error_code ec;
    if (std::filesystem::exists(std::string(pasta) + programa, ec)) return std::string(pasta) + programa;
  }
  return std::nullopt;
}

bool rodar_administracao(const std::string& programa, std::vector<std::string> argumentos) {
  auto caminho = programa_de_administracao(programa);
  if (!caminho) return false;
  argumentos.insert(argumentos.begin(), *caminho);
  auto r = executar(argumentos, std::chrono::seconds(20));
  return r.iniciou && !r.expirou && r.codigo == 0;
}

// The agent's account: a system user of its own group, no login and no home of its own.
std::optional<uid_t> garantir_usuario(const std::string& usuario, const std::string& grupo) {
  if (auto uid = uid_do_usuario(usuario)) return uid;
  std::string shell = "/usr/sbin/nologin";
  if (!std::filesystem::exists(shell)) shell = "/sbin/nologin";
  rodar_administracao("useradd", {"--system", "--gid", grupo, "--no-create-home", "--home-dir", "/nonexistent",
                                  "--shell", shell, "--comment", "Oskel Scanner (agente)", usuario});
  return uid_do_usuario(usuario);
}

bool no_grupo(const std::string& usuario, gid_t gid) {
  passwd pw{};
  passwd* achado = nullptr;
  char buf[4096];
  if (::getpwnam_r(usuario.c_str(), &pw, buf, sizeof buf, &achado) != 0 || !achado) return false;
  int n = 64;
  std::vector<gid_t> grupos(static_cast<std::size_t>(n));
  if (::getgrouplist(usuario.c_str(), achado->pw_gid, grupos.data(), &n) < 0) {
    grupos.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(usuario.c_str(), achado->pw_gid, grupos.data(), &n) < 0) return false;
  }
  grupos.resize(static_cast<std::size_t>(n));
  for (auto g : grupos)
    if (g == gid) return true;
  return false;
}

constexpr const char* ARQUIVO_CHAVE = ".chave_maquina";

// What was written before the folder was shared (0644 files of root, 0755 folders) is handed
// to the group: files 0660 (the machine key 0640), folders 02770. Each one is opened without
// following links and changed through its descriptor, so a link put in a file's place
// between a look and a change never hands over what it points to.
void entregar_ao_grupo(int pasta, gid_t gid, int profundidade) {
  if (profundidade > 16) return;
  int fd_lista = ::fcntl(pasta, F_DUPFD_CLOEXEC, 0);
  DIR* d = fd_lista < 0 ? nullptr : ::fdopendir(fd_lista);
  if (!d) {
    if (fd_lista >= 0) ::close(fd_lista);
    return;
  }
  while (auto* e = ::readdir(d)) {
    std::string nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    int fd = ::openat(pasta, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;  // links among them
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) &&
        (st.st_gid == gid || ::fchown(fd, static_cast<uid_t>(-1), gid) == 0)) {
      if (S_ISDIR(st.st_mode)) {
        ::fchmod(fd, 02770);
        entregar_ao_grupo(fd, gid, profundidade + 1);
      } else {
        ::fchmod(fd, profundidade == 0 && nome == ARQUIVO_CHAVE ? 0640 : 0660);
      }
    }
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

bool preparar_pasta_compartilhada(const std::filesystem::path& pasta, const std::string& grupo,
                                  const std::string& usuario) {
  if (!eh_admin()) return false;
  auto gid = gid_do_grupo(grupo);
  if (!gid && rodar_administracao("groupadd", {"--system", grupo})) gid = gid_do_grupo(grupo);
  if (!gid) return false;
  auto uid = garantir_usuario(usuario, grupo);
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = uid.has_value() && ::fstat(fd, &st) == 0;
  if (ok && (st.st_uid != *uid || st.st_gid != *gid || (st.st_mode & 07777) != 03770)) {
    ok = ::fchown(fd, *uid, *gid) == 0 && ::fchmod(fd, 03770) == 0;
    if (ok) entregar_ao_grupo(fd, *gid, 0);
  }
  ::close(fd);
  // The technician who ran us through sudo is the one whose window must share the folder.
  if (auto quem = ambiente("SUDO_USER"); quem && !quem->empty() && *quem != "root" && !no_grupo(*quem, *gid))
    ok = rodar_administracao("usermod", {"-a", "-G", grupo, *quem}) && ok;
  return ok;
}

}  // namespace oskel::plataforma
