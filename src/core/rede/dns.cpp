// Reverse names through c-ares on the engine's own loop: the resolver's sockets are watched
// by Asio, its time-outs by a timer, and a lookup nobody waits for any more is dropped. A
// resolver that never answers costs each probe its deadline and nothing after it: no
// thread is blocked, nothing is joined at the end.
#include <ares.h>

#include <asio/ip/udp.hpp>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/base/ipv4.hpp"
#include "core/rede/interno.hpp"
#include "core/rede/sondas.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::rede {

namespace detalhe {

namespace {

// c-ares gives up a question after this; our probes stop waiting at their own deadline.
constexpr int ESPERA_RESOLVEDOR_MS = 1500;

// One socket of the resolver, watched by Asio through a descriptor of its own for it: c-ares
// closes the socket itself, and Asio closes only its copy (handing a socket back out of
// Asio is not possible everywhere: Wine cannot take it off the completion port).
struct Vigiado {
  asio::ip::udp::socket socket;
  bool ler = false, escrever = false;
  bool lendo = false, escrevendo = false;
  bool vivo = true;
  explicit Vigiado(asio::io_context& ctx) : socket(ctx) {}
};

struct Busca {
  std::string nome;
  bool pronta = false;
  Prazo* prazo = nullptr;
};

}  // namespace

struct Dns::Estado {
  asio::io_context& contexto;
  ares_channel canal = nullptr;
  asio::steady_timer relogio;
  std::unordered_map<ares_socket_t, std::shared_ptr<Vigiado>> sockets;
  std::size_t esperando = 0;  // probes waiting for an answer now

  explicit Estado(asio::io_context& ctx) : contexto(ctx), relogio(ctx) {}

  void armar(const std::shared_ptr<Vigiado>& v, ares_socket_t fd) {
    if (esperando == 0 || !v->vivo) return;
    auto tratar = [this, v, fd](bool leitura) {
      return [this, v, fd, leitura](const asio::error_code& ec) {
        (leitura ? v->lendo : v->escrevendo) = false;
        if (ec || !v->vivo || !canal) return;
        ares_process_fd(canal, leitura ? fd : ARES_SOCKET_BAD, leitura ? ARES_SOCKET_BAD : fd);
        armar(v, fd);
        agendar();
      };
    };
    if (v->ler && !v->lendo) {
      v->lendo = true;
      v->socket.async_wait(asio::socket_base::wait_read, tratar(true));
    }
    if (v->escrever && !v->escrevendo) {
      v->escrevendo = true;
      v->socket.async_wait(asio::socket_base::wait_write, tratar(false));
    }
  }

  void armar_todos() {
    for (auto& [fd, v] : sockets) armar(v, fd);
  }

  // The resolver's next time-out, while anybody waits.
  void agendar() {
    if (esperando == 0 || !canal) return;
    timeval limite{1, 0}, t{};
    timeval* prox = ares_timeout(canal, &limite, &t);
    auto espera = std::chrono::seconds(prox->tv_sec) + std::chrono::microseconds(prox->tv_usec);
    relogio.expires_after(std::max<Duracao>(espera, std::chrono::milliseconds(1)));
    relogio.async_wait([this](const asio::error_code& ec) {
      if (ec || !canal) return;
      ares_process_fd(canal, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      agendar();
    });
  }

  // Nobody waits: the questions still open are dropped and the loop is left free to end.
  void parar() {
    if (canal) ares_cancel(canal);
    relogio.cancel();
    asio::error_code ec;
    for (auto& [fd, v] : sockets) v->socket.cancel(ec);
  }

  static void mudou(void* dados, ares_socket_t fd, int ler, int escrever) {
    auto* e = static_cast<Estado*>(dados);
    auto it = e->sockets.find(fd);
    if (!ler && !escrever) {
      if (it == e->sockets.end()) return;
      it->second->vivo = false;
      asio::error_code ec;
      it->second->socket.close(ec);  // the copy; c-ares closes its own right after
      e->sockets.erase(it);
      return;
    }
    if (it == e->sockets.end()) {
      const int copia = plataforma::duplicar_socket(static_cast<int>(fd));
      if (copia < 0) return;  // unwatched, its questions end at their deadline
      auto v = std::make_shared<Vigiado>(e->contexto);
      asio::error_code ec;
      v->socket.assign(asio::ip::udp::v4(), static_cast<asio::ip::udp::socket::native_handle_type>(copia), ec);
      if (ec) {
        plataforma::fechar_socket(copia);
        return;
      }
      it = e->sockets.emplace(fd, std::move(v)).first;
    }
    it->second->ler = ler != 0;
    it->second->escrever = escrever != 0;
    e->armar(it->second, fd);
  }

  static void respondeu(void* arg, int status, int, hostent* h) {
    std::unique_ptr<std::shared_ptr<Busca>> b(static_cast<std::shared_ptr<Busca>*>(arg));
    auto& busca = **b;
    if (status == ARES_SUCCESS && h && h->h_name) busca.nome = h->h_name;
    busca.pronta = true;
    if (busca.prazo) busca.prazo->acordar();
  }
};

Dns::Dns(asio::io_context& contexto) : estado(std::make_unique<Estado>(contexto)) {
  static const bool biblioteca = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
  if (!biblioteca) return;
  ares_options op{};
  op.sock_state_cb = &Estado::mudou;
  op.sock_state_cb_data = estado.get();
  op.timeout = ESPERA_RESOLVEDOR_MS;
  op.tries = 1;
  int mascara = ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  if (ares_init_options(&estado->canal, &op, mascara) != ARES_SUCCESS) estado->canal = nullptr;
  disponivel = estado->canal != nullptr;
}

Dns::~Dns() {
  if (estado->canal) {
    // Answers every open question with ARES_EDESTRUCTION and hands the sockets back.
    ares_destroy(estado->canal);
    estado->canal = nullptr;
  }
}

}  // namespace detalhe

asio::awaitable<std::string> nome_reverso(Motor& m, std::string_view ip, Duracao prazo, Corte* corte) {
  auto v = ipv4::ler(ip);
  if (!v) co_return std::string();
  auto& dns = m.dns();
  if (!dns.disponivel) co_return std::string();
  auto& e = *dns.estado;

  auto busca = std::make_shared<detalhe::Busca>();
  Prazo p(m, prazo, corte);
  busca->prazo = &p;
  ++e.esperando;
  struct Saida {
    detalhe::Dns::Estado& e;
    detalhe::Busca& b;
    ~Saida() {
      b.prazo = nullptr;
      if (--e.esperando == 0) e.parar();
    }
  } saida{e, *busca};

  const unsigned char endereco[4] = {static_cast<unsigned char>(*v >> 24), static_cast<unsigned char>(*v >> 16),
                                     static_cast<unsigned char>(*v >> 8), static_cast<unsigned char>(*v)};
  // The hosts file may answer at once, inside this call.
  ares_gethostbyaddr(e.canal, endereco, sizeof endereco, AF_INET, &detalhe::Dns::Estado::respondeu,
                     new std::shared_ptr<detalhe::Busca>(busca));
  e.armar_todos();
  e.agendar();
  if (!busca->pronta) co_await p.esperar();
  if (!busca->pronta || busca->nome == ip) co_return std::string();
  co_return busca->nome;
}

namespace detalhe {

bool servidores_dns(Motor& m, const std::string& lista) {
  auto& dns = m.dns();
  return dns.disponivel && ares_set_servers_ports_csv(dns.estado->canal, lista.c_str()) == ARES_SUCCESS;
}

}  // namespace detalhe

}  // namespace oskel::rede
