#include "gui/aba_importar.hpp"

#include "gui/widgets.hpp"

namespace oskel::gui {

AbaImportar::AbaImportar(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  montar_aba_futura(this, "Importar listas e buscar MAC", "Aqui você vai importar a lista de outros programas ou o CSV editado, colar MACs para encontrá-los na rede e mesclar item por item com a varredura.");
}

}  // namespace oskel::gui
