#pragma once
// The scan's async network engine, part 2: the probes. Each is a coroutine on a `Motor`
// (rede/motor.hpp), carries its own deadline, never throws, and ends with an `Estado`.
// Addresses are dotted IPv4 text; a text that is not one gives `Estado::erro` at once.
// A `Corte` given to a probe ends it early (as `cancelado`) when it is cut.
//
//   Estado e = co_await tcp_conectar(m, ip, 554, 500ms);
//   auto r = co_await trocar_tcp(m, ip, 80, PedidoTcp().enviar("GET / HTTP/1.1\r\n...").limite(12288));
//   auto u = co_await perguntar_udp(m, ip, 137, pergunta, PedidoUdp().com_prazo(1500ms));
//   auto v = co_await perguntar_udp(m, "239.255.255.250", 3702, sonda,
//                                   PedidoUdp().com_prazo(3s).todas().com_ttl(2).reutilizando());
//   std::optional<double> ms = co_await ping(m, ip, 600ms);
//   std::string mac = co_await resolver_mac(m, ip, 600ms);
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/rede/motor.hpp"

namespace oskel::rede {

using namespace std::chrono_literals;

// ---- TCP ------------------------------------------------------------------------------

// Opens a TCP connection and closes it at once (with a reset, so nothing lingers):
// sucesso when it completed within `prazo`, recusado when the peer reset it, prazo when
// nothing answered, erro when there is no route or the address is bad.
asio::awaitable<Estado> tcp_conectar(Motor& m, std::string_view ip, int porta, Duracao prazo, Corte* corte = nullptr);

// Requests are filled by their setters (or field by field on a named variable):
//   PedidoTcp().enviar("GET / HTTP/1.1\r\n...").ate("\r\n\r\n").com_prazo(1500ms)
// They are deliberately not aggregates: g++ 12 destroys a brace-initialised aggregate
// temporary twice when it is an argument inside a co_await expression.
struct PedidoTcp {
  PedidoTcp() {}
  std::string envio;                 // sent once connected; empty when the server speaks first
  bool tls = false;                  // wrap the connection in TLS (certificate not checked)
  std::string nome_servidor;         // TLS server name; not sent when it is an IP address
  std::string delimitador;           // stop reading once this has arrived ("" = not used)
  std::size_t limite_bytes = 16384;  // stop reading once at least this many bytes arrived
  bool leitura_unica = false;        // read once, at most `limite_bytes`, and stop
  Duracao prazo = 1500ms;            // each step: connecting, the TLS handshake, sending, each read
  Duracao prazo_total{};             // the whole exchange; zero = no bound beyond the steps

  PedidoTcp& enviar(std::string dados) {
    envio = std::move(dados);
    return *this;
  }
  PedidoTcp& com_tls(std::string nome = {}) {
    tls = true;
    nome_servidor = std::move(nome);
    return *this;
  }
  PedidoTcp& ate(std::string d) {
    delimitador = std::move(d);
    return *this;
  }
  PedidoTcp& limite(std::size_t bytes) {
    limite_bytes = bytes;
    return *this;
  }
  PedidoTcp& uma_leitura(std::size_t bytes) {
    leitura_unica = true;
    limite_bytes = bytes;
    return *this;
  }
  PedidoTcp& com_prazo(Duracao d) {
    prazo = d;
    return *this;
  }
  PedidoTcp& com_prazo_total(Duracao d) {
    prazo_total = d;
    return *this;
  }
};

struct RespostaTcp {
  // sucesso: connected and the reading ended by the delimiter, the byte limit, the single
  // read or the peer closing; prazo: a step ran out of time (what arrived is kept in
  // `dados`); recusado: the connection was refused; cancelado; erro (also a failed TLS
  // handshake or a reset in the middle; what arrived is kept).
  Estado estado = Estado::erro;
  bool conectou = false;
  std::string dados;  // the bytes received, as they came
};

// Connects, sends `envio`, reads the answer as the request says, closes.
asio::awaitable<RespostaTcp> trocar_tcp(Motor& m, std::string_view ip, int porta, PedidoTcp pedido,
                                        Corte* corte = nullptr);

// A TCP connection kept open for a conversation of several exchanges (RTSP: DESCRIBE, SETUP,
// PLAY and the stream on one connection), within the scan's socket budget like every probe's.
// Closed with a reset when it is destroyed.
class ConexaoTcp {
 public:
  struct Interno;
  explicit ConexaoTcp(std::unique_ptr<Interno> i);
  ConexaoTcp(const ConexaoTcp&) = delete;
  ConexaoTcp& operator=(const ConexaoTcp&) = delete;
  ~ConexaoTcp();
  // All of `dados` within `prazo`; a failure closes the connection.
  asio::awaitable<Estado> enviar(std::string_view dados, Duracao prazo);
  // One read of at most `maximo` bytes appended to `destino`: sucesso when bytes came (also
  // the last ones before the peer closed), prazo at `limite` (the connection stays open),
  // erro when the peer closed or reset it, cancelado.
  asio::awaitable<Estado> receber(std::string& destino, std::size_t maximo, Relogio::time_point limite);
  bool fechada() const;
  void fechar();

