#include "hub/servidor_hub.hpp"

#include <curl/curl.h>

#include <chrono>

#include "core/base/texto.hpp"
#include "core/base/versao.hpp"

namespace oskel::central {

namespace {

using Relogio = std::chrono::steady_clock;

constexpr auto PERIODO_SEM_CONTATO = std::chrono::seconds(15);
constexpr auto PERIODO_ALERTAS = std::chrono::seconds(2);
constexpr auto PERIODO_LIMPEZA = std::chrono::minutes(10);

// A path as the log shows it: no control characters, not too long.
std::string para_log(std::string_view s) {
  std::string r;
  for (char c : s.substr(0, 200)) r += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return r;
}

std::size_t descartar(char*, std::size_t tamanho, std::size_t n, void*) { return tamanho * n; }

}  // namespace

bool chamar_webhook(const std::string& url, const Json& corpo, std::string* erro) {
  static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!iniciado) {
    if (erro) *erro = "libcurl não iniciou";
    return false;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) return false;
  auto texto = corpo.dump(-1, ' ', false, Json::error_handler_t::replace);
  curl_slist* cabecalhos = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, texto.c_str());
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(texto.size()));
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabecalhos);
  std::string agente = "OskelHub/" + std::string(versao::VERSAO);
  curl_easy_setopt(c.get(), CURLOPT_USERAGENT, agente.c_str());
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, descartar);
  auto rc = curl_easy_perform(c.get());
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(cabecalhos);
  if (rc != CURLE_OK) {
    if (erro) *erro = curl_easy_strerror(rc);
    return false;
  }
  if (status < 200 || status > 299) {
    if (erro) *erro = "HTTP " + std::to_string(status);
    return false;
  }
  return true;
}

ServidorHub::ServidorHub(ConfigHub config, Log log) : config_(std::move(config)), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string&) {};
  std::error_code ec;
  std::filesystem::create_directories(config_.pasta_documentos, ec);
  if (ec)
    throw ErroConfigHub("Não foi possível criar a pasta de documentos " + utf8_caminho(config_.pasta_documentos) + ": " +
                        ec.message());
  OpcoesArmazem oa;
  oa.pasta_documentos = config_.pasta_documentos;
  oa.prefixo_chave = OSKEL_HUB_PREFIXO_CHAVE;
  oa.validade_codigo_s = Segundos{config_.validade_codigo_horas} * 3600;
  oa.limite_tentativas = config_.limite_tentativas;
  oa.janela_tentativas_s = Segundos{config_.janela_tentativas_min} * 60;
  oa.retencao_envios_s = Segundos{config_.retencao_envios_horas} * 3600;
  oa.documentos_por_local = config_.documentos_por_local;
  oa.alertas = !texto_util::aparar(config_.webhook_url).empty();
  armazem_ = std::make_unique<Armazem>(Banco::abrir(config_.banco, config_.conexoes_banco), oa);

  OpcoesProtocolo op;
  op.limite_envio = static_cast<std::size_t>(config_.limite_envio_mb) << 20;
  op.limite_documento = static_cast<std::size_t>(config_.limite_documento_mb) << 20;
  op.url_publica = config_.url_publica;
  op.atras_de_proxy = config_.atras_de_proxy;
  protocolo_ = std::make_unique<Protocolo>(*armazem_, op);

  OpcoesPainel opp;
  opp.cookie_seguro = config_.cookie_seguro.value_or(config_.tls());
  opp.atras_de_proxy = config_.atras_de_proxy;
  painel_ = std::make_unique<Painel>(*armazem_, opp);
}

ServidorHub::~ServidorHub() { parar(); }

std::variant<Resposta, std::size_t> ServidorHub::triagem(const Pedido& p) {
  std::variant<Resposta, std::size_t> r;
  try {
    r = Protocolo::eh_rota(p.caminho) ? protocolo_->triagem(p) : painel_->triagem(p);
  } catch (const ErroBanco& e) {
    log_("Banco de dados: " + std::string(e.what()));
    r = erro_json(503, "Banco de dados do hub indisponível. Tente de novo em instantes.");
  }
  // Refused before the body: logged here, as tratar() never sees it.
  if (auto* recusa = std::get_if<Resposta>(&r))
    log_(p.metodo + " " + para_log(p.caminho) + " " + std::to_string(recusa->status) + " (antes do corpo) " +
         origem_de(p, config_.atras_de_proxy));
  return r;
}

