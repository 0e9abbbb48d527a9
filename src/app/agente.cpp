// `--agente` / `--monitor`: the background agent, with the PDF drawn by src/pdf (the core never
// draws), ended cleanly by Ctrl+C or by the service stopping it.
#include <atomic>
#include <csignal>

#include "app/entrada.hpp"
#include "core/agente/agente.hpp"

#ifdef OSKEL_COM_GUI
#include "pdf/pdf.hpp"
#endif

namespace oskel::app {

namespace {

std::atomic<bool> pedido_de_parada{false};

extern "C" void ao_sinal(int) { pedido_de_parada = true; }

}  // namespace

int rodar_agente() {
  std::signal(SIGINT, ao_sinal);
  std::signal(SIGTERM, ao_sinal);
#ifdef SIGPIPE
  // A closed standard output (the service's journal gone, a reader that left) must not end it.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  agente::Opcoes opcoes;
  opcoes.interromper = [] { return pedido_de_parada.load(); };
#ifdef OSKEL_COM_GUI
  // The agent has no window: the renderer runs its Qt application on the offscreen platform.
  opcoes.gerador_pdf = [](const Json& cliente, const std::vector<Dispositivo>& dispositivos,
                          const std::vector<Conflito>& conflitos) {
    return pdf::desenhar(report::montar_documento(cliente, dispositivos, conflitos, {}, /*incluir_credenciais=*/false));
  };
#endif
  return agente::rodar_agente(opcoes);
}

}  // namespace oskel::app
