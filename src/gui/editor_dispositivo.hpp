#pragma once
// The device editor: what the network cannot say about a device (name, place, notes, group,
// corrected type and model, login, a hand-changed address), saved into the identification
// store by MAC and into the device on screen, then into the open project.
#include <QDialog>

#include <optional>
#include <string>

#include "core/base/dispositivo.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oskel::gui {

class App;

inline constexpr std::string_view SEM_GRUPO_EDITOR = "— Sem grupo —";
inline constexpr std::string_view NOVO_GRUPO_EDITOR = "➕ Novo grupo…";

class EditorDispositivo : public QDialog {
  Q_OBJECT
 public:
  // Edits a copy; saving finds the device on screen again by its key, since a scan may
  // replace the list while the editor is open.
  EditorDispositivo(App& app, const Dispositivo& d, QWidget* pai = nullptr);

  // The modal editor, until it is closed. A device without MAC (this computer, a device
  // behind a VPN) is edited too: its data stays in the project, by address.
  static void abrir(App& app, const Dispositivo& d, QWidget* pai);

  void salvar();
  // Asks for a custom type and makes it the selected type.
  void novo_tipo();

  QLineEdit* campo_apelido() const { return apelido_; }
  QLineEdit* campo_local() const { return local_; }
  QLineEdit* campo_obs() const { return obs_; }
  QComboBox* menu_grupo() const { return grupo_; }
  QCheckBox* caixa_gravador() const { return eh_gravador_; }
  QComboBox* menu_tipo() const { return tipo_; }
  QLineEdit* campo_modelo() const { return modelo_; }
  QLineEdit* campo_usuario() const { return usuario_; }
  QLineEdit* campo_senha() const { return senha_; }
  QPushButton* botao_olho() const { return olho_; }
  QCheckBox* caixa_ip_manual() const { return ip_manual_; }
  QPushButton* botao_usar_sugestao() const { return usar_sugestao_; }

 private:
  void escolheu_grupo(int indice);
  void preencher_tipos(const std::vector<std::string>& extras);
  // Steps of a save that change a record: name, place, notes, type, model, login, IP mark.
  void aplicar_campos(Dispositivo& d) const;
  void aplicar_grupo(Dispositivo& d);

  App& app_;
  Dispositivo d_;
  QLineEdit* apelido_ = nullptr;
  QLineEdit* local_ = nullptr;
  QLineEdit* obs_ = nullptr;
  QComboBox* grupo_ = nullptr;
  QCheckBox* eh_gravador_ = nullptr;
  QComboBox* tipo_ = nullptr;
  QLineEdit* modelo_ = nullptr;
  QLineEdit* usuario_ = nullptr;
  QLineEdit* senha_ = nullptr;
  QPushButton* olho_ = nullptr;
  QCheckBox* ip_manual_ = nullptr;
  QPushButton* usar_sugestao_ = nullptr;
  std::string novo_grupo_;  // the name typed for "➕ Novo grupo…"
};

}  // namespace oskel::gui
