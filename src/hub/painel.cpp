/*
 * Answers the dashboard's requests: embedded pages for ordinary paths, JSON under /api/. triagem
 * decides from method, path and session whether a body may be taken and how large; tratar then
 * routes the request and adds the security headers to whatever answer results. Past the session
 * and login routes, api requires a session, and for anything but a read also the session's CSRF
 * token. Data lives in the Armazem, whose refusals surface as ErroArmazem and become 400 answers.
 */
#include "hub/painel.hpp"

#include <charconv>

#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "hub/cripto.hpp"

namespace oskel::central {

namespace {

// In seconds, as Max-Age expects: a login page left open for more than an hour must be reloaded.
constexpr long VALIDADE_COOKIE_LOGIN = 3600;

Resposta json_ok(const Json& j, int status = 200) {
  // Invalid UTF-8 inside a value is replaced; with the default handler dump would throw and the
  // whole answer would be lost.
  return Resposta{status, "application/json; charset=utf-8", j.dump(-1, ' ', false, Json::error_handler_t::replace),
                  nullptr, {}};
}

// The whole text must be a positive number that fits in 64 bits: "12" gives 12, while "", "12a",
// "0", "-3" and an overflowing number give nothing.
std::optional<std::int64_t> numero_de(std::string_view s) {
  std::int64_t v = 0;
  auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (erro != std::errc() || fim != s.data() + s.size() || v <= 0) return std::nullopt;
  return v;
}

std::optional<Json> corpo_objeto(const Pedido& p) {
  auto j = ler_json_texto(p.corpo);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

DadosLocal dados_de(const Json& j) {
  // Filled by position, so this order must follow the order of the fields in DadosLocal.
  return {texto(j, "nome"), texto(j, "endereco"), texto(j, "cnpj"), texto(j, "cliente")};
}

// "Condomínio Jardim" → "condominio-jardim", for a download's file name.
std::string para_arquivo(const std::string& nome) {
  // Each run of other characters becomes a single hyphen, and none is put at the start: "Bloco A /
  // 2" gives "bloco-a-2". As only ASCII letters, digits and hyphens remain, the result can stand
  // inside the quoted name of a header.
  std::string r;
  for (char c : texto_util::minusculas(texto_util::sem_acentos(nome))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      r += c;
    else if (!r.empty() && r.back() != '-')
      r += '-';
  }
  while (!r.empty() && r.back() == '-') r.pop_back();
  // A name with no usable character still needs a file name, hence "local"; long ones are cut at
  // 60.
  return r.empty() ? "local" : r.substr(0, 60);
}

// The content policy admits scripts and styles only from the hub itself, so inline ones do not
// run, and a page that needs another origin requires a change here. API answers are also kept out
// of caches, since they carry tokens and customer data.
void cabecalhos_de_seguranca(Resposta& r, bool api) {
  r.cabecalhos.emplace_back("X-Content-Type-Options", "nosniff");
  r.cabecalhos.emplace_back("X-Frame-Options", "DENY");
  r.cabecalhos.emplace_back("Referrer-Policy", "same-origin");
  r.cabecalhos.emplace_back("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  if (api) r.cabecalhos.emplace_back("Cache-Control", "no-store");
}

}  // namespace

Painel::Painel(Armazem& armazem, OpcoesPainel opcoes) : armazem_(armazem), opcoes_(std::move(opcoes)) {}

// The value is written without escaping, so it must hold no separators; the callers pass URL-safe
// tokens or nothing. HttpOnly hides the cookie from scripts, which is why the CSRF tokens also
// travel in JSON. A max_idade of 0 makes the browser delete the cookie.
std::string Painel::cookie(std::string_view nome, const std::string& valor, long max_idade, bool seguro) const {
  std::string c = std::string(nome) + "=" + valor + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(max_idade);
  if (seguro) c += "; Secure";
  return c;
}

// Returns either a ready refusal or the number of body bytes to accept, without looking at the
// body. Reads get 0. The session test does not replace the one in api, which looks the session up
// again and checks the CSRF token too.
std::variant<Resposta, std::size_t> Painel::triagem(const Pedido& p) {
  if (p.metodo == "GET" || p.metodo == "HEAD") return std::size_t{0};
  if (p.metodo != "POST" || !texto_util::comeca_com(p.caminho, "/api/")) {
    auto r = erro_json(405, "Método não aceito aqui.");
    r.cabecalhos.emplace_back("Allow", texto_util::comeca_com(p.caminho, "/api/") ? "GET, POST" : "GET");
    return r;
  }
  // Only a logged-in browser sends a body past the login.
  if (p.caminho != "/api/login" && !armazem_.sessao(p.cookie(COOKIE_SESSAO)))
    return erro_json(401, "Sessão expirada. Entre de novo.");
  return opcoes_.limite_corpo;
}

// The security headers are added after all the branches, so errors and missing pages carry them as
// well.
Resposta Painel::tratar(const Pedido& p) {
  Resposta r;
  bool api = texto_util::comeca_com(p.caminho, "/api/");
  if (api) {
    r = this->api(p);
  } else if (p.metodo != "GET" && p.metodo != "HEAD") {
    r = erro_json(405, "Método não aceito aqui.");
    r.cabecalhos.emplace_back("Allow", "GET");
  } else if (auto a = arquivo_web(p.caminho)) {
    r = Resposta{200, std::string(a->tipo), std::string(a->conteudo), nullptr, {{"Cache-Control", "no-cache"}}};
  } else {
    r = erro_json(404, "Página não encontrada.");
  }
  cabecalhos_de_seguranca(r, api);
  return r;
}

Resposta Painel::sessao_atual(const Pedido& p) {
  // An open session gets its CSRF token back, so a reloaded page can go on sending changes.
  if (auto s = armazem_.sessao(p.cookie(COOKIE_SESSAO))) return json_ok({{"usuario", s->usuario}, {"csrf", s->csrf}});
  // The login form's own token, bound to a cookie: a page of another site cannot read it.
  auto token = cripto::token();
  // Status 401 with a body the page can use: the same token goes out in the JSON and in the
  // cookie, and login later requires the two to match.
  auto r = json_ok({{"erro", "Faça login."}, {"csrf_login", token}, {"tem_contas", armazem_.total_contas() > 0}}, 401);
  r.cabecalhos.emplace_back("Set-Cookie",
                            cookie(COOKIE_LOGIN, token, VALIDADE_COOKIE_LOGIN, opcoes_.cookie_seguro || p.tls));
  return r;
}

// The cheap refusals come before autenticar: a blocked origin first, then the token pair, then the
// body. Only refused credentials count as an attempt; an expired login page does not.
Resposta Painel::login(const Pedido& p) {
  if (p.metodo != "POST") return erro_json(405, "Use POST.");
  auto origem = origem_de(p, opcoes_.atras_de_proxy);
  if (armazem_.bloqueado(origem, "login")) {
    auto r = erro_json(429, "Muitas tentativas de login a partir deste endereço. Aguarde alguns minutos.");
    r.cabecalhos.emplace_back("Retry-After", std::to_string(armazem_.opcoes().janela_tentativas_s));
    return r;
  }
  auto esperado = p.cookie(COOKIE_LOGIN);
  // The empty test is needed because iguais treats two empty texts as equal: without it, a request
  // with neither cookie nor header would pass.
  if (esperado.empty() || !cripto::iguais(esperado, p.cabecalho(CABECALHO_CSRF)))
    return erro_json(403, "A página de login expirou. Recarregue-a e tente de novo.");
  auto j = corpo_objeto(p);
  if (!j) return erro_json(400, "Pedido de login inválido.");
  auto conta = armazem_.autenticar(texto(*j, "usuario"), texto(*j, "senha"));
  if (!conta) {
    armazem_.contar_tentativa(origem, "login");
    // One answer for both cases, so it does not reveal whether the account exists.
    return erro_json(401, "Usuário ou senha incorretos.");
  }
  auto sessao = armazem_.abrir_sessao(*conta);
  bool seguro = opcoes_.cookie_seguro || p.tls;
  auto r = json_ok({{"usuario", texto_util::aparar(texto(*j, "usuario"))}, {"csrf", sessao.csrf}});
  r.cabecalhos.emplace_back("Set-Cookie",
                            cookie(COOKIE_SESSAO, sessao.token, armazem_.opcoes().validade_sessao_s, seguro));
  // The login token has served its purpose; an empty value with age 0 removes its cookie. The
  // answer carries two Set-Cookie headers, which is why they are appended and not replaced.
  r.cabecalhos.emplace_back("Set-Cookie", cookie(COOKIE_LOGIN, "", 0, seguro));
  return r;
}

// The first two routes must work without a session, so they come before the check. All others pass
// it, and then the CSRF check unless they are reads.
Resposta Painel::api(const Pedido& p) {
  if (p.caminho == "/api/sessao") return sessao_atual(p);
  if (p.caminho == "/api/login") return login(p);

  auto s = armazem_.sessao(p.cookie(COOKIE_SESSAO));
  if (!s) return erro_json(401, "Sessão expirada. Entre de novo.");
  // Reads skip the CSRF check below, so a route that changes data must refuse GET, as logout does.
  bool get = p.metodo == "GET" || p.metodo == "HEAD";
  if (!get) {
    if (!cripto::iguais(s->csrf, p.cabecalho(CABECALHO_CSRF)))
      return erro_json(403, "Token de segurança (CSRF) inválido. Recarregue a página.");
    // A body needs the JSON type, which a plain HTML form cannot send; an empty one, as logout may
    // have, needs no type.
    if (!p.corpo.empty() && !texto_util::comeca_com_sem_caixa(p.cabecalho("content-type"), "application/json"))
      return erro_json(415, "Envie JSON (Content-Type: application/json).");
  }

  // Only ErroArmazem is turned into an answer, its message shown to the user; other exceptions
  // leave this method.
  try {
    if (p.caminho == "/api/logout") {
      if (get) return erro_json(405, "Use POST.");
      armazem_.fechar_sessao(p.cookie(COOKIE_SESSAO));
      auto r = json_ok({{"ok", true}});
      r.cabecalhos.emplace_back("Set-Cookie", cookie(COOKIE_SESSAO, "", 0, opcoes_.cookie_seguro || p.tls));
      return r;
    }
    if (p.caminho == "/api/locais") {
      if (get) return json_ok(armazem_.locais(p.parametro("q")));
      auto j = corpo_objeto(p);
      if (!j) return erro_json(400, "Dados do local inválidos.");
      auto d = dados_de(*j);
      if (texto_util::aparar(d.nome).empty()) return erro_json(400, "O local precisa de um nome.");
      return json_ok({{"id", armazem_.criar_local(d)}}, 201);
    }
    if (p.caminho == "/api/codigos") {
      if (get)
        return json_ok({{"codigos", armazem_.codigos()}, {"validade_horas", armazem_.opcoes().validade_codigo_s / 3600}});
      auto j = corpo_objeto(p);
      if (!j) return erro_json(400, "Pedido de código inválido.");
      auto id = inteiro(*j, "local_id");
      // Without a local_id the request describes a new site, which is created first; the code is
      // then issued for whichever id results.
      if (!id) {
        auto d = dados_de(*j);
        if (texto_util::aparar(d.nome).empty()) return erro_json(400, "Escolha um local ou dê o nome de um novo.");
        id = armazem_.criar_local(d);
      }
      auto c = armazem_.emitir_codigo(*id, s->usuario);
      return json_ok({{"codigo", c.codigo}, {"local_id", c.local_id}, {"expira_em", c.expira_em}}, 201);
    }
    if (p.caminho == "/api/contas") {
      if (get) return erro_json(405, "Use POST.");
      auto j = corpo_objeto(p);
      if (!j) return erro_json(400, "Dados da conta inválidos.");
      return json_ok({{"id", armazem_.criar_conta(texto(*j, "usuario"), texto(*j, "senha"))}}, 201);
    }
    constexpr std::string_view prefixo = "/api/locais/";
    if (texto_util::comeca_com(p.caminho, prefixo)) {
      // For "/api/locais/7/envios" the rest is "7/envios", the slash is at 1, the id is 7 and
      // do_local receives "/envios". Without a slash, find returns npos, the whole rest is the id
      // and do_local receives an empty path.
      auto resto = p.caminho.substr(prefixo.size());
      auto barra = resto.find('/');
      auto id = numero_de(std::string_view(resto).substr(0, barra));
      if (!id) return erro_json(404, "Local não encontrado.");
      return do_local(p, *s, *id, barra == std::string::npos ? "" : resto.substr(barra));
    }
  } catch (const ErroArmazem& e) {
    return erro_json(400, e.what());
  }
  return erro_json(404, "Rota não encontrada.");
}

// Serves the routes of one site. Reads are handled first, each refusing other methods; from the
// shared checks onward a request must be a POST with a JSON object. The session has already been
// verified by api and serves here to name the user behind a request.
Resposta Painel::do_local(const Pedido& p, const Sessao& s, std::int64_t id, const std::string& resto) {
  bool get = p.metodo == "GET" || p.metodo == "HEAD";
  if (resto.empty() || resto == "/") {
    if (!get) return erro_json(405, "Use GET.");
    auto l = armazem_.local(id);
    if (!l) return erro_json(404, "Local não encontrado.");
    return json_ok(*l);
  }
  if (resto == "/documento") {
    if (!get) return erro_json(405, "Use GET.");
    // Stays empty when no id is asked for, leaving the choice to armazem_.documento. An id that is
    // present but malformed is a 404 and is not taken as absent.
    std::optional<std::int64_t> doc;
    if (auto t = p.parametro("id"); !t.empty()) {
      doc = numero_de(t);
      if (!doc) return erro_json(404, "Documento não encontrado.");
    }
    auto d = armazem_.documento(id, doc);
    if (!d) return erro_json(404, "Este local ainda não enviou a documentação (PDF).");
    auto pdf = ler_texto(d->arquivo);
    // The record and the file are separate, so a document can be listed while its PDF has been
    // removed from the folder.
    if (!pdf) return erro_json(404, "O arquivo do documento não está mais na pasta de documentos do hub.");
    auto data = tempo::data_arquivo(std::chrono::system_clock::time_point(std::chrono::seconds(d->recebido_em)));
    Resposta r{200, "application/pdf", std::move(*pdf), nullptr, {}};
    // The name joins site and date of receipt: "Condomínio Jardim" gives a name that starts with
    // documentacao-condominio-jardim-.
    r.cabecalhos.emplace_back("Content-Disposition",
                              "attachment; filename=\"documentacao-" + para_arquivo(d->nome_local) + "-" + data + ".pdf\"");
    return r;
  }
  if (resto == "/envios") {
    if (!get) return erro_json(405, "Use GET.");
    return json_ok({{"envios", armazem_.envios_brutos(id, 5)}});
  }
  // Also reached by unknown subpaths: a GET for one answers 405, a POST with a valid object falls
  // through to the 404 at the end. Even /codigo, which reads nothing from the body, needs an
  // object, so an empty {} will do.
  if (get) return erro_json(405, "Use POST.");
  auto j = corpo_objeto(p);
  if (!j) return erro_json(400, "O pedido deve ser um objeto JSON.");
  if (resto == "/dados") {
    armazem_.alterar_local(id, dados_de(*j));
    return json_ok({{"ok", true}});
  }
  if (resto == "/alteracoes") {
    // A missing key is passed on as JSON null, leaving the decision to the store; an ErroArmazem
    // raised there becomes a 400 in api.
    auto campos = j->contains("campos") ? (*j)["campos"] : Json();
    return json_ok({{"id", armazem_.criar_alteracao(id, texto(*j, "chave"), campos, s.usuario)}}, 201);
  }
  if (resto == "/comando") {
    armazem_.pedir_comando(id, texto(*j, "comando"), s.usuario);
    return json_ok({{"ok", true}});
  }
  if (resto == "/config") {
    auto config = j->contains("config") ? (*j)["config"] : Json();
    return json_ok({{"versao", armazem_.definir_config(id, config)}});
  }
  if (resto == "/codigo") {
    auto c = armazem_.emitir_codigo(id, s.usuario);
    return json_ok({{"codigo", c.codigo}, {"local_id", c.local_id}, {"expira_em", c.expira_em}}, 201);
  }
  return erro_json(404, "Rota não encontrada.");
}

}  // namespace oskel::central
