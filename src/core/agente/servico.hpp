#pragma once
// The background agent started by itself: the system's service (Windows: the scheduled task
// "CorvexaPro Agente", as SYSTEM at boot; Linux: a systemd unit at boot, run as the agent's
// own system user "corvexapro" with only CAP_NET_RAW, or as a portable copy's owner), both
// restarted a minute after a failure; or, needing no rights, the user's own start-up entry
// (Windows: a batch file in the Startup folder; Linux: an XDG autostart entry).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "plataforma/plataforma.hpp"

namespace oskel::servico {

// The service could not be installed; the message is the system's own, or a plain one.
class ErroServico : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's own executable with the single argument --agente, the data folder and (Linux)
// who runs it: the agent's user for the machine-wide folder, else the folder's owner.
plataforma::Comando comando_agente();
// The same for the copy a package installs as `executavel` (its unit is written when the
// package is built): data in the machine-wide folder, run by the agent's user.
plataforma::Comando comando_agente(const std::filesystem::path& executavel);

bool eh_admin();
bool pedir_elevacao(const std::vector<std::string>& argumentos);

// Its name ("CorvexaPro Agente", "corvexapro-agente.service").
std::string nome_tarefa();
bool tarefa_instalada();
// Creates or replaces the service, removes the start-up entry it supersedes, returns the
// name. Throws ErroServico.
std::string instalar_tarefa();
bool remover_tarefa();

std::filesystem::path caminho_bat();
// Writes the start-up entry over any earlier one; returns its path. Throws ErroServico.
std::filesystem::path instalar_atalho();
// False only when the entry is there and cannot be deleted.
bool remover_atalho();

// The service with administrator rights, else the start-up entry; says which.
std::string instalar();
// The start-up entry, then the service (or, without rights, an elevated copy of the program
// asked to remove it); whether what was done here succeeded.
bool remover();
bool instalado();
// Starts the agent now: through the system's service when it is installed (so it runs as
// the system account), else as a detached process. `erro` says why it could not.
bool iniciar_agora(std::string* erro = nullptr);

}  // namespace oskel::servico
