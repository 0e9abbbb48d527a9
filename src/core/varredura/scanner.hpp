#pragma once
// Layer varredura: from a typed target to device records — targets, the vendor base, the
// scan driver and what follows a scan (classification, stored names, automatic naming).
// It may use base, rede, identificacao and conhecimento (it updates the history).
//
// From a typed target to device records: host discovery (ICMP echo, the neighbour table,
// TCP connects), the system's ARP table, port probing and port names, and the scan driver
// `varrer`. Everything runs on the async engine (core/rede/); each blocking function here
// creates its own engine on the calling thread, and each `_async` one runs on the
// caller's engine.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/rede/motor.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::scanner {

// (done, total, message), called on the thread that runs the scan.
using Progresso = std::function<void(std::size_t, std::size_t, const std::string&)>;
// True to stop; asked on the thread that runs the scan.
using Cancelar = std::function<bool()>;

// ---- ports and their names --------------------------------------------------------

struct PortaNome {
  int porta;
  std::string_view nome;
};

// The known ports, in this order (the last three follow the others).
inline constexpr std::array<PortaNome, 39> PORTAS_PADRAO = {{
    {21, "FTP"},
    {22, "SSH"},
    {23, "Telnet"},
    {25, "SMTP"},
    {53, "DNS"},
    {80, "HTTP"},
    {81, "HTTP-alt"},
    {88, "Kerberos/ONVIF"},
    {110, "POP3"},
    {135, "RPC"},
    {139, "NetBIOS"},
    {143, "IMAP"},
    {443, "HTTPS"},
    {445, "SMB"},
    {515, "Impressora-LPD"},
    {554, "RTSP"},
    {631, "IPP-Impressora"},
    {1723, "PPTP"},
    {1883, "MQTT"},
    {1900, "UPnP"},
    {2000, "Config"},
    {3306, "MySQL"},
    {3389, "RDP-Windows"},
    {5000, "UPnP/Web"},
    {5060, "SIP-VoIP"},
    {5357, "WSD-Windows"},
    {5900, "VNC"},
    {8000, "Hik-SDK"},
    {8080, "HTTP-alt"},
    {8443, "HTTPS-alt"},
    {8899, "DVR-alt"},
    {9000, "DVR/Web"},
    {9100, "Impressora-RAW"},
    {34567, "DVR-Media"},
    {37777, "Dahua-TCP"},
    {49152, "UPnP-alt"},
    {4370, "ZKTeco-Acesso"},
    {8090, "Facial/Acesso"},
    {9922, "Facial-alt"},
}};

// The quick list the scan tab and the inventory build their port lists from.
inline constexpr std::array<int, 16> PORTAS_RAPIDAS = {21,  22,   23,   80,   139,  443,  445,   554,
                                                       631, 3389, 4370, 8000, 8080, 9100, 34567, 37777};

