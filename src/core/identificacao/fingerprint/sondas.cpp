// The probes: each moves bytes on the engine and hands them to the readers of protocolos.hpp.
#include "core/identificacao/fingerprint/fingerprint.hpp"
#include "core/identificacao/fingerprint/interno.hpp"
#include "core/base/ipv4.hpp"
#include "core/rede/sondas.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint {

namespace {

// No single technique keeps a device's identification waiting longer than this.
constexpr Duracao TETO_POR_RESULTADO = 7s;
// Each model page waits at most this long for its whole answer.
constexpr Duracao TETO_POR_PAGINA = 4s;
constexpr std::size_t PAGINAS_EM_PARALELO = 8;
// A name on the wire has at most 255 bytes: 253 characters written out.
constexpr std::size_t MAX_NOME_DNS = 253;
// What one mDNS question may gather (a device sends one or two answers), and the multicast
// ONVIF probe (every camera of the site, each allowed a few answers).
constexpr std::size_t MDNS_RESPOSTAS = 16, MDNS_BYTES = 64 * 1024;
constexpr std::size_t ONVIF_RESPOSTAS = 4096, ONVIF_BYTES = 16 * 1024 * 1024, ONVIF_POR_CAMERA = 4;

using interno::limpar_campo;

// Bytes of a TCP exchange: what arrived counts even when the peer kept the connection open
// past the deadline (devices often ignore "Connection: close").
asio::awaitable<std::string> trocar(Motor& m, const std::string& ip, int porta, rede::PedidoTcp pedido) {
  auto r = co_await rede::trocar_tcp(m, ip, porta, std::move(pedido));
  if (r.estado == rede::Estado::sucesso || (r.estado == rede::Estado::prazo && r.conectou)) co_return r.dados;
  co_return std::string();
}

// The first answer's bytes of a UDP question, or empty text.
asio::awaitable<std::string> perguntar(Motor& m, const std::string& ip, int porta, std::string_view pergunta,
                                       Duracao prazo, std::size_t tamanho) {
  auto r = co_await rede::perguntar_udp(m, ip, porta, pergunta, rede::PedidoUdp().com_prazo(prazo).tamanho(tamanho));
  if (r.estado != rede::Estado::sucesso || r.respostas.empty()) co_return std::string();
  co_return r.respostas.front().dados;
}

asio::awaitable<RespostaHttp> buscar_pagina(Motor& m, const std::string& ip, int porta, std::string_view caminho,
                                            Duracao prazo, bool https, Duracao teto) {
  auto pedido = rede::PedidoTcp().enviar(detalhe::pedido_get(ip, caminho)).limite(10240).com_prazo(prazo);
  if (https) pedido.com_tls(ip);
  auto dados = co_await trocar(m, ip, porta, std::move(pedido.com_prazo_total(teto)));
  if (dados.empty()) co_return RespostaHttp{};
  co_return detalhe::ler_resposta_http(dados);
}

}  // namespace

asio::awaitable<std::string> dns_reverso(Motor& m, std::string ip, Duracao prazo) {
  auto nome = co_await rede::nome_reverso(m, ip, prazo);
  co_return limpar_campo(nome, MAX_NOME_DNS);
}

asio::awaitable<std::string> netbios(Motor& m, std::string ip, Duracao prazo, int porta) {
  co_return detalhe::ler_netbios(co_await perguntar(m, ip, porta, detalhe::consulta_netbios(), prazo, 2048));
}

asio::awaitable<ResultadoMdns> mdns(Motor& m, std::string ip, Duracao prazo, int porta) {
  // The two questions on their own sockets at once: each gathers every reply until its
  // deadline, so asking both together gives what asking them in turn gives.
  const std::string perguntas[] = {detalhe::pergunta_mdns(detalhe::nome_reverso(ip)),
                                   detalhe::pergunta_mdns("_services._dns-sd._udp.local")};
  detalhe::NomesMdns juntos;
  co_await rede::em_paralelo(m, 2, 2, [&](std::size_t i) -> asio::awaitable<void> {
    auto pedido = rede::PedidoUdp().com_prazo(prazo).todas().tamanho(8192).no_maximo(MDNS_RESPOSTAS, MDNS_BYTES);
    auto r = co_await rede::perguntar_udp(m, ip, porta, perguntas[i], std::move(pedido));
    for (const auto& resposta : r.respostas) {
      auto lidos = detalhe::parse_mdns(resposta.dados);
      juntos.nomes.insert(juntos.nomes.end(), lidos.nomes.begin(), lidos.nomes.end());
      juntos.servicos.insert(juntos.servicos.end(), lidos.servicos.begin(), lidos.servicos.end());
    }
  });
  co_return detalhe::resumir_mdns(juntos);
}

