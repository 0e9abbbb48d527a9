#include "core/monitoramento/cliente_http.hpp"

#include <curl/curl.h>

#include <cmath>
#include <system_error>
#include <memory>
#include <mutex>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::cliente_http {

namespace {

void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Recepcao {
  std::string corpo;
  std::size_t limite = 0;
  bool excedeu = false;
};

std::size_t receber(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
  auto* r = static_cast<Recepcao*>(usuario);
  std::size_t bytes = tamanho * n;
  if (r->corpo.size() + bytes > r->limite) {
    r->excedeu = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  r->corpo.append(dados, bytes);
  return bytes;
}

int progresso(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* f = static_cast<const std::function<bool()>*>(usuario);
  return (*f)() ? 1 : 0;
}

std::string segundos_texto(double s) {
  if (std::floor(s) == s) return std::to_string(static_cast<long long>(s)) + " s";
  std::string t = std::to_string(s);
  while (!t.empty() && t.back() == '0') t.pop_back();
  return texto_util::substituir_todos(t, ".", ",") + " s";
}

// Why the request gave no usable answer, in the technician's words; curl's own detail
// where ours would say less.
std::string motivo_de(CURLcode codigo, long erro_sistema, const std::string& detalhe, const Pedido& p,
                      const Recepcao& r) {
  // The system's reason for a failed connect (Winsock numbers on Windows).
  auto eh = [erro_sistema](std::errc e, long winsock) {
    return erro_sistema == static_cast<long>(e) || erro_sistema == winsock;
  };
  switch (codigo) {
    case CURLE_OPERATION_TIMEDOUT:
      return "tempo esgotado (" + segundos_texto(p.timeout) + ")";
    case CURLE_COULDNT_CONNECT:
      if (eh(std::errc::connection_refused, 10061)) return "conexão recusada";
      if (eh(std::errc::host_unreachable, 10065) || eh(std::errc::network_unreachable, 10051))
        return "sem rota até o endereço";
      return "sem conexão: " + detalhe;
    case CURLE_COULDNT_RESOLVE_HOST:
      return "endereço não encontrado: " + detalhe;
    case CURLE_GOT_NOTHING:
      return "a conexão foi fechada sem resposta";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "conexão interrompida: " + detalhe;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "resposta que não é HTTP: " + detalhe;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_USE_SSL_FAILED:
      return "falha de TLS: " + detalhe;
    case CURLE_ABORTED_BY_CALLBACK:
      return "interrompido";
    case CURLE_WRITE_ERROR:
      if (r.excedeu) return "resposta grande demais";
      break;
    case CURLE_URL_MALFORMAT:
      return "endereço inválido: " + p.url;
    default:
      break;
  }
  return detalhe.empty() ? curl_easy_strerror(codigo) : detalhe;
}

struct Lista {
  curl_slist* l = nullptr;
  ~Lista() { curl_slist_free_all(l); }
};

// The WWW-Authenticate values of the last answer (a redirect starts a new one).
std::size_t cabecalho_recebido(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
  auto* desafios = static_cast<std::vector<std::string>*>(usuario);
  std::string_view linha(dados, tamanho * n);
  if (texto_util::comeca_com(linha, "HTTP/")) desafios->clear();
  constexpr std::string_view NOME = "www-authenticate:";
  if (linha.size() > NOME.size() && texto_util::minusculas(linha.substr(0, NOME.size())) == NOME)
    desafios->push_back(texto_util::aparar(linha.substr(NOME.size())));
  return tamanho * n;
}

// What one transfer gave besides the answer: the challenges and the address it reached.
struct Transferencia {
  Resposta resposta;
  std::vector<std::string> desafios;
  std::string ip;
};

// One transfer with the given authentication methods (none without a user name). With
// `so_https_ao_redirecionar`, a redirect may lead only to HTTPS: a password that may go by
// Basic over TLS never follows a redirect to plain HTTP.
Transferencia transferir(const Pedido& p, long metodos, bool so_https_ao_redirecionar) {
  iniciar_curl();
  Transferencia t;
  Resposta& resp = t.resposta;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    resp.motivo = "não foi possível preparar o pedido HTTP";
    return t;
  }
  CURL* c = h.get();
  char erro[CURL_ERROR_SIZE] = {0};
  Recepcao rec;
  rec.limite = p.limite_corpo;
  const long prazo_ms = std::max(1L, static_cast<long>(std::lround(p.timeout * 1000.0)));

  curl_easy_setopt(c, CURLOPT_URL, p.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, so_https_ao_redirecionar ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, prazo_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, prazo_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receber);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &rec);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, cabecalho_recebido);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t.desafios);
  if (!p.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, p.user_agent.c_str());
  if (p.sem_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  if (!p.verificar_tls) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  } else if (!p.autoridades.empty()) {
    // A self-hosted hub with authorities of its own.
    curl_easy_setopt(c, CURLOPT_CAINFO, p.autoridades.c_str());
  } else if (auto ca = plataforma::ambiente("OSKEL_HUB_CA"); ca && !ca->empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca->c_str());
  }
  if (!p.usuario.empty() && metodos != 0) {
    // Credentials go only to the host asked (curl drops them on a redirect elsewhere).
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, metodos);
    curl_easy_setopt(c, CURLOPT_USERNAME, p.usuario.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, p.senha.c_str());
  }
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, p.seguir_redirecionamentos ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  Lista cab;
  for (const auto& linha : p.cabecalhos) cab.l = curl_slist_append(cab.l, linha.c_str());
  if (p.metodo == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.corpo.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo.size()));
    // The whole body at once: no second's wait for a "100 Continue" some servers never send.
    cab.l = curl_slist_append(cab.l, "Expect:");
  }
  if (cab.l) curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab.l);
  if (p.interromper) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &p.interromper);
    if (p.interromper()) {
      resp.motivo = "interrompido";
      resp.interrompido = true;
      return t;
    }
  }

  CURLcode codigo = curl_easy_perform(c);
  if (codigo != CURLE_OK) {
    long erro_sistema = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &erro_sistema);
    resp.motivo = motivo_de(codigo, erro_sistema, texto_util::aparar(erro), p, rec);
    resp.prazo = codigo == CURLE_OPERATION_TIMEDOUT;
    resp.interrompido = codigo == CURLE_ABORTED_BY_CALLBACK;
    return t;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  char* ip = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) t.ip = ip;
  resp.respondeu = true;
  resp.corpo = std::move(rec.corpo);
  return t;
}

