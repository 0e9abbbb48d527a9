// Whether an address is in use and its MAC: the ICMP echo, the neighbour table and TCP
// connects, overlapped; the system's ARP table; the local network.
#include <asio/ip/udp.hpp>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/rede/sondas.hpp"
#include "core/varredura/scanner.hpp"
#include "core/varredura/scanner/interno.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::scanner {

namespace {

// A live device on the local segment answers the echo or resolves its neighbour entry
// well within this; only then do the TCP connects start, so devices that answered do
// not also get connection attempts.
constexpr auto FOLGA_TCP = std::chrono::milliseconds(40);
// The one-address MAC resolution on its own: the kernel's first two requests.
constexpr auto ESPERA_SENDARP = std::chrono::milliseconds(1200);

std::vector<int> ou_padrao(std::vector<int> portas) {
  if (portas.empty()) portas.assign(PORTAS_TCP_DESCOBERTA.begin(), PORTAS_TCP_DESCOBERTA.end());
  return portas;
}

// Any port accepting within the wait; the connects run at once and stop at the first.
asio::awaitable<bool> alguma_porta(rede::Motor& m, const std::string& ip, const std::vector<int>& portas,
                                   rede::Duracao espera, rede::Corte& corte) {
  bool aceitou = false;
  co_await rede::em_paralelo(m, portas.size(), portas.size(), [&](std::size_t k) -> asio::awaitable<void> {
    if (co_await rede::tcp_conectar(m, ip, portas[k], espera, &corte) == rede::Estado::sucesso) {
      aceitou = true;
      corte.cortar();
    }
  });
  co_return aceitou;
}

bool mac_de_tabela_valido(const std::string& mac, bool sem_multicast) {
  if (mac.empty() || mac == "FFFFFFFFFFFF" || mac == "000000000000") return false;
  return !(sem_multicast && mac.compare(0, 6, "01005E") == 0);
}

ListaArp canonicas(const std::vector<plataforma::LinhaArp>& linhas, bool sem_multicast) {
  ListaArp r;
  for (const auto& l : linhas) {
    auto mac = mac_utils::limpar(l.mac);
    if (mac_de_tabela_valido(mac, sem_multicast)) r.emplace_back(l.ip, mac);
  }
  return r;
}

}  // namespace

asio::awaitable<Descoberta> descobrir_host_async(rede::Motor& m, std::string ip, std::vector<int> portas_tcp,
                                                 int timeout_ping_ms, double timeout_tcp) {
  Descoberta r;
  const auto portas = ou_padrao(std::move(portas_tcp));
  const rede::Duracao espera_ping = std::chrono::milliseconds(std::max(0, timeout_ping_ms));
  const rede::Duracao espera_tcp = detalhe::segundos(timeout_tcp);
  const rede::Duracao espera_arp = detalhe::espera_vizinhos(timeout_ping_ms, timeout_tcp);
  // Our own echo provokes the neighbour resolution; the system's ping may start later.
  const bool provocar = std::string_view(rede::modo_ping(m)) == "comando";
  // Where the neighbour resolution decides (a link that resolves neighbours, and an answer
  // it has to wait for) no connection gets through unless it resolves, and it is watched
  // for longer than the connects would wait: they could not change the answer, so they
  // are not made. Over a tunnel, or to an address the table holds from earlier, they are.
  const auto v = ipv4::ler(ip);
  const bool so_vizinhos = v && rede::vizinhos_decidem(m, *v);
  rede::Corte basta;  // cut once the address is known to be alive
  bool aceitou = false;
  co_await rede::em_paralelo(m, 3, 3, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      r.latencia_ms = co_await rede::ping(m, ip, espera_ping);
      if (r.latencia_ms) basta.cortar();
    } else if (i == 1) {
      r.mac = co_await rede::resolver_mac(m, ip, espera_arp, provocar);
      if (!r.mac.empty()) basta.cortar();
    } else if (!so_vizinhos) {
      {
        rede::Prazo folga(m, FOLGA_TCP, &basta);
        co_await folga.esperar();
      }
      if (basta.cortado() || m.cancelado()) co_return;
      aceitou = co_await alguma_porta(m, ip, portas, espera_tcp, basta);
    }
  });
  r.vivo = r.latencia_ms.has_value() || !r.mac.empty() || aceitou;
  co_return r;
}

