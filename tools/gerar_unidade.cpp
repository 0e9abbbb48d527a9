// The systemd unit of the agent that a package ships, the same that --instalar-servico writes
// for that executable: gerar_unidade /usr/bin/oskel-scanner SAIDA.service
#include <fstream>
#include <iostream>

#include "core/agente/servico.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: gerar_unidade EXECUTAVEL SAIDA.service\n";
    return 2;
  }
  std::ofstream saida(argv[2], std::ios::binary | std::ios::trunc);
  saida << oskel::plataforma::unidade_systemd(oskel::servico::comando_agente(argv[1]));
  return saida ? 0 : 1;
}
