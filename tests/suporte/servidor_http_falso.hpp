#pragma once
// A loopback HTTP server for tests of our HTTP clients (the recorder client, the hub push):
// fixed answers per request target (path and query exactly as they arrived), optional
// Digest or Basic protection, a delay per answer, and a record of what came in. Listens on a
// port the system picks; stopped and joined when destroyed.
#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "windows/wine.hpp"
#endif

namespace oskel::teste {

// How the recorder fakes protect their pages: Digest, as recorders do, except under Wine,
// whose SSPI (what libcurl's Digest goes through on Windows) does not implement it.
inline std::string esquema_gravador() {
#ifdef _WIN32
  if (sob_wine()) return "Basic";
#endif
  return "Digest";
}

struct RespostaFalsa {
  int status = 200;
  std::string corpo;
  std::string tipo = "text/plain;charset=utf-8";
  std::map<std::string, std::string> cabecalhos;  // further headers (a redirect's Location)
};

struct PedidoRecebido {
  std::string metodo;
  std::string alvo;  // as it arrived: path and query, nothing decoded
  std::map<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;
};

class ServidorHttpFalso {
 public:
  // `esquema`: "Digest", "Basic" or "" (nothing protected).
  explicit ServidorHttpFalso(std::string esquema = "", std::string usuario = "admin", std::string senha = "admin123")
      : esquema_(std::move(esquema)), usuario_(std::move(usuario)), senha_(std::move(senha)) {
    // Handlers, not the pre-routing hook: the body is read only after that hook.
    auto tratar = [this](const httplib::Request& req, httplib::Response& res) { atender(req, res); };
    http_.Get(".*", tratar);
    http_.Post(".*", tratar);
    porta_ = http_.bind_to_any_port("127.0.0.1");
    fio_ = std::thread([this] { http_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !http_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ServidorHttpFalso() {
    http_.stop();
    fio_.join();
  }
  ServidorHttpFalso(const ServidorHttpFalso&) = delete;
  ServidorHttpFalso& operator=(const ServidorHttpFalso&) = delete;

  int porta() const { return porta_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }

  // The answer to one target (path and query); other targets get `padrao`.
  void responder(const std::string& alvo, RespostaFalsa r) {
    std::lock_guard l(m_);
    paginas_[alvo] = std::move(r);
  }
  void responder(const std::string& alvo, const std::string& corpo) { responder(alvo, RespostaFalsa{200, corpo}); }
  void padrao(RespostaFalsa r) {
    std::lock_guard l(m_);
    padrao_ = std::move(r);
  }
  void esquecer(const std::string& alvo) {
    std::lock_guard l(m_);
    paginas_.erase(alvo);
  }
  void atrasar(std::chrono::milliseconds d) {
    std::lock_guard l(m_);
    atraso_ = d;
  }
  void trocar_senha(std::string senha) {
    std::lock_guard l(m_);
    senha_ = std::move(senha);
  }

  // Requests that got past the login, in order of arrival.
  std::vector<PedidoRecebido> recebidos() const {
    std::lock_guard l(m_);
    return recebidos_;
  }
  // Every request that arrived, refused ones included.
  int chegadas() const {
    std::lock_guard l(m_);
    return chegadas_;
  }
  // The Authorization header of every request that arrived (empty text for none), in order.
  std::vector<std::string> autorizacoes() const {
    std::lock_guard l(m_);
    return autorizacoes_;
  }
  void limpar() {
    std::lock_guard l(m_);
    recebidos_.clear();
    autorizacoes_.clear();
    chegadas_ = 0;
  }

 private:
  static std::string md5_hex(const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    std::string r;
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02x", d[i]);
      r += b;
    }
    return r;
  }

  // name="value" or name=value items after "Digest ".
  static std::map<std::string, std::string> itens(const std::string& v) {
    std::map<std::string, std::string> r;
    std::size_t i = 0;
    while (i < v.size()) {
      while (i < v.size() && (v[i] == ' ' || v[i] == ',')) ++i;
      auto igual = v.find('=', i);
      if (igual == std::string::npos) break;
      std::string chave = v.substr(i, igual - i);
      i = igual + 1;
      std::string valor;
      if (i < v.size() && v[i] == '"') {
        auto fim = v.find('"', i + 1);
        valor = v.substr(i + 1, fim - i - 1);
        i = fim == std::string::npos ? v.size() : fim + 1;
      } else {
        auto fim = v.find(',', i);
        valor = v.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
        i = fim == std::string::npos ? v.size() : fim;
      }
      r[chave] = valor;
    }
    return r;
  }

  bool autorizado(const httplib::Request& req) const {
    const std::string a = req.get_header_value("Authorization");
    if (esquema_ == "Basic") {
      std::string par = usuario_ + ":" + senha_;
      std::string b64(4 * ((par.size() + 2) / 3) + 1, '\0');
      int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                              reinterpret_cast<const unsigned char*>(par.data()), static_cast<int>(par.size()));
      b64.resize(static_cast<std::size_t>(n));
      return a == "Basic " + b64;
    }
    if (a.rfind("Digest ", 0) != 0) return false;
    auto d = itens(a.substr(7));
    if (d["username"] != usuario_ || d["nonce"] != NONCE || d["uri"] != req.target) return false;
    std::string ha1 = md5_hex(usuario_ + ":" + REALM + ":" + senha_);
    std::string ha2 = md5_hex(req.method + ":" + d["uri"]);
    return d["response"] == md5_hex(ha1 + ":" + d["nonce"] + ":" + d["nc"] + ":" + d["cnonce"] + ":" + d["qop"] + ":" + ha2);
  }

  void atender(const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds atraso;
    RespostaFalsa r;
    {
      std::lock_guard l(m_);
      ++chegadas_;
      autorizacoes_.push_back(req.get_header_value("Authorization"));
      if (!esquema_.empty() && !autorizado(req)) {
        res.status = 401;
        res.set_header("WWW-Authenticate",
                       esquema_ == "Basic" ? std::string("Basic realm=\"") + REALM + "\""
                                           : std::string("Digest realm=\"") + REALM + "\", qop=\"auth\", nonce=\"" +
                                                 NONCE + "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
        res.set_content("Unauthorized", "text/plain");
        return;
      }
      PedidoRecebido p{req.method, req.target, {}, req.body};
      for (const auto& [k, v] : req.headers) {
        std::string nome = k;
        for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        p.cabecalhos[nome] = v;
      }
      recebidos_.push_back(std::move(p));
      auto it = paginas_.find(req.target);
      r = it == paginas_.end() ? padrao_ : it->second;
      atraso = atraso_;
    }
    if (atraso.count() > 0) std::this_thread::sleep_for(atraso);
    res.status = r.status;
    for (const auto& [nome, valor] : r.cabecalhos) res.set_header(nome, valor);
    res.set_content(r.corpo, r.tipo);
  }

  static constexpr const char* REALM = "Login to TESTE0001";
  static constexpr const char* NONCE = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

  std::string esquema_, usuario_, senha_;
  httplib::Server http_;
  std::thread fio_;
  int porta_ = 0;
  mutable std::mutex m_;
  std::map<std::string, RespostaFalsa> paginas_;
  RespostaFalsa padrao_{404, "Error\r\nBad Request!\r\n"};
  std::chrono::milliseconds atraso_{0};
  std::vector<PedidoRecebido> recebidos_;
  int chegadas_ = 0;
  std::vector<std::string> autorizacoes_;
};

}  // namespace oskel::teste
