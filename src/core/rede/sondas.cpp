#include "core/rede/sondas.hpp"

#include <openssl/ssl.h>

#include <asio/detached.hpp>
#include <asio/generic/datagram_protocol.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ssl/error.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/write.hpp>
#include <bit>
#include <cmath>
#include <random>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/rede/interno.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::rede {

namespace {

namespace exp = asio::experimental;
using asio::ip::tcp;
using asio::ip::udp;

// Past this, a socket that still cannot be opened is given up as an error.
constexpr auto ESPERA_MAXIMA_DESCRITOR = std::chrono::seconds(30);
constexpr auto INTERVALO_VIZINHOS = std::chrono::milliseconds(15);
constexpr std::size_t BLOCO_LEITURA = 4096;
constexpr int PORTA_DESCARTE = 9;
// Replies read in one go before the loop serves anything else.
constexpr std::size_t DRENAGEM_MAXIMA = 4096;

// A descriptor of our own, closed unless handed over to an Asio socket.
struct Descritor {
  int fd = -1;
  Descritor() = default;
  explicit Descritor(int f) : fd(f) {}
  Descritor(Descritor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Descritor(const Descritor&) = delete;
  ~Descritor() { plataforma::fechar_socket(fd); }
  int soltar() { return std::exchange(fd, -1); }
};

// Opens a socket. Out of descriptors (the process's or the system's) means wait and try
// again; -1 only once the scan is cancelled or it kept failing.
asio::awaitable<Descritor> abrir(Motor& m, plataforma::TipoSocket tipo) {
  auto inicio = Relogio::now();
  Duracao espera = std::chrono::milliseconds(5);
  for (;;) {
    auto s = plataforma::abrir_socket(tipo);
    if (s.descritor >= 0) co_return Descritor(s.descritor);
    if (!s.mais_tarde || m.cancelado() || Relogio::now() - inicio > ESPERA_MAXIMA_DESCRITOR) co_return Descritor();
    co_await pausa(m, espera);
    espera = std::min<Duracao>(espera * 2, std::chrono::milliseconds(200));
  }
}

// A TCP socket within the scan's budget, the place given back when it is destroyed.
struct SocketTcp {
  Limitador::Vaga vaga;
  tcp::socket socket;
};

asio::awaitable<std::optional<SocketTcp>> abrir_tcp(Motor& m) {
  auto vaga = co_await m.descritores().entrar();
  auto d = co_await abrir(m, plataforma::TipoSocket::tcp);
  if (d.fd < 0) co_return std::nullopt;
  SocketTcp s{std::move(vaga), tcp::socket(m.contexto())};
  asio::error_code ec;
  s.socket.assign(tcp::v4(), d.fd, ec);
  if (ec) co_return std::nullopt;
  d.soltar();
  co_return s;
}

bool mais_tarde(const asio::error_code& ec) {
  return ec == std::errc::address_not_available || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_descriptors;
}

// Closes with a reset: a scan leaves no connection lingering on either side.
void fechar_ja(tcp::socket& s) {
  asio::error_code ec;
  s.set_option(asio::socket_base::linger(true, 0), ec);
  s.close(ec);
}

std::optional<tcp::endpoint> destino_tcp(std::string_view ip, int porta) {
  auto v = ipv4::ler(ip);
  if (!v || porta < 1 || porta > 65535) return std::nullopt;
  return tcp::endpoint(asio::ip::address_v4(*v), static_cast<unsigned short>(porta));
}

void drenar_respostas(Motor& m);

// Connects, retrying while the system is out of local ports or buffers.
asio::awaitable<std::pair<Estado, std::optional<SocketTcp>>> conectar(Motor& m, const tcp::endpoint& destino,
                                                                      Relogio::time_point limite, Corte* corte) {
  auto inicio = Relogio::now();
  for (;;) {
    if (m.cancelado() || (corte && corte->cortado())) co_return std::pair{Estado::cancelado, std::nullopt};
    drenar_respostas(m);
    auto s = co_await abrir_tcp(m);
    if (!s) co_return std::pair{m.cancelado() ? Estado::cancelado : Estado::erro, std::nullopt};
    Prazo p(m, limite, corte);
    auto ec = co_await correr(p, s->socket.async_connect(destino, exp::deferred));
    if (mais_tarde(ec) && Relogio::now() - inicio < ESPERA_MAXIMA_DESCRITOR) {
      fechar_ja(s->socket);
      co_await pausa(m, std::chrono::milliseconds(20));
      limite = std::max(limite, Relogio::now() + std::chrono::milliseconds(1));
      continue;
    }
    Estado e = estado_de(ec);
    if (e != Estado::sucesso) {
      fechar_ja(s->socket);
      co_return std::pair{e, std::nullopt};
    }
    co_return std::pair{e, std::move(s)};
  }
}

bool fechou(const asio::error_code& ec) { return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated; }

// Sends and reads over a connected stream (plain or TLS), as the request says.
template <class Fluxo>
asio::awaitable<void> conversar(Motor& m, Fluxo& fluxo, const PedidoTcp& pedido, Relogio::time_point fim, Corte* corte,
                                RespostaTcp& r) {
  auto passo = [&] { return std::min(Relogio::now() + pedido.prazo, fim); };
  if (!pedido.envio.empty()) {
    Prazo p(m, passo(), corte);
    auto [ec, n] = co_await correr_n(p, asio::async_write(fluxo, asio::buffer(pedido.envio), exp::deferred));
    (void)n;
    if (ec) {
      r.estado = estado_de(ec);
      if (r.estado == Estado::sucesso || r.estado == Estado::recusado) r.estado = Estado::erro;
      co_return;
    }
  }
  std::size_t limite = std::max<std::size_t>(1, pedido.limite_bytes);
  std::string bloco(pedido.leitura_unica ? limite : BLOCO_LEITURA, '\0');
  for (;;) {
    Prazo p(m, passo(), corte);
    auto [ec, n] = co_await correr_n(p, fluxo.async_read_some(asio::buffer(bloco), exp::deferred));
    std::size_t antes = r.dados.size();
    r.dados.append(bloco.data(), n);
    if (fechou(ec)) {
      r.estado = Estado::sucesso;
      co_return;
    }
    if (ec) {
      r.estado = estado_de(ec);
      if (r.estado == Estado::recusado) r.estado = Estado::erro;  // reset in the middle
      co_return;
    }
    bool achou = false;
    if (!pedido.delimitador.empty()) {
      std::size_t de = antes >= pedido.delimitador.size() ? antes - pedido.delimitador.size() + 1 : 0;
      achou = r.dados.find(pedido.delimitador, de) != std::string::npos;
    }
    if (pedido.leitura_unica || achou || r.dados.size() >= limite) {
      r.estado = Estado::sucesso;
      co_return;
    }
  }
}

// ---- ICMP -------------------------------------------------------------------------

constexpr std::string_view PADRAO_ECO = "abcdefghijklmnopqrstuvwa";  // the rest of 32 bytes

std::uint64_t chave_eco(std::uint32_t ip, std::uint16_t seq) { return (static_cast<std::uint64_t>(ip) << 16) | seq; }

double milissegundos(Duracao d) {
  double ms = std::chrono::duration<double, std::milli>(d).count();
  return std::round(ms * 1000.0) / 1000.0;
}

void tratar_eco(detalhe::Icmp& ic, std::string_view pacote, const asio::ip::icmp::endpoint& de,
                Relogio::time_point agora) {
  auto eco = plataforma::ler_eco(pacote, ic.bruto);
  if (!eco || eco->tipo != 0) return;
  if (ic.bruto && eco->identificador != ic.identificador) return;
  if (eco->dados.compare(0, ic.biscoito.size(), ic.biscoito) != 0) return;
  auto it = ic.esperas.find(chave_eco(de.address().to_v4().to_uint(), eco->sequencia));
  if (it == ic.esperas.end() || it->second->latencia) return;
  it->second->latencia = milissegundos(agora - it->second->envio);
  it->second->prazo->acordar();
}

// Every reply already queued, without blocking. A wide scan's replies come in bursts of
// thousands while the loop is busy starting probes: taking one per wake-up let the
// system's queue overflow and drop them.
void drenar_icmp(detalhe::Icmp& ic) {
  asio::ip::icmp::endpoint de;
  for (std::size_t i = 0; i < DRENAGEM_MAXIMA; ++i) {
    asio::error_code ec;
    std::size_t n = ic.socket.receive_from(asio::buffer(ic.buffer), de, 0, ec);
    if (ec) return;
    tratar_eco(ic, std::string_view(ic.buffer.data(), n), de, Relogio::now());
  }
}

asio::awaitable<void> receber_ecos(detalhe::Icmp& ic) {
  int falhas = 0;
  while (!ic.esperas.empty()) {
    auto [ec] = co_await ic.socket.async_wait(asio::socket_base::wait_read, exp::as_tuple(asio::use_awaitable));
    if (ec) {
      // Cancelled when the last waiter left; anything else a few hundred times is a dead socket.
      if (ec != asio::error::operation_aborted && ++falhas > 200) break;
      continue;
    }
    drenar_icmp(ic);
  }
  ic.recebendo = false;
}

asio::awaitable<std::optional<double>> ping_por_comando(Motor& m, std::string_view ip, Duracao prazo) {
  auto ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(prazo).count());
  // A named job, not a temporary inside the co_await: g++ 12 destroys such a temporary's
  // captures twice.
  auto trabalho = [ip = std::string(ip), ms] { return plataforma::ping_sem_socket(ip, ms); };
  co_return co_await em_bloqueio(m, std::move(trabalho));
}

// ---- neighbour table --------------------------------------------------------------

// The canonical MAC of a table row or a reply; empty for the placeholders of
// unresolved entries and broadcast.
std::string mac_da_tabela(std::string_view texto) {
  auto mac = mac_utils::limpar(texto);
  if (mac == "000000000000" || mac == "FFFFFFFFFFFF") return {};
  return mac;
}

void acordar_esperas(detalhe::Vizinhos& vz, std::uint32_t ip, const std::string& mac) {
  auto [a, b] = vz.esperas.equal_range(ip);
  for (auto it = a; it != b; ++it) {
    if (!it->second->mac.empty()) continue;
    it->second->mac = mac;
    it->second->prazo->acordar();
  }
}

// The neighbour table (address → entry holding a MAC), read again unless it was read a
// moment ago or `agora`. Where the system gives no states, its complete entries.
// Between two readings of the table: a wide segment's takes a while to read, and reading it
// back to back would keep the scan's thread busy with nothing else.
Duracao intervalo_vizinhos(const detalhe::Vizinhos& vz) {
  return std::max<Duracao>(INTERVALO_VIZINHOS, 2 * vz.leitura_custou);
}

const std::unordered_map<std::uint32_t, plataforma::Vizinho>& ler_tabela(detalhe::Vizinhos& vz, bool agora = false) {
  auto instante = Relogio::now();
  if (vz.tabela_lida && !agora && instante - vz.lida_em < intervalo_vizinhos(vz)) return vz.tabela;
  vz.tabela.clear();
  if (auto lista = plataforma::vizinhos_ipv4()) {
    for (auto& v : *lista)
      if (!v.mac.empty()) vz.tabela.emplace(v.ip, std::move(v));
  } else {
    for (const auto& linha : plataforma::tabela_arp_sistema()) {
      plataforma::Vizinho v;
      auto ip = ipv4::ler(linha.ip);
      v.mac = mac_da_tabela(linha.mac);
      v.estado = plataforma::EstadoVizinho::alcancavel;
      if (ip && !v.mac.empty()) vz.tabela.emplace(*ip, std::move(v));
    }
  }
  vz.tabela_lida = true;
  vz.lida_em = instante;
  vz.leitura_custou = Relogio::now() - instante;
  return vz.tabela;
}

// How far the system's age of a confirmation can fall short of the truth: its kernel ticks
// and the clock ticks it reports in, each truncated.
constexpr auto INCERTEZA_CONFIRMACAO = std::chrono::milliseconds(25);

// The MAC of an entry that answered during the wait: the device confirmed it since the
// wait began, or, where the system does not say when, the entry was not there when it
// began. What an earlier scan left in the table is no answer, even when it was confirmed a
// moment before the wait: then only a confirmation clearly after the start counts.
std::string resposta_na_tabela(const detalhe::Vizinhos::Espera& w, const plataforma::Vizinho& v,
                               Relogio::time_point lida_em) {
  using E = plataforma::EstadoVizinho;
  if (v.estado != E::alcancavel && v.estado != E::antigo && v.estado != E::adiado && v.estado != E::sondando) return {};
  const auto margem = w.havia_mac ? Duracao(INCERTEZA_CONFIRMACAO) : Duracao::zero();
  bool nova = v.confirmado_ha ? *v.confirmado_ha + margem <= lida_em - w.inicio : !w.havia_mac;
  return nova ? mac_da_tabela(v.mac) : std::string();
}

asio::awaitable<void> vigiar_vizinhos(detalhe::Vizinhos& vz) {
  while (!vz.esperas.empty()) {
    vz.relogio.expires_after(intervalo_vizinhos(vz));
    co_await vz.relogio.async_wait(exp::as_tuple(asio::use_awaitable));
    if (vz.esperas.empty()) break;
    const auto& tabela = ler_tabela(vz, true);
    for (auto& [ip, w] : vz.esperas) {
      auto it = tabela.find(ip);
      if (!w->mac.empty() || it == tabela.end()) continue;
      w->mac = resposta_na_tabela(*w, it->second, vz.lida_em);
      if (!w->mac.empty()) w->prazo->acordar();
    }
  }
  vz.vigiando = false;
}

bool precisa_escutar(const detalhe::Vizinhos& vz) {
  return !vz.esperas.empty() || vz.ouvintes > 0 || vz.varredura != nullptr;
}

// The sweep under way hears of an address that answered, once.
void avisar_varredura(detalhe::Vizinhos& vz, std::uint32_t ip, const std::string& mac) {
  auto* v = vz.varredura;
  if (!v) return;
  auto it = v->pendentes.find(ip);
  if (it == v->pendentes.end()) return;
  v->pendentes.erase(it);
  v->ultima = Relogio::now();
  if (v->respondeu) v->respondeu(ip, mac);
  if (v->pendentes.empty() && v->prazo) v->prazo->acordar();
}

bool mac_nosso(const detalhe::Vizinhos& vz, const std::string& mac) {
  for (const auto& i : vz.interfaces)
    if (i.mac.size() == 6 && mac_da_tabela(i.mac_texto) == mac) return true;
  return false;
}

void tratar_arp(detalhe::Vizinhos& vz, std::string_view pacote) {
  auto a = plataforma::ler_arp(pacote);
  if (!a || (a->operacao != 1 && a->operacao != 2) || a->ip_origem == 0) return;
  auto mac = mac_da_tabela(a->mac_origem);
  if (mac.empty() || mac_nosso(vz, mac)) return;
  vz.respostas[a->ip_origem].insert(mac);
  acordar_esperas(vz, a->ip_origem, mac);
  avisar_varredura(vz, a->ip_origem, mac);
}

std::uint64_t descartes(int descritor, std::uint64_t iniciais) {
  auto n = plataforma::descartes_socket(descritor);
  return n && *n > iniciais ? *n - iniciais : 0;
}

void vigiar_tabela(detalhe::Vizinhos& vz) {
  if (vz.vigiando || vz.esperas.empty()) return;
  vz.vigiando = true;
  asio::co_spawn(vz.relogio.get_executor(), vigiar_vizinhos(vz), asio::detached);
}

// As drenar_icmp, for the packet socket. Once the system dropped some of its packets the
// neighbour table is watched as well: the kernel itself took the replies we lost.
void drenar_arp(detalhe::Vizinhos& vz) {
  for (std::size_t i = 0; i < DRENAGEM_MAXIMA; ++i) {
    asio::error_code ec;
    std::size_t n = vz.pacote.receive(asio::buffer(vz.buffer), 0, ec);
    if (ec) break;
    tratar_arp(vz, std::string_view(vz.buffer.data(), n));
  }
  if (!vz.descartou && descartes(vz.pacote.native_handle(), vz.descartes_iniciais) > 0) vz.descartou = true;
  if (vz.descartou) vigiar_tabela(vz);
}

// Every ARP packet that reaches us from another machine: who uses which address (replies,
// and the requests devices send themselves).
asio::awaitable<void> escutar_arp(detalhe::Vizinhos& vz) {
  int falhas = 0;
  while (precisa_escutar(vz)) {
    auto [ec] = co_await vz.pacote.async_wait(asio::socket_base::wait_read, exp::as_tuple(asio::use_awaitable));
    if (ec) {
      if (ec != asio::error::operation_aborted && ++falhas > 200) break;
      continue;
    }
    drenar_arp(vz);
  }
  vz.escutando = false;
}

// What is waiting on the ICMP and packet sockets, read before anything new goes out, so
// the replies are never behind a flood of new probes.
void drenar_respostas(Motor& m) {
  if (auto* ic = m.icmp_se_aberto(); ic && ic->recebendo) drenar_icmp(*ic);
  if (auto* vz = m.vizinhos_se_abertos(); vz && vz->escutando) drenar_arp(*vz);
}

bool abrir_pacote(detalhe::Vizinhos& vz) {
  if (!vz.pacote_tentado) {
    vz.pacote_tentado = true;
    if (auto s = plataforma::abrir_socket_arp()) {
      asio::error_code ec;
      vz.pacote.assign(asio::generic::datagram_protocol(s->familia, s->protocolo), s->descritor, ec);
      if (ec) {
        plataforma::fechar_socket(s->descritor);
      } else {
        vz.pacote.non_blocking(true, ec);
        vz.descartes_iniciais = plataforma::descartes_socket(s->descritor).value_or(0);
      }
    }
  }
  return vz.pacote.is_open();
}

void ler_rotas(detalhe::Vizinhos& vz) {
  if (vz.rotas_lidas) return;
  vz.rotas = plataforma::rotas_ipv4();
  vz.interfaces = plataforma::interfaces_ipv4();
  vz.rotas_lidas = true;
}

const plataforma::Rota* melhor_rota(detalhe::Vizinhos& vz, std::uint32_t ip) {
  ler_rotas(vz);
  const plataforma::Rota* melhor = nullptr;
  int bits_melhor = -1;
  for (const auto& r : vz.rotas) {
    if ((ip & r.mascara) != (r.destino & r.mascara)) continue;
    int bits = std::popcount(r.mascara);
    if (bits > bits_melhor) {
      melhor = &r;
      bits_melhor = bits;
    }
  }
  return melhor;
}

void escutar(Motor& m, detalhe::Vizinhos& vz) {
  if (!abrir_pacote(vz) || vz.escutando) return;
  ler_rotas(vz);
  vz.escutando = true;
  asio::co_spawn(m.contexto(), escutar_arp(vz), asio::detached);
}

void parar_de_escutar_se_ninguem(detalhe::Vizinhos& vz) {
  asio::error_code ec;
  if (!precisa_escutar(vz) && vz.pacote.is_open()) vz.pacote.cancel(ec);
}

// Our own "who has" out of the route's interface, from its address on that network. False
// only when it could not go out now (the system's queue full): worth trying again.
bool perguntar_arp(detalhe::Vizinhos& vz, std::uint32_t ip) {
  const auto* rota = melhor_rota(vz, ip);
  if (!rota) return true;
  const plataforma::InterfaceLocal* saida = nullptr;
  for (const auto& i : vz.interfaces) {
    if (i.nome != rota->interface || i.mac.size() != 6) continue;
    if (!saida || (ip & i.mascara) == (i.ip & i.mascara)) saida = &i;
  }
  return !saida || plataforma::enviar_pedido_arp(vz.pacote.native_handle(), *saida, ip);
}

// One empty datagram: the kernel resolves the neighbour before it can send it.
asio::awaitable<void> provocar_resolucao(Motor& m, std::uint32_t ip) {
  auto vaga = co_await m.descritores().entrar();
  auto d = co_await abrir(m, plataforma::TipoSocket::udp);
  if (d.fd < 0) co_return;
  udp::socket s(m.contexto());
  asio::error_code ec;
  s.assign(udp::v4(), d.fd, ec);
  if (ec) co_return;
  d.soltar();
  s.send_to(asio::buffer("", 0), udp::endpoint(asio::ip::address_v4(ip), PORTA_DESCARTE), 0, ec);
  s.close(ec);
}

// The system's arping on the blocking pool: every MAC that answered for the address. Nothing
// when arping is not installed (remembered for the rest of the scan).
// Every MAC is also kept with the answers of the scan, and the address as asked (when more
// than one answer was asked for: then every device on it was heard).
asio::awaitable<std::optional<std::set<std::string>>> arping_em(Motor& m, detalhe::Vizinhos& vz, std::uint32_t ip,
                                                                int respostas,
                                                                std::optional<Duracao> janela = std::nullopt) {
  std::set<std::string> macs;
  if (vz.arping_existe == false) co_return std::nullopt;
  const auto* rota = melhor_rota(vz, ip);
  if (!rota) co_return macs;
  std::optional<std::chrono::milliseconds> janela_ms;
  if (janela) janela_ms = std::chrono::duration_cast<std::chrono::milliseconds>(*janela);
  auto trabalho = [interface = rota->interface, alvo = ipv4::texto(ip), respostas, janela_ms] {
    return plataforma::arping(interface, alvo, respostas, std::chrono::seconds(1), janela_ms);
  };
  auto linhas = co_await em_bloqueio(m, std::move(trabalho), true);
  vz.arping_existe = linhas.has_value();
  if (!linhas) co_return std::nullopt;
  // Asked for more than one answer, it heard every device on the address.
  if (respostas > 1) vz.por_arping.insert(ip);
  for (const auto& l : *linhas) {
    auto mac = mac_da_tabela(l.mac);
    if (!mac.empty() && !mac_nosso(vz, mac)) macs.insert(mac);
  }
  if (!macs.empty()) vz.respostas[ip].insert(macs.begin(), macs.end());
  co_return macs;
}

}  // namespace

