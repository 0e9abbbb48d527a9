// Builds data/oui.dat.gz, the vendor base, from the IEEE registry listings (MA-L, MA-M and
// MA-S) as the npm package oui-data ships them: one JSON object from the assigned prefix (6,
// 7 or 9 upper-case hexadecimal digits) to the owner's name and postal address, one per line.
//
// To regenerate the committed file (scripts/atualizar_oui.sh does all of it):
//   cd "$(mktemp -d)" && npm pack oui-data && tar xzf oui-data-*.tgz
//   <build>/tools/gerar_oui package/index.json <source>/data/oui.dat.gz
//
// Output: gzip of UTF-8 lines "PREFIX<tab>Name\n", sorted by prefix, no header. The gzip
// header carries no time, so the same listing always gives the same bytes.
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/texto.hpp"

namespace {

bool prefixo_valido(const std::string& p) {
  if (p.size() != 6 && p.size() != 7 && p.size() != 9) return false;
  return std::all_of(p.begin(), p.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The owner's name is the first line of the entry; tabs and stray blanks are tidied so that
// the line format stays one tab between prefix and name.
std::string nome_do_dono(const std::string& entrada) {
  auto nome = entrada.substr(0, entrada.find('\n'));
  std::replace(nome.begin(), nome.end(), '\t', ' ');
  return oskel::texto_util::aparar(nome);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Uso: gerar_oui index.json oui.dat.gz\n";
    return 2;
  }
  nlohmann::json lista;
  try {
    std::ifstream f(argv[1]);
    if (!f) throw std::runtime_error("não abriu");
    lista = nlohmann::json::parse(f);
  } catch (const std::exception& e) {
    std::cerr << "ERRO: não consegui ler " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  if (!lista.is_object()) {
    std::cerr << "ERRO: " << argv[1] << " não é a lista de prefixos esperada.\n";
    return 1;
  }

  std::map<std::string, std::string> entradas;
  std::size_t recusadas = 0;
  for (auto& [prefixo, valor] : lista.items()) {
    auto p = oskel::texto_util::maiusculas(prefixo);
    auto nome = valor.is_string() ? nome_do_dono(valor.get<std::string>()) : std::string();
    if (!prefixo_valido(p) || nome.empty() || oskel::texto_util::utf8_valido(nome) != nome) {
      ++recusadas;
      continue;
    }
    entradas[p] = nome;
  }

  std::size_t por_tamanho[10] = {};
  for (const auto& [p, nome] : entradas) ++por_tamanho[p.size()];
  if (por_tamanho[6] == 0 || por_tamanho[7] == 0 || por_tamanho[9] == 0) {
    std::cerr << "ERRO: a lista não tem os três registros (MA-L, MA-M e MA-S).\n";
    return 1;
  }

  std::string saida = std::string(argv[2]) + ".tmp";
  gzFile gz = ::gzopen(saida.c_str(), "wb9");
  if (!gz) {
    std::cerr << "ERRO: não consegui criar " << saida << "\n";
    return 1;
  }
  bool ok = true;
  for (const auto& [p, nome] : entradas) {
    std::string linha = p + "\t" + nome + "\n";
    ok = ok && ::gzwrite(gz, linha.data(), static_cast<unsigned>(linha.size())) == static_cast<int>(linha.size());
  }
  ok = ::gzclose(gz) == Z_OK && ok;
  if (!ok || std::rename(saida.c_str(), argv[2]) != 0) {
    std::remove(saida.c_str());
    std::cerr << "ERRO: não consegui gravar " << argv[2] << "\n";
    return 1;
  }
  std::cout << entradas.size() << " prefixos (MA-L " << por_tamanho[6] << ", MA-M " << por_tamanho[7] << ", MA-S "
            << por_tamanho[9] << "), " << recusadas << " recusados -> " << argv[2] << "\n";
  return 0;
}
