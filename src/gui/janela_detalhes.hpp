#pragma once
// The details window of one row: how the device was identified, its MAC in every format
// with copy buttons, its web address and a way into the editor. Read-only; several can be
// open at once.
#include <QDialog>

#include <optional>
#include <string>

#include "core/base/dispositivo.hpp"

class QVBoxLayout;

namespace oskel::gui {

class App;

class JanelaDetalhes : public QDialog {
  Q_OBJECT
 public:
  // `d` is the device shown (a copy), when the row has one; without it the row's address
  // and MAC (`mac_linha`) are all there is to show.
  JanelaDetalhes(App& app, std::optional<Dispositivo> d, const std::string& ip, const std::string& mac_linha,
                 QWidget* pai = nullptr);

  // The text of "Como foi identificado:".
  static std::string texto_identificacao(const Dispositivo& d);

 private:
  // The other MACs at its address and the conflicts it is part of.
  void mostrar_conflitos(const Dispositivo& d, QVBoxLayout* coluna);

  App& app_;
};

}  // namespace oskel::gui
