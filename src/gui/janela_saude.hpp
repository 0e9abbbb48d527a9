#pragma once
// The site's health findings of the list on screen: one row per finding, the serious first,
// coloured by gravity, with the device's address; the whole list copied as text for a report
// or a message to the client.
#include <QDialog>

#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::gui {

class App;
class Tabela;

class JanelaSaude : public QDialog {
  Q_OBJECT
 public:
  JanelaSaude(App& app, const std::vector<Dispositivo>& dispositivos, QWidget* pai = nullptr);

  // The command "🩺 Saúde do sítio": the findings of the list on screen, or a box saying how
  // to check them when no device was checked.
  static void ver_saude(App& app, QWidget* pai);
  // "[alta] 198.51.100.11 — texto", one per line, the serious first.
  static std::string texto_copia(const std::vector<Dispositivo>& dispositivos);

  Tabela* tabela() const { return tabela_; }

 private:
  Tabela* tabela_ = nullptr;
};

}  // namespace oskel::gui
