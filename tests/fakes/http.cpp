// The web side of a device: fixed pages per target (path with its query, as firmware CGI
// answers differ by query), the server's own headers on every answer, Basic or Digest
// protection of chosen pages, recorded answers sent byte for byte, and HTTPS with a
// certificate made at start.
#include <openssl/evp.h>
#include <asio/ssl.hpp>

#include <iomanip>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "falso.hpp"

namespace oskel::falso {

namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using asio::ip::tcp;

struct Pagina {
  int status = 200;
  std::string motivo;
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string corpo;
  bool protegida = false;
  std::string hora;  // a clock page ("onvif", "dahua", "isapi"): the body made at each answer
  Json relogio;
  std::string gravada;          // a whole recorded answer, status line included, sent as it is
  std::string exige_cabecalho;  // without this request header: 401 (an app's signed request)
};

struct Autenticacao {
  std::string esquema;  // "Basic" or "Digest"; empty: nothing is protected
  std::string realm;
  std::string desafio;  // the whole WWW-Authenticate value; "{nonce}" is filled per answer
  std::string usuario, senha;
};

struct Site {
  std::string versao = "HTTP/1.1";
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // on every answer (Server...)
  std::map<std::string, Pagina> paginas;
  Pagina padrao;  // for targets that are not listed
  Autenticacao auth;
};

std::string motivo_padrao(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "OK";
  }
}

std::vector<std::pair<std::string, std::string>> ler_cabecalhos(const Json& j, const Contexto& ctx) {
  std::vector<std::pair<std::string, std::string>> r;
  if (!j.is_object()) return r;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_string()) r.emplace_back(it.key(), preencher(it->get<std::string>(), ctx));
    if (it->is_array())
      for (const auto& v : *it)
        if (v.is_string()) r.emplace_back(it.key(), preencher(v.get<std::string>(), ctx));
  }
  return r;
}

Pagina ler_pagina(const Json& j, const Contexto& ctx) {
  Pagina p;
  p.status = static_cast<int>(inteiro(j, "status").value_or(200));
  p.motivo = texto(j, "motivo");
  p.cabecalhos = ler_cabecalhos(j.value("cabecalhos", Json::object()), ctx);
  p.corpo = bytes_perfil(texto_perfil(j, "corpo", ctx));
  p.protegida = flag(j, "protegida");
  p.hora = texto(j, "hora");
  p.relogio = j.value("relogio", Json::object());
  p.gravada = bytes_perfil(texto_perfil(j, "resposta", ctx));
  p.exige_cabecalho = texto(j, "exige_cabecalho");
  std::string destino = texto_perfil(j, "redirecionar", ctx);
  if (!destino.empty()) {
    if (!inteiro(j, "status")) p.status = 302;
    p.cabecalhos.emplace_back("Location", destino);
  }
  return p;
}

std::string md5_hex(std::string_view s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
  std::ostringstream o;
  for (unsigned i = 0; i < n; ++i) o << std::hex << std::setw(2) << std::setfill('0') << int(d[i]);
  return o.str();
}

std::string base64(std::string_view s) {
  std::string r(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()), reinterpret_cast<const unsigned char*>(s.data()),
                          static_cast<int>(s.size()));
  r.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return r;
}

// key="value" or key=value items of a Digest Authorization header.
std::map<std::string, std::string> itens_digest(std::string_view v) {
  std::map<std::string, std::string> r;
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == ',')) ++i;
    auto igual = v.find('=', i);
    if (igual == std::string_view::npos) break;
    std::string chave = texto_util::minusculas(texto_util::aparar(v.substr(i, igual - i)));
    i = igual + 1;
    std::string valor;
    if (i < v.size() && v[i] == '"') {
      auto fim = v.find('"', i + 1);
      if (fim == std::string_view::npos) fim = v.size();
      valor = std::string(v.substr(i + 1, fim - i - 1));
      i = fim + 1;
    } else {
      auto fim = v.find(',', i);
      if (fim == std::string_view::npos) fim = v.size();
      valor = texto_util::aparar(v.substr(i, fim - i));
      i = fim;
    }
    r[chave] = valor;
  }
  return r;
}

bool autorizado(const Autenticacao& a, std::string_view metodo, std::string_view autorizacao) {
  return login_aceito(a.esquema, a.realm, a.usuario, a.senha, metodo, autorizacao);
}

}  // namespace

