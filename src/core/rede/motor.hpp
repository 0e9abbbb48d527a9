#pragma once
// Layer rede: the async engine and its probes (TCP, TLS, UDP, ICMP echo, the neighbour
// table). It knows nothing of devices or the product; it may use base and the platform.
//
// The scan's async network engine, part 1: the runtime. Probes are in rede/sondas.hpp.
//
// One `Motor` per scan, created and run on the scan's own thread: it owns an io_context
// that `rodar` runs on that thread until the given coroutine is done, so everything the
// scan touches stays on one thread and needs no lock. Inside, each "pool of N workers" of
// the product becomes "at most N of these in flight" (`em_paralelo`), every wait carries a
// deadline (`Prazo`), and sockets are opened within a budget sized to the process's
// descriptor limit (`descritores`), so running out of descriptors means "wait", never
// "port closed".
//
//   rede::Motor motor(cancelar);                      // cancelar: the scan's cancel test
//   auto abertas = motor.rodar(varrer_portas(motor)); // any asio::awaitable<T>
//
//   asio::awaitable<std::vector<int>> varrer_portas(rede::Motor& m) {
//     std::vector<int> abertas;
//     co_await rede::em_paralelo(m, portas.size(), 200, [&](std::size_t i) -> asio::awaitable<void> {
//       if (co_await rede::tcp_conectar(m, ip, portas[i], 500ms) == rede::Estado::sucesso)
//         abertas.push_back(portas[i]);
//     });
//     co_return abertas;
//   }
//
// Cancellation: the cancel test is asked before each item `em_paralelo` starts, by
// `cancelado()`, and every 50 ms while `rodar` runs; once it says stop, no new item
// starts and every deadline in flight ends at once, so the probes waiting on them
// return `Estado::cancelado` and close their sockets.
//
// Never call `rodar` (or a blocking wrapper that uses it) from inside a coroutine.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

namespace asio::ssl {
class context;
}

namespace oskel::rede {

using Relogio = std::chrono::steady_clock;
using Duracao = Relogio::duration;

// How a probe ended: the small closed set every probe answers with.
enum class Estado {
  sucesso,    // it answered
  prazo,      // the deadline passed first
  recusado,   // the peer refused (TCP reset, ICMP port unreachable)
  cancelado,  // the scan was cancelled or the probe's Corte was cut
  erro,       // anything else: bad address, no route, a broken reply
};
const char* nome_estado(Estado e);

class Motor;
class Prazo;

// A counting limit for coroutines: at most `vagas` holders at once, the others wait in
// arrival order. A `Vaga` gives its place back when it is destroyed.
class Limitador {
 public:
  Limitador(asio::any_io_executor executor, std::size_t vagas);
  Limitador(const Limitador&) = delete;
  Limitador& operator=(const Limitador&) = delete;

  class Vaga {
   public:
    Vaga() = default;
    Vaga(Vaga&& o) noexcept : dono_(std::exchange(o.dono_, nullptr)) {}
    Vaga& operator=(Vaga&& o) noexcept;
    ~Vaga() { soltar(); }
    void soltar();
    explicit operator bool() const { return dono_ != nullptr; }

   private:
    friend class Limitador;
    explicit Vaga(Limitador* dono) : dono_(dono) {}
    Limitador* dono_ = nullptr;
  };

  asio::awaitable<Vaga> entrar();
  std::size_t livres() const { return livres_; }
  std::size_t total() const { return total_; }

 private:
  struct Espera;
  void devolver();
  asio::any_io_executor executor_;
  std::size_t total_;
  std::size_t livres_;
  std::deque<Espera*> fila_;
};

// Cuts every deadline registered with it short: the probes waiting on them end as
// `cancelado`. One address's probes share one, so that the others stop once one answered.
class Corte {
 public:
  Corte() = default;
  Corte(const Corte&) = delete;
  Corte& operator=(const Corte&) = delete;
  ~Corte();
  void cortar();
  bool cortado() const { return cortado_; }

 private:
  friend class Prazo;
  bool cortado_ = false;
  std::unordered_set<Prazo*> prazos_;
};

// A deadline: a timer that also ends early when the scan is cancelled or its Corte is cut
// (then `interrompido()` is true). Race an operation against it with `correr`.
class Prazo {
 public:
  Prazo(Motor& motor, Duracao duracao, Corte* corte = nullptr);
  Prazo(Motor& motor, Relogio::time_point instante, Corte* corte = nullptr);
  Prazo(const Prazo&) = delete;
  Prazo& operator=(const Prazo&) = delete;
  ~Prazo();

