#pragma once
// The documentation files of the command line: the site's PDF report and CSV list, written
// from a scan (--varrer) or from a scan or project saved as JSON (--documentar).
#include <optional>
#include <string>
#include <vector>

#include "core/analise/livres.hpp"
#include "core/base/dispositivo.hpp"
#include "core/documentacao/report.hpp"

namespace oskel::app {

struct Levantamento {
  std::string alvo;  // the target as typed; empty: no free-address section
  std::vector<Dispositivo> dispositivos;
  std::vector<Conflito> conflitos;
  report::Cliente cliente = Json::object();
  std::optional<livres::FaixaDhcp> faixa_dhcp;  // the DHCP pool typed for the free addresses
  std::vector<Json> fora_da_faixa;              // units heard outside the scanned range
};

struct OpcoesDocumentos {
  std::optional<std::string> pdf, csv;
  std::optional<std::string> cliente;  // the client's name in the PDF
  bool credenciais = false;            // device logins in the PDF and the CSV
  bool pedidos() const { return pdf || csv; }
};

// Writes what --pdf ARQ and --csv ARQ ask for. The client data is the levantamento's, with the
// company data kept by the window (empresa.json) where it has none, and --cliente NOME as the
// client's name; the access credentials go in only with --credenciais. Says on standard error
// what was written; false when a file could not be.
bool gravar_documentos(const OpcoesDocumentos& op, const Levantamento& levantamento);

struct OpcoesDocumentar {
  std::string arquivo;  // a scan saved with --json, or a project
  OpcoesDocumentos documentos;
};
// oskel-scanner --documentar ARQ.json [--pdf ARQ] [--csv ARQ] [--cliente NOME] [--credenciais]:
// 0, 1 when a file could not be written, 2 when the input cannot be read.
int cli_documentar(const OpcoesDocumentar& op);

}  // namespace oskel::app