// ---- TCP --------------------------------------------------------------------------

asio::awaitable<Estado> tcp_conectar(Motor& m, std::string_view ip, int porta, Duracao prazo, Corte* corte) {
  auto destino = destino_tcp(ip, porta);
  if (!destino) co_return Estado::erro;
  auto [estado, s] = co_await conectar(m, *destino, Relogio::now() + prazo, corte);
  if (s) fechar_ja(s->socket);
  co_return estado;
}

asio::awaitable<RespostaTcp> trocar_tcp(Motor& m, std::string_view ip, int porta, PedidoTcp pedido, Corte* corte) {
  RespostaTcp r;
  auto destino = destino_tcp(ip, porta);
  if (!destino) co_return r;
  auto fim = pedido.prazo_total > Duracao::zero() ? Relogio::now() + pedido.prazo_total : Relogio::time_point::max();
  auto [estado, s] = co_await conectar(m, *destino, std::min(Relogio::now() + pedido.prazo, fim), corte);
  r.estado = estado;
  if (!s) co_return r;
  r.conectou = true;
  if (!pedido.tls) {
    co_await conversar(m, s->socket, pedido, fim, corte, r);
  } else {
    asio::ssl::stream<tcp::socket&> fluxo(s->socket, m.tls());
    if (!pedido.nome_servidor.empty() && !ipv4::ler(pedido.nome_servidor))
      SSL_set_tlsext_host_name(fluxo.native_handle(), pedido.nome_servidor.c_str());
    Prazo p(m, std::min(Relogio::now() + pedido.prazo, fim), corte);
    auto ec = co_await correr(p, fluxo.async_handshake(asio::ssl::stream_base::client, exp::deferred));
    if (ec) {
      r.estado = estado_de(ec) == Estado::prazo || estado_de(ec) == Estado::cancelado ? estado_de(ec) : Estado::erro;
    } else {
      co_await conversar(m, fluxo, pedido, fim, corte, r);
    }
  }
  fechar_ja(s->socket);
  co_return r;
}

