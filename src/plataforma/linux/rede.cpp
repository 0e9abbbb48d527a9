// Network pieces of Linux: the descriptor limit, the ICMP socket, the neighbour table
// and the routes.
// net/if.h before the linux/ headers, which redefine its flags otherwise.
#include <net/if.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/icmp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

std::string ler_arquivo(const char* caminho) {
  std::ifstream in(caminho);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A wide scan's thousands of replies arrive together: a queue of some megabytes holds
// them (beyond the system's maximum only with CAP_NET_ADMIN).
void ampliar_recepcao(int fd) {
  int tamanho = 8 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &tamanho, sizeof tamanho) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &tamanho, sizeof tamanho);
}

}  // namespace

std::size_t elevar_limite_descritores() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
    rlimit novo = lim;
    // An unlimited hard limit is still bounded by fs.nr_open.
    novo.rlim_cur = lim.rlim_max == RLIM_INFINITY ? 1048576 : lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &novo) != 0 && novo.rlim_cur > 65536) {
      novo.rlim_cur = 65536;
      ::setrlimit(RLIMIT_NOFILE, &novo);
    }
  });
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  return lim.rlim_cur == RLIM_INFINITY ? 1048576 : static_cast<std::size_t>(lim.rlim_cur);
}

NovoSocket abrir_socket(TipoSocket tipo) {
  int t = (tipo == TipoSocket::tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  NovoSocket r;
  r.descritor = ::socket(AF_INET, t, 0);
  if (r.descritor < 0) r.mais_tarde = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
  return r;
}

void fechar_socket(int descritor) {
  if (descritor >= 0) ::close(descritor);
}

void relatar_erros_icmp(int descritor) {
  int sim = 1;
  ::setsockopt(descritor, IPPROTO_IP, IP_RECVERR, &sim, sizeof sim);
}

std::optional<SocketIcmp> abrir_socket_icmp() {
  SocketIcmp s;
  s.descritor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (s.descritor < 0) {
    s.descritor = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.descritor < 0) return std::nullopt;
    s.com_cabecalho_ip = true;
    // Only echo replies reach us: neither our own requests (they loop back on lo) nor
    // the host's other ICMP traffic.
    icmp_filter filtro{~(1u << ICMP_ECHOREPLY)};
    ::setsockopt(s.descritor, SOL_RAW, ICMP_FILTER, &filtro, sizeof filtro);
  }
  ampliar_recepcao(s.descritor);
  return s;
}

std::optional<SocketArp> abrir_socket_arp() {
  int protocolo = htons(ETH_P_ARP);
  int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocolo);
  if (fd < 0) return std::nullopt;
  // Our own requests (and the kernel's) are of no interest and would only fill the queue.
  int sim = 1;
  ::setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &sim, sizeof sim);
  ampliar_recepcao(fd);
  return SocketArp{fd, AF_PACKET, protocolo};
}

std::optional<std::uint64_t> descartes_socket(int descritor) {
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t n = sizeof info;
  if (::getsockopt(descritor, SOL_SOCKET, SO_MEMINFO, info, &n) != 0 || n <= SK_MEMINFO_DROPS * sizeof info[0])
    return std::nullopt;
  return info[SK_MEMINFO_DROPS];
}

std::vector<InterfaceLocal> interfaces_ipv4() {
  std::vector<InterfaceLocal> r;
  ifaddrs* lista = nullptr;
  if (::getifaddrs(&lista) != 0) return r;
  for (ifaddrs* i = lista; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name) continue;
    InterfaceLocal l;
    l.nome = i->ifa_name;
    l.indice = static_cast<int>(::if_nametoindex(i->ifa_name));
    l.ip = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (i->ifa_netmask) l.mascara = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    r.push_back(std::move(l));
  }
  for (ifaddrs* i = lista; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || !i->ifa_name) continue;
    auto* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
    if (ll->sll_halen != 6) continue;
    for (auto& l : r) {
      if (l.nome != i->ifa_name) continue;
      l.mac.assign(reinterpret_cast<const char*>(ll->sll_addr), 6);
      l.mac_texto = hex_maiusculo(l.mac);
    }
  }
  ::freeifaddrs(lista);
  return r;
}

bool enviar_pedido_arp(int descritor, const InterfaceLocal& saida, std::uint32_t alvo) {
  if (descritor < 0 || saida.mac.size() != 6 || saida.indice <= 0) return false;
  auto pacote = montar_pedido_arp(saida.mac, saida.ip, alvo);
  sockaddr_ll para{};
  para.sll_family = AF_PACKET;
  para.sll_protocol = htons(ETH_P_ARP);
  para.sll_ifindex = saida.indice;
  para.sll_halen = 6;
  std::memset(para.sll_addr, 0xFF, 6);
  return ::sendto(descritor, pacote.data(), pacote.size(), 0, reinterpret_cast<sockaddr*>(&para), sizeof para) ==
         static_cast<ssize_t>(pacote.size());
}

std::vector<LinhaArp> tabela_arp_sistema() { return interpretar_proc_net_arp(ler_arquivo("/proc/net/arp")); }

std::vector<Rota> rotas_ipv4() { return interpretar_proc_net_route(ler_arquivo("/proc/net/route")); }

}  // namespace oskel::plataforma
