#pragma once
// A stand-in for the Oskel Hub: HTTPS on a loopback port the system picks, with a
// certificate made at start (for 127.0.0.1 and localhost). It speaks the three calls as the
// real hub does — registration by a one-time code, the status push with its reply (edits
// repeated until acknowledged, the document date, remote settings with their version, the
// site's data, a command until it is reported done) and the PDF upload — checks the site
// key on every call, records everything it received, and can be told to misbehave: error
// statuses, slow answers, answers that are not JSON, oversized bodies, dropped connections.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace oskel::teste {

using JsonHub = nlohmann::ordered_json;

class HubFalso {
 public:
  enum class Rota { registro, status, documento };

  // One misbehaviour, for one request of its route.
  struct Falha {
    int status = 0;          // answer this HTTP status (with a JSON "erro" body) when not 0
    bool lixo = false;       // a body that is not JSON (with `status`, or else with 200)
    std::size_t enorme = 0;  // 200 with a JSON body of about this many bytes
    int atraso_ms = 0;       // wait this long first (a slow or silent hub)
    bool derrubar = false;   // close the connection without answering
    std::string corpo;       // 200 with exactly this body (when not empty)
  };

  struct Pedido {
    Rota rota;
    std::string autorizacao;  // the Authorization header as sent
    std::string tipo;         // Content-Type
    std::string agente;       // User-Agent
    std::string corpo;
    JsonHub json;  // the body parsed, when it is JSON
    std::chrono::system_clock::time_point quando;
  };

  // Serves on 127.0.0.1 at once; `codigo` is the installation code it accepts (normalised
  // form) and `chave` the site key it hands out for it.
  explicit HubFalso(std::string codigo = "AB12-CD34-EF56", std::string chave = "cxp_teste_9f3a1c");
  ~HubFalso();
  HubFalso(const HubFalso&) = delete;
  HubFalso& operator=(const HubFalso&) = delete;

  int porta() const;
  // "https://127.0.0.1:<port>/functions/v1", what OSKEL_HUB is set to.
  std::string base() const;
  const std::string& certificado_pem() const;
  // Writes the certificate where OSKEL_HUB_CA can name it.
  void gravar_certificado(const std::filesystem::path& arquivo) const;

  // ---- what it answers -------------------------------------------------------------
  void definir_local(JsonHub local_id, std::string nome, JsonHub cliente = nullptr);
  // The registration reply's url_envio; empty leaves it out.
  void definir_url_envio(std::string url);
  // The key the registration hands out (e.g. one without the fixed prefix).
  void definir_chave(std::string chave);
  // Edits sent with every reply until a push acknowledges their ids.
  void adicionar_alteracao(JsonHub alteracao);
  void definir_config(JsonHub config, JsonHub versao);
  void definir_dados_local(JsonHub local);  // the reply's hub.local
  // "inventario" or "reiniciar", sent until a push reports it in comando_ok.
  void definir_comando(std::string comando);
  // Forgets the stored document (doc_atualizado_em goes back to null).
  void esquecer_documento();
  // Misbehaviours, one per request of the route, in order.
  void falhar(Rota rota, std::vector<Falha> falhas);
  // A misbehaviour for every request of the route until cleared (nullopt).
  void falhar_sempre(Rota rota, std::optional<Falha> falha);

  // ---- what it received ------------------------------------------------------------
  std::vector<Pedido> pedidos(std::optional<Rota> rota = std::nullopt) const;
  std::size_t total(Rota rota) const;
  // Waits until `n` requests of the route have arrived; false after `prazo`.
  bool esperar(Rota rota, std::size_t n, std::chrono::milliseconds prazo) const;
  // The last document stored (raw PDF bytes); empty before any.
  std::string documento() const;
  // What the last push acknowledged in alteracoes_erro, by id.
  JsonHub erros_recebidos() const;

  struct Estado;

 private:
  std::shared_ptr<Estado> estado_;
};

}  // namespace oskel::teste