asio::awaitable<Json> ssdp(Motor& m, std::string ip, Duracao prazo, int porta) {
  co_return detalhe::ler_ssdp(co_await perguntar(m, ip, porta, detalhe::pedido_ssdp(ip, porta), prazo, 4096));
}

asio::awaitable<Json> upnp_descricao(Motor& m, std::string location, Duracao prazo) {
  auto l = detalhe::ler_location(location);
  if (!l) co_return Json::object();
  auto dados = co_await trocar(m, l->host, l->porta,
                               rede::PedidoTcp()
                                   .enviar(detalhe::pedido_upnp(*l))
                                   .limite(16384)
                                   .com_prazo(prazo)
                                   .com_prazo_total(TETO_POR_RESULTADO));
  if (dados.empty()) co_return Json::object();
  co_return detalhe::ler_upnp(dados);
}

asio::awaitable<Json> onvif_unicast(Motor& m, std::string ip, Duracao prazo, int porta) {
  co_return detalhe::parse_onvif(co_await perguntar(m, ip, porta, WS_PROBE, prazo, 8192));
}

asio::awaitable<std::map<std::string, Json>> onvif_multicast(Motor& m, Duracao prazo, std::string grupo, int porta) {
  std::map<std::string, Json> r;
  auto pedido = rede::PedidoUdp()
                    .com_prazo(prazo)
                    .todas()
                    .tamanho(8192)
                    .com_ttl(2)
                    .reutilizando()
                    .no_maximo(ONVIF_RESPOSTAS, ONVIF_BYTES)
                    .cota_por_remetente(ONVIF_POR_CAMERA);
  auto respostas = co_await rede::perguntar_udp(m, grupo, porta, WS_PROBE, std::move(pedido));
  for (const auto& resposta : respostas.respostas) {
    auto onvif = detalhe::parse_onvif(resposta.dados);
    if (!onvif.empty()) r[resposta.ip] = std::move(onvif);
  }
  co_return r;
}

asio::awaitable<Json> banner_http(Motor& m, std::string ip, int porta, Duracao prazo) {
  auto dados = co_await trocar(m, ip, porta,
                               rede::PedidoTcp()
                                   .enviar(detalhe::pedido_banner_http(ip))
                                   .limite(12288)
                                   .com_prazo(prazo)
                                   .com_prazo_total(TETO_POR_RESULTADO));
  co_return detalhe::ler_banner_http(dados);
}

asio::awaitable<std::string> banner_rtsp(Motor& m, std::string ip, int porta, Duracao prazo) {
  auto dados = co_await trocar(m, ip, porta,
                               rede::PedidoTcp().enviar(detalhe::pedido_rtsp(ip)).uma_leitura(2048).com_prazo(prazo));
  co_return detalhe::ler_banner_rtsp(dados);
}

asio::awaitable<std::string> banner_generico(Motor& m, std::string ip, int porta, Duracao prazo) {
  auto dados = co_await trocar(m, ip, porta, rede::PedidoTcp().uma_leitura(512).com_prazo(prazo));
  co_return detalhe::ler_saudacao(dados);
}

namespace detalhe {

asio::awaitable<RespostaHttp> get_http(Motor& m, std::string ip, int porta, std::string caminho, Duracao prazo,
                                       bool https) {
  co_return co_await buscar_pagina(m, ip, porta, caminho, prazo, https, TETO_POR_RESULTADO);
}

}  // namespace detalhe

asio::awaitable<Json> sondar_modelo(Motor& m, std::string ip, int porta, bool https, Duracao prazo) {
  std::vector<RespostaHttp> respostas;
  co_await rede::em_paralelo(
      m, ENDPOINTS_MODELO.size(), PAGINAS_EM_PARALELO, [&](std::size_t i) -> asio::awaitable<void> {
        // Pages in the order their answers arrived.
        respostas.push_back(co_await buscar_pagina(m, ip, porta, ENDPOINTS_MODELO[i], prazo, https, TETO_POR_PAGINA));
      });
  co_return detalhe::modelo_das_paginas(respostas);
}

}  // namespace oskel::fingerprint
