// Network pieces of Windows: sockets for Asio, the IP Helper tables (neighbours, routes,
// interfaces), SendARP and IcmpSendEcho. No packet socket and no ICMP socket: both need
// administrator rights or a capture driver here, and the IP Helper calls do their work
// without either.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <icmpapi.h>
#include <mstcpip.h>
#include <mswsock.h>

#include <mutex>

// objbase.h defines "interface" as a keyword of its own; Rota has a field of that name.
#undef interface
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;

namespace {

void preparar_winsock() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    WSADATA dados;
    ::WSAStartup(MAKEWORD(2, 2), &dados);
  });
}

std::optional<std::uint32_t> ipv4_de_texto(const std::string& ip) {
  in_addr a{};
  if (::inet_pton(AF_INET, ip.c_str(), &a) != 1) return std::nullopt;
  return a.s_addr;  // network order, as the IP Helper calls take it
}

std::string nome_da_interface(NET_IFINDEX indice) {
  for (const auto& i : interfaces_ipv4())
    if (i.indice == static_cast<int>(indice)) return i.nome;
  return std::to_string(indice);
}

}  // namespace

// No descriptor table to raise: sockets are bounded by memory. The budget the engine
// takes from this stays within what one scan ever holds.
std::size_t elevar_limite_descritores() { return 16384; }

NovoSocket abrir_socket(TipoSocket tipo) {
  preparar_winsock();
  NovoSocket r;
  // Overlapped, as Asio's completion port needs; never inherited by a child.
  SOCKET s = ::WSASocketW(AF_INET, tipo == TipoSocket::tcp ? SOCK_STREAM : SOCK_DGRAM,
                          tipo == TipoSocket::tcp ? IPPROTO_TCP : IPPROTO_UDP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    int e = ::WSAGetLastError();
    r.mais_tarde = e == WSAEMFILE || e == WSAENOBUFS;
    return r;
  }
  u_long sim = 1;
  ::ioctlsocket(s, FIONBIO, &sim);
  r.descritor = static_cast<int>(s);
  return r;
}

void fechar_socket(int descritor) {
  if (descritor >= 0) ::closesocket(static_cast<SOCKET>(descritor));
}

int duplicar_socket(int descritor) {
  WSAPROTOCOL_INFOW info{};
  if (descritor < 0 || ::WSADuplicateSocketW(static_cast<SOCKET>(descritor), ::GetCurrentProcessId(), &info) != 0)
    return -1;
  SOCKET copia = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return copia == INVALID_SOCKET ? -1 : static_cast<int>(copia);
}

void encerrar_socket(int descritor) {
  if (descritor >= 0) ::shutdown(static_cast<SOCKET>(descritor), SD_BOTH);
}

// Windows already reports a port-unreachable answer on the next receive of an unconnected
// UDP socket (WSAECONNRESET); this keeps it so whatever the system's default.
void relatar_erros_icmp(int descritor) {
  BOOL sim = TRUE;
  DWORD n = 0;
  ::WSAIoctl(static_cast<SOCKET>(descritor), SIO_UDP_CONNRESET, &sim, sizeof sim, nullptr, 0, &n, nullptr, nullptr);
}

std::optional<SocketIcmp> abrir_socket_icmp() { return std::nullopt; }

std::optional<SocketArp> abrir_socket_arp() { return std::nullopt; }

// Winsock keeps no count of what a full receive queue dropped.
std::optional<std::uint64_t> descartes_socket(int) { return std::nullopt; }

bool enviar_pedido_arp(int, const InterfaceLocal&, std::uint32_t) { return false; }

std::vector<InterfaceLocal> interfaces_ipv4() {
  std::vector<InterfaceLocal> r;
  ULONG tamanho = 16 * 1024;
  std::vector<char> buf;
  ULONG res = ERROR_BUFFER_OVERFLOW;
  for (int tentativa = 0; tentativa < 3 && res == ERROR_BUFFER_OVERFLOW; ++tentativa) {
    buf.resize(tamanho);
    res = ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                 nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &tamanho);
  }
  if (res != NO_ERROR) return r;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      InterfaceLocal l;
      l.nome = a->FriendlyName ? estreito(a->FriendlyName) : std::string(a->AdapterName);
      l.indice = static_cast<int>(a->IfIndex);
      if (a->PhysicalAddressLength == 6) {
        l.mac.assign(reinterpret_cast<const char*>(a->PhysicalAddress), 6);
        l.mac_texto = hex_maiusculo(l.mac);
      }
      // Tunnels, PPP and the loopback resolve no neighbours.
      l.resolve_vizinhos = l.mac.size() == 6 && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK && a->IfType != IF_TYPE_TUNNEL &&
                           a->IfType != IF_TYPE_PPP;
      l.ip = ntohl(reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr);
      unsigned bits = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
      l.mascara = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
      r.push_back(std::move(l));
    }
  }
  return r;
}

