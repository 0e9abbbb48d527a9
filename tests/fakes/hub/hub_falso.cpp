#include "hub_falso.hpp"

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace oskel::teste {

namespace {

using Relogio = std::chrono::system_clock;

std::string iso_agora() {
  auto t = Relogio::to_time_t(Relogio::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A self-signed authority certificate for 127.0.0.1 and localhost, with its key.
struct Credencial {
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave{nullptr, EVP_PKEY_free};
  std::string pem;
};

void extensao(X509* cert, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (!ext) throw std::runtime_error("extensão do certificado recusada");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Wine's certificate check (crypt32) takes an ECDSA signature whose r or s is shorter than the
// curve's 32 bytes for a bad one: about one certificate in 128 would fail the Wine tests.
bool assinatura_de_tamanho_inteiro(const X509* x) {
  const ASN1_BIT_STRING* assinatura = nullptr;
  X509_get0_signature(&assinatura, nullptr, x);
  const unsigned char* p = assinatura->data;
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, assinatura->length),
                                                             ECDSA_SIG_free);
  return sig && BN_num_bytes(ECDSA_SIG_get0_r(sig.get())) == 32 && BN_num_bytes(ECDSA_SIG_get0_s(sig.get())) == 32;
}

Credencial gerar_credencial() {
  Credencial c;
  c.chave.reset(EVP_EC_gen("P-256"));
  c.cert.reset(X509_new());
  if (!c.chave || !c.cert) throw std::runtime_error("não foi possível gerar o certificado do hub");
  X509* x = c.cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(Relogio::now().time_since_epoch().count() & 0x7fffffff));
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
  X509_set_pubkey(x, c.chave.get());
  X509_NAME* nome = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Oskel Hub de teste"),
                             -1, -1, 0);
  X509_set_issuer_name(x, nome);
  extensao(x, NID_basic_constraints, "critical,CA:TRUE");
  extensao(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
  extensao(x, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  for (int tentativa = 0;; ++tentativa) {
    if (X509_sign(x, c.chave.get(), EVP_sha256()) == 0)
      throw std::runtime_error("falha ao assinar o certificado do hub");
    if (assinatura_de_tamanho_inteiro(x) || tentativa == 100) break;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), x);
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio.get(), &dados);
  c.pem.assign(dados, static_cast<std::size_t>(n));
  return c;
}

}  // namespace

struct HubFalso::Estado {
  Credencial credencial;
  std::unique_ptr<httplib::SSLServer> servidor;
  std::thread fio;
  int porta = 0;

  mutable std::mutex trava;
  mutable std::condition_variable mudou;
  bool parando = false;

  std::string codigo, chave;
  JsonHub local_id = "local-1";
  std::string nome_local = "Condomínio Jardim das Acácias";
  JsonHub cliente = nullptr;
  std::string url_envio;
  std::vector<JsonHub> alteracoes;  // pending until acknowledged
  JsonHub config = nullptr, config_versao = nullptr, dados_local = nullptr;
  std::string comando;
  std::string documento;
  JsonHub doc_em = nullptr;
  JsonHub erros = JsonHub::object();
  std::map<Rota, std::deque<Falha>> falhas;
  std::map<Rota, Falha> sempre;
  std::vector<Pedido> pedidos;

  // Sleeps, but wakes up when the server stops.
  void dormir(int ms) {
    std::unique_lock lk(trava);
    mudou.wait_for(lk, std::chrono::milliseconds(ms), [&] { return parando; });
  }

  std::optional<Falha> proxima_falha(Rota r) {
    if (auto it = falhas.find(r); it != falhas.end() && !it->second.empty()) {
      auto f = it->second.front();
      it->second.pop_front();
      return f;
    }
    if (auto it = sempre.find(r); it != sempre.end()) return it->second;
    return std::nullopt;
  }

