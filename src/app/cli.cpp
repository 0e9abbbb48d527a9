#include "app/cli.hpp"

#include "app/entrada.hpp"

namespace oskel::app {

std::optional<int> comandos_linha(const Argumentos& args) {
  if (tem_opcao(args, "--varrer")) return cli_varrer(args);
  if (tem_opcao(args, "--importar")) return cli_importar(args);
  return std::nullopt;
}

}  // namespace oskel::app