std::vector<LinhaArp> tabela_arp_sistema() {
  ULONG tamanho = 0;
  if (::GetIpNetTable(nullptr, &tamanho, FALSE) != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return {};
  std::string buf(tamanho, '\0');
  if (::GetIpNetTable(reinterpret_cast<MIB_IPNETTABLE*>(buf.data()), &tamanho, FALSE) != NO_ERROR) return {};
  // The buffer is the layout the portable reader knows: a row count, then MIB_IPNETROW rows.
  static_assert(sizeof(MIB_IPNETROW) == 24);
  return interpretar_tabela_ipnet(std::string_view(buf.data(), tamanho));
}

// The neighbour table with its states. How long ago an entry was confirmed is not taken
// from it: the engine then counts only entries that appear while it waits, besides
// SendARP's own answer.
std::optional<std::vector<Vizinho>> vizinhos_ipv4() {
  MIB_IPNET_TABLE2* tabela = nullptr;
  if (::GetIpNetTable2(AF_INET, &tabela) != NO_ERROR || !tabela) return std::nullopt;
  std::vector<std::pair<int, std::string>> nomes;
  for (const auto& i : interfaces_ipv4()) nomes.emplace_back(i.indice, i.nome);
  std::vector<Vizinho> r;
  for (ULONG k = 0; k < tabela->NumEntries; ++k) {
    const auto& linha = tabela->Table[k];
    Vizinho v;
    v.ip = ntohl(linha.Address.Ipv4.sin_addr.s_addr);
    for (const auto& [indice, nome] : nomes)
      if (indice == static_cast<int>(linha.InterfaceIndex)) v.interface = nome;
    switch (linha.State) {
      case NlnsReachable:
        v.estado = EstadoVizinho::alcancavel;
        break;
      case NlnsStale:
        v.estado = EstadoVizinho::antigo;
        break;
      case NlnsDelay:
        v.estado = EstadoVizinho::adiado;
        break;
      case NlnsProbe:
        v.estado = EstadoVizinho::sondando;
        break;
      case NlnsUnreachable:
        v.estado = EstadoVizinho::falhou;
        break;
      case NlnsPermanent:
        v.estado = EstadoVizinho::permanente;
        break;
      default:
        v.estado = EstadoVizinho::incompleto;
        break;
    }
    bool com_mac = v.estado != EstadoVizinho::incompleto && v.estado != EstadoVizinho::falhou;
    if (com_mac && linha.PhysicalAddressLength == 6)
      v.mac = hex_maiusculo(std::string_view(reinterpret_cast<const char*>(linha.PhysicalAddress), 6));
    if (v.mac == "000000000000" || v.mac == "FFFFFFFFFFFF") v.mac.clear();
    r.push_back(std::move(v));
  }
  ::FreeMibTable(tabela);
  return r;
}

std::vector<Rota> rotas_ipv4() {
  ULONG tamanho = 0;
  std::vector<Rota> r;
  if (::GetIpForwardTable(nullptr, &tamanho, FALSE) != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return r;
  std::vector<char> buf(tamanho);
  auto* t = reinterpret_cast<MIB_IPFORWARDTABLE*>(buf.data());
  if (::GetIpForwardTable(t, &tamanho, FALSE) != NO_ERROR) return r;
  for (DWORD i = 0; i < t->dwNumEntries; ++i) {
    const auto& f = t->table[i];
    Rota rota;
    rota.destino = ntohl(f.dwForwardDest);
    rota.mascara = ntohl(f.dwForwardMask);
    // A route of the link itself names our own address (or none) as its next hop.
    rota.gateway = f.dwForwardType == MIB_IPROUTE_TYPE_DIRECT ? 0 : ntohl(f.dwForwardNextHop);
    rota.interface = nome_da_interface(f.dwForwardIfIndex);
    r.push_back(std::move(rota));
  }
  return r;
}

std::string mac_por_sendarp(const std::string& ip) {
  auto destino = ipv4_de_texto(ip);
  if (!destino) return {};
  ULONG buf[2] = {0, 0};
  ULONG tamanho = 6;
  DWORD codigo = ::SendARP(*destino, 0, buf, &tamanho);
  return mac_de_sendarp(codigo, std::string_view(reinterpret_cast<const char*>(buf), sizeof buf), tamanho);
}

std::optional<double> ping_sem_socket(const std::string& ip, int timeout_ms) {
  auto destino = ipv4_de_texto(ip);
  if (!destino || timeout_ms < 0) return std::nullopt;
  HANDLE icmp = ::IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return ping_comando(ip, timeout_ms);
  char dados[32] = "oskel-scanner";
  std::vector<char> resposta(sizeof(ICMP_ECHO_REPLY) + sizeof dados + 8 + 64);
  DWORD n = ::IcmpSendEcho(icmp, *destino, dados, sizeof dados, nullptr, resposta.data(),
                           static_cast<DWORD>(resposta.size()), static_cast<DWORD>(timeout_ms));
  ::IcmpCloseHandle(icmp);
  if (n == 0) return std::nullopt;
  const auto* eco = reinterpret_cast<const ICMP_ECHO_REPLY*>(resposta.data());
  // Only the host itself answering counts: an unreachable note from a router does not.
  if (eco->Status != IP_SUCCESS || eco->Address != *destino) return std::nullopt;
  return static_cast<double>(eco->RoundTripTime);
}

}  // namespace oskel::plataforma
