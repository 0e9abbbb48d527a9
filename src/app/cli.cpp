#include "app/cli.hpp"

#include "app/cli_monitorar.hpp"
#include "app/documentos.hpp"
#include "app/entrada.hpp"

namespace oskel::app {

std::optional<int> comandos_linha(const Argumentos& args) {
  if (tem_opcao(args, "--varrer")) return cli_varrer(args);
  if (tem_opcao(args, "--importar")) return cli_importar(args);
  if (tem_opcao(args, "--documentar")) return cli_documentar(args);
  if (tem_opcao(args, "--monitorar")) return cli_monitorar(args);
  return std::nullopt;
}

}  // namespace oskel::app