bool login_aceito(std::string_view esquema, std::string_view realm, std::string_view usuario, std::string_view senha,
                  std::string_view metodo, std::string_view autorizacao) {
  struct {
    std::string esquema, realm, usuario, senha;
  } a{std::string(esquema), std::string(realm), std::string(usuario), std::string(senha)};
  if (a.usuario.empty()) return false;  // no known login: never let anyone in
  if (a.esquema == "Basic") return autorizacao == "Basic " + base64(a.usuario + ":" + a.senha);
  if (autorizacao.substr(0, 7) != "Digest ") return false;
  auto d = itens_digest(autorizacao.substr(7));
  if (d["username"] != a.usuario) return false;
  std::string ha1 = md5_hex(a.usuario + ":" + a.realm + ":" + a.senha);
  std::string ha2 = md5_hex(std::string(metodo) + ":" + d["uri"]);
  std::string esperado =
      d.count("qop") ? md5_hex(ha1 + ":" + d["nonce"] + ":" + d["nc"] + ":" + d["cnonce"] + ":" + d["qop"] + ":" + ha2)
                     : md5_hex(ha1 + ":" + d["nonce"] + ":" + ha2);
  return d["response"] == esperado;
}

std::string nonce_novo();

namespace {

}  // namespace

std::string nonce_novo() {
  static std::mt19937_64 g{std::random_device{}()};
  std::ostringstream o;
  o << std::hex << std::setw(16) << std::setfill('0') << g() << std::setw(16) << g();
  return o.str();
}