// ---- a connection held for several exchanges ----------------------------------------

struct ConexaoTcp::Interno {
  Motor& motor;
  SocketTcp s;
  Corte* corte;
  bool fechada = false;
};

ConexaoTcp::ConexaoTcp(std::unique_ptr<Interno> i) : i_(std::move(i)) {}
ConexaoTcp::~ConexaoTcp() { fechar(); }

void ConexaoTcp::fechar() {
  if (!i_ || i_->fechada) return;
  i_->fechada = true;
  fechar_ja(i_->s.socket);
}

bool ConexaoTcp::fechada() const { return !i_ || i_->fechada; }

asio::awaitable<Estado> ConexaoTcp::enviar(std::string_view dados, Duracao prazo) {
  if (fechada()) co_return Estado::erro;
  Prazo p(i_->motor, prazo, i_->corte);
  auto [ec, n] = co_await correr_n(p, asio::async_write(i_->s.socket, asio::buffer(dados.data(), dados.size()),
                                                        exp::deferred));
  (void)n;
  if (!ec) co_return Estado::sucesso;
  fechar();
  Estado e = estado_de(ec);
  co_return e == Estado::sucesso || e == Estado::recusado ? Estado::erro : e;
}

asio::awaitable<Estado> ConexaoTcp::receber(std::string& destino, std::size_t maximo, Relogio::time_point limite) {
  if (fechada()) co_return Estado::erro;
  std::string bloco(std::max<std::size_t>(1, std::min<std::size_t>(maximo, BLOCO_LEITURA * 4)), '\0');
  Prazo p(i_->motor, limite, i_->corte);
  auto [ec, n] = co_await correr_n(p, i_->s.socket.async_read_some(asio::buffer(bloco), exp::deferred));
  destino.append(bloco.data(), n);
  if (!ec) co_return Estado::sucesso;
  if (fechou(ec)) {
    fechar();
    co_return n > 0 ? Estado::sucesso : Estado::erro;
  }
  Estado e = estado_de(ec);
  if (e != Estado::prazo) fechar();
  co_return e == Estado::recusado ? Estado::erro : e;
}

