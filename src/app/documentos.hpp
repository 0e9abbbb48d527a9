#pragma once
// The documentation files of the command line: the site's PDF report and CSV list, written
// from a scan (--varrer) or from a scan or project saved as JSON (--documentar).
#include <optional>
#include <string>
#include <vector>

#include "app/entrada.hpp"
#include "core/base/dispositivo.hpp"
#include "core/analise/livres.hpp"
#include "core/documentacao/report.hpp"

namespace oskel::app {

struct Levantamento {
  std::string alvo;  // the target as typed; empty: no free-address section
  std::vector<Dispositivo> dispositivos;
  std::vector<Conflito> conflitos;
  report::Cliente cliente = Json::object();
  std::optional<livres::FaixaDhcp> faixa_dhcp;  // the DHCP pool typed for the free addresses
  std::vector<Json> fora_da_faixa;               // units heard outside the scanned range
};

// True when the command line asks for a PDF or a CSV.
bool pede_documentos(const Argumentos& args);
// False, with the message on standard error, when --pdf or --csv lacks its file: check it
// before a long scan rather than after.
bool conferir_opcoes_documentos(const Argumentos& args);

// Writes what --pdf ARQ and --csv ARQ ask for. The client data is the levantamento's, with the
// company data kept by the window (empresa.json) where it has none, and --cliente NOME as the
// client's name; the access credentials go in only with --credenciais. Says on standard error
// what was written; false when a file could not be.
bool gravar_documentos(const Argumentos& args, const Levantamento& levantamento);

// oskel-scanner --documentar ARQ.json [--pdf ARQ] [--csv ARQ] [--cliente NOME] [--credenciais]:
// 0, 1 when a file could not be written, 2 when the input cannot be read.
int cli_documentar(const Argumentos& args);

}  // namespace oskel::app
