#pragma once
// What changed since the last visit: the rows of the scan comparison other than the
// unchanged ones, coloured by situation, with the summary and the DHCP warning.
#include <QDialog>

#include <string>
#include <vector>

#include "core/analise/comparador.hpp"

namespace oskel::gui {

class App;
class Tabela;

class JanelaMudancas : public QDialog {
  Q_OBJECT
 public:
  JanelaMudancas(App& app, const std::vector<comparador::Linha>& linhas, const Json& resumo, int transferidos,
                 QWidget* pai = nullptr);

  // Opens the window unless every row is unchanged.
  static void mostrar(App& app, const std::vector<comparador::Linha>& linhas, const Json& resumo, int transferidos,
                      QWidget* pai);
  // The command "🔀 O que mudou?": the last scan's comparison again.
  static void ver_mudancas(App& app, QWidget* pai);
  // "[situação] ip nome — detalhe", one per line.
  static std::string texto_copia(const std::vector<comparador::Linha>& linhas);

  Tabela* tabela() const { return tabela_; }

 private:
  Tabela* tabela_ = nullptr;
};

}  // namespace oskel::gui
