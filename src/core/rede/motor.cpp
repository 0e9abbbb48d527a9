#include "core/rede/motor.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <asio/ssl/context.hpp>
#include <stdexcept>

#include "core/rede/interno.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::rede {

namespace {

// Descriptors kept out of the socket budget: the context's own, files the scan writes,
// child processes' pipes (two for each job of the two blocking pools), whatever else the
// process holds.
std::size_t orcamento_descritores(std::size_t limite) {
  std::size_t reserva = std::max<std::size_t>(64 + 2 * (LINHAS_BLOQUEIO + LINHAS_ARPING), limite / 10);
  std::size_t orcamento = limite > reserva + 32 ? limite - reserva : 32;
  // More is never useful: one scan's limits add up to well under this.
  return std::min<std::size_t>(orcamento, 32768);
}

constexpr auto INTERVALO_VIGIA = std::chrono::milliseconds(50);

}  // namespace

const char* nome_estado(Estado e) {
  switch (e) {
    case Estado::sucesso:
      return "sucesso";
    case Estado::prazo:
      return "prazo";
    case Estado::recusado:
      return "recusado";
    case Estado::cancelado:
      return "cancelado";
    case Estado::erro:
      return "erro";
  }
  return "erro";
}

Estado estado_de(const asio::error_code& ec) {
  if (!ec) return Estado::sucesso;
  if (ec == asio::error::timed_out) return Estado::prazo;
  if (ec == asio::error::operation_aborted) return Estado::cancelado;
  if (ec == asio::error::connection_refused) return Estado::recusado;
  return Estado::erro;
}

// ---- Limitador ------------------------------------------------------------------------

struct Limitador::Espera {
  asio::steady_timer relogio;
  bool concedida = false;
};

Limitador::Limitador(asio::any_io_executor executor, std::size_t vagas)
    : executor_(std::move(executor)), total_(std::max<std::size_t>(1, vagas)), livres_(total_) {}

Limitador::Vaga& Limitador::Vaga::operator=(Vaga&& o) noexcept {
  if (this != &o) {
    soltar();
    dono_ = std::exchange(o.dono_, nullptr);
  }
  return *this;
}

void Limitador::Vaga::soltar() {
  if (dono_) std::exchange(dono_, nullptr)->devolver();
}

asio::awaitable<Limitador::Vaga> Limitador::entrar() {
  if (livres_ > 0 && fila_.empty()) {
    --livres_;
    co_return Vaga(this);
  }
  Espera espera{asio::steady_timer(executor_, asio::steady_timer::time_point::max())};
  fila_.push_back(&espera);
  // Leaves the queue if this coroutine is destroyed while waiting.
  struct Saida {
    Limitador* l;
    Espera* e;
    ~Saida() {
      if (!e->concedida) l->fila_.erase(std::remove(l->fila_.begin(), l->fila_.end(), e), l->fila_.end());
    }
  } saida{this, &espera};
  while (!espera.concedida) co_await espera.relogio.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  co_return Vaga(this);
}

void Limitador::devolver() {
  if (fila_.empty()) {
    ++livres_;
    return;
  }
  // Handed straight to the first in line, so nobody arriving later can take it.
  Espera* e = fila_.front();
  fila_.pop_front();
  e->concedida = true;
  e->relogio.cancel();
}

// ---- Corte and Prazo --------------------------------------------------------------

Corte::~Corte() {
  for (Prazo* p : prazos_) p->corte_ = nullptr;
}

void Corte::cortar() {
  cortado_ = true;
  // interromper() never touches the set, so iterating it is safe.
  for (Prazo* p : prazos_) p->interromper();
}

Prazo::Prazo(Motor& motor, Duracao duracao, Corte* corte) : Prazo(motor, Relogio::now() + duracao, corte) {}

Prazo::Prazo(Motor& motor, Relogio::time_point instante, Corte* corte)
    : motor_(motor), corte_(corte), relogio_(motor.contexto(), instante) {
  motor_.prazos_.insert(this);
  if (corte_) corte_->prazos_.insert(this);
  if (motor_.cancelado_ || (corte_ && corte_->cortado())) interromper();
}