Resposta ServidorHub::tratar(const Pedido& p) {
  auto inicio = Relogio::now();
  Resposta r;
  try {
    r = Protocolo::eh_rota(p.caminho) ? protocolo_->tratar(p) : painel_->tratar(p);
  } catch (const ErroBanco& e) {
    log_("Banco de dados: " + std::string(e.what()));
    r = erro_json(503, "Banco de dados do hub indisponível. Tente de novo em instantes.");
  } catch (const std::exception& e) {
    log_("Erro ao atender " + para_log(p.caminho) + ": " + e.what());
    r = erro_json(500, "Erro interno do hub.");
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
  log_(p.metodo + " " + para_log(p.caminho) + " " + std::to_string(r.status) + " " + std::to_string(ms) + " ms " +
       origem_de(p, config_.atras_de_proxy));
  return r;
}

std::uint16_t ServidorHub::iniciar() {
  servidor_http::Limites limites;
  limites.fios = static_cast<unsigned>(config_.fios);
  limites.conexoes = config_.conexoes;
  limites.corpo = 64 * 1024;
  servidor_ = std::make_unique<servidor_http::Servidor>(
      limites, [this](const Pedido& p) { return tratar(p); }, [this](const Pedido& p) { return triagem(p); });
  std::optional<servidor_http::Tls> tls;
  if (config_.tls()) tls = servidor_http::ler_tls(config_.tls_certificado, config_.tls_chave);
  auto porta = servidor_->ouvir(config_.endereco, static_cast<std::uint16_t>(config_.porta), tls);
  {
    std::lock_guard lk(m_);
    parando_ = false;
  }
  fundo_ = std::thread([this] { laco_de_fundo(); });
  return porta;
}

void ServidorHub::parar() {
  {
    std::lock_guard lk(m_);
    parando_ = true;
  }
  cv_.notify_all();
  if (fundo_.joinable()) fundo_.join();
  if (servidor_) servidor_->parar();
}

void ServidorHub::trabalhar() {
  std::lock_guard lk(trabalho_);
  if (auto n = armazem_->marcar_sem_contato()) log_(std::to_string(n) + " local(is) sem contato.");
  enviar_alertas();
  armazem_->limpar();
}

void ServidorHub::enviar_alertas() {
  auto url = texto_util::aparar(config_.webhook_url);
  if (url.empty()) return;
  for (;;) {
    auto alertas = armazem_->tomar_alertas(20);
    if (alertas.empty()) return;
    for (const auto& a : alertas) {
      std::string erro;
      bool ok = chamar_webhook(url, a.corpo, &erro);
      armazem_->concluir_alerta(a.id, ok, a.tentativas + 1);
      if (!ok) log_("Alerta " + std::to_string(a.id) + " não entregue ao webhook: " + erro);
    }
    if (alertas.size() < 20) return;
  }
}

void ServidorHub::laco_de_fundo() {
  auto proximo_contato = Relogio::now(), proximo_alerta = Relogio::now(), proxima_limpeza = Relogio::now();
  std::unique_lock lk(m_);
  while (!parando_) {
    lk.unlock();
    auto agora = Relogio::now();
    try {
      std::lock_guard t(trabalho_);
      if (agora >= proximo_contato) {
        proximo_contato = agora + PERIODO_SEM_CONTATO;
        if (auto n = armazem_->marcar_sem_contato()) log_(std::to_string(n) + " local(is) sem contato.");
      }
      if (agora >= proximo_alerta) {
        proximo_alerta = agora + PERIODO_ALERTAS;
        enviar_alertas();
      }
      if (agora >= proxima_limpeza) {
        proxima_limpeza = agora + PERIODO_LIMPEZA;
        armazem_->limpar();
      }
    } catch (const std::exception& e) {
      log_(std::string("Trabalho de fundo: ") + e.what());
    }
    lk.lock();
    cv_.wait_for(lk, std::chrono::seconds(1), [&] { return parando_; });
  }
}

}  // namespace oskel::central
