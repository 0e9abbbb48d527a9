#pragma once
// The monitoring status made readable from outside, three ways: the status file
// (status.json, rewritten on every refresh), a small HTTP server on the local network
// (GET /status and /health, CORS open) — both by `Publicador` — and a push by HTTP POST to
// the hub, whose reply carries the hub's edits, settings and commands back — `EnviadorNuvem`.
// Both take their content from a provider, in practice Monitor::status_remoto.
//
//   remoto::Publicador pub([&] { return monitor.status_remoto(); }, 8787, pasta / "status.json");
//   pub.escrever_arquivo();
//   pub.iniciar_http();                      // throws ErroPublicacao when the port is taken
//   remoto::EnviadorNuvem nuvem(url, token);
//   if (nuvem.enviar(documento)) usar(nuvem.resposta_hub()); else log(nuvem.ultimo_erro());
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/json_util.hpp"
#include "core/base/tempo.hpp"

namespace oskel::remoto {

inline constexpr int PORTA_PADRAO = 8787;
inline constexpr double TIMEOUT_ENVIO = 8.0;
inline constexpr std::string_view USER_AGENT = "CorvexaPro/monitor";
inline constexpr std::string_view TIPO_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view CORPO_SAUDE = "{\"ok\": true}";
inline constexpr std::string_view CORPO_SEM_ROTA = "{\"erro\": \"rota nao encontrada\"}";
inline constexpr std::string_view ERRO_SEM_URL = "URL da nuvem não configurada.";

// The local server could not start (the port is in use, say); the text says why.
class ErroPublicacao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Fornecedor = std::function<Json()>;

// The provider's document as JSON text, two-space indent, non-ASCII kept; when the provider
// or the serialisation fails, the compact {"erro": "<its text>"}.
std::string texto_documento(const Fornecedor& fornecedor);

class Publicador {
 public:
  // `porta` 0 lets the system pick one (see porta()). No `arquivo`: no status file.
  explicit Publicador(Fornecedor fornecedor, int porta = PORTA_PADRAO,
                      std::optional<std::filesystem::path> arquivo = std::nullopt);
  ~Publicador();
  Publicador(const Publicador&) = delete;
  Publicador& operator=(const Publicador&) = delete;

  // Writes the document over the status file (atomically), when there is one; a failure
  // (folder missing, file locked) is ignored.
  void escrever_arquivo();
  // Listens on 0.0.0.0:porta (core/base/servidor_http: every request bounded before it is
  // read, pipelined ones answered in order, connections capped); nothing when already
  // listening. Throws ErroPublicacao when the port cannot be opened.
  void iniciar_http();
  // Stops and closes the server and its connections, if any, and waits for its threads;
  // never fails.
  void parar_http();
  bool http_ativo() const;

  // The port asked for; once listening on port 0, the one the system picked.
  int porta() const { return porta_; }
  const std::optional<std::filesystem::path>& arquivo() const { return arquivo_; }

 private:
  struct Servidor;
  Fornecedor fornecedor_;
  std::atomic<int> porta_;
  const int porta_pedida_;
  std::optional<std::filesystem::path> arquivo_;
  mutable std::mutex controle_;
  std::unique_ptr<Servidor> servidor_;
};

class EnviadorNuvem {
 public:
  // `url` and `token` are trimmed; an empty token sends no Authorization header.
  // `timeout`: seconds for the whole push.
  explicit EnviadorNuvem(std::string url, std::string token = {}, double timeout = TIMEOUT_ENVIO);

  const std::string& url() const { return url_; }
  const std::string& token() const { return token_; }
  double timeout() const { return timeout_; }
  // A PEM file of the authorities trusted for the hub's certificate in place of the
  // system's (a self-hosted hub); empty: the system's.
  void confiar_em(std::string autoridades) { autoridades_ = std::move(autoridades); }
  const std::string& autoridades() const { return autoridades_; }

  // True when the URL, lower-cased, begins with http:// or https://.
  bool ativo() const;
  // POSTs the payload as compact JSON (User-Agent "CorvexaPro/monitor", the bearer token);
  // true when the server answered 2xx. Never throws: the outcome is also in ultimo_erro.
  bool enviar(const Json& payload);

  // Local time of the last accepted push.
  std::optional<tempo::Instante> ultimo_ok() const { return ultimo_ok_; }
  // Why the last push failed; empty after an accepted one.
  const std::string& ultimo_erro() const { return ultimo_erro_; }
  // The parsed reply of the last accepted push (null for an empty body), nothing when its
  // body was not JSON; kept as it was after a failed push.
  const std::optional<Json>& ultima_resposta() const { return ultima_resposta_; }
  // The `hub` object of that reply: the edits, document date, settings, site data and
  // command the hub sends back; an empty object when the reply has none.
  Json resposta_hub() const;

 private:
  std::string url_;
  std::string token_;
  double timeout_;
  std::string autoridades_;
  std::optional<tempo::Instante> ultimo_ok_;
  std::string ultimo_erro_;
  std::optional<Json> ultima_resposta_;
};

namespace detalhe {
// A push reply's body as ultima_resposta keeps it: null for a blank body, nothing when it is
// not JSON (or nests deeper than PROFUNDIDADE_MAXIMA).
std::optional<Json> ler_resposta(std::string_view corpo);
// Its `hub` object, as resposta_hub gives it.
Json hub_da_resposta(const std::optional<Json>& resposta);
}  // namespace detalhe

}  // namespace oskel::remoto