Prazo::~Prazo() {
  motor_.prazos_.erase(this);
  if (corte_) corte_->prazos_.erase(this);
}

void Prazo::interromper() {
  interrompido_ = true;
  // Setting the expiry cancels the wait in flight and makes any later wait end at once.
  relogio_.expires_at(Relogio::time_point::min());
}

asio::awaitable<void> Prazo::esperar() {
  if (interrompido_) co_return;
  co_await relogio_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> pausa(Motor& motor, Duracao duracao) {
  Prazo p(motor, duracao);
  co_await p.esperar();
}

// ---- Motor ------------------------------------------------------------------------

Motor::Motor(std::function<bool()> cancelar) : teste_cancelar_(std::move(cancelar)) {
  descritores_ = std::make_unique<Limitador>(contexto_.get_executor(),
                                             orcamento_descritores(plataforma::elevar_limite_descritores()));
}

Motor::~Motor() {
  // Blocking jobs still running post their results to the context: let them end first.
  if (pool_) pool_->join();
  if (pool_longo_) pool_longo_->join();
  dns_.reset();
  icmp_.reset();
  vizinhos_.reset();
}

bool Motor::cancelado() {
  if (!cancelado_ && teste_cancelar_) {
    bool parar = false;
    try {
      parar = teste_cancelar_();
    } catch (...) {
      parar = false;
    }
    if (parar) cancelar();
  }
  return cancelado_;
}

void Motor::cancelar() {
  cancelado_ = true;
  for (Prazo* p : prazos_) p->interromper();
}

asio::thread_pool& Motor::pool() {
  if (!pool_) pool_ = std::make_unique<asio::thread_pool>(LINHAS_BLOQUEIO);
  return *pool_;
}

asio::thread_pool& Motor::pool_longo() {
  if (!pool_longo_) pool_longo_ = std::make_unique<asio::thread_pool>(LINHAS_ARPING);
  return *pool_longo_;
}

asio::ssl::context& Motor::tls() {
  if (!tls_) {
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    tls_->set_verify_mode(asio::ssl::verify_none);
    // Cameras and recorders often speak only old protocol versions and weak ciphers.
    SSL_CTX* c = tls_->native_handle();
    SSL_CTX_set_security_level(c, 0);
    SSL_CTX_set_min_proto_version(c, TLS1_VERSION);
    SSL_CTX_set_options(c, SSL_OP_LEGACY_SERVER_CONNECT);
  }
  return *tls_;
}

detalhe::Icmp& Motor::icmp() {
  if (!icmp_) icmp_ = std::make_unique<detalhe::Icmp>(contexto_);
  return *icmp_;
}

detalhe::Dns& Motor::dns() {
  if (!dns_) dns_ = std::make_unique<detalhe::Dns>(contexto_);
  return *dns_;
}

detalhe::Vizinhos& Motor::vizinhos() {
  if (!vizinhos_) vizinhos_ = std::make_unique<detalhe::Vizinhos>(contexto_);
  return *vizinhos_;
}

void Motor::rodar(asio::awaitable<void> tarefa) {
  std::exception_ptr erro;
  bool terminou = false;
  asio::co_spawn(contexto_, std::move(tarefa), [this, &erro, &terminou](std::exception_ptr e) {
    erro = e;
    terminou = true;
    fim_da_tarefa();
  });
  girar();
  if (erro) std::rethrow_exception(erro);
  if (!terminou) throw std::runtime_error("a tarefa de rede não terminou");
}

void Motor::girar() {
  em_curso_ = true;
  if (teste_cancelar_) {
    vigia_.emplace(contexto_);
    asio::co_spawn(contexto_, vigiar(), [](std::exception_ptr) {});
  }
  contexto_.restart();
  contexto_.run();
  em_curso_ = false;
  vigia_.reset();
}

void Motor::fim_da_tarefa() {
  em_curso_ = false;
  if (vigia_) vigia_->cancel();
}

asio::awaitable<void> Motor::vigiar() {
  while (em_curso_ && !cancelado()) {
    vigia_->expires_after(INTERVALO_VIGIA);
    co_await vigia_->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
}

}  // namespace oskel::rede
