#pragma once
// What the window asks of the system about the background agent: rights, the service (the
// scheduled task on Windows, the systemd unit on Linux), the user's start-up entry, starting
// the agent now. The default does it for real; tests put in one that records instead, so a
// test never installs anything on the machine that runs it.
#include <string>
#include <vector>

namespace oskel::gui {

class ControleAgente {
 public:
  virtual ~ControleAgente() = default;
  virtual bool eh_admin();
  // The texts name the system's own service: the Windows task, or a service elsewhere.
  virtual bool eh_windows();
  // The system can be asked to run the program with rights (Windows' "runas"); Linux cannot.
  virtual bool pode_elevar();
  virtual bool pedir_elevacao(const std::vector<std::string>& argumentos);
  virtual bool tarefa_instalada();
  virtual bool atalho_instalado();
  // The service with rights, else the start-up entry; the text says which. Throws.
  virtual std::string instalar();
  virtual bool iniciar_agora(std::string* erro);
  virtual bool remover();
};

}  // namespace oskel::gui
