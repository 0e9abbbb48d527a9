#include "gui/controle_agente.hpp"

#include <filesystem>

#include "core/agente/servico.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::gui {

bool ControleAgente::eh_admin() { return servico::eh_admin(); }

bool ControleAgente::eh_windows() { return plataforma::EH_WINDOWS; }

bool ControleAgente::pode_elevar() { return plataforma::EH_WINDOWS; }

bool ControleAgente::pedir_elevacao(const std::vector<std::string>& argumentos) {
  return servico::pedir_elevacao(argumentos);
}

bool ControleAgente::tarefa_instalada() { return servico::tarefa_instalada(); }

bool ControleAgente::atalho_instalado() {
  std::error_code ec;
  return std::filesystem::exists(servico::caminho_bat(), ec);
}

std::string ControleAgente::instalar() { return servico::instalar(); }

bool ControleAgente::iniciar_agora(std::string* erro) { return servico::iniciar_agora(erro); }

bool ControleAgente::remover() { return servico::remover(); }

}  // namespace oskel::gui
