#pragma once
// The import tab: the frame is here; its content comes with the list import and the merge window.
#include <QWidget>

namespace oskel::gui {

class App;

class AbaImportar : public QWidget {
  Q_OBJECT
 public:
  AbaImportar(App& app, QWidget* pai = nullptr);

 private:
  App& app_;
};

}  // namespace oskel::gui
