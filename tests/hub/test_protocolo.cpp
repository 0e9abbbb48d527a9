// The agent's three calls as requests and answers: what a good agent gets, and the faults
// (wrong key, reused or expired code, too many tries, a body past the limit, malformed
// JSON, an acknowledgement of an unknown id), each answered plainly with nothing stored.
#include "hub/protocolo.hpp"

#include <gtest/gtest.h>

#include "core/base/tempo.hpp"
#include "hub/comum.hpp"
#include "hub/pedidos.hpp"

namespace oskel {
namespace {

using namespace central;
using teste::pedido;

class Protocolo_ : public teste::NosDoisBancos {
 protected:
  void SetUp() override {
    auto url = novo_url();
    if (url.empty()) GTEST_SKIP() << "PostgreSQL indisponível";
    a = abrir(url, opcoes_padrao());
    OpcoesProtocolo o;
    o.limite_envio = 64 * 1024;
    p = std::make_unique<Protocolo>(*a, o);
    local = a->criar_local({"Condomínio Azul", "", "", ""});
  }
  Resposta registrar(const std::string& codigo, const std::string& origem = "127.0.0.1") {
    auto q = pedido("POST", "/functions/v1/corvexa-registro",
                    Json{{"codigo", codigo}, {"hostname", "pc-portaria"}, {"versao", "9.3.0"}, {"nome", nullptr}}.dump());
    q.origem = origem;
    return p->tratar(q);
  }
  std::string chave() {
    auto r = registrar(a->emitir_codigo(local, "t").codigo);
    EXPECT_EQ(r.status, 200) << r.corpo;
    return Json::parse(r.corpo)["chave"];
  }
  Resposta empurrar(const std::string& chave, const std::string& corpo, const std::string& rota = "/functions/v1/corvexa") {
    auto q = pedido("POST", rota, corpo, {{"Authorization", "Bearer " + chave}});
    auto t = p->triagem(q);
    if (auto* r = std::get_if<Resposta>(&t)) return *r;
    return p->tratar(q);
  }
  static Json erro(const Resposta& r) { return Json::parse(r.corpo)["erro"]; }
  bool nada_guardado() {
    auto l = *a->local(local);
    return l["ultimo_envio_em"].is_null() && a->envios_brutos(local).empty() && l["eventos"].empty();
  }

