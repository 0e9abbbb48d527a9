// The window's tests: one QApplication for the process, in the product's appearance, on the
// platform the environment names (offscreen under ctest).
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/base/paths.hpp"
#include "gui/aparencia.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests, or a run without a display, needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // What the window remembers goes to a folder of this run, never to the user's own settings.
  QTemporaryDir lembrancas;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, lembrancas.path());
  oskel::gui::aplicar_aparencia(app);
  oskel::paths::fixar_pasta_programa(OSKEL_FONTE);
  return RUN_ALL_TESTS();
}