asio::awaitable<std::pair<Estado, std::unique_ptr<ConexaoTcp>>> abrir_conexao(Motor& m, std::string_view ip,
                                                                               int porta, Duracao prazo,
                                                                               Corte* corte) {
  auto destino = destino_tcp(ip, porta);
  if (!destino) co_return std::pair{Estado::erro, std::unique_ptr<ConexaoTcp>()};
  auto [estado, s] = co_await conectar(m, *destino, Relogio::now() + prazo, corte);
  if (!s) co_return std::pair{estado, std::unique_ptr<ConexaoTcp>()};
  auto interno = std::make_unique<ConexaoTcp::Interno>(ConexaoTcp::Interno{m, std::move(*s), corte});
  co_return std::pair{Estado::sucesso, std::unique_ptr<ConexaoTcp>(new ConexaoTcp(std::move(interno)))};
}

// ---- UDP --------------------------------------------------------------------------

asio::awaitable<ResultadoUdp> perguntar_udp(Motor& m, std::string_view ip, int porta, std::string_view dados,
                                            PedidoUdp pedido, Corte* corte) {
  ResultadoUdp r;
  auto v = ipv4::ler(ip);
  if (!v || porta < 1 || porta > 65535) co_return r;
  bool multicast = (*v >> 28) == 0xE;
  std::optional<std::uint32_t> local;
  if (!pedido.endereco_local.empty()) {
    local = ipv4::ler(pedido.endereco_local);
    if (!local) co_return r;
  }

  auto vaga = co_await m.descritores().entrar();
  auto d = co_await abrir(m, plataforma::TipoSocket::udp);
  if (d.fd < 0) {
    if (m.cancelado()) r.estado = Estado::cancelado;
    co_return r;
  }
  udp::socket s(m.contexto());
  asio::error_code ec;
  s.assign(udp::v4(), d.fd, ec);
  if (ec) co_return r;
  d.soltar();

  const bool no_grupo = multicast && pedido.entrar_no_grupo;
  if (multicast) {
    if (pedido.reutilizar_endereco) s.set_option(asio::socket_base::reuse_address(true), ec);
    if (pedido.ttl > 0) s.set_option(asio::ip::multicast::hops(pedido.ttl), ec);
    if (local) s.set_option(asio::ip::multicast::outbound_interface(asio::ip::address_v4(*local)), ec);
  } else {
    plataforma::relatar_erros_icmp(s.native_handle());
  }
  if (local || pedido.porta_local || no_grupo) {
    // A socket bound to one unicast address never hears a group: bound to any instead.
    udp::endpoint aqui(local && !no_grupo ? asio::ip::address_v4(*local) : asio::ip::address_v4::any(),
                       static_cast<unsigned short>(pedido.porta_local));
    s.bind(aqui, ec);
    if (ec) co_return r;
  }
  if (no_grupo) {
    auto grupo = asio::ip::address_v4(*v);
    s.set_option(local ? asio::ip::multicast::join_group(grupo, asio::ip::address_v4(*local))
                       : asio::ip::multicast::join_group(grupo),
                 ec);
    if (ec) co_return r;
  }

  Prazo p(m, pedido.prazo, corte);
  udp::endpoint para(asio::ip::address_v4(*v), static_cast<unsigned short>(porta));
  auto [ec_envio, enviados] = co_await correr_n(p, s.async_send_to(asio::buffer(dados), para, exp::deferred));
  (void)enviados;
  if (ec_envio) {
    r.estado = estado_de(ec_envio) == Estado::cancelado ? Estado::cancelado : Estado::erro;
    co_return r;
  }
  std::string bloco(std::max<std::size_t>(1, pedido.tamanho_max), '\0');
  udp::endpoint de;
  std::size_t bytes = 0;
  std::map<std::uint32_t, std::size_t> por_remetente;
  for (;;) {
    auto [ec_r, n] = co_await correr_n(p, s.async_receive_from(asio::buffer(bloco), de, exp::deferred));
    if (ec_r) {
      Estado e = estado_de(ec_r);
      if (e == Estado::prazo && !r.respostas.empty()) e = Estado::sucesso;
      if (e == Estado::recusado && !r.respostas.empty()) e = Estado::sucesso;
      r.estado = e;
      break;
    }
    const auto remetente = de.address().to_v4().to_uint();
    if (!multicast && remetente != *v) continue;
    if (pedido.varias && pedido.por_remetente > 0 && ++por_remetente[remetente] > pedido.por_remetente) continue;
    r.respostas.push_back({de.address().to_string(), de.port(), bloco.substr(0, n)});
    bytes += n;
    if (!pedido.varias || r.respostas.size() >= pedido.max_respostas || bytes >= pedido.max_bytes) {
      r.estado = Estado::sucesso;
      break;
    }
  }
  s.close(ec);
  co_return r;
}