  std::unique_ptr<Armazem> a;
  std::unique_ptr<Protocolo> p;
  std::int64_t local = 0;
};

TEST_P(Protocolo_, RegistroComCodigoDeUmaVez) {
  auto c = a->emitir_codigo(local, "ana");
  auto r = registrar(texto_util::minusculas(texto_util::substituir_todos(c.codigo, "-", " ")));
  ASSERT_EQ(r.status, 200) << r.corpo;
  auto j = Json::parse(r.corpo);
  EXPECT_TRUE(texto_util::comeca_com(texto(j, "chave"), OSKEL_HUB_PREFIXO_CHAVE));
  EXPECT_EQ(j["nome"], "Condomínio Azul");
  EXPECT_EQ(j["local_id"], std::to_string(local));
  EXPECT_FALSE(j.contains("url_envio"));  // the agent pushes where it registered
  EXPECT_EQ(teste::cabecalho(r, "Cache-Control"), "no-store");

  struct Caso {
    std::string corpo;
    int status;
    std::string erro;
  };
  for (const auto& caso : std::vector<Caso>{
           {Json{{"codigo", c.codigo}}.dump(), 410, "Este código de instalação já foi usado. Gere outro no Oskel Hub."},
           {Json{{"codigo", "ZZZZ-ZZZZ-ZZZZ"}}.dump(), 404,
            "Código de instalação não encontrado. Confira o código ou gere outro no Oskel Hub."},
           {Json{{"codigo", "AB12"}}.dump(), 400, "O código tem 12 letras/números (ex.: AB12-CD34-EF56)."},
           {"{não é json", 400, "O pedido de registro deve ser um objeto JSON."},
           {"[1,2]", 400, "O pedido de registro deve ser um objeto JSON."},
       }) {
    auto x = p->tratar(pedido("POST", "/functions/v1/corvexa-registro", caso.corpo));
    EXPECT_EQ(x.status, caso.status) << caso.corpo;
    EXPECT_EQ(erro(x), caso.erro) << caso.corpo;
  }
  EXPECT_EQ(p->tratar(pedido("GET", "/functions/v1/corvexa-registro")).status, 405);
}

TEST_P(Protocolo_, CodigoExpiradoETentativasPorEndereco) {
  auto c = a->emitir_codigo(local, "ana");
  tempo::definir_relogio([] { return std::chrono::system_clock::now() + std::chrono::hours(73); });
  auto r = registrar(c.codigo);
  EXPECT_EQ(r.status, 410);
  EXPECT_EQ(erro(r), "Este código de instalação expirou. Gere outro no Oskel Hub.");
  tempo::definir_relogio({});

  // Ten wrong tries from one address: even a good code is refused there, not elsewhere.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(registrar("ZZZZ-ZZZZ-ZZZ" + std::to_string(i), "198.51.100.9").status, 404);
  auto bom = a->emitir_codigo(local, "ana");
  auto bloqueado = registrar(bom.codigo, "198.51.100.9");
  EXPECT_EQ(bloqueado.status, 429) << bloqueado.corpo;
  EXPECT_FALSE(teste::cabecalho(bloqueado, "Retry-After").empty());
  EXPECT_EQ(registrar(bom.codigo, "198.51.100.10").status, 200);  // and the code was not used up
}

TEST_P(Protocolo_, ChaveErradaNaoLeOCorpo) {
  auto k = chave();
  for (const auto& [autorizacao, rota] :
       std::vector<std::pair<std::string, std::string>>{{"", "/functions/v1/corvexa"},
                                                        {"Bearer " + k + "x", "/functions/v1/corvexa"},
                                                        {"Basic " + k, "/functions/v1/corvexa"},
                                                        {"Bearer cxp_outra", "/functions/v1/corvexa-doc"}}) {
    auto q = pedido("POST", rota, "", {{"Authorization", autorizacao}, {"Content-Length", "5000000"}});
    auto t = p->triagem(q);
    ASSERT_TRUE(std::holds_alternative<Resposta>(t)) << autorizacao;
    EXPECT_EQ(std::get<Resposta>(t).status, 401) << autorizacao;
    q.corpo = "{}";
    EXPECT_EQ(p->tratar(q).status, 401);
  }
  EXPECT_TRUE(nada_guardado());
}

TEST_P(Protocolo_, EnvioQueNaoServeNaoGuardaNada) {
  auto k = chave();
  struct Caso {
    std::string corpo;
    int status;
    std::string erro;
  };
  std::string grande = Json{{"dispositivos", Json::array({{{"chave", "aa01"}, {"nome", std::string(70000, 'x')}}})}}.dump();
  for (const auto& caso : std::vector<Caso>{
           {"{\"dispositivos\": [", 400, "O corpo não é um JSON válido."},
           {"\"texto\"", 400, "O status deve ser um objeto JSON."},
           {"{\"nome\": \"\xff\xfe\"}", 400, "O corpo não é um JSON válido."},
           {R"({"dispositivos": {"chave": "aa01"}})", 400, "O campo 'dispositivos' deve ser uma lista."},
           {R"({"dispositivos": [{"chave": "aa01"}, {"ip": "10.0.0.2"}]})", 400,
            "Há um equipamento sem 'chave' em 'dispositivos'."},
           {R"({"dispositivos": [{"chave": "aa01", "online": "sim"}]})", 400,
            "O campo 'online' do equipamento 'aa01' deve ser verdadeiro, falso ou nulo."},
           {R"({"dispositivos": [{"chave": "aa01", "nome": 5}]})", 400,
            "O campo 'nome' do equipamento 'aa01' deve ser um texto."},
           {R"({"alteracoes_ok": ["1"]})", 400, "O campo 'alteracoes_ok' deve ser uma lista de números inteiros."},
           {R"({"alteracoes_ok": [1], "alteracoes_erro": {"um": "x"}})", 400,
            "Chave de 'alteracoes_erro' que não é um número: 'um'."},
           {R"({"config_aplicada": -1})", 400, "O campo 'config_aplicada' deve ser um número inteiro."},
           {R"({"comando_ok": 1})", 400, "O campo 'comando_ok' deve ser um texto."},
           {grande, 413, "Status grande demais (limite de 64 KB)."},
       }) {
    auto r = empurrar(k, caso.corpo);
    EXPECT_EQ(r.status, caso.status) << caso.corpo.substr(0, 80);
    EXPECT_EQ(erro(r), caso.erro) << caso.corpo.substr(0, 80);
    EXPECT_TRUE(nada_guardado()) << caso.corpo.substr(0, 80);
  }
  // The limit is said before the body is read when the agent announces its size.
  auto q = pedido("POST", "/functions/v1/corvexa", "", {{"Authorization", "Bearer " + k}, {"Content-Length", "70000"}});
  auto t = p->triagem(q);
  ASSERT_TRUE(std::holds_alternative<Resposta>(t));
  EXPECT_EQ(std::get<Resposta>(t).status, 413);
}

TEST_P(Protocolo_, EnvioRespondeComOHubEConfirmaDesconhecidoSemMudarNada) {
  auto k = chave();
  auto r = empurrar(k, R"({"aplicacao": "Oskel Scanner", "dispositivos": [{"chave": "AA01", "online": true, "nome": "Cam"}]})");
  ASSERT_EQ(r.status, 200) << r.corpo;
  auto j = Json::parse(r.corpo);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["hub"]["alteracoes"], Json::array());
  EXPECT_TRUE(j["hub"]["doc_atualizado_em"].is_null());
  EXPECT_FALSE(j.contains("avisos"));
  auto e = a->criar_alteracao(local, "aa01", {{"nome", "Câmera 1"}}, "ana");

