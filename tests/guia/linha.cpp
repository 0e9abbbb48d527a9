// The guide's command lines against the program's own option table:
//   guia_linha conferir ARG...   reads the arguments as the program would and runs nothing:
//                                exit 0 when it would take them, else 1 and the reason
//   guia_linha referencia        the table as the guide's Markdown: every use with its
//                                options, and the exit codes (docs/guia/linha-de-comando.md)
#include <iostream>
#include <string>
#include <vector>

#include "app/opcoes.hpp"

namespace {

using namespace oskel::app;

std::string forma(const Opcao& o) {
  if (o.valor == Valor::nenhum) return o.nome;
  if (o.valor == Valor::escolha) {
    std::string r = o.nome + " ";
    for (std::size_t i = 0; i < o.escolhas.size(); ++i) r += (i ? "|" : "") + o.escolhas[i];
    return r;
  }
  return o.nome + " " + o.marcador;
}

// A table cell: its bars escaped.
std::string celula(const std::string& s) {
  std::string r;
  for (char c : s) r += c == '|' ? std::string("\\|") : std::string(1, c);
  return r;
}

std::string referencia() {
  std::string r;
  for (const auto& u : usos_descritos()) {
    const Opcao* comando = nullptr;
    std::vector<const Opcao*> modificadores;
    for (const auto& o : tabela_opcoes()) {
      if (o.comando == u.uso) comando = &o;
      if (!o.comando && !o.oculta && (o.usos & bit(u.uso))) modificadores.push_back(&o);
    }
    std::string linha = "oskel-scanner";
    if (comando) linha += " " + forma(*comando);
    if (!modificadores.empty()) linha += " [opções]";
    std::string descricao = u.descricao;
    if (!descricao.empty() && descricao[0] >= 'a' && descricao[0] <= 'z') descricao[0] = char(descricao[0] - 'a' + 'A');
    r += "### `" + linha + "`\n\n" + descricao + ".\n\n";
    if (modificadores.empty()) continue;
    r += "| Opção | O que faz |\n|---|---|\n";
    for (const Opcao* o : modificadores) r += "| `" + celula(forma(*o)) + "` | " + celula(o->ajuda) + " |\n";
    r += "\n";
  }
  r += "### Códigos de saída\n\n| Código | Quando |\n|---|---|\n";
  for (const auto& c : codigos_saida()) r += "| " + std::to_string(c.codigo) + " | " + celula(c.sentido) + " |\n";
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string uso = argc > 1 ? argv[1] : "";
  if (uso == "referencia" && argc == 2) {
    std::cout << referencia();
    return 0;
  }
  if (uso == "conferir") {
    Argumentos args(argv + 2, argv + argc);
    auto l = ler_linha(args);
    if (!l.erro.empty()) {
      std::cout << l.erro << "\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "uso: guia_linha conferir ARG... | guia_linha referencia\n";
  return 2;
}