 private:
  std::unique_ptr<Interno> i_;
};

// Connects within `prazo`: sucesso with the connection, else the state and none.
asio::awaitable<std::pair<Estado, std::unique_ptr<ConexaoTcp>>> abrir_conexao(Motor& m, std::string_view ip,
                                                                               int porta, Duracao prazo,
                                                                               Corte* corte = nullptr);

// ---- UDP ------------------------------------------------------------------------------

struct PedidoUdp {
  PedidoUdp() {}
  Duracao prazo = 1500ms;          // counted from sending
  bool varias = false;             // gather every answer until the deadline (else the first)
  std::size_t tamanho_max = 8192;  // bytes kept of each answer
  int ttl = 0;                     // multicast time-to-live; 0 = the system's (1)
  bool reutilizar_endereco = false;
  int porta_local = 0;         // 0 = any
  std::string endereco_local;  // leave from this local address ("" = the routing decides)
  bool entrar_no_grupo = false;  // to a group: also hear what others send to it (answers by multicast)
  // With `varias`, what one question may gather: it ends once this many answers or bytes
  // were kept, and a sender past its share is read and dropped (0 = no share). A device
  // flooding its answers costs the question its deadline, never memory.
  std::size_t max_respostas = 64;
  std::size_t max_bytes = 256 * 1024;
  std::size_t por_remetente = 0;

