#include "core/monitoramento/remoto.hpp"

#include <condition_variable>
#include <vector>

#include "core/base/servidor_http.hpp"
#include "core/base/texto.hpp"
#include "core/monitoramento/cliente_http.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::remoto {

namespace {

constexpr std::string_view CORPO_METODO = "{\"erro\": \"metodo nao suportado\"}";

// What one client may make the server hold: a request line, headers and a body (ignored) of
// a size no page or script needs more of; 32 KB of memory per connection for reading them.
// Up to 2,048 connections at once (the oldest idle one makes room for a newcomer), each
// closed after 5 s without traffic; four threads serve them all (a request waiting for the
// document holds none of them).
servidor_http::Limites limites_do_status() {
  servidor_http::Limites l;
  l.linha = 8192;
  l.cabecalho = 8192;
  l.cabecalhos = 64;
  l.corpo = 64 * 1024;
  l.memoria_conexao = 32 * 1024;
  l.conexoes = 2048;
  l.fios = 4;
  l.ocioso = std::chrono::seconds(5);
  return l;
}

// The route of a request path: without trailing slashes.
std::string rota_de(std::string_view caminho) {
  std::string rota(caminho);
  while (!rota.empty() && rota.back() == '/') rota.pop_back();
  return rota;
}

servidor_http::Resposta resposta_json(int status, std::string_view corpo) {
  servidor_http::Resposta r;
  r.status = status;
  r.tipo = std::string(TIPO_JSON);
  r.corpo = std::string(corpo);
  r.cabecalhos = {{"Access-Control-Allow-Origin", "*"}};
  return r;
}

// Requests that arrive together share one document: each gets one whose build started after
// it arrived (so it is as fresh as one of its own), builds run one at a time on a thread of
// their own, and a request waiting for one holds no thread of the server. A thousand clients
// then cost one document per build, not a thousand.
class DocumentoCompartilhado {
 public:
  using Entrega = std::function<void(std::shared_ptr<const std::string>)>;

  explicit DocumentoCompartilhado(const Fornecedor& f) : fornecedor_(f), fio_([this] { construir(); }) {}
  ~DocumentoCompartilhado() {
    {
      std::lock_guard l(m_);
      fim_ = true;
    }
    cv_.notify_all();
    fio_.join();
  }

  // `entrega` is called, on the builder's thread, with the next document built.
  void pedir(Entrega entrega) {
    {
      std::lock_guard l(m_);
      espera_.push_back(std::move(entrega));
    }
    cv_.notify_one();
  }

 private:
  void construir() {
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [&] { return fim_ || !espera_.empty(); });
      if (fim_) return;  // the server has already dropped whoever still waits
      std::vector<Entrega> lote;
      lote.swap(espera_);
      l.unlock();
      std::shared_ptr<const std::string> texto;
      try {
        texto = std::make_shared<const std::string>(texto_documento(fornecedor_));
      } catch (...) {
        texto = std::make_shared<const std::string>("{\"erro\":\"falha desconhecida\"}");
      }
      for (auto& e : lote) {
        try {
          e(texto);
        } catch (...) {
        }
      }
      l.lock();
    }
  }

  const Fornecedor& fornecedor_;
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
  std::vector<Entrega> espera_;
  std::thread fio_;  // last: it starts once the rest is ready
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
  DocumentoCompartilhado documento;
  std::unique_ptr<servidor_http::Servidor> http;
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
  const std::string erro_porta = "não foi possível abrir a porta " + std::to_string(porta_pedida_) +
                                 " (em uso por outro programa ou não permitida)";
  if (porta_pedida_ < 0 || porta_pedida_ > 65535) throw ErroPublicacao(erro_porta);
  plataforma::elevar_limite_descritores();  // one descriptor per client
  auto s = std::make_unique<Servidor>(fornecedor_);
  auto& documento = s->documento;
  // GET by its route; any other method 501, before its body is read. Nothing is logged.
  auto triagem = [](const servidor_http::Pedido& p) -> std::variant<servidor_http::Resposta, std::size_t> {
    if (p.metodo != "GET") return resposta_json(501, CORPO_METODO);
    return limites_do_status().corpo;
  };
  auto tratador = [&documento](const servidor_http::Pedido& p, servidor_http::Responder responder) {
    const std::string rota = rota_de(p.caminho);
    if (rota.empty() || rota == "/status") {
      documento.pedir([responder = std::move(responder)](std::shared_ptr<const std::string> texto) {
        auto r = resposta_json(200, {});
        r.corpo_compartilhado = std::move(texto);  // one text for every client that asked with it
        responder(std::move(r));
      });
    } else if (rota == "/health") {
      responder(resposta_json(200, CORPO_SAUDE));
    } else {
      responder(resposta_json(404, CORPO_SEM_ROTA));
    }
  };
  s->http = std::make_unique<servidor_http::Servidor>(limites_do_status(), servidor_http::TratadorAdiado(tratador),
                                                      triagem);
  try {
    porta_ = s->http->ouvir("0.0.0.0", static_cast<std::uint16_t>(porta_pedida_));
  } catch (const servidor_http::ErroServidorHttp&) {
    throw ErroPublicacao(erro_porta);
  }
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
    s->http->parar();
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
  p.autoridades = autoridades_;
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
