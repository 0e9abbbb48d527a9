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
// (the agent runs as root) or, for a user who cannot write there, to
// ~/.local/share/CorvexaPro; a copy anywhere else is portable.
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

}  // namespace

std::optional<std::string> pasta_do_sistema(const std::string& variavel) {
  if (variavel == "ProgramFiles") return "/usr";
  if (variavel == "ProgramFiles(x86)") return "/opt";
  if (variavel == "ProgramW6432") return "/usr/local";
  if (variavel == "PROGRAMDATA") return "/var/lib";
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
  namespace fs = std::filesystem;
  std::error_code ec;
  auto pasta = fs::temp_directory_path(ec) / ("oskel-runtime-" + id_usuario());
  if (ec) return std::nullopt;
  fs::create_directories(pasta, ec);
  fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return std::nullopt;
  return pasta;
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

#include <grp.h>
#include <sys/stat.h>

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

// groupadd and usermod live in sbin, which a plain PATH may lack.
bool rodar_administracao(const std::string& programa, std::vector<std::string> argumentos) {
  for (const char* pasta : {"/usr/sbin/", "/sbin/", "/usr/bin/"}) {
    std::error_code ec;
    if (!std::filesystem::exists(std::string(pasta) + programa, ec)) continue;
    argumentos.insert(argumentos.begin(), std::string(pasta) + programa);
    auto r = executar(argumentos, std::chrono::seconds(20));
    return r.iniciou && !r.expirou && r.codigo == 0;
  }
  return false;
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

// What was written before the folder was shared (0644 files of root, 0755 folders) is handed
// to the group; links are left alone.
void entregar_ao_grupo(const std::filesystem::path& pasta, gid_t gid) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (st.st_gid != gid && ::lchown(it->path().c_str(), static_cast<uid_t>(-1), gid) != 0) continue;
    if (S_ISDIR(st.st_mode))
      ::chmod(it->path().c_str(), 02770);
    else if (S_ISREG(st.st_mode))
      ::chmod(it->path().c_str(), (st.st_mode & 0600) | 0040);
  }
}

}  // namespace

bool preparar_pasta_compartilhada(const std::filesystem::path& pasta, const std::string& grupo) {
  if (!eh_admin()) return false;
  auto gid = gid_do_grupo(grupo);
  if (!gid && rodar_administracao("groupadd", {"--system", grupo})) gid = gid_do_grupo(grupo);
  if (!gid) return false;
  struct stat st {};
  if (::lstat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  bool ok = true;
  if (st.st_gid != *gid || (st.st_mode & 07777) != 02770) {
    ok = ::chown(pasta.c_str(), static_cast<uid_t>(-1), *gid) == 0 && ::chmod(pasta.c_str(), 02770) == 0;
    if (ok) entregar_ao_grupo(pasta, *gid);
  }
  // The technician who ran us through sudo is the one whose window must share the folder.
  if (auto usuario = ambiente("SUDO_USER");
      usuario && !usuario->empty() && *usuario != "root" && !no_grupo(*usuario, *gid))
    ok = rodar_administracao("usermod", {"-a", "-G", grupo, *usuario}) && ok;
  return ok;
}

}  // namespace oskel::plataforma
