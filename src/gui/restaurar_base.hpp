#pragma once
// Rebuilding a network's history (and the technician's names) from the CSV of the last
// visit, so a first scan on this computer can still show who went missing and who is new.
class QWidget;

namespace oskel::gui {

class App;

// The whole dialogue: the target's network, the file, the history and the store.
void restaurar_base_csv(App& app, QWidget* pai);

}  // namespace oskel::gui