  asio::steady_timer& relogio() { return relogio_; }
  bool interrompido() const { return interrompido_; }
  // Ends the wait now as a cancellation.
  void interromper();
  // Ends the current wait now without marking it a cancellation (a reply arrived).
  void acordar() { relogio_.cancel(); }
  // Waits until the deadline, an interruption or `acordar`.
  asio::awaitable<void> esperar();

 private:
  friend class Corte;
  Motor& motor_;
  Corte* corte_;
  asio::steady_timer relogio_;
  bool interrompido_ = false;
};

namespace detalhe {
struct Icmp;
struct Vizinhos;
struct Dns;
}  // namespace detalhe

// Threads of the blocking pool. Its jobs only wait (a child such as arping or the system's
// ping, which hold a thread for up to a second each), so many of them cost little.
inline constexpr std::size_t LINHAS_BLOQUEIO = 128;
// Threads of the pool of neighbour questions (arping, SendARP): each waits a few hundred
// milliseconds for a second answer at its address, so a full segment needs more of them at once.
inline constexpr std::size_t LINHAS_ARPING = 512;

class Motor {
 public:
  // `cancelar`: the scan's cancel test (true to stop); called on this thread only.
  explicit Motor(std::function<bool()> cancelar = {});
  Motor(const Motor&) = delete;
  Motor& operator=(const Motor&) = delete;
  ~Motor();

  // Runs the coroutine on the calling thread until it and everything it started is done;
  // its exception, if any, is rethrown here.
  template <class T>
  T rodar(asio::awaitable<T> tarefa);
  void rodar(asio::awaitable<void> tarefa);

  asio::io_context& contexto() { return contexto_; }
  // Asks the cancel test; once it said stop, stays stopped.
  bool cancelado();
  // Cancels the scan from inside: no new work starts and every deadline ends now.
  void cancelar();

  // The socket budget: at most this many of the engine's sockets are open at once.
  Limitador& descritores() { return *descritores_; }
  // The pool for work that can only block (see `em_bloqueio`), started on first use.
  asio::thread_pool& pool();
  // A second one, as large, for the jobs that wait on the network a while each (the
  // system's arping): a segment's worth of them never holds up the short ones (the system's
  // ping, whose answer the discovery waits for before it tries TCP).
  asio::thread_pool& pool_longo();
  // TLS for device probes: certificates are not checked, old protocol versions allowed.
  asio::ssl::context& tls();

  detalhe::Icmp& icmp();
  detalhe::Vizinhos& vizinhos();
  detalhe::Dns& dns();
  // The same, only when already made (nothing is opened for asking).
  detalhe::Icmp* icmp_se_aberto() { return icmp_.get(); }
  detalhe::Vizinhos* vizinhos_se_abertos() { return vizinhos_.get(); }

 private:
  friend class Prazo;
  void girar();
  void fim_da_tarefa();
  asio::awaitable<void> vigiar();

  std::function<bool()> teste_cancelar_;
  bool cancelado_ = false;
  bool em_curso_ = false;
  std::unordered_set<Prazo*> prazos_;
  std::unique_ptr<Limitador> descritores_;
  asio::io_context contexto_{1};
  std::optional<asio::steady_timer> vigia_;
  std::unique_ptr<asio::thread_pool> pool_;
  std::unique_ptr<asio::thread_pool> pool_longo_;
  std::unique_ptr<asio::ssl::context> tls_;
  std::unique_ptr<detalhe::Icmp> icmp_;
  std::unique_ptr<detalhe::Vizinhos> vizinhos_;
  std::unique_ptr<detalhe::Dns> dns_;
};

// ---- racing an operation against a deadline --------------------------------------

// Runs one Asio operation written with `asio::experimental::deferred` (completion
// void(error_code)) against the deadline. The error is asio::error::timed_out when the
// deadline came first and asio::error::operation_aborted when it was interrupted.
template <class Operacao>
asio::awaitable<asio::error_code> correr(Prazo& prazo, Operacao op) {
  if (prazo.interrompido()) co_return asio::error::operation_aborted;
  auto [ordem, ec, ec_prazo] = co_await asio::experimental::make_parallel_group(
                                   std::move(op), prazo.relogio().async_wait(asio::experimental::deferred))
                                   .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)ec_prazo;
  if (ordem[0] == 1) co_return prazo.interrompido() ? asio::error::operation_aborted : asio::error::timed_out;
  co_return ec;
}

// The same for operations that also give a byte count (completion void(error_code, size_t)).
template <class Operacao>
asio::awaitable<std::pair<asio::error_code, std::size_t>> correr_n(Prazo& prazo, Operacao op) {
  if (prazo.interrompido()) co_return std::pair{asio::error_code(asio::error::operation_aborted), std::size_t{0}};
  auto [ordem, ec, n, ec_prazo] = co_await asio::experimental::make_parallel_group(
                                      std::move(op), prazo.relogio().async_wait(asio::experimental::deferred))
                                      .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)ec_prazo;
  if (ordem[0] == 1) {
    asio::error_code motivo = prazo.interrompido() ? asio::error::operation_aborted : asio::error::timed_out;
    co_return std::pair{motivo, n};
  }
  co_return std::pair{ec, n};
}

