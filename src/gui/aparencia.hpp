#pragma once
// The product's dark appearance for the whole process: the Fusion style with a dark palette
// and blue accents, the shared table style, and Qt's own texts (context menus, standard
// dialogs) in Portuguese where its translations are installed.
class QApplication;

namespace oskel::gui {

// Call once, before the window is created.
void aplicar_aparencia(QApplication& app);

}  // namespace oskel::gui
