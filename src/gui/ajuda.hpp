#pragma once
// The window's "Ajuda": the technician's guide (docs/guia, built to HTML by make guia) where
// this copy of the program has it: guia/index.html beside the program (Windows, a portable
// copy, a build folder) or under share/oskel-scanner beside bin/ (the Debian package,
// /usr/share/oskel-scanner/guia).
#include <QString>

class QWidget;

namespace oskel::gui {

class App;

inline constexpr const char* PAGINA_GUIA = "guia/index.html";
inline constexpr const char* ROTULO_AJUDA = "❓ Ajuda";

// The guide's first page; empty when this copy has none.
QString caminho_guia();
// Opens it with the system's default handler; without it, says so and where it was looked for.
bool abrir_guia(App& app, QWidget* pai);

}  // namespace oskel::gui
