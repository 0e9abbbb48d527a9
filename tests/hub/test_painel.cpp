// The dashboard's calls: login with its own CSRF token, the session cookie, CSRF on every
// call that changes something, and what a logged-in user does (sites, codes, edits, commands,
// settings, the PDF).
#include "hub/painel.hpp"

#include <gtest/gtest.h>

#include "hub/comum.hpp"
#include "hub/pedidos.hpp"

namespace oskel {
namespace {

using namespace central;
using teste::pedido;

// Runs against one store chosen by the test parameter. The dashboard and the agent protocol are
// built over that same store, so what a test pushes as the agent can be read back through the
// dashboard, and the other way round.
class Painel_ : public teste::NosDoisBancos {
 protected:
  void SetUp() override {
    auto url = novo_url();
    // GTEST_SKIP returns from SetUp here, so the pointers stay null, and GoogleTest then leaves
    // out the test body.
    if (url.empty()) GTEST_SKIP() << "PostgreSQL indisponível";
    a = abrir(url, opcoes_padrao());
    painel = std::make_unique<Painel>(*a, OpcoesPainel{});
    protocolo = std::make_unique<Protocolo>(*a, OpcoesProtocolo{});
    a->criar_conta("ana", "senha-da-ana");
  }
  // The login's cookie and token, as the page gets them.
  std::pair<std::string, std::string> pre_login() {
    // Without a session the answer is 401, yet it still carries the login cookie and its matching
    // token.
    auto r = painel->tratar(pedido("GET", "/api/sessao"));
    EXPECT_EQ(r.status, 401);
    auto c = teste::cabecalho(r, "Set-Cookie");
    // Skips the name and its '=', then stops before the first ';'. For a one-letter name, "n=abc;
    // Path=/" starts at 2 and takes 5 - 1 - 1 = 3 characters, "abc".
    auto valor = c.substr(std::string(COOKIE_LOGIN).size() + 1, c.find(';') - std::string(COOKIE_LOGIN).size() - 1);
    return {std::string(COOKIE_LOGIN) + "=" + valor, Json::parse(r.corpo)["csrf_login"]};
  }
  // Each call fetches a fresh cookie and token pair first. With com_token false the header is
  // still sent, but empty.
  Resposta login(const std::string& senha, bool com_token = true) {
    auto [cookie, token] = pre_login();
    return painel->tratar(pedido("POST", "/api/login", Json{{"usuario", "ana"}, {"senha", senha}}.dump(),
                                 {{"Cookie", cookie}, {"X-CSRF-Token", com_token ? token : ""}}));
  }
  // Fills sessao and csrf, which get() and post() send, so it has to run before any call that
  // needs a session. It returns void because ASSERT_EQ requires that.
  void entrar() {
    auto r = login("senha-da-ana");
    ASSERT_EQ(r.status, 200) << r.corpo;
    auto c = teste::cabecalhos(r, "Set-Cookie").at(0);
    // Keeps "name=value" only, since a browser does not send the attributes back.
    sessao = c.substr(0, c.find(';'));
    csrf = Json::parse(r.corpo)["csrf"];
  }
  Resposta get(const std::string& caminho) { return painel->tratar(pedido("GET", caminho, "", {{"Cookie", sessao}})); }
  // "-" stands for the session's own token. An empty string is passed on as it is, so a test can
  // send an empty header.
  Resposta post(const std::string& caminho, const Json& corpo, std::string token = "-") {
    return painel->tratar(pedido("POST", caminho, corpo.dump(),
                                 {{"Cookie", sessao}, {"X-CSRF-Token", token == "-" ? csrf : token},
                                  {"Content-Type", "application/json"}}));
  }

