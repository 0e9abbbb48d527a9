// oskel-scanner without options: the desktop window.
#if defined(OSKEL_COM_GUI)
#include <QApplication>

#include <iostream>

#include "app/entrada.hpp"
#include "gui/aparencia.hpp"
#include "gui/app.hpp"

namespace oskel::app {

namespace {

// Qt aborts the process when it cannot reach a display; say so first and point to the
// command line instead.
bool tem_tela() {
#if defined(_WIN32)
  return true;
#else
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int abrir_janela() {
  if (!tem_tela()) {
    std::cerr << "Sem tela disponível (DISPLAY não definido): a janela não pode abrir aqui.\n"
                 "Use a linha de comando:\n\n"
              << texto_uso();
    return 1;
  }
  int argc = 1;
  char nome[] = "oskel-scanner";
  char* argv[] = {nome, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName("Oskel Scanner");
  // The desktop's entry (oskel-scanner.desktop) gives the window its icon and menu name.
  QGuiApplication::setDesktopFileName("oskel-scanner");
  gui::aplicar_aparencia(app);
  return gui::executar_janela();
}

}  // namespace oskel::app
#endif
