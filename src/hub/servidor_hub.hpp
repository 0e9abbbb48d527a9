#pragma once
// The running hub: the storage, the agent's calls and the dashboard behind one HTTP server,
// and the background work (sites gone quiet, alerts to the webhook, old raw pushes). The log
// gets one line per request (method, path, status, time, source) and never a header, a
// cookie or a body.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/servidor_http.hpp"
#include "hub/armazem.hpp"
#include "hub/config_hub.hpp"
#include "hub/painel.hpp"
#include "hub/protocolo.hpp"

namespace oskel::central {

using Log = std::function<void(const std::string&)>;

// The webhook call of one alert: true when it answered 2xx.
bool chamar_webhook(const std::string& url, const Json& corpo, std::string* erro = nullptr);

class ServidorHub {
 public:
  // Opens the database (migrating it) and the documents folder; throws with the reason.
  ServidorHub(ConfigHub config, Log log);
  ~ServidorHub();
  ServidorHub(const ServidorHub&) = delete;
  ServidorHub& operator=(const ServidorHub&) = delete;

  // Starts serving and the background work; returns the port.
  std::uint16_t iniciar();
  void parar();

  Armazem& armazem() { return *armazem_; }
  std::variant<Resposta, std::size_t> triagem(const Pedido& p);
  Resposta tratar(const Pedido& p);
  // One round of the background work, at once (tests).
  void trabalhar();

 private:
  void laco_de_fundo();
  void enviar_alertas();

  ConfigHub config_;
  Log log_;
  std::unique_ptr<Armazem> armazem_;
  std::unique_ptr<Protocolo> protocolo_;
  std::unique_ptr<Painel> painel_;
  std::unique_ptr<servidor_http::Servidor> servidor_;
  std::thread fundo_;
  std::mutex m_;
  std::condition_variable cv_;
  bool parando_ = false;
  std::mutex trabalho_;
};

}  // namespace oskel::central
