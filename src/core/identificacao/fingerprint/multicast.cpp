// The questions beyond the rules: each sends once and gathers what comes back until its
// deadline (or its Corte); the readers of fabricantes.cpp and servicos_mdns.cpp read it.
#include <algorithm>
#include <set>

#include "core/base/ipv4.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/rede/sondas.hpp"

namespace oskel::fingerprint {

namespace {

constexpr std::size_t TAMANHO_RESPOSTA = 8192;
constexpr int TTL_MULTICAST = 2;

bool eh_grupo(const std::string& ip) {
  auto v = ipv4::ler(ip);
  return v && (*v >> 28) == 0xE;
}

// A vendor probe to the group, heard on the protocol's own port (units answer to the group
// there, which is how a unit on another subnet is heard at all); when another program holds
// that port, from any port (unicast answers only).
asio::awaitable<std::vector<Json>> perguntar_fabricantes(rede::Motor& m, std::string grupo, int porta,
                                                         std::string sonda, rede::Duracao prazo, rede::Corte* corte,
                                                         Json (*ler)(std::string_view)) {
  auto pedido = rede::PedidoUdp().com_prazo(prazo).todas().tamanho(TAMANHO_RESPOSTA).com_ttl(TTL_MULTICAST).reutilizando();
  rede::ResultadoUdp r;
  if (eh_grupo(grupo)) {
    auto no_grupo = pedido;
    no_grupo.na_porta(porta).ouvindo_o_grupo();
    r = co_await rede::perguntar_udp(m, grupo, porta, sonda, std::move(no_grupo), corte);
  }
  if (r.estado == rede::Estado::erro && r.respostas.empty() && !m.cancelado())
    r = co_await rede::perguntar_udp(m, grupo, porta, sonda, std::move(pedido), corte);
  std::vector<Json> lidas;
  std::set<std::pair<std::string, std::string>> vistas;
  for (const auto& resposta : r.respostas) {
    Json j = ler(resposta.dados);
    if (j.empty() || !vistas.insert({texto(j, "mac"), texto(j, "ip")}).second) continue;
    lidas.push_back(std::move(j));
  }
  co_return lidas;
}

}  // namespace

asio::awaitable<std::map<std::string, Json>> ssdp_multicast(rede::Motor& m, rede::Duracao prazo, rede::Corte* corte,
                                                            std::string grupo, int porta) {
  std::map<std::string, Json> r;
  // Named first: g++ 12 destroys some temporaries of a co_await's arguments twice.
  const std::string pedido = detalhe::pedido_ssdp(grupo, porta);
  auto opcoes =
      rede::PedidoUdp().com_prazo(prazo).todas().tamanho(TAMANHO_RESPOSTA).com_ttl(TTL_MULTICAST).reutilizando();
  auto respostas = co_await rede::perguntar_udp(m, grupo, porta, pedido, std::move(opcoes), corte);
  for (const auto& resposta : respostas.respostas) {
    Json cabecalhos = detalhe::ler_ssdp(resposta.dados);
    if (cabecalhos.empty()) continue;
    auto& atual = r[resposta.ip];
    if (atual.is_null() || (texto(atual, "location").empty() && !texto(cabecalhos, "location").empty()))
      atual = std::move(cabecalhos);
  }
  co_return r;
}

asio::awaitable<std::vector<Json>> sadp(rede::Motor& m, rede::Duracao prazo, rede::Corte* corte, std::string grupo,
                                        int porta) {
  std::string sonda = detalhe::sonda_sadp();
  co_return co_await perguntar_fabricantes(m, std::move(grupo), porta, std::move(sonda), prazo, corte,
                                           &detalhe::ler_sadp);
}

asio::awaitable<std::vector<Json>> dhdiscover(rede::Motor& m, rede::Duracao prazo, rede::Corte* corte,
                                              std::string grupo, int porta) {
  std::string sonda = detalhe::sonda_dhdiscover();
  co_return co_await perguntar_fabricantes(m, std::move(grupo), porta, std::move(sonda), prazo, corte,
                                           &detalhe::ler_dhdiscover);
}

asio::awaitable<std::vector<InstanciaMdns>> mdns_servicos(rede::Motor& m, std::string ip, rede::Duracao prazo,
                                                        int porta) {
  std::vector<InstanciaMdns> r;
  const std::string pergunta = detalhe::pergunta_servicos_mdns();
  auto opcoes = rede::PedidoUdp().com_prazo(prazo).todas().tamanho(9000);
  auto respostas = co_await rede::perguntar_udp(m, ip, porta, pergunta, std::move(opcoes));
  for (const auto& resposta : respostas.respostas)
    for (auto& s : detalhe::ler_servicos_mdns(resposta.dados)) {
      auto mesmo = std::find_if(r.begin(), r.end(),
                                [&](const InstanciaMdns& o) { return o.tipo == s.tipo && o.instancia == s.instancia; });
      if (mesmo == r.end()) {
        if (r.size() < 16) r.push_back(std::move(s));
      } else if (mesmo->txt.empty()) {
        mesmo->txt = std::move(s.txt);
      }
    }
  co_return r;
}

}  // namespace oskel::fingerprint
