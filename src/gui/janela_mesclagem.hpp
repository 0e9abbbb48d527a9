#pragma once
// The merge of an edited CSV: one row per field where the file and the devices on screen
// differ, each saying which side wins; a click, a double-click or the space key flips it,
// two buttons set every row at once, and applying writes the "arquivo" choices into the
// devices on screen and the identification store.
#include <QDialog>

#include <string>
#include <utility>
#include <vector>

#include "core/analise/mesclador.hpp"

namespace oskel::gui {

class App;
class Tabela;

class JanelaMesclagem : public QDialog {
  Q_OBJECT
 public:
  JanelaMesclagem(App& app, std::vector<mesclador::Linha> linhas, const Json& resumo, QWidget* pai = nullptr);

  // Fills the table from the lines, row by row in their order ("m0", "m1", …).
  void preencher();
  // Every field's choice to "arquivo" or "rede", and the table filled again.
  void marcar(std::string_view origem);
  // Flips the field of the focused row and redraws that row.
  void alternar_atual();
  // Applies the choices, closes, redraws the device table; returns the devices changed.
  int aplicar();

  Tabela* tabela() const { return tabela_; }
  const std::vector<mesclador::Linha>& linhas() const { return linhas_; }

 protected:
  // The space key on the table flips its focused row.
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  App& app_;
  std::vector<mesclador::Linha> linhas_;
  // Row n of the table: (line, field) in linhas_.
  std::vector<std::pair<std::size_t, std::size_t>> indice_;
  Tabela* tabela_ = nullptr;
};

}  // namespace oskel::gui
