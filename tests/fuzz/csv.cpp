// The CSV writer and reader together: whatever rows the program exports (cells separated by
// 0x1F, rows by 0x1E, the first byte choosing the delimiter) read back as they were, so a list
// the technician edited and brings back loses nothing the export wrote.
#include "comum.hpp"
#include "core/base/csv.hpp"

using namespace oskel;

namespace {

std::vector<std::string> celulas(std::string_view linha) {
  std::vector<std::string> r;
  for (auto c : texto_util::dividir(linha, '\x1f')) r.push_back(texto_util::utf8_valido(c));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  static constexpr char DELIMITADORES[] = {';', ',', '\t'};
  csv::OpcoesEscrita opcoes;
  opcoes.delimitador = DELIMITADORES[dados[0] % 3];
  std::vector<csv::Linha> linhas;
  for (auto l : texto_util::dividir(fuzz::como_texto(dados + 1, n - 1), '\x1e')) linhas.push_back(celulas(l));

  auto documento = csv::escrever(linhas, opcoes);
  auto lido = csv::ler(csv::sem_bom(documento), opcoes.delimitador);
  OSKEL_PROMETE(!lido.falha);
  OSKEL_PROMETE(lido.linhas.size() == linhas.size());
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    OSKEL_PROMETE(lido.linhas[i].size() == linhas[i].size());
    for (std::size_t k = 0; k < linhas[i].size(); ++k) OSKEL_PROMETE(csv::desproteger(lido.linhas[i][k]) == linhas[i][k]);
  }
  // And any text at all reads without crashing, whatever its delimiter.
  for (char d : DELIMITADORES) csv::ler(fuzz::como_texto(dados, n), d);
  return 0;
}