  // Records the request; answers the misbehaviour if one is due (true: answered).
  bool receber(Rota rota, const httplib::Request& req, httplib::Response& res) {
    Pedido p;
    p.rota = rota;
    p.autorizacao = req.get_header_value("Authorization");
    p.tipo = req.get_header_value("Content-Type");
    p.agente = req.get_header_value("User-Agent");
    p.corpo = req.body;
    p.json = JsonHub::parse(req.body, nullptr, false);
    if (p.json.is_discarded()) p.json = nullptr;
    p.quando = Relogio::now();
    std::optional<Falha> falha;
    {
      std::lock_guard lk(trava);
      pedidos.push_back(std::move(p));
      falha = proxima_falha(rota);
    }
    mudou.notify_all();
    if (!falha) return false;
    if (falha->atraso_ms > 0) dormir(falha->atraso_ms);
    if (falha->derrubar) {
      // Headers promising a body that never comes: the connection closes mid-answer.
      res.set_content_provider(1000, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return true;
    }
    if (falha->status) {
      res.status = falha->status;
      if (falha->lixo)
        res.set_content("<html>erro " + std::to_string(falha->status) + " do proxy</html>", "text/html");
      else
        res.set_content("{\"erro\": \"falha simulada " + std::to_string(falha->status) + "\"}", "application/json");
      return true;
    }
    if (!falha->corpo.empty()) {
      res.set_content(falha->corpo, "application/json");
      return true;
    }
    if (falha->lixo) {
      res.set_content("<html>502 Bad Gateway (proxy)</html>", "text/html");
      return true;
    }
    if (falha->enorme) {
      std::string corpo = "{\"hub\": {\"lixo\": \"" + std::string(falha->enorme, 'x') + "\"}}";
      res.set_content(corpo, "application/json");
      return true;
    }
    return false;  // only a delay: answer normally
  }

  bool autorizado(const httplib::Request& req) {
    std::lock_guard lk(trava);
    return !chave.empty() && req.get_header_value("Authorization") == "Bearer " + chave;
  }

  void registro(const httplib::Request& req, httplib::Response& res) {
    if (receber(Rota::registro, req, res)) return;
    auto j = JsonHub::parse(req.body, nullptr, false);
    std::lock_guard lk(trava);
    if (!j.is_object() || !j.contains("codigo") || j["codigo"] != codigo) {
      res.status = 404;
      res.set_content(R"({"erro": "Código de instalação inválido ou expirado."})", "application/json");
      return;
    }
    JsonHub r = {{"chave", chave}, {"nome", nome_local}, {"local_id", local_id}};
    if (!url_envio.empty()) r["url_envio"] = url_envio;
    if (!cliente.is_null()) r["cliente"] = cliente;
    res.set_content(r.dump(), "application/json");
  }

  void status(const httplib::Request& req, httplib::Response& res) {
    if (receber(Rota::status, req, res)) return;
    if (!autorizado(req)) {
      res.status = 401;
      res.set_content(R"({"erro": "chave inválida"})", "application/json");
      return;
    }
    auto j = JsonHub::parse(req.body, nullptr, false);
    std::lock_guard lk(trava);
    if (j.is_object()) {
      if (j.contains("alteracoes_ok") && j["alteracoes_ok"].is_array()) {
        for (const auto& id : j["alteracoes_ok"])
          alteracoes.erase(std::remove_if(alteracoes.begin(), alteracoes.end(),
                                          [&](const JsonHub& a) { return a.value("id", JsonHub()) == id; }),
                           alteracoes.end());
        erros = j.value("alteracoes_erro", JsonHub::object());
      }
      if (!comando.empty() && j.value("comando_ok", JsonHub()) == comando) comando.clear();
    }
    JsonHub hub = JsonHub::object();
    hub["alteracoes"] = alteracoes;
    hub["doc_atualizado_em"] = doc_em;
    if (!config.is_null()) {
      hub["config"] = config;
      hub["config_versao"] = config_versao;
    }
    if (!dados_local.is_null()) hub["local"] = dados_local;
    if (!comando.empty()) hub["comando"] = comando;
    res.set_content(JsonHub{{"ok", true}, {"hub", hub}}.dump(), "application/json");
  }

  void documento_(const httplib::Request& req, httplib::Response& res) {
    if (receber(Rota::documento, req, res)) return;
    if (!autorizado(req)) {
      res.status = 401;
      res.set_content("chave inválida", "text/plain");
      return;
    }
    if (req.body.rfind("%PDF-", 0) != 0) {
      res.status = 400;
      res.set_content("o corpo não é um PDF", "text/plain");
      return;
    }
    std::lock_guard lk(trava);
    documento = req.body;
    doc_em = iso_agora();
    res.set_content(R"({"ok": true})", "application/json");
  }
};

HubFalso::HubFalso(std::string codigo, std::string chave) : estado_(std::make_shared<Estado>()) {
  auto& e = *estado_;
  e.codigo = std::move(codigo);
  e.chave = std::move(chave);
  e.credencial = gerar_credencial();
  e.servidor = std::make_unique<httplib::SSLServer>(e.credencial.cert.get(), e.credencial.chave.get());
  if (!e.servidor->is_valid()) throw std::runtime_error("o hub de teste não pôde iniciar o TLS");
  Estado* p = estado_.get();
  e.servidor->Post("/functions/v1/corvexa-registro",
                   [p](const httplib::Request& q, httplib::Response& r) { p->registro(q, r); });
  e.servidor->Post("/functions/v1/corvexa", [p](const httplib::Request& q, httplib::Response& r) { p->status(q, r); });
  e.servidor->Post("/functions/v1/corvexa-doc",
                   [p](const httplib::Request& q, httplib::Response& r) { p->documento_(q, r); });
  e.servidor->set_keep_alive_max_count(100);
  e.porta = e.servidor->bind_to_any_port("127.0.0.1");
  if (e.porta <= 0) throw std::runtime_error("o hub de teste não conseguiu uma porta");
  e.fio = std::thread([p] { p->servidor->listen_after_bind(); });
}

HubFalso::~HubFalso() {
  {
    std::lock_guard lk(estado_->trava);
    estado_->parando = true;
  }
  estado_->mudou.notify_all();
  estado_->servidor->stop();
  if (estado_->fio.joinable()) estado_->fio.join();
}

int HubFalso::porta() const { return estado_->porta; }
std::string HubFalso::base() const { return "https://127.0.0.1:" + std::to_string(porta()) + "/functions/v1"; }
const std::string& HubFalso::certificado_pem() const { return estado_->credencial.pem; }

void HubFalso::gravar_certificado(const std::filesystem::path& arquivo) const {
  std::ofstream(arquivo, std::ios::binary) << certificado_pem();
}

void HubFalso::definir_local(JsonHub local_id, std::string nome, JsonHub cliente) {
  std::lock_guard lk(estado_->trava);
  estado_->local_id = std::move(local_id);
  estado_->nome_local = std::move(nome);
  estado_->cliente = std::move(cliente);
}
void HubFalso::definir_url_envio(std::string url) {
  std::lock_guard lk(estado_->trava);
  estado_->url_envio = std::move(url);
}
void HubFalso::definir_chave(std::string chave) {
  std::lock_guard lk(estado_->trava);
  estado_->chave = std::move(chave);
}
void HubFalso::adicionar_alteracao(JsonHub alteracao) {
  std::lock_guard lk(estado_->trava);
  estado_->alteracoes.push_back(std::move(alteracao));
}
void HubFalso::definir_config(JsonHub config, JsonHub versao) {
  std::lock_guard lk(estado_->trava);
  estado_->config = std::move(config);
  estado_->config_versao = std::move(versao);
}
void HubFalso::definir_dados_local(JsonHub local) {
  std::lock_guard lk(estado_->trava);
  estado_->dados_local = std::move(local);
}
void HubFalso::definir_comando(std::string comando) {
  std::lock_guard lk(estado_->trava);
  estado_->comando = std::move(comando);
}
void HubFalso::esquecer_documento() {
  std::lock_guard lk(estado_->trava);
  estado_->documento.clear();
  estado_->doc_em = nullptr;
}
void HubFalso::falhar(Rota rota, std::vector<Falha> falhas) {
  std::lock_guard lk(estado_->trava);
  auto& fila = estado_->falhas[rota];
  fila.insert(fila.end(), falhas.begin(), falhas.end());
}
void HubFalso::falhar_sempre(Rota rota, std::optional<Falha> falha) {
  std::lock_guard lk(estado_->trava);
  if (falha)
    estado_->sempre[rota] = *falha;
  else
    estado_->sempre.erase(rota);
}

std::vector<HubFalso::Pedido> HubFalso::pedidos(std::optional<Rota> rota) const {
  std::lock_guard lk(estado_->trava);
  std::vector<Pedido> r;
  for (const auto& p : estado_->pedidos)
    if (!rota || p.rota == *rota) r.push_back(p);
  return r;
}

std::size_t HubFalso::total(Rota rota) const { return pedidos(rota).size(); }

bool HubFalso::esperar(Rota rota, std::size_t n, std::chrono::milliseconds prazo) const {
  std::unique_lock lk(estado_->trava);
  return estado_->mudou.wait_for(lk, prazo, [&] {
    return static_cast<std::size_t>(std::count_if(estado_->pedidos.begin(), estado_->pedidos.end(),
                                                  [&](const Pedido& p) { return p.rota == rota; })) >= n;
  });
}

std::string HubFalso::documento() const {
  std::lock_guard lk(estado_->trava);
  return estado_->documento;
}

JsonHub HubFalso::erros_recebidos() const {
  std::lock_guard lk(estado_->trava);
  return estado_->erros;
}

}  // namespace oskel::teste