// Names for ports outside the known set.
inline constexpr std::array<PortaNome, 115> SERVICOS_EXTRA = {{
    {7, "Echo"},
    {9, "Discard"},
    {13, "Daytime"},
    {19, "Chargen"},
    {20, "FTP-dados"},
    {37, "Time"},
    {42, "WINS"},
    {49, "TACACS"},
    {67, "DHCP"},
    {68, "DHCP-cliente"},
    {69, "TFTP"},
    {70, "Gopher"},
    {79, "Finger"},
    {102, "MS-Exchange"},
    {111, "RPC"},
    {113, "Ident"},
    {119, "NNTP"},
    {123, "NTP"},
    {137, "NetBIOS-nome"},
    {138, "NetBIOS-dados"},
    {161, "SNMP"},
    {162, "SNMP-trap"},
    {179, "BGP"},
    {389, "LDAP"},
    {427, "SLP"},
    {443, "HTTPS"},
    {465, "SMTPS"},
    {500, "IPsec"},
    {514, "Syslog"},
    {520, "RIP"},
    {523, "DB2"},
    {548, "AFP-Apple"},
    {587, "SMTP"},
    {623, "IPMI"},
    {636, "LDAPS"},
    {873, "Rsync"},
    {902, "VMware"},
    {993, "IMAPS"},
    {995, "POP3S"},
    {1080, "SOCKS"},
    {1194, "OpenVPN"},
    {1433, "MS-SQL"},
    {1521, "Oracle"},
    {1701, "L2TP"},
    {1812, "RADIUS"},
    {1900, "UPnP"},
    {2049, "NFS"},
    {2082, "cPanel"},
    {2222, "SSH-alt"},
    {2375, "Docker"},
    {3128, "Proxy"},
    {3268, "LDAP-GC"},
    {3299, "SAP"},
    {3690, "SVN"},
    {4000, "DVR/ICQ"},
    {4443, "HTTPS-alt"},
    {4567, "DVR-alt"},
    {4661, "DVR"},
    {5001, "Iperf"},
    {5004, "RTP"},
    {5005, "RTP"},
    {5222, "XMPP"},
    {5432, "PostgreSQL"},
    {5555, "Android-ADB"},
    {5601, "Kibana"},
    {5632, "PCAnywhere"},
    {5666, "Nagios"},
    {5800, "VNC-web"},
    {5901, "VNC-1"},
    {6000, "X11"},
    {6379, "Redis"},
    {6666, "IRC/DVR"},
    {7000, "AirPlay"},
    {7001, "Cam-alt"},
    {7080, "Web-alt"},
    {7443, "HTTPS-alt"},
    {7547, "TR-069"},
    {8001, "Web-alt"},
    {8009, "Chromecast"},
    {8010, "Web-alt"},
    {8081, "Web-alt"},
    {8082, "Web-alt"},
    {8088, "Web-alt"},
    {8090, "Web-alt"},
    {8091, "Web-alt"},
    {8181, "Web-alt"},
    {8200, "DLNA"},
    {8291, "MikroTik-Winbox"},
    {8333, "Cam-alt"},
    {8554, "RTSP-alt"},
    {8728, "MikroTik-API"},
    {8800, "Cam-alt"},
    {8888, "Web-alt"},
    {9001, "Web-alt"},
    {9002, "Cam-alt"},
    {9090, "Web-admin"},
    {9200, "Elasticsearch"},
    {9999, "DVR-alt"},
    {10000, "Webmin"},
    {10554, "RTSP-alt"},
    {11211, "Memcached"},
    {17000, "Cam-alt"},
    {20000, "DNP3"},
    {27017, "MongoDB"},
    {32768, "RPC"},
    {33333, "DVR-alt"},
    {34568, "DVR-alt"},
    {37778, "Dahua-UDP"},
    {37810, "Dahua-descoberta"},
    {40000, "Cam-alt"},
    {49152, "UPnP-alt"},
    {50000, "Web-alt"},
    {54321, "DVR-alt"},
    {55555, "Cam-alt"},
    {62078, "iPhone-sync"},
}};

// Keys of the port ranges (the scan tab's "Portas" selector).
inline constexpr std::string_view ALCANCE_CONHECIDAS = "conhecidas";  // the known ports (39)
inline constexpr std::string_view ALCANCE_COMUNS = "comuns";          // 1-1024 and the known ports (1046)
inline constexpr std::string_view ALCANCE_ESTENDIDO = "estendido";    // 1-10000 and the known ports (10003)
inline constexpr std::string_view ALCANCE_COMPLETO = "completo";      // 1-65535

// The known ports in table order.
std::vector<int> portas_padrao();
// The ports of a range key, ascending; any other key gives the known ports.
std::vector<int> portas_do_alcance(std::string_view alcance);
// The known-ports name, else the further name, else empty text.
std::string nome_porta(int porta);
// "80(HTTP), 554(RTSP)"; with `limite`, at most that many items and "+<rest>".
std::string nome_portas(const std::vector<int>& portas, std::optional<std::size_t> limite = std::nullopt);

// ---- port probing -----------------------------------------------------------------

// Connections at once for a sweep of n ports: >20000 → 600, >5000 → 400, >500 → 200,
// otherwise the smaller of 60 and n.
std::size_t pool_portas(std::size_t n);