  PedidoUdp& com_prazo(Duracao d) {
    prazo = d;
    return *this;
  }
  PedidoUdp& todas() {
    varias = true;
    return *this;
  }
  PedidoUdp& tamanho(std::size_t bytes) {
    tamanho_max = bytes;
    return *this;
  }
  PedidoUdp& com_ttl(int n) {
    ttl = n;
    return *this;
  }
  PedidoUdp& reutilizando() {
    reutilizar_endereco = true;
    return *this;
  }
  PedidoUdp& na_porta(int p) {
    porta_local = p;
    return *this;
  }
  PedidoUdp& do_endereco(std::string ip) {
    endereco_local = std::move(ip);
    return *this;
  }
  PedidoUdp& ouvindo_o_grupo() {
    entrar_no_grupo = true;
    return *this;
  }
  PedidoUdp& no_maximo(std::size_t respostas, std::size_t bytes) {
    max_respostas = respostas;
    max_bytes = bytes;
    return *this;
  }
  PedidoUdp& cota_por_remetente(std::size_t n) {
    por_remetente = n;
    return *this;
  }
};

struct RespostaUdp {
  std::string ip;  // who answered
  int porta = 0;
  std::string dados;
};

struct ResultadoUdp {
  // sucesso with at least one answer; prazo with none; recusado when the destination
  // said the port is closed (ICMP port unreachable); cancelado; erro (could not send).
  Estado estado = Estado::erro;
  std::vector<RespostaUdp> respostas;
};

// Sends one datagram and waits for the answers. To a unicast address only answers from
// that address count (from any port); to a multicast group (224.0.0.0/4) every sender
// counts, and `ttl` and `reutilizar_endereco` apply. With `entrar_no_grupo` the socket joins
// the group (bound to any address, on `porta_local`), so answers sent to the group arrive
// too, our own question among them; a local port that cannot be bound gives `erro`.
asio::awaitable<ResultadoUdp> perguntar_udp(Motor& m, std::string_view ip, int porta, std::string_view dados,
                                            PedidoUdp pedido = {}, Corte* corte = nullptr);

// ---- ICMP and ARP ---------------------------------------------------------------------

// ICMP echo: the round trip in milliseconds (fractional), or nothing. All of a scan's
// echoes share one ICMP socket (datagram or raw, see plataforma::abrir_socket_icmp);
// without one, the system's ping command runs on the blocking pool (whole seconds, at
// least one).
asio::awaitable<std::optional<double>> ping(Motor& m, std::string_view ip, Duracao prazo, Corte* corte = nullptr);
// How this engine sends echoes: "icmp-datagrama", "icmp-bruto" or "comando".
const char* modo_ping(Motor& m);
// Echo and ARP replies the system dropped so far because they came faster than this engine
// read them (its queues were full): a scan that sees any may have missed devices.
std::uint64_t respostas_descartadas(Motor& m);

// The MAC of an address on the local segment (12 upper-case hex digits), or empty text:
// the stand-in for SendARP. Only an answer given during this wait counts, never an entry
// the neighbour table kept from earlier (a device unplugged since the last scan is not
// there). With a packet socket (root or CAP_NET_RAW) one broadcast ARP request goes out and
// the first reply answers. Without one the system resolves (on Windows SendARP itself,
// whose answer counts as it gives it): the neighbour table is read
// every few milliseconds until the device confirms its entry or `prazo` passes (the
// kernel's resolution is provoked by one empty UDP datagram to port 9 when `provocar`;
// otherwise the caller's own packets provoke it); an entry the table already held is
// checked again by the system's arping when it is installed. An address beyond the local
// segment, or on a link that resolves no neighbours (tunnel, point-to-point), gives empty
// text at once.
asio::awaitable<std::string> resolver_mac(Motor& m, std::string_view ip, Duracao prazo, bool provocar = true,
                                          Corte* corte = nullptr);
// Whether the address is reached without a gateway over a link that resolves neighbours (and
// is not one of this machine's own).
bool no_segmento_local(Motor& m, std::uint32_t ip);
// Whether `resolver_mac` alone decides that the address is in use: on the local segment,
// with our own ARP request, or while the table holds no MAC for it (only a fresh answer can
// give one). Where the table holds an old entry, packets to the address go out to that MAC
// without any answer being waited for, so a TCP connect may still be the only proof.
bool vizinhos_decidem(Motor& m, std::uint32_t ip);
// The entries of the neighbour table that a device confirmed at or after `desde` (address →
// MAC): answers the system took during a scan, unlike what an earlier one left there. Empty
// where the system does not say when an entry was confirmed.
std::map<std::uint32_t, std::string> confirmados_desde(Motor& m, Relogio::time_point desde);
// Every MAC that answers an ARP request for the address within a second, up to `respostas`,
// asked through the system's arping (for a process that cannot send ARP itself; with the
// packet socket use EscutaArp); with `janela`, no longer than that after the first answer
// (the devices of one address answer the same request together). The MACs are also kept
// with the scan's answers (EscutaArp::respostas). Nothing when arping is not installed; an
// empty set when nobody answered or the address is not on the local segment.
asio::awaitable<std::optional<std::set<std::string>>> macs_por_arping(Motor& m, std::string ip, int respostas,
                                                                      std::optional<Duracao> janela = std::nullopt);
// Whether arping already asked about the address in this engine's life for more than one
// answer (so every device on it was heard).
bool perguntado_por_arping(Motor& m, std::uint32_t ip);

// ---- the whole local segment at once ---------------------------------------------------

// How varrer_vizinhos asks. Not an aggregate, as PedidoTcp.
struct PedidoVizinhos {
  PedidoVizinhos() {}
  Duracao prazo = 600ms;      // each address's wait after the last request went out
  Duracao silencio{};         // when set: ends sooner, once this passed with no new answer
  std::size_t rajada = 256;   // requests that go out together, 20 ms apart
  int respostas_arping = 1;   // where arping asks: the answers it waits for (see macs_por_arping)
  std::optional<Duracao> janela_arping;

