/*
 * Looks up the guide's first page among the program's resources and passes it to the window to
 * open; when it is absent, a dialog names the guia folder beside the program.
 */
#include "gui/ajuda.hpp"

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "gui/app.hpp"
#include "gui/dialogos.hpp"

namespace oskel::gui {

QString caminho_guia() {
  auto achado = paths::recurso_se_houver(PAGINA_GUIA);
  return achado ? QString::fromStdString(utf8_caminho(*achado)) : QString();
}

// False covers both a missing guide and a failed opening; each has already shown its own dialog.
bool abrir_guia(App& app, QWidget* pai) {
  const QString guia = caminho_guia();
  if (guia.isEmpty()) {
    const auto onde = paths::pasta_programa() / "guia";
    app.dialogos().avisar(pai, "Guia não encontrado",
                          "O guia do técnico não está nesta cópia do programa (procurei em " +
                              QString::fromStdString(utf8_caminho(onde)) +
                              ").\n\nEle vem com o instalador e com o pacote: reinstale o Oskel Scanner para tê-lo.");
    return false;
  }
  app.status("Abrindo o guia do técnico: " + guia);
  return app.abrir(guia);
}

}  // namespace oskel::gui
