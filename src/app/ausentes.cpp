// Uses of the executable that this build does not have yet; each says so plainly and
// fails, so nobody takes silence for success.
#include <cstdlib>
#include <iostream>

#include "app/entrada.hpp"

namespace oskel::app {

namespace {
constexpr int CODIGO_AUSENTE = 1;
}

std::optional<int> comandos_instalador(const Argumentos& args) {
  for (const char* opcao : {"--registrar", "--instalar-servico", "--remover-servico", "--status"}) {
    if (tem_opcao(args, opcao)) {
      std::cout << "ERRO: esta versão ainda não tem o comando " << opcao << ".\n";
      return CODIGO_AUSENTE;
    }
  }
  return std::nullopt;
}

int rodar_agente(const Argumentos&) {
  std::cerr << "ERRO: esta versão ainda não tem o agente em segundo plano.\n";
  std::exit(CODIGO_AUSENTE);
}

#if !defined(OSKEL_COM_GUI)
// A build without Qt (OSKEL_GUI off) has no window.
int abrir_janela(const Argumentos&) {
  std::cerr << "Esta versão foi compilada sem a janela. Use a linha de comando:\n\n" << texto_uso();
  return CODIGO_AUSENTE;
}
#endif

}  // namespace oskel::app
