#include "core/monitoramento/remoto.hpp"

#include <httplib.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <condition_variable>

#include "core/base/texto.hpp"
#include "core/monitoramento/cliente_http.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::remoto {

namespace {

// Connections served at once; beyond it the accepting loop waits and new clients queue in
// the system's backlog instead of each taking a thread.
constexpr std::size_t MAX_CONEXOES = 2048;
// An idle keep-alive connection is closed after this, so stopping the server never waits long.
constexpr time_t ESPERA_KEEP_ALIVE_S = 2;
constexpr time_t ESPERA_LEITURA_S = 5;
// A page that polls keeps its connection (and its thread) instead of making a new one each time.
constexpr std::size_t MAX_PEDIDOS_POR_CONEXAO = 100;

// Each connection on a thread of its own, as many as MAX_CONEXOES at once. The threads share
// the counter with the queue, so one that ends after the server was dropped touches nothing
// that is gone.
class FioPorConexao : public httplib::TaskQueue {
 public:
  FioPorConexao() : estado_(std::make_shared<Estado>()) {}

  void enqueue(std::function<void()> tarefa) override {
    auto e = estado_;
    {
      std::unique_lock l(e->m);
      e->cv.wait(l, [&] { return e->ativos < MAX_CONEXOES || e->parando; });
      ++e->ativos;
    }
    try {
      std::thread([e, tarefa = std::move(tarefa)] {
        try {
          tarefa();
        } catch (...) {
        }
        std::lock_guard l(e->m);
        --e->ativos;
        e->cv.notify_all();
      }).detach();
    } catch (...) {
      // No thread to be had: this connection is dropped, the server goes on.
      std::lock_guard l(e->m);
      --e->ativos;
    }
  }

  void shutdown() override {
    std::unique_lock l(estado_->m);
    estado_->parando = true;
    estado_->cv.wait(l, [&] { return estado_->ativos == 0; });
  }

 private:
  struct Estado {
    std::mutex m;
    std::condition_variable cv;
    std::size_t ativos = 0;
    bool parando = false;
  };
  std::shared_ptr<Estado> estado_;
};

// The route of a request target: the path before "?", without trailing slashes.
std::string rota_de(std::string_view alvo) {
  std::string rota(alvo.substr(0, alvo.find('?')));
  while (!rota.empty() && rota.back() == '/') rota.pop_back();
  return rota;
}

// The library's own options let a second server bind the same port (SO_REUSEPORT), so a
// port in use would go unnoticed. Only the address reuse that lets a restarted server bind
// at once past connections in TIME_WAIT; on Windows that option means something else
// (taking a port in use), so nothing there.
void opcoes_socket(socket_t s) {
  if (plataforma::EH_WINDOWS) return;
  asio::io_context io;
  asio::ip::tcp::acceptor a(io);
  asio::error_code ec;
  a.assign(asio::ip::tcp::v4(), s, ec);
  if (ec) return;
  a.set_option(asio::socket_base::reuse_address(true), ec);
  a.release(ec);
}

// The library's server with its listening socket in reach (for the backlog, see below).
class ServidorHttp : public httplib::Server {
 public:
  socket_t soquete() const { return svr_sock_; }
};

// The library listens with a backlog of 5: a burst of clients would have their connections
// dropped and retried seconds later. The system's largest queue instead; listening again
// only changes the queue. Not on Windows: there listening again changes nothing, and lending
// the socket to Asio would tie it to Asio's completion port for good.
void ampliar_fila(socket_t s) {
  if (plataforma::EH_WINDOWS) return;
  asio::io_context io;
  asio::ip::tcp::acceptor a(io);
  asio::error_code ec;
  a.assign(asio::ip::tcp::v4(), s, ec);
  if (ec) return;
  a.listen(asio::socket_base::max_listen_connections, ec);
  a.release(ec);
}

// Requests that arrive together share one document: each waits for a build that started
// after it arrived (so what it gets is as fresh as one of its own) and never more than one
// build runs at a time. A thousand clients then cost one document per build, not a thousand.
class DocumentoCompartilhado {
 public:
  explicit DocumentoCompartilhado(const Fornecedor& f) : fornecedor_(f) {}

