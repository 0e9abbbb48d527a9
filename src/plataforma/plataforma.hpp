#pragma once
// Everything that differs between operating systems, and nothing else.
// Linux implementation in linux/, Windows in windows/; portable helpers (output
// parsers, texts the Windows build writes) beside this header, so they stay tested.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::plataforma {

// ---- process and files ------------------------------------------------------

int id_processo();
// Absolute path of the running executable.
std::filesystem::path executavel();
// An environment variable; nothing when it is unset.
std::optional<std::string> ambiente(const std::string& nome);

struct ResultadoProcesso {
  bool iniciou = false;  // the program could be started at all
  bool expirou = false;  // killed after the time limit
  int codigo = -1;       // exit code when it ended by itself (128 + signal when a signal ended it)
  std::string saida;     // standard output as captured
  std::string erros;     // standard error as captured
};
// Runs a program (argv[0] searched in PATH) with no console window and no shell: each
// argument reaches it as it is. Standard input is empty; standard output and error are
// captured. After `prazo` the program and everything it started are killed. Never leaves
// a zombie; safe to call from many threads at once.
ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo);
// Pushes a written file to the disk before it is renamed over its target.
bool gravar_no_disco(std::FILE* arquivo);

// ---- system folders ----------------------------------------------------------

// The folders that decide where the data go, asked by their Windows variable names:
// ProgramFiles, ProgramFiles(x86), ProgramW6432 (program-files folders), PROGRAMDATA
// (machine-wide data), LOCALAPPDATA and APPDATA (per-user data). Windows answers the
// variables themselves; Linux answers their equivalents (see linux/pastas.cpp). Any other
// name is read from the environment. Nothing when the folder is not known.
std::optional<std::string> pasta_do_sistema(const std::string& variavel);
// The user's home folder; empty when it cannot be found.
std::filesystem::path pasta_pessoal();
// A path in the form two paths are compared in: absolute, normalised, without a final
// separator, and lower case where the file system ignores case (Windows).
std::string caminho_comparavel(const std::filesystem::path& caminho);

}  // namespace oskel::plataforma

// ---- network ----------------------------------------------------------------

