// Writes the man page and the bash completion from the option table:
// gerar_ajuda PAGINA.1 COMPLETAR.bash
#include <fstream>
#include <iostream>

#include "app/opcoes.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: gerar_ajuda PAGINA.1 COMPLETAR.bash\n";
    return 2;
  }
  std::ofstream manual(argv[1], std::ios::binary | std::ios::trunc);
  manual << oskel::app::pagina_manual();
  std::ofstream completar(argv[2], std::ios::binary | std::ios::trunc);
  completar << oskel::app::completar_bash();
  manual.close();
  completar.close();
  if (!manual || !completar) {
    std::cerr << "gerar_ajuda: não foi possível gravar " << argv[1] << " e " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