// The open TCP ports of one address, ascending. No ports given means the known ports;
// `timeout` is each connection's wait in seconds; `pool` the connections at once (by the
// number of ports when not given). Above 2000 ports, progress after every 2000th result:
// "<ip>: <done>/<n> portas — <open> aberta(s)". After a cancel: the ports found so far.
std::vector<int> sondar_portas(const std::string& ip, std::optional<std::vector<int>> portas = std::nullopt,
                               double timeout = 0.5, std::optional<std::size_t> pool = std::nullopt,
                               Progresso progresso = {}, Cancelar cancelar = {});
asio::awaitable<std::vector<int>> sondar_portas_async(rede::Motor& m, std::string ip, std::vector<int> portas,
                                                      double timeout, std::optional<std::size_t> pool = std::nullopt,
                                                      Progresso progresso = {});

// ---- host discovery ---------------------------------------------------------------

// The TCP discovery ports when none are given, tried for devices that ignore ICMP.
inline constexpr std::array<int, 9> PORTAS_TCP_DESCOBERTA = {80, 443, 445, 554, 8000, 8080, 9100, 37777, 34567};

struct Descoberta {
  bool vivo = false;
  std::optional<double> latencia_ms;  // from the ICMP echo
  std::string mac;                    // from the neighbour table, canonical
};

// Alive when the echo or the neighbour resolution answered, or else when one of the TCP
// ports accepts. The three run overlapped (the TCP connects, all ports at once, only once
// the echo and the neighbour table have had a moment to answer): the result is the same as
// trying them one after another, and a dead address costs one wait instead of their sum.
// On the local segment the connects are left out where the neighbour resolution decides
// (see rede::vizinhos_decidem): none can succeed where it, watched for longer than they
// would wait, fails. Over a tunnel or point-to-point link they are made.
Descoberta descobrir_host(const std::string& ip, std::optional<std::vector<int>> portas_tcp = std::nullopt,
                          int timeout_ping_ms = 600, double timeout_tcp = 0.35);
asio::awaitable<Descoberta> descobrir_host_async(rede::Motor& m, std::string ip, std::vector<int> portas_tcp,
                                                 int timeout_ping_ms, double timeout_tcp);

// (address, canonical MAC) pairs in the order read, duplicates kept.
using ListaArp = std::vector<std::pair<std::string, std::string>>;
// The system's own table (/proc/net/arp on Linux, GetIpNetTable on Windows), without the
// broadcast and empty MACs.
ListaArp tabela_arp_sistema();
// "arp -a", without broadcast, empty and IPv4-multicast (01005E...) MACs.
ListaArp tabela_arp_comando();
// The system's table; the command's listing when the table gives nothing.
ListaArp ler_tabela_arp();

// (this machine's address on its default route, its /24 "a.b.c.0/24"), found by a connected
// UDP socket (nothing is sent); without a gateway (an isolated CCTV network) the address and
// network of its interface (rede_sem_gateway); ("", "") when it has none.
std::pair<std::string, std::string> meu_ip_e_faixa();

namespace detalhe {
// Without a default route: the first interface that resolves neighbours (Ethernet, Wi-Fi),
// else any other but the loopback and link-local ones; its address and its /24, or its own
// network when narrower ("10.0.0.16/28"). ("", "") without one.
std::pair<std::string, std::string> rede_sem_gateway(const std::vector<plataforma::InterfaceLocal>& interfaces);
// The one-probe pieces of the discovery, each blocking on its own engine.
std::optional<double> ping(const std::string& ip, int timeout_ms = 600);
std::string sendarp(const std::string& ip);
bool tcp_ping(const std::string& ip, std::optional<std::vector<int>> portas = std::nullopt, double timeout = 0.35);
bool porta_aberta(const std::string& ip, int porta, double timeout = 0.5);
}  // namespace detalhe

// ---- the scan driver --------------------------------------------------------------

// Conflict kinds and their texts.
inline constexpr std::string_view IP_DUPLICADO = "IP duplicado";
inline constexpr std::string_view MESMO_MAC = "Mesmo MAC em vários IPs";