  r = empurrar(k, Json{{"dispositivos", Json::array({{{"chave", "aa01"}, {"online", true}}})},
                       {"alteracoes_ok", {e + 1000}},
                       {"alteracoes_erro", Json::object()}}
                      .dump());
  ASSERT_EQ(r.status, 200) << r.corpo;
  j = Json::parse(r.corpo);
  EXPECT_EQ(j["avisos"], Json::array({"alteração " + std::to_string(e + 1000) + " desconhecida neste local: ignorada"}));
  ASSERT_EQ(j["hub"]["alteracoes"].size(), 1u);  // still pending
  EXPECT_EQ(j["hub"]["alteracoes"][0]["id"], e);
  EXPECT_EQ((*a->local(local))["alteracoes"][0]["estado"], "pendente");
}

TEST_P(Protocolo_, DocumentoSoPdf) {
  auto k = chave();
  auto r = empurrar(k, "<html>", "/functions/v1/corvexa-doc");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.corpo, "o corpo não é um PDF");
  EXPECT_EQ(a->documento(local), std::nullopt);
  r = empurrar(k, "%PDF-1.4\n%%EOF", "/functions/v1/corvexa-doc");
  EXPECT_EQ(r.status, 200) << r.corpo;
  ASSERT_TRUE(a->documento(local));
  auto envio = Json::parse(empurrar(k, "{}").corpo);
  EXPECT_TRUE(envio["hub"]["doc_atualizado_em"].is_string());
}

INSTANTIATE_TEST_SUITE_P(Bancos, Protocolo_, ::testing::Values("sqlite", "postgresql"), teste::nome_do_banco);

TEST(Protocolo, OrigemAtrasDoProxy) {
  auto q = pedido("POST", "/x", "", {{"X-Forwarded-For", "203.0.113.5, 198.51.100.20"}});
  EXPECT_EQ(origem_de(q, false), "127.0.0.1");
  EXPECT_EQ(origem_de(q, true), "198.51.100.20");
}

}  // namespace
}  // namespace oskel
