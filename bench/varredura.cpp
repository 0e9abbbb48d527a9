// bench_varredura descoberta|portas ALVO [PARALELO]: one scan through the scan driver, with
// identification off, printed as the command line's JSON. `descoberta` is host discovery
// only (the quick mode's waits: 600 ms, 0.35 s, 120 at once, no extra pass); `portas` adds
// the sweep of the 39 known ports. scripts/bench.sh times it beside nmap.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#if __has_include("core/varredura/scanner.hpp")
#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/varredura/scanner.hpp"
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: bench_varredura descoberta|portas ALVO [PARALELO]\n";
    return 2;
  }
#if __has_include("core/varredura/scanner.hpp")
  using namespace oskel;
  std::string modo = argv[1];
  // A data folder of its own, so no earlier run's history shows up as offline entries.
  char modelo[] = "/tmp/oskel-bench-XXXXXX";
  if (!::mkdtemp(modelo)) return 1;
  std::filesystem::path pasta = modelo;
  paths::fixar_pasta_dados(pasta);
  scanner::OpcoesVarredura op;
  op.fingerprint_completo = false;
  op.sondar = modo == "portas";
  if (argc > 3) op.descoberta_max_workers = std::stoul(argv[3]);
  auto r = scanner::varrer(argv[2], op);
  Json saida{{"alvo", argv[2]}, {"dispositivos", Json::array()}, {"conflitos", Json::array()}};
  for (const auto& d : r.dispositivos) saida["dispositivos"].push_back(d);
  for (const auto& c : r.conflitos) saida["conflitos"].push_back(c);
  saida["tempos"] = r.tempos;
  for (const auto& a : r.avisos) std::cerr << "AVISO: " << a << "\n";
  std::cout << json_para_texto(saida) << "\n";
  std::error_code ec;
  std::filesystem::remove_all(pasta, ec);
  return 0;
#else
  std::cerr << "esta versão ainda não tem o scanner\n";
  return 1;
#endif
}