namespace oskel::plataforma {

#ifdef _WIN32
inline constexpr bool EH_WINDOWS = true;
#else
inline constexpr bool EH_WINDOWS = false;
#endif

// Raises the soft limit of open descriptors to the hard one (once per process) and
// returns the limit now in force; the network engine sizes its socket budget to it.
std::size_t elevar_limite_descritores();

// A new non-blocking IPv4 socket that child processes do not inherit. `mais_tarde` when
// the process or the system is out of descriptors or buffers: try again later.
enum class TipoSocket { tcp, udp };
struct NovoSocket {
  int descritor = -1;
  bool mais_tarde = false;
};
NovoSocket abrir_socket(TipoSocket tipo);
void fechar_socket(int descritor);
// An unconnected UDP socket that reports the ICMP errors its datagrams cause (port
// unreachable becomes a refused receive), as a connected one would.
void relatar_erros_icmp(int descritor);

// An ICMP socket this process may use for echo requests: datagram when the system lets
// unprivileged users have one, raw when the process may (its replies then carry the IP
// header, and every ICMP packet of the host arrives on it). Nothing when neither opens.
// The caller owns the descriptor (non-blocking, close-on-exec).
struct SocketIcmp {
  int descritor = -1;
  bool com_cabecalho_ip = false;  // raw socket
};
std::optional<SocketIcmp> abrir_socket_icmp();

// A packet socket that sees the ARP packets of every interface, without their link
// header (Linux: needs root or CAP_NET_RAW). Nothing when the process may not have one.
struct SocketArp {
  int descritor = -1;
  int familia = 0;  // for the socket's protocol object
  int protocolo = 0;
};
std::optional<SocketArp> abrir_socket_arp();
// How many datagrams the system dropped so far because the socket's receive queue was
// full; nothing when the system does not tell.
std::optional<std::uint64_t> descartes_socket(int descritor);

// One row of an ARP listing: the address and the MAC as the system wrote it (any notation;
// the scanner canonicalises it).
struct LinhaArp {
  std::string ip;
  std::string mac;
};
// The complete entries of the system's neighbour table (/proc/net/arp on Linux, the IP
// Helper table on Windows); empty when it cannot be read.
std::vector<LinhaArp> tabela_arp_sistema();

// IPv4 routes of the main table, in host byte order; empty when they cannot be read.
struct Rota {
  std::uint32_t destino = 0;
  std::uint32_t mascara = 0;
  std::uint32_t gateway = 0;  // 0: the destination is on the link itself
  std::string interface;
};

// The IPv4 addresses of this machine's interfaces, with what an ARP request needs.
struct InterfaceLocal {
  std::string nome;
  int indice = 0;
  std::string mac;        // the 6 bytes of the hardware address (empty when it has none)
  std::string mac_texto;  // the same as 12 hex digits
  std::uint32_t ip = 0;
  std::uint32_t mascara = 0;
};
std::vector<InterfaceLocal> interfaces_ipv4();
// Sends one broadcast ARP request for `alvo` out of the interface on the packet socket.
bool enviar_pedido_arp(int descritor, const InterfaceLocal& saida, std::uint32_t alvo);
std::vector<Rota> rotas_ipv4();

// ---- portable pieces (plataforma/rede_texto.cpp, plataforma/icmp.cpp) ---------

// Arguments of the system's ping for one echo: Windows "-n 1 -w <ms>", elsewhere
// "-c 1 -W <s>" with whole seconds, at least 1.
std::vector<std::string> argumentos_ping(const std::string& ip, int timeout_ms, bool windows);
// Latency of a ping run: answered only when it exited 0 and its output mentions TTL;
// the first number after "=" or "<" followed by "ms" ("," read as the decimal point),
// 0 when there is none. Nothing when it did not answer.
std::optional<double> interpretar_ping(int codigo, std::string_view saida);
// The system's ping command for one address (blocking, at most timeout/1000 + 2 s).
std::optional<double> ping_comando(const std::string& ip, int timeout_ms);

// Every line of "arp -a" (Linux or Windows) holding both an address and a MAC.
std::vector<LinhaArp> interpretar_arp_a(std::string_view saida);
// "arp -a" run and read (at most 10 s); on Linux with -n so no name is looked up.
std::vector<LinhaArp> tabela_arp_comando();
// The rows of /proc/net/arp whose entry is complete.
std::vector<LinhaArp> interpretar_proc_net_arp(std::string_view texto);
// The rows of a GetIpNetTable buffer (a 32-bit row count, then MIB_IPNETROW rows):
// physical address length 6 and type other than 2 (invalid); MAC as 12 hex digits.
std::vector<LinhaArp> interpretar_tabela_ipnet(std::string_view bytes);
// Bytes as upper-case hexadecimal digits, two per byte.
std::string hex_maiusculo(std::string_view bytes);
// What SendARP answered: the first 6 bytes of its buffer as 12 hex digits when it returned
// 0 with a length of at least 6; empty text otherwise.
std::string mac_de_sendarp(std::uint32_t codigo, std::string_view buffer, std::uint32_t tamanho);
// The routes of /proc/net/route (addresses written in the kernel's byte order).
std::vector<Rota> interpretar_proc_net_route(std::string_view texto);

// An ARP packet for IPv4 over Ethernet, without the link header.
struct PacoteArp {
  std::uint16_t operacao = 0;  // 1 request, 2 reply
  std::string mac_origem;      // 12 upper-case hex digits
  std::uint32_t ip_origem = 0;
};
// Nothing when it is not a well-formed IPv4-over-Ethernet ARP packet.
std::optional<PacoteArp> ler_arp(std::string_view pacote);
// A "who has `alvo`" request from this MAC (6 bytes) and address.
std::string montar_pedido_arp(std::string_view mac_origem, std::uint32_t ip_origem, std::uint32_t alvo);

// ICMP echo packets.
struct Eco {
  std::uint8_t tipo = 0;  // 0 reply, 8 request
  std::uint16_t identificador = 0;
  std::uint16_t sequencia = 0;
  std::uint32_t origem = 0;  // from the IP header when there is one, else 0
  std::string dados;
};
// An echo request with its checksum.
std::string montar_pedido_eco(std::uint16_t identificador, std::uint16_t sequencia, std::string_view dados);
// A received packet (with the IP header when `com_cabecalho_ip`); nothing when it is not a
// well-formed echo request or reply.
std::optional<Eco> ler_eco(std::string_view pacote, bool com_cabecalho_ip);

}  // namespace oskel::plataforma