  // Declared before the two objects built on it, so it is destroyed after them.
  std::unique_ptr<Armazem> a;
  std::unique_ptr<Painel> painel;
  std::unique_ptr<Protocolo> protocolo;
  std::string sessao, csrf;
};

TEST_P(Painel_, LoginComTokenProprioECookieSoHttp) {
  // The password is right here, so the 403 comes from the missing token alone.
  EXPECT_EQ(login("senha-da-ana", false).status, 403);
  auto errada = login("senha-errada");
  EXPECT_EQ(errada.status, 401);
  EXPECT_EQ(Json::parse(errada.corpo)["erro"], "Usuário ou senha incorretos.");
  EXPECT_TRUE(teste::cabecalhos(errada, "Set-Cookie").empty());

  auto r = login("senha-da-ana");
  ASSERT_EQ(r.status, 200);
  auto c = teste::cabecalhos(r, "Set-Cookie").at(0);
  EXPECT_TRUE(texto_util::comeca_com(c, "oskel_sessao=")) << c;
  for (const auto& atributo : {"; HttpOnly", "; SameSite=Strict", "; Path=/"}) EXPECT_NE(c.find(atributo), std::string::npos) << c;
  EXPECT_EQ(c.find("Secure"), std::string::npos);  // plain HTTP here
  EXPECT_EQ(teste::cabecalho(r, "Cache-Control"), "no-store");
  EXPECT_NE(teste::cabecalho(r, "Content-Security-Policy").find("script-src 'self'"), std::string::npos);

  // This looks at the login cookie, not the session cookie: the same request marked as TLS gains
  // the Secure attribute.
  auto sobre_tls = pedido("GET", "/api/sessao");
  sobre_tls.tls = true;
  EXPECT_NE(teste::cabecalho(painel->tratar(sobre_tls), "Set-Cookie").find("; Secure"), std::string::npos);

  // Ten wrong passwords from one address, then even the right one waits.
  for (int i = 0; i < 9; ++i) login("errada-" + std::to_string(i));
  // i runs from 0 to 8, so these nine failures and "senha-errada" above make the ten.
  EXPECT_EQ(login("senha-da-ana").status, 429);
}

TEST_P(Painel_, SemSessaoOuSemCsrfNadaMuda) {
  EXPECT_EQ(get("/api/locais").status, 401);
  entrar();
  EXPECT_EQ(get("/api/locais").status, 200);
  // The session is valid in both rounds, so the refusal rests on the token: first empty, then a
  // wrong one.
  for (const std::string token : {"", "outro-token"}) {
    auto r = post("/api/locais", {{"nome", "Intruso"}}, token);
    EXPECT_EQ(r.status, 403) << token;
  }
  // Built by hand because post() sends a Content-Type. Cookie and token are both good, which
  // leaves the missing type as the cause of the 415.
  auto sem_tipo = pedido("POST", "/api/locais", Json{{"nome", "X"}}.dump(), {{"Cookie", sessao}, {"X-CSRF-Token", csrf}});
  EXPECT_EQ(painel->tratar(sem_tipo).status, 415);
  // Three creations were refused above, and a total of 0 shows that none of them left a row
  // behind.
  EXPECT_EQ(Json::parse(get("/api/locais").corpo)["total"], 0);

  // The triage refuses a body without a session before reading it.
  auto t = painel->triagem(pedido("POST", "/api/locais", "", {{"Content-Length", "60000"}}));
  // A Resposta in the variant means the request is already answered and its body is not needed.
  ASSERT_TRUE(std::holds_alternative<Resposta>(t));
  EXPECT_EQ(std::get<Resposta>(t).status, 401);

  EXPECT_EQ(post("/api/logout", Json::object()).status, 200);
  // sessao still holds the old cookie, so the 401 shows that logout ends the session on the server
  // and not just in the browser.
  EXPECT_EQ(get("/api/locais").status, 401);
}

TEST_P(Painel_, LocalCodigoEdicaoComandoConfigEPdf) {
  entrar();
  // One call creates both the site and its pairing code, and returns local_id for the later calls.
  auto r = post("/api/codigos", {{"nome", "Condomínio Jardim"}, {"cliente", "Sr. Beto"}});
  ASSERT_EQ(r.status, 201) << r.corpo;
  auto codigo = Json::parse(r.corpo);
  auto id = codigo["local_id"].get<std::int64_t>();

  // The agent pairs with it and pushes.
  auto reg = protocolo->tratar(pedido("POST", "/functions/v1/corvexa-registro", Json{{"codigo", codigo["codigo"]}}.dump()));
  ASSERT_EQ(reg.status, 200) << reg.corpo;
  auto chave = Json::parse(reg.corpo)["chave"].get<std::string>();
  auto envio = pedido("POST", "/functions/v1/corvexa",
                      R"({"dispositivos": [{"chave": "aa01", "ip": "10.0.0.1", "nome": "Cam 1", "online": true}]})",
                      {{"Authorization", "Bearer " + chave}});
  ASSERT_EQ(protocolo->tratar(envio).status, 200);

  auto lista = Json::parse(get("/api/locais").corpo);
  ASSERT_EQ(lista["locais"].size(), 1u);
  EXPECT_EQ(lista["locais"][0]["estado"], "online");
  EXPECT_EQ(lista["locais"][0]["online"], 1);
  // The search matches part of the name and ignores case: "jard" finds "Condomínio Jardim", "azul"
  // finds nothing.
  EXPECT_EQ(Json::parse(get("/api/locais?q=jard").corpo)["locais"].size(), 1u);
  EXPECT_EQ(Json::parse(get("/api/locais?q=azul").corpo)["locais"].size(), 0u);

  auto base = "/api/locais/" + std::to_string(id);
  EXPECT_EQ(post(base + "/alteracoes", {{"chave", "aa01"}, {"campos", {{"nome", "Câmera da guarita"}}}}).status, 201);
  // An edit needs a device from the last push. That push held aa01 alone, so zz99 is refused.
  auto sem = post(base + "/alteracoes", {{"chave", "zz99"}, {"campos", {{"nome", "X"}}}});
  EXPECT_EQ(sem.status, 400);
  EXPECT_EQ(Json::parse(sem.corpo)["erro"], "Equipamento não encontrado no último status deste local.");
  EXPECT_EQ(post(base + "/comando", {{"comando", "inventario"}}).status, 200);
  EXPECT_EQ(post(base + "/config", {{"config", {{"intervalo", 30}}}}).status, 200);
  EXPECT_EQ(post(base + "/config", {{"config", {{"intervalo", "trinta"}}}}).status, 400);
  // The agent collects pending work in the reply to a push, so the same push is sent again. The
  // interval must still be 30, as the refused "trinta" may not replace it.
  auto hub = Json::parse(protocolo->tratar(envio).corpo)["hub"];
  EXPECT_EQ(hub["alteracoes"][0]["campos"]["nome"], "Câmera da guarita");
  EXPECT_EQ(hub["comando"], "inventario");
  EXPECT_EQ(hub["config"]["intervalo"], 30);
  EXPECT_EQ(hub["local"]["cliente"], "Sr. Beto");

  auto local = Json::parse(get(base).corpo);
  // Handing the edit and the command to the agent does not clear them: both still show as pending
  // after the push that delivered them.
  EXPECT_EQ(local["dispositivos"][0]["alteracao_pendente"]["campos"]["nome"], "Câmera da guarita");
  EXPECT_EQ(local["comando"]["pendente"], "inventario");
  EXPECT_EQ(local["comando"]["pedido_por"], "ana");

  EXPECT_EQ(get(base + "/documento").status, 404);
  auto doc = pedido("POST", "/functions/v1/corvexa-doc", "%PDF-1.4 conteúdo", {{"Authorization", "Bearer " + chave}});
  ASSERT_EQ(protocolo->tratar(doc).status, 200);
  auto pdf = get(base + "/documento");
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.tipo, "application/pdf");
  EXPECT_EQ(pdf.corpo, "%PDF-1.4 conteúdo");
  // The site name is lowercased, loses its accent and gets a hyphen for the space. The check stops
  // at the next hyphen and leaves the rest of the name open.
  EXPECT_NE(teste::cabecalho(pdf, "Content-Disposition").find("filename=\"documentacao-condominio-jardim-"),
            std::string::npos);

  EXPECT_EQ(get("/api/locais/999").status, 404);
  EXPECT_EQ(get("/api/nada").status, 404);
  // The page and its script are served without a cookie, since they have to load before anyone can
  // log in.
  auto estatico = painel->tratar(pedido("GET", "/"));
  EXPECT_EQ(estatico.status, 200);
  EXPECT_NE(estatico.corpo.find("<title>Oskel Hub</title>"), std::string::npos);
  EXPECT_EQ(painel->tratar(pedido("GET", "/app.js")).tipo, "text/javascript; charset=utf-8");
  EXPECT_EQ(painel->tratar(pedido("GET", "/../etc/passwd")).status, 404);
  EXPECT_EQ(painel->tratar(pedido("DELETE", "/")).status, 405);
}

INSTANTIATE_TEST_SUITE_P(Bancos, Painel_, ::testing::Values("sqlite", "postgresql"), teste::nome_do_banco);

}  // namespace
}  // namespace oskel
