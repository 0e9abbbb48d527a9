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

std::string caminho_comparavel(const std::filesystem::path& caminho) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(caminho, ec);
  if (ec) abs = caminho;
  auto r = abs.lexically_normal().string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace oskel::plataforma
