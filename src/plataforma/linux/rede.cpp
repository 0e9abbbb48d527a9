// Network pieces of Linux: the descriptor limit, the ICMP socket, the neighbour table
// (with its states, over netlink) and the routes.
// net/if.h before the linux/ headers, which redefine its flags otherwise.
#include <net/if.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/icmp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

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

EstadoVizinho estado_de(std::uint16_t nud) {
  if (nud & NUD_PERMANENT) return EstadoVizinho::permanente;
  if (nud & NUD_NOARP) return EstadoVizinho::sem_arp;
  if (nud & NUD_REACHABLE) return EstadoVizinho::alcancavel;
  if (nud & NUD_STALE) return EstadoVizinho::antigo;
  if (nud & NUD_DELAY) return EstadoVizinho::adiado;
  if (nud & NUD_PROBE) return EstadoVizinho::sondando;
  if (nud & NUD_FAILED) return EstadoVizinho::falhou;
  return EstadoVizinho::incompleto;
}

// Interface names by index, asked once per table read: each question is a socket, an
// ioctl and a close, and a wide segment's table holds thousands of entries read every few
// milliseconds while addresses are resolved.
using NomesDeInterface = std::unordered_map<int, std::string>;

// One RTM_NEWNEIGH message of the dump; nothing when it is not an IPv4 entry.
std::optional<Vizinho> ler_vizinho(const nlmsghdr* h, long tique_por_segundo, NomesDeInterface& nomes) {
  if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return std::nullopt;
  const auto* n = static_cast<const ndmsg*>(NLMSG_DATA(h));
  if (n->ndm_family != AF_INET) return std::nullopt;
  Vizinho v;
  v.estado = estado_de(n->ndm_state);
  auto [nome_it, novo] = nomes.try_emplace(n->ndm_ifindex);
  if (novo) {
    char nome[IF_NAMESIZE] = {};
    if (::if_indextoname(static_cast<unsigned>(n->ndm_ifindex), nome)) nome_it->second = nome;
  }
  v.interface = nome_it->second;
  bool tem_destino = false;
  int resto = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
  for (const auto* a = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(n) + NLMSG_ALIGN(sizeof(ndmsg)));
       RTA_OK(a, resto); a = RTA_NEXT(a, resto)) {
    const auto* dados = static_cast<const char*>(RTA_DATA(a));
    auto tamanho = RTA_PAYLOAD(a);
    if (a->rta_type == NDA_DST && tamanho == 4) {
      std::uint32_t ip;
      std::memcpy(&ip, dados, 4);
      v.ip = ntohl(ip);
      tem_destino = true;
    } else if (a->rta_type == NDA_LLADDR && tamanho == 6) {
      v.mac = hex_maiusculo(std::string_view(dados, 6));
    } else if (a->rta_type == NDA_CACHEINFO && tamanho >= sizeof(nda_cacheinfo) && tique_por_segundo > 0) {
      nda_cacheinfo info;
      std::memcpy(&info, dados, sizeof info);
      v.confirmado_ha =
          std::chrono::milliseconds(static_cast<std::int64_t>(info.ndm_confirmed) * 1000 / tique_por_segundo);
    }
  }
  if (!tem_destino) return std::nullopt;
  if (v.estado == EstadoVizinho::incompleto || v.estado == EstadoVizinho::falhou) v.mac.clear();
  return v;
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

int duplicar_socket(int descritor) { return descritor >= 0 ? ::fcntl(descritor, F_DUPFD_CLOEXEC, 0) : -1; }

void encerrar_socket(int descritor) {
  if (descritor >= 0) ::shutdown(descritor, SHUT_RDWR);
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
    l.resolve_vizinhos = (i->ifa_flags & (IFF_NOARP | IFF_LOOPBACK | IFF_POINTOPOINT)) == 0;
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
  // ARP needs a hardware address to answer to.
  for (auto& l : r) l.resolve_vizinhos = l.resolve_vizinhos && l.mac.size() == 6;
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

std::optional<std::vector<Vizinho>> vizinhos_ipv4() {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return std::nullopt;
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  // The kernel answers a dump at once; this only bounds a kernel that would not.
  timeval espera{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);

  struct {
    nlmsghdr h;
    ndmsg n;
  } pedido{};
  pedido.h.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
  pedido.h.nlmsg_type = RTM_GETNEIGH;
  pedido.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  pedido.h.nlmsg_seq = 1;
  pedido.n.ndm_family = AF_INET;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &pedido, pedido.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return std::nullopt;

  const long tique = ::sysconf(_SC_CLK_TCK);
  std::vector<Vizinho> r;
  NomesDeInterface nomes;
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    int resto = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, resto); h = NLMSG_NEXT(h, resto)) {
      if (h->nlmsg_type == NLMSG_DONE) return r;
      if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      if (auto v = ler_vizinho(h, tique, nomes)) r.push_back(std::move(*v));
    }
  }
}

std::vector<LinhaArp> tabela_arp_sistema() { return interpretar_proc_net_arp(ler_arquivo("/proc/net/arp")); }

std::vector<Rota> rotas_ipv4() { return interpretar_proc_net_route(ler_arquivo("/proc/net/route")); }

}  // namespace oskel::plataforma