// ---- ICMP -------------------------------------------------------------------------

namespace detalhe {

Icmp::Icmp(asio::io_context& contexto) : socket(contexto) {
  auto s = plataforma::abrir_socket_icmp();
  if (!s) return;
  asio::error_code ec;
  socket.assign(asio::ip::icmp::v4(), s->descritor, ec);
  if (ec) {
    plataforma::fechar_socket(s->descritor);
    return;
  }
  socket.non_blocking(true, ec);
  descartes_iniciais = plataforma::descartes_socket(s->descritor).value_or(0);
  disponivel = true;
  bruto = s->com_cabecalho_ip;
  std::random_device rd;
  identificador = static_cast<std::uint16_t>(rd());
  sequencia = static_cast<std::uint16_t>(rd());
  for (int i = 0; i < 8; ++i) biscoito += static_cast<char>(rd() & 0xFF);
}

Vizinhos::Vizinhos(asio::io_context& contexto) : relogio(contexto), pacote(contexto) {}

}  // namespace detalhe

std::uint64_t respostas_descartadas(Motor& m) {
  std::uint64_t n = 0;
  if (auto* ic = m.icmp_se_aberto(); ic && ic->disponivel) n += descartes(ic->socket.native_handle(), ic->descartes_iniciais);
  if (auto* vz = m.vizinhos_se_abertos(); vz && vz->pacote.is_open())
    n += descartes(vz->pacote.native_handle(), vz->descartes_iniciais);
  return n;
}

