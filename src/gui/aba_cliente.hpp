#pragma once
// The client/PDF tab. The frame is here, with the client map it will edit (the report's
// header data); its form, the PDF and the CSV export come with the documentation controls.
#include <QWidget>

#include <string>

#include "core/base/json_util.hpp"

namespace oskel::gui {

class App;

class AbaCliente : public QWidget {
  Q_OBJECT
 public:
  AbaCliente(App& app, QWidget* pai = nullptr);

  // The client map (`Cliente`): every field's current text.
  Json dados() const { return dados_; }
  // The network detected at start-up goes into "Rede / VLAN" when that is empty.
  void preencher_rede_se_vazia(const std::string& rede);

 private:
  App& app_;
  Json dados_;
};

}  // namespace oskel::gui