// The ports of this set, in the order of the scan's port list, are its discovery ports.
inline constexpr std::array<int, 15> CONJUNTO_DESCOBERTA = {80,    443,   445, 554, 8000, 8080, 9100, 631,
                                                            37777, 34567, 22,  23,  3389, 5000, 8899};
// The discovery ports of a port list; [80, 443] when none of them is in the set.
std::vector<int> portas_de_descoberta(const std::vector<int>& portas);

struct OpcoesVarredura {
  Progresso progresso;                                // (done, total, message)
  bool sondar = true;                                 // test the ports of every device
  bool fingerprint_completo = true;                   // multicast ONVIF and identification
  std::optional<std::vector<int>> portas;             // none: the known ports
  std::size_t max_workers = 120;                      // discovery pool without descoberta_max_workers
  Cancelar cancelar;                                  // true to stop
  double timeout_porta = 0.5;                         // each port connection, seconds
  int descoberta_timeout_ping = 600;                  // ICMP wait of the first pass, ms
  double descoberta_timeout_tcp = 0.35;               // TCP discovery wait of the first pass, s
  std::optional<std::size_t> descoberta_max_workers;  // discovery pool
  int descoberta_repasses = 0;                        // extra passes over what did not answer
  // Identification streamed behind discovery: a host confirmed alive goes at once to its port
  // sweep and identification while the silent addresses are asked again, and the local
  // segment is asked all at once (rede::varrer_vizinhos). false: the former order, discovery
  // to its end by waves of descobrir_host, then identification; kept as the reference the
  // tests compare the pipeline with (same results, only later).
  bool esteira = true;
};

// Said once when the scan could not look for a second device on an address: without root
// no ARP reply but the first reaches the process, and no arping was there to ask.
inline constexpr std::string_view AVISO_SEM_DUPLICADOS = "sem privilégio para detectar IP duplicado";

struct ResultadoVarredura {
  std::vector<Dispositivo> dispositivos;  // by address, then the remembered offline ones
  std::vector<Conflito> conflitos;
  std::vector<std::string> avisos;  // what the scan could not do, each also said once through avisos::avisar
  // Units that answered a multicast question from an address outside the target (ip,
  // mascara, gateway, mac, fabricante, modelo, serial, ativado, protocolo), by address.
  std::vector<Json> fora_da_faixa;
  // Where the time went, in seconds (three decimals) from the start of the scan:
  //   total_s; descoberta_s (the first discovery pass), repasses_s (one per further pass),
  //   descoberta_fim_s (discovery with its echoes and the ARP table done), duplicados_s (the
  //   arping of the duplicate-address check, when it ran); portas {inicio_s, fim_s} (the first
  //   port sweep's start, the last one's end); identificacao {inicio_s, fim_s, dispositivos};
  //   mais_lento {ip, s, portas_s, identificacao_s, tecnica, tecnica_s}: the device whose port
  //   sweep and identification took longest, and the slowest of its techniques.
  // Parts that did not run are left out.
  Json tempos = Json::object();
};

// The warning of a scan during which the system dropped `n` replies.
std::string aviso_respostas_descartadas(std::uint64_t n);

// One complete scan of a target text, on the calling thread. Throws alvos::ErroAlvo for a
// target that cannot be understood, before anything is sent; nothing else escapes.
ResultadoVarredura varrer(const std::string& alvo, const OpcoesVarredura& opcoes = {});
// The target's addresses (alvos::interpretar with the default limit).
std::vector<std::string> faixa_de_hosts(std::string_view alvo);

namespace detalhe {
// The waits of the next discovery pass: the ping wait ×1.8 truncated to whole ms, the TCP
// wait ×1.8 rounded to 3 decimals.
std::pair<int, double> proximas_esperas(int ping_ms, double tcp_s);
// The pool of a discovery pass: the first pass's, then half of it but at least 24.
std::size_t pool_descoberta(std::size_t primeiro, int passe);
// Both kinds of conflict over an address map (address → its MACs): duplicate addresses in
// address order, then every MAC seen at more than one address.
std::vector<Conflito> conflitos(std::vector<std::pair<std::string, std::vector<std::string>>> mapa);
}  // namespace detalhe

}  // namespace oskel::scanner
