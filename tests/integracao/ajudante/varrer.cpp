// oskel-varredura-ajudante ALVO esteira|ondas MODO PASTA [PARALELO]: one scan through the scan driver,
// identification as the command line's mode says, classified as the command line does, its
// data folder PASTA; prints {dispositivos, conflitos, tempos, avisos}. The site tests run it as root
// and as an ordinary user, with the pipeline and with the former order, to compare them.
#include <iostream>

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "core/varredura/scanner.hpp"

int main(int argc, char** argv) {
  using namespace oskel;
  if (argc != 5 && argc != 6) {
    std::cerr << "uso: oskel-varredura-ajudante ALVO esteira|ondas MODO PASTA [PARALELO]\n";
    return 2;
  }
  const std::string ordem = argv[2];
  const modos::Modo* modo = modos::achar(argv[3]);
  if (!modo || (ordem != "esteira" && ordem != "ondas")) {
    std::cerr << "ordem ou modo desconhecido\n";
    return 2;
  }
  paths::fixar_pasta_dados(argv[4]);
  auto op = modos::opcoes(*modo, scanner::ALCANCE_CONHECIDAS);
  op.esteira = ordem == "esteira";
  if (argc == 6) op.descoberta_max_workers = std::stoul(argv[5]);
  auto r = scanner::varrer(argv[1], op);
  pos_varredura::preparar_com_resumo(r.dispositivos);
  Json saida{{"dispositivos", Json::array()}, {"conflitos", Json::array()}, {"tempos", r.tempos}, {"avisos", r.avisos}};
  for (const auto& d : r.dispositivos) saida["dispositivos"].push_back(d);
  for (const auto& c : r.conflitos) saida["conflitos"].push_back(c);
  std::cout << json_para_texto(saida) << "\n";
  return 0;
}
