#pragma once
// The project archive tab: the frame is here; its content comes with the projects and the backup.
#include <QWidget>

namespace oskel::gui {

class App;

class AbaArquivo : public QWidget {
  Q_OBJECT
 public:
  AbaArquivo(App& app, QWidget* pai = nullptr);

 private:
  App& app_;
};

}  // namespace oskel::gui