  std::shared_ptr<const std::string> obter() {
    std::unique_lock l(m_);
    const std::uint64_t alvo = geracao_ + (construindo_ ? 2 : 1);
    while (geracao_ < alvo) {
      if (construindo_) {
        cv_.wait(l);
        continue;
      }
      construindo_ = true;
      l.unlock();
      std::shared_ptr<const std::string> novo;
      try {
        novo = std::make_shared<const std::string>(texto_documento(fornecedor_));
      } catch (...) {
        l.lock();
        construindo_ = false;
        cv_.notify_all();
        throw;
      }
      l.lock();
      texto_ = std::move(novo);
      ++geracao_;
      construindo_ = false;
      cv_.notify_all();
    }
    return texto_;
  }

 private:
  const Fornecedor& fornecedor_;
  std::mutex m_;
  std::condition_variable cv_;
  bool construindo_ = false;
  std::uint64_t geracao_ = 0;
  std::shared_ptr<const std::string> texto_;
};

}  // namespace

std::string texto_documento(const Fornecedor& fornecedor) {
  try {
    return json_para_texto(fornecedor());
  } catch (const std::exception& e) {
    Json erro = Json::object();
    erro["erro"] = texto_util::utf8_valido(e.what());
    return erro.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return "{\"erro\":\"falha desconhecida\"}";
  }
}

// ---- Publicador ---------------------------------------------------------------------

struct Publicador::Servidor {
  explicit Servidor(const Fornecedor& f) : documento(f) {}
  ServidorHttp http;
  DocumentoCompartilhado documento;
  std::thread fio;
};



Publicador::Publicador(Fornecedor fornecedor, int porta, std::optional<std::filesystem::path> arquivo)
    : fornecedor_(std::move(fornecedor)), porta_(porta), porta_pedida_(porta), arquivo_(std::move(arquivo)) {}

Publicador::~Publicador() { parar_http(); }

void Publicador::escrever_arquivo() {
  if (!arquivo_) return;
  try {
    gravar_texto_atomico(*arquivo_, texto_documento(fornecedor_));
  } catch (...) {
    // A folder that is gone or a file held by another program: the next refresh tries again.
  }
}

bool Publicador::http_ativo() const {
  std::lock_guard l(controle_);
  return servidor_ != nullptr;
}