namespace detalhe {

void limitar_recepcao(Motor& m, int bytes) {
  asio::error_code ec;
  if (auto& ic = m.icmp(); ic.disponivel) ic.socket.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
  if (auto& vz = m.vizinhos(); abrir_pacote(vz)) vz.pacote.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
}

}  // namespace detalhe

const char* modo_ping(Motor& m) {
  auto& ic = m.icmp();
  if (!ic.disponivel) return plataforma::EH_WINDOWS ? "IcmpSendEcho" : "comando";
  return ic.bruto ? "icmp-bruto" : "icmp-datagrama";
}

asio::awaitable<std::optional<double>> ping(Motor& m, std::string_view ip, Duracao prazo, Corte* corte) {
  auto v = ipv4::ler(ip);
  if (!v) co_return std::nullopt;
  auto& ic = m.icmp();
  if (!ic.disponivel) co_return co_await ping_por_comando(m, ip, prazo);

  std::uint16_t seq = 0;
  std::uint64_t chave = 0;
  do {
    seq = ++ic.sequencia;
    chave = chave_eco(*v, seq);
  } while (ic.esperas.count(chave));

  detalhe::Icmp::Espera w;
  Prazo p(m, prazo, corte);
  w.prazo = &p;
  ic.esperas.emplace(chave, &w);
  struct Saida {
    detalhe::Icmp& ic;
    std::uint64_t chave;
    ~Saida() {
      ic.esperas.erase(chave);
      asio::error_code ec;
      if (ic.esperas.empty()) ic.socket.cancel(ec);
    }
  } saida{ic, chave};
  if (!ic.recebendo) {
    ic.recebendo = true;
    asio::co_spawn(m.contexto(), receber_ecos(ic), asio::detached);
  }

  drenar_respostas(m);
  std::string pacote = plataforma::montar_pedido_eco(ic.identificador, seq, ic.biscoito + std::string(PADRAO_ECO));
  asio::ip::icmp::endpoint para(asio::ip::address_v4(*v), 0);
  w.envio = Relogio::now();
  asio::error_code ec;
  ic.socket.send_to(asio::buffer(pacote), para, 0, ec);
  if (ec == asio::error::would_block) {
    auto [ec2, n] = co_await correr_n(p, ic.socket.async_send_to(asio::buffer(pacote), para, exp::deferred));
    (void)n;
    ec = ec2;
  }
  if (w.latencia) co_return w.latencia;
  if (ec) {
    // A firewall that forbids our socket may still let the system's ping through.
    if (ec == asio::error::access_denied || ec == asio::error::no_permission)
      co_return co_await ping_por_comando(m, ip, prazo);
    co_return std::nullopt;
  }
  if (!w.latencia) co_await p.esperar();
  co_return w.latencia;
}

// ---- ARP --------------------------------------------------------------------------

bool no_segmento_local(Motor& m, std::uint32_t ip) {
  if ((ip >> 24) == 127) return false;
  auto& vz = m.vizinhos();
  const auto* rota = melhor_rota(vz, ip);
  if (!rota || rota->gateway != 0) return false;
  // Our own address is no neighbour: nothing answers ARP for it but ourselves.
  for (const auto& i : vz.interfaces)
    if (i.ip == ip) return false;
  // A tunnel or point-to-point link has no neighbours to resolve.
  for (const auto& i : vz.interfaces)
    if (i.nome == rota->interface) return i.resolve_vizinhos;
  return false;
}

bool vizinhos_decidem(Motor& m, std::uint32_t ip) {
  if (!no_segmento_local(m, ip)) return false;
  auto& vz = m.vizinhos();
  if (abrir_pacote(vz)) return true;
  return !ler_tabela(vz).count(ip);
}

// Windows' SendARP resolves one address itself (it blocks, so on the pool); its answer
// wakes whoever still waits for that address.
asio::awaitable<void> perguntar_sendarp(Motor& m, std::uint32_t ip, std::string texto) {
  auto trabalho = [texto = std::move(texto)] { return plataforma::mac_por_sendarp(texto); };
  auto mac = mac_da_tabela(co_await em_bloqueio(m, std::move(trabalho), true));
  if (!mac.empty()) acordar_esperas(m.vizinhos(), ip, mac);
}

