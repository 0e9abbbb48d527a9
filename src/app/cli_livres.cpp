// The --livres part of --varrer: the free addresses of the scanned range as the window's
// free-address window shows them, and the suggestion for new equipment.
#include <iostream>

#include "app/cli_livres.hpp"
#include "app/tabela.hpp"
#include "core/analise/livres.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/alvos.hpp"

namespace oskel::app {

namespace {

std::string observacao(const std::string& confianca) {
  if (confianca == livres::ALTA) return "nunca respondeu nada aqui";
  if (confianca == livres::MEDIA) return "já teve equipamento (pode estar desligado)";
  return "faixa do DHCP — evite fixar IP aqui";
}

}  // namespace

void imprimir_livres(std::ostream& out, const std::string& alvo, const std::vector<Dispositivo>& dispositivos,
                     const OpcoesLivres& op) {
  auto historico_rede = historico::entradas(alvos::rede_para_historico(alvo));
  auto lista = livres::calcular(alvo, dispositivos, historico_rede, op.dhcp);
  out << "\nEndereços disponíveis para novos equipamentos\n";
  if (lista.empty()) {
    out << "Todos os endereços da faixa varrida estão ocupados.\n";
    return;
  }
  out << livres::resumo(lista) << "\n"
      << "Atenção: o programa só sabe que ninguém respondeu durante a varredura. Um equipamento desligado,\n"
         "ou que ignore ping e não tenha portas abertas, ocupa o endereço sem aparecer. Confirme antes de fixar "
         "o IP.\n\n";
  std::vector<std::vector<std::string>> linhas;
  for (const auto& b : livres::agrupar_em_blocos(lista))
    linhas.push_back({b.texto, std::to_string(b.quantidade), b.confianca, observacao(b.confianca)});
  out << tabela_texto({"Endereços livres", "Qtd", "Confiança", "Observação"}, linhas);

  auto sugeridos = livres::sugerir(lista, op.quantidade);
  out << "\nSugestão para " << op.quantidade << " equipamento(s):\n";
  for (const auto& l : sugeridos) out << "  " << l.ip << "\n";
  if (sugeridos.size() < static_cast<std::size_t>(op.quantidade))
    out << "(só " << sugeridos.size() << " endereço(s) livre(s) na faixa)\n";
}

}  // namespace oskel::app
