#pragma once
// The free addresses of the scanned range for new equipment, in blocks with their
// confidence, the DHCP pool that lowers it (typed here and kept while the window lives), a
// suggestion copied to the clipboard.
#include <QDialog>

#include <vector>

#include "core/analise/livres.hpp"

class QLineEdit;

namespace oskel::gui {

class App;
class Tabela;

class JanelaLivres : public QDialog {
  Q_OBJECT
 public:
  JanelaLivres(App& app, std::vector<livres::Livre> livres, QWidget* pai = nullptr);

  // The command "📍 IPs livres": the checks, the computation and a new window; nullptr when
  // a box said why there is none.
  static JanelaLivres* mostrar(App& app, QWidget* pai);

  // "Recalcular": the typed range kept, this window closed and a new one opened.
  JanelaLivres* recalcular();
  // "Sugerir e copiar"; the addresses suggested (empty: nothing happened).
  std::vector<std::string> sugerir_e_copiar();
  void copiar_lista();

  Tabela* tabela() const { return tabela_; }
  QLineEdit* campo_inicio() const { return inicio_; }
  QLineEdit* campo_fim() const { return fim_; }
  QLineEdit* campo_quantidade() const { return quantidade_; }

  // The whole number in the quantity entry, at least 1 (empty or not a number: 1).
  static int quantidade_de(const QString& texto);

 private:
  App& app_;
  std::vector<livres::Livre> livres_;
  Tabela* tabela_ = nullptr;
  QLineEdit* inicio_ = nullptr;
  QLineEdit* fim_ = nullptr;
  QLineEdit* quantidade_ = nullptr;
};

}  // namespace oskel::gui
