#include "gui/aba_monitor.hpp"

#include "gui/widgets.hpp"

namespace oskel::gui {

AbaMonitor::AbaMonitor(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  montar_aba_futura(this, "Monitoramento ao vivo", "Aqui você vai acompanhar ao vivo os equipamentos do projeto (online/offline, latência, disponibilidade e os canais dos gravadores), ligar o agente em segundo plano e o envio de status ao Oskel Hub.");
}

}  // namespace oskel::gui
