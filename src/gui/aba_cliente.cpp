#include "gui/aba_cliente.hpp"

#include "gui/widgets.hpp"

namespace oskel::gui {

AbaCliente::AbaCliente(App& app, QWidget* pai)
    : QWidget(pai),
      app_(app),
      dados_({{"empresa", ""},
              {"cnpj", ""},
              {"telefone_empresa", ""},
              {"email_empresa", ""},
              {"logo", ""},
              {"nome", ""},
              {"endereco", ""},
              {"contato", ""},
              {"tecnico", ""},
              {"rede", ""},
              {"obs", ""}}) {
  montar_aba_futura(this, "Cliente e relatório PDF",
                    "Aqui ficam os dados da sua empresa e do cliente que vão no topo do relatório, e os botões "
                    "para gerar o PDF da documentação e exportar o CSV.");
}

void AbaCliente::preencher_rede_se_vazia(const std::string& rede) {
  if (texto(dados_, "rede").empty()) dados_["rede"] = rede;
}

}  // namespace oskel::gui
