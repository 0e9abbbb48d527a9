#include "core/varredura/modos.hpp"

#include "core/varredura/scanner/ponte_identificacao.hpp"

namespace oskel::modos {

namespace {
constexpr std::size_t PORTAS_TEMPO_CURTO = 5000;
}

const Modo* achar(std::string_view nome) {
  for (const auto& m : MODOS)
    if (m.nome == nome) return &m;
  return nullptr;
}

bool alcance_valido(std::string_view a) {
  return a == scanner::ALCANCE_CONHECIDAS || a == scanner::ALCANCE_COMUNS || a == scanner::ALCANCE_ESTENDIDO ||
         a == scanner::ALCANCE_COMPLETO;
}

std::string_view alcance_efetivo(std::string_view modo, std::string_view alcance) {
  if (modo == "profundo" && alcance == scanner::ALCANCE_CONHECIDAS) return scanner::ALCANCE_COMPLETO;
  return alcance;
}

std::vector<int> portas(const Modo& modo, std::string_view alcance) {
  if (modo.nome == "profundo" || alcance != scanner::ALCANCE_CONHECIDAS)
    return scanner::portas_do_alcance(alcance_efetivo(modo.nome, alcance));
  std::vector<int> r(scanner::PORTAS_RAPIDAS.begin(), scanner::PORTAS_RAPIDAS.end());
  if (modo.nome == "completo") r.insert(r.end(), {1900, 5060, 5357, 8899});
  return r;
}

scanner::OpcoesVarredura opcoes(const Modo& modo, std::string_view alcance) {
  scanner::OpcoesVarredura op;
  op.sondar = true;
  op.portas = portas(modo, alcance);
  op.timeout_porta = op.portas->size() > PORTAS_TEMPO_CURTO ? 0.3 : 0.5;
  op.fingerprint_completo = modo.identificar && scanner::ponte::identificacao_disponivel();
  op.descoberta_timeout_ping = modo.ping_ms;
  op.descoberta_timeout_tcp = modo.tcp_s;
  op.descoberta_max_workers = modo.pool;
  op.descoberta_repasses = modo.repasses;
  return op;
}

}  // namespace oskel::modos
