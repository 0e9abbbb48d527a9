#pragma once
// The live monitor tab: the frame is here; its content comes with the monitor, agent and hub controls.
#include <QWidget>

namespace oskel::gui {

class App;

class AbaMonitor : public QWidget {
  Q_OBJECT
 public:
  AbaMonitor(App& app, QWidget* pai = nullptr);

 private:
  App& app_;
};

}  // namespace oskel::gui
