// Starting the agent by itself on Linux: a systemd unit (at boot, as the agent's own user,
// restarted a minute after each failure), or without rights an XDG autostart entry of the
// user's session.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Installs, removes and starts the systemd unit, and gives the place and text of the session's
// autostart entry. The paths of the unit hang off the root folder, "/" unless OSKEL_RAIZ_SISTEMA
// names another. Installing checks rights and user, writes the unit, then enables it, and removes
// the file if enabling fails; removing goes the other way. The running systemd is spoken to only
// when the root is the real one; otherwise systemctl just edits files under that root.
fs::path raiz() {
  auto r = ambiente("OSKEL_RAIZ_SISTEMA");
  return r && !r->empty() ? fs::path(*r) : fs::path("/");
}

// Compared in normalised form, so another spelling of "/" still counts as the real system.
bool raiz_do_sistema() { return caminho_comparavel(raiz()) == "/"; }

// The literal has no leading slash on purpose: joining an absolute path would discard raiz(). With
// the variable at /tmp/r the unit goes under /tmp/r/etc/systemd/system.
fs::path arquivo_unidade() { return raiz() / "etc/systemd/system" / NOME_UNIDADE; }

// systemd is the running init (its runtime folder exists only then).
bool systemd_rodando() { return raiz_do_sistema() && fs::is_directory("/run/systemd/system"); }

ResultadoProcesso systemctl(std::vector<std::string> args) {
  std::vector<std::string> argv{"systemctl"};
  // With --root systemctl works on the unit files and links without a running manager; this also
  // serves the real system when systemd is not its init.
  if (!systemd_rodando()) argv.push_back("--root=" + raiz().string());
  argv.insert(argv.end(), args.begin(), args.end());
  return executar(argv, 60s);
}

// "  erro\n" has its first kept character at 2 and its last at 5, so 4 are copied. Text of blanks
// alone becomes empty, which lets callers fall back to another message.
std::string aparado(std::string s) {
  auto inicio = s.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos) return {};
  auto fim = s.find_last_not_of(" \t\r\n");
  return s.substr(inicio, fim - inicio + 1);
}

// Written beside the target and renamed over it.
void gravar_arquivo(const fs::path& arquivo, const std::string& conteudo, mode_t modo) {
  fs::create_directories(arquivo.parent_path());
  auto tmp = arquivo;
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) throw std::runtime_error("não foi possível gravar " + arquivo.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, conteudo.data(), conteudo.size()) == static_cast<ssize_t>(conteudo.size());
  // Sets the mode whatever the umask or a leftover temporary had; ok stands last so that these
  // steps run even after a short write.
  ok = ::fchmod(fd, modo) == 0 && ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // Both names are in one folder, so the rename swaps the file in one step and a reader sees the
  // old unit or the new, never half of one.
  if (!ok || ::rename(tmp.c_str(), arquivo.c_str()) != 0) {
    // Kept before unlink can change errno.
    int e = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("não foi possível gravar " + arquivo.string() + ": " + std::strerror(e));
  }
}

}  // namespace

Servico servico_do_sistema() { return {std::string(NOME_UNIDADE), arquivo_unidade().string()}; }

// Tells that the unit file is there, not that it is enabled or running; a lookup error counts as
// not installed.
bool servico_instalado() {
  std::error_code ec;
  return fs::is_regular_file(arquivo_unidade(), ec);
}

std::string instalar_servico(const Comando& comando) {
  if (!eh_admin())
    throw std::runtime_error("é preciso ser administrador (root; rode com sudo) para instalar o serviço do sistema.");
  const std::string usuario = comando.usuario.empty() ? std::string(USUARIO_AGENTE) : comando.usuario;
  // Checked before anything is written, so a missing user leaves the system as it was.
  if (::getpwnam(usuario.c_str()) == nullptr)
    throw std::runtime_error("o usuário " + usuario +
                             ", que roda o agente, não existe neste sistema e não pôde ser criado.");
  auto arquivo = arquivo_unidade();
  gravar_arquivo(arquivo, unidade_systemd(comando), 0644);
  // Makes the running manager read the new file; the result is not checked, as the enable below
  // decides.
  if (systemd_rodando()) executar({"systemctl", "daemon-reload"}, 60s);
  auto r = systemctl({"enable", std::string(NOME_UNIDADE)});
  // codigo stays -1 unless the program ended by itself, so running past the 60 s is a failure too.
  if (!r.iniciou || r.codigo != 0) {
    // Nothing half-installed stays behind.
    std::error_code ec;
    fs::remove(arquivo, ec);
    if (!r.iniciou)
      throw std::runtime_error("o systemctl não foi encontrado neste sistema: o serviço " + std::string(NOME_UNIDADE) +
                               " não pôde ser ativado.");
    // Standard error first, then standard output, then a plain text when both are blank.
    auto msg = aparado(r.erros);
    if (msg.empty()) msg = aparado(r.saida);
    throw std::runtime_error(msg.empty() ? "systemctl falhou" : msg);
  }
  return std::string(NOME_UNIDADE);
}

bool remover_servico() {
  auto arquivo = arquivo_unidade();
  std::error_code ec;
  if (!fs::exists(arquivo, ec)) return true;
  // Stopped and disabled while the unit file still exists, and reloaded after it is gone so the
  // manager forgets it.
  if (systemd_rodando()) executar({"systemctl", "stop", std::string(NOME_UNIDADE)}, 60s);
  systemctl({"disable", std::string(NOME_UNIDADE)});
  // Without systemctl the link it would have removed goes by hand.
  fs::remove(raiz() / "etc/systemd/system/multi-user.target.wants" / NOME_UNIDADE, ec);
  // remove gives false both on an error and when there was nothing left to remove.
  bool ok = fs::remove(arquivo, ec) && !ec;
  if (systemd_rodando()) executar({"systemctl", "daemon-reload"}, 60s);
  return ok;
}

bool iniciar_servico(std::string* erro) {
  auto falha = [&](std::string texto) {
    if (erro) *erro = std::move(texto);
    return false;
  };
  // Must come before the next test, which also fails for another root and would give the wrong
  // reason.
  if (!raiz_do_sistema()) return falha("instalado em " + raiz().string() + " (OSKEL_RAIZ_SISTEMA), não neste sistema");
  if (!systemd_rodando()) return falha("o systemd não está rodando neste sistema; o serviço inicia no próximo boot");
  auto r = executar({"systemctl", "start", std::string(NOME_UNIDADE)}, 60s);
  if (r.iniciou && r.codigo == 0) return true;
  auto msg = aparado(r.erros);
  return falha(msg.empty() ? "systemctl start falhou" : msg);
}

fs::path caminho_inicio_sessao() {
  fs::path base;
  // A relative value is ignored, as the XDG rules ask; the empty test must precede front().
  if (auto xdg = ambiente("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    base = *xdg;
  else
    base = pasta_pessoal() / ".config";
  return base / "autostart" / NOME_AUTOSTART;
}

std::string texto_inicio_sessao(const Comando& comando) { return entrada_autostart(comando); }

}  // namespace oskel::plataforma