void Publicador::iniciar_http() {
  std::lock_guard l(controle_);
  if (servidor_) return;
  plataforma::elevar_limite_descritores();  // one descriptor per client
  auto s = std::make_unique<Servidor>(fornecedor_);
  auto& http = s->http;
  http.new_task_queue = [] { return new FioPorConexao; };
  http.set_keep_alive_timeout(ESPERA_KEEP_ALIVE_S);
  http.set_keep_alive_max_count(MAX_PEDIDOS_POR_CONEXAO);
  http.set_read_timeout(ESPERA_LEITURA_S, 0);
  http.set_write_timeout(ESPERA_LEITURA_S, 0);
  http.set_payload_max_length(64 * 1024);
  http.set_socket_options(opcoes_socket);
  http.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  // Every request is answered here, before the library's routing: GET by its route, any
  // other method with 501. Nothing is logged.
  auto& documento = s->documento;
  http.set_pre_routing_handler([&documento](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET") {
      res.status = 501;
      res.set_content("{\"erro\": \"metodo nao suportado\"}", std::string(TIPO_JSON));
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string rota = rota_de(req.target);
    if (rota.empty() || rota == "/status") {
      res.status = 200;
      auto texto = documento.obter();
      // Sent from the shared text, not copied once per client.
      res.set_content_provider(texto->size(), std::string(TIPO_JSON),
                               [texto](std::size_t inicio, std::size_t n, httplib::DataSink& saida) {
                                 saida.write(texto->data() + inicio, std::min(n, texto->size() - inicio));
                                 return true;
                               });
    } else if (rota == "/health") {
      res.status = 200;
      res.set_content(std::string(CORPO_SAUDE), std::string(TIPO_JSON));
    } else {
      res.status = 404;
      res.set_content(std::string(CORPO_SEM_ROTA), std::string(TIPO_JSON));
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  // What the library answers itself (a request it cannot read, a method it does not know).
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;  // answered above
    if (res.status == 400 && !req.method.empty() && req.method != "GET") res.status = 501;
    res.set_content(res.status == 501 ? "{\"erro\": \"metodo nao suportado\"}" : "{\"erro\": \"pedido invalido\"}",
                    std::string(TIPO_JSON));
    return httplib::Server::HandlerResponse::Handled;
  }));
  int porta = porta_pedida_;
  bool ligou = false;
  if (porta == 0) {
    porta = http.bind_to_any_port("0.0.0.0");
    ligou = porta > 0;
  } else if (porta > 0 && porta < 65536) {
    ligou = http.bind_to_port("0.0.0.0", porta);
  }
  if (!ligou)
    throw ErroPublicacao("não foi possível abrir a porta " + std::to_string(porta_pedida_) +
                         " (em uso por outro programa ou não permitida)");
  ampliar_fila(http.soquete());
  porta_ = porta;
  s->fio = std::thread([&http] { http.listen_after_bind(); });
  // stop() before the loop is running would be lost: wait for it to run.
  for (int i = 0; i < 2000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  servidor_ = std::move(s);
}

void Publicador::parar_http() {
  std::unique_ptr<Servidor> s;
  {
    std::lock_guard l(controle_);
    s = std::move(servidor_);
  }
  if (!s) return;
  try {
    s->http.stop();
    if (s->fio.joinable()) s->fio.join();
  } catch (...) {
  }
  porta_ = porta_pedida_;
}

// ---- EnviadorNuvem --------------------------------------------------------------------

EnviadorNuvem::EnviadorNuvem(std::string url, std::string token, double timeout)
    : url_(texto_util::aparar(url)), token_(texto_util::aparar(token)), timeout_(timeout > 0 ? timeout : TIMEOUT_ENVIO) {}

bool EnviadorNuvem::ativo() const {
  const std::string u = texto_util::minusculas(url_);
  return texto_util::comeca_com(u, "http://") || texto_util::comeca_com(u, "https://");
}

bool EnviadorNuvem::enviar(const Json& payload) {
  if (!ativo()) {
    ultimo_erro_ = std::string(ERRO_SEM_URL);
    return false;
  }
  // The site key never goes in clear, and never to wherever a redirect points.
  if (auto motivo = cliente_http::recusa_para_chave(url_)) {
    ultimo_erro_ = *motivo;
    return false;
  }
  cliente_http::Pedido p;
  p.metodo = "POST";
  p.url = url_;
  p.user_agent = std::string(USER_AGENT);
  p.timeout = timeout_;
  p.seguir_redirecionamentos = false;
  p.cabecalhos.push_back("Content-Type: " + std::string(TIPO_JSON));
  if (!token_.empty()) p.cabecalhos.push_back("Authorization: Bearer " + token_);
  try {
    p.corpo = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    ultimo_erro_ = std::string("documento inválido: ") + e.what();
    return false;
  }
  auto r = cliente_http::executar(p);
  if (!r.respondeu) {
    ultimo_erro_ = r.motivo;
    return false;
  }
  if (r.status < 200 || r.status > 299) {
    ultimo_erro_ = r.status >= 300 && r.status <= 399 ? cliente_http::recusa_redirecionamento(r.status)
                                                      : "HTTP " + std::to_string(r.status);
    return false;
  }
  ultimo_ok_ = tempo::agora();
  ultimo_erro_.clear();
  ultima_resposta_ = detalhe::ler_resposta(r.corpo);
  return true;
}

Json EnviadorNuvem::resposta_hub() const { return detalhe::hub_da_resposta(ultima_resposta_); }

namespace detalhe {

std::optional<Json> ler_resposta(std::string_view corpo_bruto) {
  const std::string corpo = texto_util::utf8_valido(corpo_bruto);
  if (texto_util::aparar(corpo).empty()) return Json(nullptr);
  // The depth-limited reader: a reply nested without end would crash whoever copies it.
  return ler_json_texto(corpo);
}

Json hub_da_resposta(const std::optional<Json>& resposta) {
  if (resposta && resposta->is_object() && resposta->contains("hub") && (*resposta)["hub"].is_object())
    return (*resposta)["hub"];
  return Json::object();
}

}  // namespace detalhe

}  // namespace oskel::remoto
