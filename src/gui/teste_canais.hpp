#pragma once
// The pop-up menu's "📼  Testar canais do gravador (Intelbras)": the recorder's identity and
// channels read on a worker thread through the recorder client, the window polling every
// 250 ms until it ends, then the outcome in a box.
#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"

class QWidget;

namespace oskel::gui {

class App;

// Does nothing without a device; asks for the login when it has none.
void testar_canais_gravador(App& app, const Dispositivo& d, QWidget* pai);

// The text of the "Canais do gravador" box.
std::string texto_canais(const Json& identidade, const std::vector<Json>& canais);

}  // namespace oskel::gui
