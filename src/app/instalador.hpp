#pragma once
// The installer and support commands: pairing with the Oskel Hub, the agent's service, and
// the installation's state. Each outcome goes to standard output and to
// ultima-operacao.txt in the data folder, where an installer script reads it afterwards.
#include <string>

namespace oskel::app {

struct OpcoesRegistro {
  std::string codigo;  // as typed; the registration checks it
  std::string nome;
  std::string hub;     // a company's own hub; empty: the one paired with, else the build's
  std::string hub_ca;  // a PEM file of its authorities; empty: see hub::registrar
  bool instalar_servico = false;  // go on to install the service when the pairing worked
};

// 0, 2 (registration refused or failed), or the service step's code.
int cli_registrar(const OpcoesRegistro& op);
// 0, or 3 when the service could not be created.
int cli_instalar_servico();
// 0, or 4 when the service could not be removed.
int cli_remover_servico();
int cli_status();

// Standard output and the outcome file (best effort).
void registro_cli(const std::string& texto);

}  // namespace oskel::app