std::string consulta_do_sistema(const std::string& ip) {
  const auto alvo = ipv4::ler(ip);
  if (!alvo) return {};
  if (auto vizinhos = plataforma::vizinhos_ipv4()) {
    for (const auto& v : *vizinhos)
      if (v.ip == *alvo && !v.mac.empty() && v.estado != plataforma::EstadoVizinho::incompleto &&
          v.estado != plataforma::EstadoVizinho::falhou)
        return mac_utils::limpar(v.mac);
    return {};
  }
  for (const auto& l : plataforma::tabela_arp_sistema())
    if (l.ip == ip) return mac_utils::limpar(l.mac);
  return {};
}

// The stand-in of the tests, if any; local statics, so it may be set before main.
std::mutex& trava_consulta() {
  static std::mutex m;
  return m;
}
detalhe::ConsultaMac& consulta_mac() {
  static detalhe::ConsultaMac f;
  return f;
}

std::string mac_exibido(const std::string& mac) {
  std::string r;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i > 0 && i % 2 == 0) r += ':';
    r += mac[i];
  }
  return r;
}

}  // namespace

namespace detalhe {

ConsultaMac trocar_consulta_mac(ConsultaMac consulta) {
  std::lock_guard l(trava_consulta());
  std::swap(consulta_mac(), consulta);
  return consulta;
}

std::string mac_do_endereco(const std::string& ip) {
  ConsultaMac f;
  {
    std::lock_guard l(trava_consulta());
    f = consulta_mac();
  }
  return f ? f(ip) : consulta_do_sistema(ip);
}

bool so_basic(const std::vector<std::string>& desafios) {
  bool basic = false, digest = false;
  for (const auto& d : desafios) {
    const auto m = texto_util::minusculas(texto_util::aparar(d));
    basic = basic || texto_util::comeca_com(m, "basic");
    digest = digest || texto_util::contem(m, "digest");
  }
  return basic && !digest;
}

}  // namespace detalhe