// The status an error code stands for.
Estado estado_de(const asio::error_code& ec);

// Waits `duracao` (ends early, without error, when the scan is cancelled).
asio::awaitable<void> pausa(Motor& motor, Duracao duracao);

// ---- many at once -----------------------------------------------------------------

namespace detalhe {
struct Fila {
  std::size_t proximo = 0;
  std::size_t total = 0;
  std::size_t ativos = 0;
  asio::steady_timer fim;
};

template <class Tarefa>
asio::awaitable<void> trabalhar(Motor& motor, Fila& fila, Tarefa& tarefa) {
  while (fila.proximo < fila.total && !motor.cancelado()) {
    std::size_t i = fila.proximo++;
    try {
      co_await tarefa(i);
    } catch (...) {
      // A failed item counts as no answer; the others go on.
    }
  }
}
}  // namespace detalhe

// Runs `tarefa(i)` (returning asio::awaitable<void>) for i = 0 .. n-1 in that order of
// starting, with at most `limite` running at once, and returns when all that started have
// ended. Results are whatever the tasks write, in order of completion (all on this
// thread). Once the scan is cancelled no further item starts. An exception ends only its
// own item.
template <class Tarefa>
asio::awaitable<void> em_paralelo(Motor& motor, std::size_t n, std::size_t limite, Tarefa tarefa) {
  if (n == 0) co_return;
  std::size_t k = std::min(n, std::max<std::size_t>(1, limite));
  detalhe::Fila fila{0, n, k, asio::steady_timer(motor.contexto(), asio::steady_timer::time_point::max())};
  for (std::size_t w = 0; w < k; ++w) {
    asio::co_spawn(motor.contexto(), detalhe::trabalhar(motor, fila, tarefa), [&fila](std::exception_ptr) {
      if (--fila.ativos == 0) fila.fim.cancel();
    });
  }
  if (fila.ativos > 0) co_await fila.fim.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

// Runs `f()` on the engine's small blocking pool (`longo`: the pool of the long waits) and
// resumes this coroutine on the scan's thread with its result (a child process, the system
// resolver). `f` must bound its own time: it is not interrupted by the deadlines or by a
// cancel. Its exception is rethrown.
//
// The job is a plain function object posted to the pool, not a coroutine spawned there:
// g++ 12 destroys the captures of a capturing coroutine lambda twice, which crashed every
// scan that fell back to the system's ping.
template <class F>
auto em_bloqueio(Motor& motor, F f, bool longo = false) {
  using R = std::invoke_result_t<F&>;
  using Valor = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto iniciar = [&motor, longo](auto aviso, F trabalho) {
    auto guarda = asio::make_work_guard(asio::get_associated_executor(aviso));
    asio::post(longo ? motor.pool_longo() : motor.pool(), [trabalho = std::move(trabalho), aviso = std::move(aviso),
                              guarda = std::move(guarda)]() mutable {
      std::exception_ptr erro;
      Valor valor{};
      try {
        if constexpr (std::is_void_v<R>)
          trabalho();
        else
          valor = trabalho();
      } catch (...) {
        erro = std::current_exception();
      }
      auto destino = guarda.get_executor();
      asio::post(destino, [aviso = std::move(aviso), erro, valor = std::move(valor)]() mutable {
        if constexpr (std::is_void_v<R>)
          std::move(aviso)(erro);
        else
          std::move(aviso)(erro, std::move(valor));
      });
    });
  };
  // Not a coroutine itself, so `f` is never a coroutine parameter either.
  if constexpr (std::is_void_v<R>)
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr)>(
        std::move(iniciar), asio::use_awaitable, std::move(f));
  else
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, R)>(
        std::move(iniciar), asio::use_awaitable, std::move(f));
}

// ---- Motor::rodar -----------------------------------------------------------------

template <class T>
T Motor::rodar(asio::awaitable<T> tarefa) {
  std::optional<T> valor;
  std::exception_ptr erro;
  asio::co_spawn(contexto_, std::move(tarefa), [this, &valor, &erro](std::exception_ptr e, T v) {
    erro = e;
    if (!e) valor.emplace(std::move(v));
    fim_da_tarefa();
  });
  girar();
  if (erro) std::rethrow_exception(erro);
  if (!valor) throw std::runtime_error("a tarefa de rede não terminou");
  return std::move(*valor);
}

}  // namespace oskel::rede