asio::awaitable<std::string> resolver_mac(Motor& m, std::string_view ip, Duracao prazo, bool provocar, Corte* corte) {
  auto v = ipv4::ler(ip);
  if (!v || !no_segmento_local(m, *v)) co_return std::string();
  auto& vz = m.vizinhos();
  detalhe::Vizinhos::Espera w;
  w.ip = *v;
  w.inicio = Relogio::now();
  Prazo p(m, prazo, corte);
  w.prazo = &p;
  auto onde = vz.esperas.emplace(*v, &w);
  struct Saida {
    detalhe::Vizinhos& vz;
    decltype(onde) it;
    ~Saida() {
      vz.esperas.erase(it);
      if (vz.esperas.empty()) vz.relogio.cancel();
      parar_de_escutar_se_ninguem(vz);
    }
  } saida{vz, onde};

  // Our own request reaches every device on the address, even when the table already
  // holds one of them; only an answer counts, never what the table kept from earlier.
  escutar(m, vz);
  if (vz.pacote.is_open()) {
    drenar_respostas(m);
    perguntar_arp(vz, *v);
    if (auto it = vz.respostas.find(*v); it != vz.respostas.end() && !it->second.empty()) w.mac = *it->second.begin();
    // Replies the system dropped may still be answers the kernel took into its table.
    if (w.mac.empty() && vz.descartou) {
      w.havia_mac = ler_tabela(vz).count(*v) > 0;
      vigiar_tabela(vz);
    }
    if (w.mac.empty()) co_await p.esperar();
    co_return w.mac;
  }

  // Without it the system resolves (Windows: SendARP itself, whose answer is the
  // system's own). On Linux an entry it already holds is sent to as it is, checked again
  // only seconds later: then arping, when installed, asks the device now.
  w.havia_mac = ler_tabela(vz).count(*v) > 0;
  if (plataforma::EH_WINDOWS) {
    auto pergunta = perguntar_sendarp(m, *v, std::string(ip));
    asio::co_spawn(m.contexto(), std::move(pergunta), asio::detached);
  } else if (provocar) {
    co_await provocar_resolucao(m, *v);
  }
  vigiar_tabela(vz);
  if (!w.havia_mac || vz.arping_existe == false || plataforma::EH_WINDOWS) {
    if (w.mac.empty()) co_await p.esperar();
    co_return w.mac;
  }
  co_await em_paralelo(m, 2, 2, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      if (w.mac.empty()) co_await p.esperar();
      co_return;
    }
    auto macs = co_await arping_em(m, vz, *v, 1);
    if (w.mac.empty() && macs && !macs->empty() && !p.interrompido()) {
      w.mac = *macs->begin();
      p.acordar();
    }
  });
  co_return w.mac;
}

std::map<std::uint32_t, std::string> confirmados_desde(Motor& m, Relogio::time_point desde) {
  std::map<std::uint32_t, std::string> r;
  auto& vz = m.vizinhos();
  ler_rotas(vz);
  detalhe::Vizinhos::Espera w;
  w.inicio = desde;
  w.havia_mac = true;  // without a time of confirmation nothing counts
  for (const auto& [ip, v] : ler_tabela(vz, true)) {
    if (!v.confirmado_ha) continue;
    auto mac = resposta_na_tabela(w, v, vz.lida_em);
    if (!mac.empty() && !mac_nosso(vz, mac)) r.emplace(ip, std::move(mac));
  }
  return r;
}

asio::awaitable<std::optional<std::set<std::string>>> macs_por_arping(Motor& m, std::string ip, int respostas,
                                                                      std::optional<Duracao> janela) {
  auto v = ipv4::ler(ip);
  if (!v || !no_segmento_local(m, *v)) co_return std::set<std::string>();
  co_return co_await arping_em(m, m.vizinhos(), *v, respostas, janela);
}

bool perguntado_por_arping(Motor& m, std::uint32_t ip) {
  auto* vz = m.vizinhos_se_abertos();
  return vz && vz->por_arping.count(ip) > 0;
}

// ---- the whole segment at once -------------------------------------------------------

namespace {

// Datagrams sent from one socket before another is opened: each waits in the system's queue
// for its neighbour, held against the socket's buffer until then.
constexpr std::size_t DATAGRAMAS_POR_SOCKET = 64;
constexpr auto INTERVALO_RAJADA = std::chrono::milliseconds(20);
constexpr int TENTATIVAS_ENVIO = 200;
constexpr auto PAUSA_ENVIO = std::chrono::milliseconds(1);

// Empty datagrams to port 9 from a few sockets in turn: each makes the system resolve its
// neighbour before it can go out.
struct Provocador {
  explicit Provocador(Motor& m) : motor(m), socket(m.contexto()) {}
  Motor& motor;
  Limitador::Vaga vaga;
  udp::socket socket;
  std::size_t enviados = 0;

  void fechar() {
    asio::error_code ec;
    socket.close(ec);
    vaga.soltar();
  }
};

asio::awaitable<void> provocar(Provocador& p, std::uint32_t ip) {
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    if (!p.socket.is_open() || p.enviados >= DATAGRAMAS_POR_SOCKET) {
      p.fechar();
      p.vaga = co_await p.motor.descritores().entrar();
      auto d = co_await abrir(p.motor, plataforma::TipoSocket::udp);
      if (d.fd < 0) co_return;
      asio::error_code ec;
      p.socket.assign(udp::v4(), d.fd, ec);
      if (ec) co_return;
      d.soltar();
      p.enviados = 0;
    }
    asio::error_code ec;
    p.socket.send_to(asio::buffer("", 0), udp::endpoint(asio::ip::address_v4(ip), PORTA_DESCARTE), 0, ec);
    ++p.enviados;
    // A socket whose buffer is full of datagrams still waiting: a fresh one.
    if (ec != asio::error::would_block && ec != asio::error::no_buffer_space) co_return;
    p.enviados = DATAGRAMAS_POR_SOCKET;
  }
}

}  // namespace