namespace {

std::string novo_nonce() { return nonce_novo(); }

std::string montar(const Site& site, const Pagina& p, bool com_corpo, const std::string& autenticar) {
  std::string motivo = p.motivo.empty() ? motivo_padrao(p.status) : p.motivo;
  std::string r = site.versao + " " + std::to_string(p.status) + " " + motivo + "\r\n";
  for (const auto& [k, v] : site.cabecalhos) r += k + ": " + v + "\r\n";
  bool tem_tipo = false;
  for (const auto& [k, v] : p.cabecalhos) {
    r += k + ": " + v + "\r\n";
    tem_tipo = tem_tipo || texto_util::minusculas(k) == "content-type";
  }
  if (!autenticar.empty()) r += "WWW-Authenticate: " + autenticar + "\r\n";
  if (!tem_tipo) r += "Content-Type: text/html\r\n";
  r += "Content-Length: " + std::to_string(p.corpo.size()) + "\r\nConnection: close\r\n\r\n";
  if (com_corpo) r += p.corpo;
  return r;
}

std::string responder(const Site& site, std::string_view pedido) {
  auto fim_linha = pedido.find_first_of("\r\n");
  std::string_view linha = pedido.substr(0, fim_linha);
  auto e1 = linha.find(' ');
  auto e2 = linha.find(' ', e1 == std::string_view::npos ? e1 : e1 + 1);
  if (e1 == std::string_view::npos || e2 == std::string_view::npos || linha.substr(e2 + 1, 5) != "HTTP/")
    return montar(site, Pagina{400, "", {}, "<html><body>400 Bad Request</body></html>", false}, true, {});
  std::string metodo(linha.substr(0, e1));
  std::string alvo(linha.substr(e1 + 1, e2 - e1 - 1));
  std::string caminho = alvo.substr(0, alvo.find('?'));
  const Pagina* p = &site.padrao;
  if (auto it = site.paginas.find(alvo); it != site.paginas.end())
    p = &it->second;
  else if (auto it2 = site.paginas.find(caminho); it2 != site.paginas.end())
    p = &it2->second;
  bool com_corpo = metodo != "HEAD";
  if (p->protegida && !site.auth.esquema.empty() &&
      !autorizado(site.auth, metodo, cabecalho(pedido, "Authorization"))) {
    std::string desafio = site.auth.desafio;
    if (auto pos = desafio.find("{nonce}"); pos != std::string::npos) desafio.replace(pos, 7, novo_nonce());
    Pagina negada{
        401, "", {}, "<html><head><title>401 Unauthorized</title></head><body>401 Unauthorized</body></html>", false};
    return montar(site, negada, com_corpo, desafio);
  }
  if (!p->hora.empty()) {
    Pagina agora = *p;
    agora.corpo = corpo_hora(p->hora, p->relogio);
    if (p->hora == "onvif") agora.cabecalhos.emplace_back("Content-Type", "application/soap+xml; charset=utf-8");
    return montar(site, agora, com_corpo, {});
  }
  if (!p->exige_cabecalho.empty() && cabecalho(pedido, p->exige_cabecalho).empty())
    return montar(site, Pagina{401, "", {}, "", false}, com_corpo, {});
  if (!p->gravada.empty()) return p->gravada;
  return montar(site, *p, com_corpo, {});
}

Site ler_site(const Json& j, const Contexto& ctx) {
  Site s;
  if (auto v = texto(j, "versao"); !v.empty()) s.versao = v;
  s.cabecalhos = ler_cabecalhos(j.value("cabecalhos", Json::object()), ctx);
  if (j.contains("paginas"))
    for (auto it = j["paginas"].begin(); it != j["paginas"].end(); ++it)
      s.paginas[preencher(it.key(), ctx)] = ler_pagina(*it, ctx);
  s.padrao = j.contains("padrao") ? ler_pagina(j["padrao"], ctx)
                                  : Pagina{404, "", {}, "<html><body><h1>404 Not Found</h1></body></html>", false};
  if (j.contains("autenticacao")) {
    const Json& a = j["autenticacao"];
    s.auth.esquema = texto(a, "esquema");
    s.auth.realm = texto_perfil(a, "realm", ctx);
    s.auth.usuario = texto(a, "usuario");
    s.auth.senha = texto(a, "senha");
    s.auth.desafio = texto_perfil(a, "desafio", ctx);
    if (s.auth.desafio.empty())
      s.auth.desafio = s.auth.esquema == "Basic"
                           ? "Basic realm=\"" + s.auth.realm + "\""
                           : "Digest realm=\"" + s.auth.realm + "\", qop=\"auth\", nonce=\"{nonce}\", algorithm=MD5";
  }
  return s;
}

template <typename Fluxo>
awaitable<void> conversar(Fluxo& fluxo, std::shared_ptr<const Site> site) {
  std::string sobra;
  std::string pedido = co_await ler_cabecalho(fluxo, sobra);
  if (pedido.empty()) co_return;
  std::string resposta = responder(*site, pedido);
  co_await asio::async_write(fluxo, asio::buffer(resposta), as_tuple(use_awaitable));
}

awaitable<void> atender(tcp::socket s, std::shared_ptr<const Site> site) {
  Vigia vigia(s, std::chrono::seconds(15));
  co_await conversar(s, site);
  std::error_code ec;
  s.shutdown(tcp::socket::shutdown_both, ec);
}

awaitable<void> atender_tls(tcp::socket s, std::shared_ptr<asio::ssl::context> tls, std::shared_ptr<const Site> site) {
  asio::ssl::stream<tcp::socket> fluxo(std::move(s), *tls);
  Vigia vigia(fluxo.lowest_layer(), std::chrono::seconds(15));
  auto [ec] = co_await fluxo.async_handshake(asio::ssl::stream_base::server, as_tuple(use_awaitable));
  if (ec) co_return;
  co_await conversar(fluxo, site);
  co_await fluxo.async_shutdown(as_tuple(use_awaitable));
}

awaitable<void> aceitar(tcp::acceptor a, std::shared_ptr<const Site> site, std::shared_ptr<asio::ssl::context> tls) {
  for (;;) {
    auto [ec, s] = co_await a.async_accept(as_tuple(use_awaitable));
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    if (tls)
      asio::co_spawn(a.get_executor(), atender_tls(std::move(s), tls, site), asio::detached);
    else
      asio::co_spawn(a.get_executor(), atender(std::move(s), site), asio::detached);
  }
}

}  // namespace

void iniciar_http(Contexto& ctx, const Json& lista) {
  std::shared_ptr<asio::ssl::context> tls_comum;
  for (const auto& item : lista) {
    auto site = std::make_shared<const Site>(ler_site(item, ctx));
    std::shared_ptr<asio::ssl::context> tls;
    if (flag(item, "tls")) {
      if (!tls_comum) {
        std::string cn = texto_perfil(item, "nome_certificado", ctx);
        Certificado c = gerar_certificado(cn.empty() ? ctx.ip : cn);
        tls_comum = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
        tls_comum->use_certificate_chain(asio::buffer(c.cert_pem));
        tls_comum->use_private_key(asio::buffer(c.chave_pem), asio::ssl::context::pem);
      }
      tls = tls_comum;
    }
    auto porta = static_cast<std::uint16_t>(inteiro(item, "porta").value_or(flag(item, "tls") ? 443 : 80));
    asio::co_spawn(ctx.io, aceitar(tcp_ouvindo(ctx, porta), site, tls), asio::detached);
  }
}

}  // namespace oskel::falso
