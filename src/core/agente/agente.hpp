#pragma once
// Layer agente: the headless background agent and the Oskel Hub — the agent's
// configuration, the machine-bound secret store, hub registration, hub edits and document
// upload, the automatic inventory, the main loop (this file) and its start at boot. It may
// use every core folder before it: base up to monitoramento.
//
// The agent, started as `--agente` by the system's service: it monitors one project with
// the live monitor, writes status.json (and optionally serves it on the local network),
// pushes the status to the hub and acts on its reply (edits, remote settings, the client's
// data, the commands "inventario" and "reiniciar"), keeps the project up to date with its
// own inventories and uploads the site's PDF when the project changes. Every event goes to
// agente.log in the data folder. Nothing a hub, a recorder, the disk or the project does
// ends it: each failure is logged and tried again at its pace.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agente/sync_hub.hpp"
#include "core/base/dispositivo.hpp"
#include "core/base/tempo.hpp"

namespace oskel::agente {

inline constexpr std::string_view MUTEX = "Global\\CorvexaProAgente";
inline constexpr std::string_view ARQUIVO_LOG = "agente.log";
inline constexpr std::string_view ARQUIVO_STATUS = "status.json";
inline constexpr std::string_view ARQUIVO_TRAVA = "agente.lock";
// Above this size the log moves to agente.log.1 before the next line.
inline constexpr std::uintmax_t LIMITE_LOG = 1'000'000;
// Shortest wait between two document uploads.
inline constexpr int ESPERA_DOCUMENTO_S = 600;

using Log = std::function<void(const std::string&)>;

struct Opcoes {
  Log log;                            // every line here instead of agente.log
  sync_hub::GeradorPdf gerador_pdf;   // none: this build cannot make the PDF, and says so
  std::function<bool()> interromper;  // true ends the loop (Ctrl+C, the service stopping)
};

// Runs until switched off in the configuration, interrupted, or restarted by the hub (the
// "reiniciar" command ends the process itself with exit code 1 when the service is
// installed, so the service starts a fresh agent). Returns 0.
int rodar_agente(const Opcoes& opcoes = {});

struct RespostaTratada {
  std::optional<std::string> comando;  // "inventario" or "reiniciar"
  bool intervalo_mudou = false;
};
// Applies the `hub` object of an accepted push to the working configuration (a newer
// remote configuration) and to the project (the client's data, only into empty fields).
// Replies of an unexpected shape are skipped, never thrown.
RespostaTratada tratar_resposta_hub(const Json& hub, Json& cfg, std::string_view nome_projeto, const Log& log);

namespace detalhe {
// One log line appended to `arquivo`, after moving a file larger than LIMITE_LOG to
// "<arquivo>.1". Failures are ignored.
void escrever_linha(const std::filesystem::path& arquivo, const std::string& linha);
// No inventory yet, an unreadable date, or more than inventario_horas (at least 1) since it.
bool inventario_vencido(const Json& cfg, tempo::Instante agora);
// Every device, or with so_cftv only the CCTV ones and the recorder of each group.
std::vector<Dispositivo> alvos_do_projeto(const Json& projeto, bool so_cftv);
// The n-th failed push in a row goes to the log: the 1st, the 5th and every 60th.
bool falha_vai_ao_log(std::int64_t n);
// Whether the document goes up now: the project was loaded (mt), no upload or inventory
// runs, the hub lacks it (`doc_atualizado_em` empty) or it was uploaded for another
// modification time, and more than ESPERA_DOCUMENTO_S passed since the last attempt.
struct Documento {
  std::optional<double> mt, doc_mtime;
  bool hub_sem_documento = false, enviando = false, inventariando = false;
  double agora = 0, ultima_tentativa = 0;
};
bool enviar_documento_agora(const Documento& d);
// "yyyy-mm-ddTHH:MM:SS" (or a blank for the T) as local time.
std::optional<tempo::Instante> ler_iso8601(std::string_view s);
}  // namespace detalhe

}  // namespace oskel::agente