Resposta executar(const Pedido& p) {
  if (p.usuario.empty()) return transferir(p, 0, false).resposta;
  // Over TLS Basic is as safe as the channel; a redirect may not take it back to plain HTTP.
  if (texto_util::comeca_com(texto_util::minusculas(p.url), "https://"))
    return transferir(p, static_cast<long>(CURLAUTH_DIGEST | CURLAUTH_BASIC), true).resposta;
  auto t = transferir(p, static_cast<long>(CURLAUTH_DIGEST), false);
  if (!t.resposta.respondeu || t.resposta.status != 401 || !detalhe::so_basic(t.desafios)) return t.resposta;
  // The device refused Digest and asks for the password in the clear.
  std::string por_que;
  if (p.basic_em_claro_para_mac.empty()) {
    por_que = "o equipamento só aceita a senha sem criptografia (HTTP Basic), que só seguiria por HTTPS";
  } else {
    const auto mac = detalhe::mac_do_endereco(t.ip);
    if (mac.empty()) {
      por_que = "o equipamento só aceita a senha sem criptografia (HTTP Basic) e o MAC do endereço " + t.ip +
                " não pôde ser conferido";
    } else if (mac != mac_utils::limpar(p.basic_em_claro_para_mac)) {
      por_que = "o equipamento só aceita a senha sem criptografia (HTTP Basic) e o endereço " + t.ip +
                " responde com o MAC " + mac_exibido(mac) + ", não com o do equipamento cadastrado";
    } else {
      return transferir(p, static_cast<long>(CURLAUTH_BASIC), false).resposta;
    }
  }
  t.resposta.basic_recusado = true;
  t.resposta.por_que_sem_basic = por_que;
  return t.resposta;
}

std::optional<Destino> destino_de(const std::string& url) {
  iniciar_curl();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto parte = [&](CURLUPart qual) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(u.get(), qual, &v, 0) != CURLUE_OK || !v) return std::nullopt;
    std::string r = v;
    curl_free(v);
    return r;
  };
  auto esquema = parte(CURLUPART_SCHEME);
  auto host = parte(CURLUPART_HOST);
  if (!esquema || !host || host->empty()) return std::nullopt;
  Destino d{texto_util::minusculas(*esquema), texto_util::minusculas(*host)};
  if (d.esquema != "http" && d.esquema != "https") return std::nullopt;
  if (d.host.size() >= 2 && d.host.front() == '[' && d.host.back() == ']') d.host = d.host.substr(1, d.host.size() - 2);
  return d;
}

bool eh_loopback(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted address.
  if (!texto_util::comeca_com(host, "127.")) return false;
  int partes = 1;
  for (char c : host) {
    if (c == '.')
      ++partes;
    else if (c < '0' || c > '9')
      return false;
  }
  return partes == 4;
}

std::optional<std::string> recusa_para_chave(const std::string& url) {
  auto d = destino_de(url);
  if (!d) return "endereço inválido: " + url;
  if (d->esquema == "https" || eh_loopback(d->host)) return std::nullopt;
  return "o endereço do Oskel Hub precisa usar HTTPS (" + url + "): a chave do local não vai em texto aberto";
}

std::string recusa_redirecionamento(long status) {
  return "HTTP " + std::to_string(status) + ": o Oskel Hub respondeu com um redirecionamento, que não é seguido";
}

}  // namespace oskel::cliente_http
