#include "core/agente/servico.hpp"

#include <system_error>

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"

namespace oskel::servico {

namespace fs = std::filesystem;

plataforma::Comando comando_agente() {
  plataforma::Comando c{plataforma::executavel(), {"--agente"}, {}, {}};
  // The machine-wide folder is the agent's own user's (and the technicians' group's); any
  // other data folder (a portable copy) is its owner's, who then runs the agent.
  c.pasta_dados = paths::pasta_dados();
  auto maquina = paths::detalhe::pasta_maquina(plataforma::pasta_do_sistema);
  if (maquina && plataforma::caminho_comparavel(*maquina) == plataforma::caminho_comparavel(c.pasta_dados))
    c.usuario = std::string(plataforma::USUARIO_AGENTE);
  else
    c.usuario = plataforma::dono(c.pasta_dados);
  return c;
}

plataforma::Comando comando_agente(const fs::path& executavel) {
  plataforma::Comando c{executavel, {"--agente"}, {}, {}};
  if (auto maquina = paths::detalhe::pasta_maquina(plataforma::pasta_do_sistema)) c.pasta_dados = *maquina;
  c.usuario = std::string(plataforma::USUARIO_AGENTE);
  return c;
}

bool eh_admin() {
  try {
    return plataforma::eh_admin();
  } catch (...) {
    return false;
  }
}

bool pedir_elevacao(const std::vector<std::string>& argumentos) { return plataforma::pedir_elevacao(argumentos); }

std::string nome_tarefa() { return plataforma::servico_do_sistema().nome; }

bool tarefa_instalada() {
  try {
    return plataforma::servico_instalado();
  } catch (...) {
    return false;
  }
}

std::string instalar_tarefa() {
  std::string nome;
  try {
    nome = plataforma::instalar_servico(comando_agente());
  } catch (const std::exception& e) {
    throw ErroServico(e.what());
  }
  remover_atalho();
  return nome;
}

bool remover_tarefa() { return plataforma::remover_servico(); }

fs::path caminho_bat() { return plataforma::caminho_inicio_sessao(); }

fs::path instalar_atalho() {
  auto arquivo = caminho_bat();
  if (!gravar_texto_atomico(arquivo, plataforma::texto_inicio_sessao(comando_agente())))
    throw ErroServico("Não foi possível gravar " + utf8_caminho(arquivo) + ".");
  return arquivo;
}

bool remover_atalho() {
  std::error_code ec;
  auto arquivo = caminho_bat();
  if (!fs::exists(fs::symlink_status(arquivo, ec))) return true;
  return fs::remove(arquivo, ec) && !ec;
}

std::string instalar() {
  if (eh_admin()) {
    auto nome = instalar_tarefa();
    if constexpr (plataforma::EH_WINDOWS) return "tarefa agendada '" + nome + "' (inicia com o Windows, como SYSTEM)";
    return "serviço do sistema '" + nome + "' (inicia com o computador, como o usuário " + comando_agente().usuario +
           ")";
  }
  return utf8_caminho(instalar_atalho());
}

bool remover() {
  bool ok = remover_atalho();
  if (tarefa_instalada()) {
    if (eh_admin())
      ok = remover_tarefa() && ok;
    else
      pedir_elevacao({"--remover-servico"});
  }
  return ok;
}

bool instalado() {
  std::error_code ec;
  return tarefa_instalada() || fs::exists(caminho_bat(), ec);
}

bool iniciar_agora(std::string* erro) {
  if (tarefa_instalada()) return plataforma::iniciar_servico(erro);
  auto c = comando_agente();
  std::vector<std::string> argv{utf8_caminho(c.executavel)};
  argv.insert(argv.end(), c.argumentos.begin(), c.argumentos.end());
  if (plataforma::iniciar_destacado(argv)) return true;
  if (erro) *erro = "não foi possível iniciar " + utf8_caminho(comando_agente().executavel);
  return false;
}

}  // namespace oskel::servico