Descoberta descobrir_host(const std::string& ip, std::optional<std::vector<int>> portas_tcp, int timeout_ping_ms,
                          double timeout_tcp) {
  rede::Motor m;
  return m.rodar(descobrir_host_async(m, ip, portas_tcp.value_or(std::vector<int>{}), timeout_ping_ms, timeout_tcp));
}

ListaArp tabela_arp_sistema() { return canonicas(plataforma::tabela_arp_sistema(), false); }

ListaArp tabela_arp_comando() { return canonicas(plataforma::tabela_arp_comando(), true); }

ListaArp ler_tabela_arp() {
  // On Linux the command only reads the same table again: it is the fallback.
  auto r = tabela_arp_sistema();
  if (r.empty() || plataforma::EH_WINDOWS) {
    auto c = tabela_arp_comando();
    r.insert(r.end(), c.begin(), c.end());
  }
  return r;
}

std::pair<std::string, std::string> meu_ip_e_faixa() {
  try {
    asio::io_context ctx;
    asio::ip::udp::socket s(ctx);
    asio::error_code ec;
    s.open(asio::ip::udp::v4(), ec);
    if (!ec) {
      // Connecting a datagram socket only picks the route; nothing goes out.
      s.connect({asio::ip::make_address_v4("8.8.8.8"), 80}, ec);
      if (!ec) {
        auto local = s.local_endpoint(ec);
        if (!ec && !local.address().is_unspecified()) {
          auto ip = local.address().to_string();
          return {ip, ipv4::rede24(ip)};
        }
      }
    }
  } catch (...) {
    // no default route: the interfaces say where this computer is
  }
  return detalhe::rede_sem_gateway(plataforma::interfaces_ipv4());
}

namespace detalhe {

std::pair<std::string, std::string> rede_sem_gateway(const std::vector<plataforma::InterfaceLocal>& interfaces) {
  auto util = [](const plataforma::InterfaceLocal& i) {
    const auto primeiro = i.ip >> 24;
    return i.ip != 0 && primeiro != 127 && (i.ip >> 16) != 0xA9FE;  // not the loopback, not link-local
  };
  const plataforma::InterfaceLocal* escolhida = nullptr;
  for (const auto& i : interfaces)
    if (util(i) && i.resolve_vizinhos) {
      escolhida = &i;
      break;
    }
  for (const auto& i : interfaces)
    if (!escolhida && util(i)) escolhida = &i;
  if (!escolhida) return {};
  const auto ip = ipv4::texto(escolhida->ip);
  int prefixo = 0;
  for (auto m = escolhida->mascara; m & 0x80000000u; m <<= 1) ++prefixo;
  // A network narrower than a /24 is scanned as it is; a wider one by the /24 around the address.
  if (prefixo > 24 && prefixo < 32)
    return {ip, ipv4::texto(escolhida->ip & escolhida->mascara) + "/" + std::to_string(prefixo)};
  return {ip, ipv4::rede24(ip)};
}

rede::Duracao espera_vizinhos(int timeout_ping_ms, double timeout_tcp) {
  return std::max<rede::Duracao>(std::chrono::milliseconds(std::max(0, timeout_ping_ms)),
                                 FOLGA_TCP + segundos(timeout_tcp));
}

std::optional<double> ping(const std::string& ip, int timeout_ms) {
  rede::Motor m;
  return m.rodar(rede::ping(m, ip, std::chrono::milliseconds(std::max(0, timeout_ms))));
}

std::string sendarp(const std::string& ip) {
  rede::Motor m;
  return m.rodar(rede::resolver_mac(m, ip, ESPERA_SENDARP));
}

bool tcp_ping(const std::string& ip, std::optional<std::vector<int>> portas, double timeout) {
  rede::Motor m;
  auto lista = ou_padrao(portas.value_or(std::vector<int>{}));
  return m.rodar([&]() -> asio::awaitable<bool> {
    rede::Corte corte;
    co_return co_await alguma_porta(m, ip, lista, segundos(timeout), corte);
  }());
}

}  // namespace detalhe

}  // namespace oskel::scanner
