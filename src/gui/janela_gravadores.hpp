#pragma once
// The cameras of the site under the recorder that records them: one card per group, then
// the devices that belong to none.
#include <QDialog>

namespace oskel::gui {

class App;

class JanelaGravadores : public QDialog {
  Q_OBJECT
 public:
  explicit JanelaGravadores(App& app, QWidget* pai = nullptr);
};

}  // namespace oskel::gui
