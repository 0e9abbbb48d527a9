#include "gui/aba_arquivo.hpp"

#include "gui/widgets.hpp"

namespace oskel::gui {

AbaArquivo::AbaArquivo(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  montar_aba_futura(this, "Arquivo de projetos", "Aqui você vai salvar e abrir o projeto de cada cliente, ver os relatórios PDF arquivados de cada um e fazer o backup completo dos dados.");
}

}  // namespace oskel::gui
