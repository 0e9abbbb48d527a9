#pragma once
// oskel-scanner --monitorar ARQ: the live monitor of the window's monitor tab, printed.
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_util.hpp"

namespace oskel::app {

struct OpcoesMonitorar {
  std::string arquivo;
  int intervalo = 20;  // seconds; below the monitor's minimum it is raised, with a word
  std::optional<long long> vezes;
  std::optional<std::string> json;  // "-": standard output
  std::optional<int> http;          // the port of /status and /health (0: any)
  std::optional<std::string> status_arquivo;
};

// oskel-scanner --monitorar ARQ [--intervalo S] [--vezes N] [--json ARQ|-] [--http PORTA]
// [--status-arquivo ARQ]: ARQ is a project or a scan saved with --json. Prints a table per
// pass until N passes or Ctrl+C. Exit 0; 2 for bad options or an unreadable ARQ; 1 when the
// local server or the --json file cannot be had.
int cli_monitorar(const OpcoesMonitorar& op);

// The table of one pass: name, address, state, latency, time in the state, availability;
// each recorder's channels indented under it.
std::string tabela_monitor(const std::vector<Json>& linhas);
// "agora", "45 s", "12 min", "3 h 05 min", "2 d 4 h".
std::string duracao_curta(long long segundos);

}  // namespace oskel::app