  PedidoVizinhos& com_prazo(Duracao d) {
    prazo = d;
    return *this;
  }
  PedidoVizinhos& ate_o_silencio(Duracao d) {
    silencio = d;
    return *this;
  }
  PedidoVizinhos& em_rajadas_de(std::size_t n) {
    rajada = n;
    return *this;
  }
  PedidoVizinhos& arping(int respostas, std::optional<Duracao> janela) {
    respostas_arping = respostas;
    janela_arping = janela;
    return *this;
  }
};
struct ResultadoVizinhos {
  std::vector<std::uint32_t> sem_resposta;  // asked, nobody answered (ascending)
  // Not asked: off the segment, our own, or an old entry nothing can ask again.
  std::vector<std::uint32_t> sem_decisao;
};
// Called once for each address that answers, with its MAC, on the engine's thread, while the
// sweep goes on: it must not wait for anything itself (start any probe of its own later).
using Respondeu = std::function<void(std::uint32_t, const std::string&)>;
// Whether each address of the local segment is in use, all of them at once, as an Ethernet
// link allows: every address in use answers ARP. With the packet socket, our own broadcast
// request to each, every reply heard (and every request a device sends itself). Without it,
// one empty datagram to each, so the system resolves them all, and the neighbour table read
// over and over for the entries confirmed since the sweep began; an entry the table already
// held is asked by arping (Windows: SendARP), or left undecided where arping is missing.
// Ends once every address answered, or `prazo` after the last request went out (sooner with
// `silencio`).
asio::awaitable<ResultadoVizinhos> varrer_vizinhos(Motor& m, std::vector<std::uint32_t> ips, PedidoVizinhos pedido,
                                                  Respondeu respondeu);

// While it lives, every ARP reply that reaches the scan is kept: the neighbour table holds
// one MAC per address, this shows every device that answered for it (two devices on one
// address both appear). Needs a packet socket (root or CAP_NET_RAW); without one it sees
// nothing. Replies are kept for the engine's whole life; this only keeps the listening on.
// ---- names ---------------------------------------------------------------------------

// The name the resolver gives for the address (a PTR lookup, the hosts file first as the
// system orders them), or empty text by `prazo`. No thread waits on it: a resolver that
// never answers costs this probe its deadline and nothing more.
asio::awaitable<std::string> nome_reverso(Motor& m, std::string_view ip, Duracao prazo, Corte* corte = nullptr);

namespace detalhe {
// The resolver asks these servers ("127.0.0.1:5353,10.0.0.1") instead of the system's.
bool servidores_dns(Motor& m, const std::string& lista);
// Shrinks the receive queues of the engine's ICMP and packet sockets (opening them now),
// so that tests can make the system drop replies.
void limitar_recepcao(Motor& m, int bytes);
}  // namespace detalhe

class EscutaArp {
 public:
  explicit EscutaArp(Motor& m);
  EscutaArp(const EscutaArp&) = delete;
  EscutaArp& operator=(const EscutaArp&) = delete;
  ~EscutaArp();
  bool ativa();
  // Address → every MAC (12 upper-case hex digits) that answered for it so far.
  const std::map<std::uint32_t, std::set<std::string>>& respostas();

 private:
  Motor& motor_;
};

}  // namespace oskel::rede