asio::awaitable<ResultadoVizinhos> varrer_vizinhos(Motor& m, std::vector<std::uint32_t> ips, PedidoVizinhos pedido,
                                                  Respondeu respondeu) {
  ResultadoVizinhos r;
  auto& vz = m.vizinhos();
  ler_rotas(vz);
  detalhe::Vizinhos::Varredura v;
  v.respondeu = std::move(respondeu);
  v.inicio = v.ultima = Relogio::now();
  const bool pacote = abrir_pacote(vz);
  // Without the packet socket an entry the table already holds is not asked again by the
  // system: arping (Windows: SendARP) asks those; where it cannot, the caller decides.
  std::unordered_set<std::uint32_t> antigos;
  if (!pacote)
    for (const auto& [ip, entrada] : ler_tabela(vz, true)) antigos.insert(ip);
  std::vector<std::uint32_t> enviar, confirmar;
  for (auto ip : ips) {
    if (!no_segmento_local(m, ip)) {
      r.sem_decisao.push_back(ip);
      continue;
    }
    const bool antigo = antigos.count(ip) > 0;
    if (antigo && !plataforma::EH_WINDOWS && vz.arping_existe == false) {
      r.sem_decisao.push_back(ip);
      continue;
    }
    (antigo ? confirmar : enviar).push_back(ip);
    v.pendentes.emplace(ip, antigo);
  }
  antigos.clear();
  struct Saida {
    detalhe::Vizinhos& vz;
    ~Saida() {
      vz.varredura = nullptr;
      parar_de_escutar_se_ninguem(vz);
    }
  } saida{vz};
  vz.varredura = &v;
  if (pacote) escutar(m, vz);

  Corte fim;
  std::size_t confirmando = confirmar.size();
  co_await em_paralelo(m, 3, 3, [&](std::size_t ramo) -> asio::awaitable<void> {
    if (ramo == 0) {
      // Every request, `rajada` at a time; then the wait.
      Provocador provocador(m);
      const std::size_t rajada = std::max<std::size_t>(1, pedido.rajada);
      for (std::size_t k = 0; k < enviar.size() && !m.cancelado(); ++k) {
        if (k > 0 && k % rajada == 0) {
          drenar_respostas(m);
          co_await pausa(m, INTERVALO_RAJADA);
        }
        const auto ip = enviar[k];
        if (!v.pendentes.count(ip)) continue;  // it spoke up before we asked
        if (!pacote) {
          co_await provocar(provocador, ip);
          continue;
        }
        for (int t = 0; !perguntar_arp(vz, ip) && t < TENTATIVAS_ENVIO && !m.cancelado(); ++t) {
          drenar_respostas(m);
          co_await pausa(m, PAUSA_ENVIO);
        }
      }
      provocador.fechar();
      const auto ultimo_envio = Relogio::now();
      drenar_respostas(m);
      while (!m.cancelado() && !v.pendentes.empty()) {
        auto limite = ultimo_envio + pedido.prazo;
        if (pedido.silencio > Duracao::zero()) limite = std::min(limite, std::max(v.ultima, ultimo_envio) + pedido.silencio);
        const auto agora = Relogio::now();
        if (agora >= limite && confirmando == 0) break;
        Prazo p(m, agora >= limite ? agora + intervalo_vizinhos(vz) : limite);
        v.prazo = &p;
        co_await p.esperar();
        v.prazo = nullptr;
      }
      fim.cortar();
    } else if (ramo == 1) {
      // Without the packet socket the answers are what the table shows.
      if (pacote) co_return;
      std::vector<std::pair<std::uint32_t, std::string>> novas;
      while (!fim.cortado() && !m.cancelado()) {
        {
          Prazo p(m, intervalo_vizinhos(vz), &fim);
          co_await p.esperar();
        }
        if (fim.cortado()) break;
        const auto& tabela = ler_tabela(vz, true);
        novas.clear();
        for (const auto& [ip, antigo] : v.pendentes) {
          auto it = tabela.find(ip);
          if (it == tabela.end()) continue;
          detalhe::Vizinhos::Espera w;
          w.inicio = v.inicio;
          w.havia_mac = antigo;
          auto mac = resposta_na_tabela(w, it->second, vz.lida_em);
          if (!mac.empty()) novas.emplace_back(ip, std::move(mac));
        }
        for (const auto& [ip, mac] : novas) avisar_varredura(vz, ip, mac);
      }
    } else {
      co_await em_paralelo(m, confirmar.size(), LINHAS_ARPING, [&](std::size_t k) -> asio::awaitable<void> {
        const auto ip = confirmar[k];
        std::string mac;
        if (plataforma::EH_WINDOWS) {
          auto trabalho = [texto = ipv4::texto(ip)] { return plataforma::mac_por_sendarp(texto); };
          mac = mac_da_tabela(co_await em_bloqueio(m, std::move(trabalho), true));
        } else if (auto macs = co_await arping_em(m, vz, ip, pedido.respostas_arping, pedido.janela_arping)) {
          if (!macs->empty()) mac = *macs->begin();
        } else if (v.pendentes.erase(ip)) {
          r.sem_decisao.push_back(ip);
        }
        if (!mac.empty()) avisar_varredura(vz, ip, mac);
        if (--confirmando == 0 && v.prazo) v.prazo->acordar();
      });
    }
  });
  for (const auto& [ip, antigo] : v.pendentes) r.sem_resposta.push_back(ip);
  std::sort(r.sem_resposta.begin(), r.sem_resposta.end());
  std::sort(r.sem_decisao.begin(), r.sem_decisao.end());
  co_return r;
}

EscutaArp::EscutaArp(Motor& m) : motor_(m) {
  auto& vz = m.vizinhos();
  ++vz.ouvintes;
  escutar(m, vz);
}

EscutaArp::~EscutaArp() {
  auto& vz = motor_.vizinhos();
  --vz.ouvintes;
  parar_de_escutar_se_ninguem(vz);
}

bool EscutaArp::ativa() { return motor_.vizinhos().pacote.is_open(); }

const std::map<std::uint32_t, std::set<std::string>>& EscutaArp::respostas() { return motor_.vizinhos().respostas; }

}  // namespace oskel::rede
