// Which ports to test, their names, and the sweep of one address.
#include <algorithm>
#include <set>

#include "core/rede/sondas.hpp"
#include "core/varredura/scanner.hpp"
#include "core/varredura/scanner/interno.hpp"
#include "core/base/texto.hpp"

namespace oskel::scanner {

namespace {

constexpr std::size_t PASSO_PROGRESSO = 2000;

std::vector<int> faixa_com_conhecidas(int ate) {
  std::set<int> s;
  for (int p = 1; p <= ate; ++p) s.insert(p);
  for (const auto& pn : PORTAS_PADRAO) s.insert(pn.porta);
  return {s.begin(), s.end()};
}

}  // namespace

std::vector<int> portas_padrao() {
  std::vector<int> r;
  for (const auto& pn : PORTAS_PADRAO) r.push_back(pn.porta);
  return r;
}

std::vector<int> portas_do_alcance(std::string_view alcance) {
  if (alcance == ALCANCE_COMUNS) return faixa_com_conhecidas(1024);
  if (alcance == ALCANCE_ESTENDIDO) return faixa_com_conhecidas(10000);
  if (alcance == ALCANCE_COMPLETO) return faixa_com_conhecidas(65535);
  auto r = portas_padrao();
  std::sort(r.begin(), r.end());
  return r;
}

std::string nome_porta(int porta) {
  for (const auto& pn : PORTAS_PADRAO)
    if (pn.porta == porta) return std::string(pn.nome);
  for (const auto& pn : SERVICOS_EXTRA)
    if (pn.porta == porta) return std::string(pn.nome);
  return {};
}

std::string nome_portas(const std::vector<int>& portas, std::optional<std::size_t> limite) {
  std::vector<std::string> itens;
  for (int p : portas) {
    if (limite && itens.size() >= *limite) {
      if (portas.size() > *limite) itens.push_back("+" + std::to_string(portas.size() - *limite));
      break;
    }
    auto nome = nome_porta(p);
    itens.push_back(nome.empty() ? std::to_string(p) : std::to_string(p) + "(" + nome + ")");
  }
  return texto_util::juntar(itens, ", ");
}

std::size_t pool_portas(std::size_t n) {
  if (n > 20000) return 600;
  if (n > 5000) return 400;
  if (n > 500) return 200;
  return std::min<std::size_t>(60, n);
}

asio::awaitable<std::vector<int>> sondar_portas_async(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                      double timeout, std::optional<std::size_t> pool,
                                                      Progresso progresso) {
  std::vector<int> abertas;
  const std::size_t n = portas.size();
  if (n == 0) co_return abertas;
  std::size_t feitos = 0;
  auto espera = detalhe::segundos(timeout);
  co_await rede::em_paralelo(m, n, pool.value_or(pool_portas(n)), [&](std::size_t i) -> asio::awaitable<void> {
    auto e = co_await rede::tcp_conectar(m, ip, portas[i], espera);
    if (m.cancelado()) co_return;
    ++feitos;
    if (e == rede::Estado::sucesso) abertas.push_back(portas[i]);
    if (progresso && n > PASSO_PROGRESSO && feitos % PASSO_PROGRESSO == 0)
      progresso(feitos, n,
                ip + ": " + std::to_string(feitos) + "/" + std::to_string(n) + " portas — " +
                    std::to_string(abertas.size()) + " aberta(s)");
  });
  std::sort(abertas.begin(), abertas.end());
  abertas.erase(std::unique(abertas.begin(), abertas.end()), abertas.end());
  co_return abertas;
}

std::vector<int> sondar_portas(const std::string& ip, std::optional<std::vector<int>> portas, double timeout,
                               std::optional<std::size_t> pool, Progresso progresso, Cancelar cancelar) {
  rede::Motor m(std::move(cancelar));
  return m.rodar(sondar_portas_async(m, ip, portas.value_or(portas_padrao()), timeout, pool, std::move(progresso)));
}

namespace detalhe {

bool porta_aberta(const std::string& ip, int porta, double timeout) {
  rede::Motor m;
  return m.rodar(rede::tcp_conectar(m, ip, porta, detalhe::segundos(timeout))) == rede::Estado::sucesso;
}

}  // namespace detalhe

}  // namespace oskel::scanner
