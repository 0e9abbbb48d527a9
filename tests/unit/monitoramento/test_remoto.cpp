#include "core/monitoramento/remoto.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plataforma/plataforma.hpp"
#include "suporte/cliente_bruto.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "suporte/servidor_http_falso.hpp"

namespace oskel::remoto {
namespace {

using namespace std::chrono_literals;
using teste::RespostaFalsa;
using teste::ServidorHttpFalso;

// Returns equal content on each call, so a test can build it again and compare the bytes with what
// was served or sent. The accented project name is there on purpose: it shows up wrong lengths and
// escaped characters that plain ASCII would hide.
Json documento() {
  Json d = Json::object();
  d["aplicacao"] = "Oskel Scanner";
  d["projeto"] = "Condomínio São José";
  d["dispositivos"] = Json::array();
  return d;
}

// A publisher on a port the system picks, and a client to it.
struct Publicado {
  // The order matters: port 0 leaves the choice to the system, so the client can only be built
  // once iniciar_http() has run and porta() gives the real number.
  explicit Publicado(Fornecedor f = documento) : pub(std::move(f), 0) {
    pub.iniciar_http();
    cliente = std::make_unique<httplib::Client>("127.0.0.1", pub.porta());
  }
  // Declared before the client, so on destruction the client goes first and the publisher after
  // it.
  Publicador pub;
  std::unique_ptr<httplib::Client> cliente;
};

TEST(Publicador, CadaRotaComSuaRespostaECorsEmTodas) {
  Publicado p;
  const std::string doc = json_para_texto(documento());
  struct Caso {
    std::string alvo;
    int status;
    std::string corpo;
  };
  // The query is cut and trailing slashes dropped before the route is matched, so "/status//" and
  // "/status?x=1&y=/" both become "/status". The match is on the whole path: "/statusx" and
  // "/status/extra" get 404, not the document.
  for (const auto& c : std::vector<Caso>{{"/", 200, doc},
                                         {"/status", 200, doc},
                                         {"/status/", 200, doc},
                                         {"/status//", 200, doc},
                                         {"/status?x=1&y=/", 200, doc},
                                         {"/?pretty", 200, doc},
                                         {"/health", 200, "{\"ok\": true}"},
                                         {"/health/", 200, "{\"ok\": true}"},
                                         {"/nada", 404, "{\"erro\": \"rota nao encontrada\"}"},
                                         {"/statusx", 404, "{\"erro\": \"rota nao encontrada\"}"},
                                         {"/status/extra", 404, "{\"erro\": \"rota nao encontrada\"}"}}) {
    auto r = p.cliente->Get(c.alvo.c_str());
    ASSERT_TRUE(r) << c.alvo;
    EXPECT_EQ(r->status, c.status) << c.alvo;
    EXPECT_EQ(r->body, c.corpo) << c.alvo;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*") << c.alvo;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.alvo;
    // The length is in bytes, not characters: each accented letter of the project name takes two
    // bytes in UTF-8, and size() counts them the same way.
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(c.corpo.size())) << c.alvo;
  }
}

// Clients that ask together share a document, but none gets one built before it asked.
TEST(Publicador, CadaPedidoRecebeUmDocumentoFeitoDepoisDeChegar) {
  // Declared before the publisher because the supplier holds a reference to it, and atomic because
  // the supplier runs outside the test's thread while the test reads it.
  std::atomic<int> feitos{0};
  Publicado p([&] {
    // Makes a build slow enough for the simultaneous requests further down to overlap with it; an
    // instant build would leave little to share.
    std::this_thread::sleep_for(20ms);
    return Json{{"n", ++feitos}};
  });
  int anterior = 0;
  for (int i = 0; i < 3; ++i) {
    // Taken before the request goes out. If 2 documents exist at this point, the answer must carry
    // at least 3; a 2 would be a document made before the request arrived.
    const int ja_feitos = feitos;
    auto r = p.cliente->Get("/status");
    ASSERT_TRUE(r);
    int n = Json::parse(r->body)["n"];
    EXPECT_GT(n, ja_feitos);
    EXPECT_GT(n, anterior);
    anterior = n;
  }
  std::vector<std::thread> clientes;
  std::atomic<int> certos{0};
  for (int i = 0; i < 40; ++i)
    clientes.emplace_back([&] {
      // One client per thread gives each request its own connection, so they reach the server
      // together instead of queuing on one.
      httplib::Client c("127.0.0.1", p.pub.porta());
      if (auto r = c.Get("/status"); r && r->status == 200 && Json::parse(r->body)["n"].is_number()) ++certos;
    });
  for (auto& t : clientes) t.join();
  EXPECT_EQ(certos, 40);
  // The three requests in sequence cost one document each. With no sharing the 40 would bring the
  // total to 43, so anything below that proves at least one document served several clients.
  EXPECT_LT(feitos, 3 + 40) << "pedidos simultâneos dividem o documento";
}

// What a client may not send. Each endless case sends far more than the server may hold
// (in 64 KB pieces, so the client itself holds nothing); the server must answer 4xx or close
// the connection, and the process must not grow with what was sent.
TEST(Publicador, PedidoSemFimNaoFazOProcessoCrescer) {
  Publicado p;
  // 96 MiB sent against 24 MiB of allowed growth: a server that kept what it received would pass
  // the limit four times over, while ordinary allocation noise stays well under it.
  constexpr std::size_t ENVIADO = 96u << 20;
  constexpr std::size_t CRESCIMENTO_MAXIMO = 24u << 20;
  const std::string as(64 * 1024, 'a');
  std::string cabecalhos;
  while (cabecalhos.size() < 64 * 1024) cabecalhos += "X-Mais-Um: valor\r\n";
  // Whole chunks only, so the block can be repeated and still be valid chunked framing. "400" is
  // hexadecimal for the 1024 bytes that follow; each chunk takes 5 + 1024 + 2 = 1031 bytes, and 64
  // of them first pass 64 KB.
  std::string pedacos;
  while (pedacos.size() < 64 * 1024) pedacos += "400\r\n" + std::string(0x400, 'b') + "\r\n";
  struct Caso {
    const char* nome;
    std::string inicio;
    // A reference, so the vector's copies of a case do not duplicate the 64 KB block. The strings
    // above must outlive the loop.
    const std::string& repetido;
  };
  for (const auto& c : std::vector<Caso>{
           {"linha do pedido sem fim", "GET /", as},
           {"um cabeçalho sem fim", "GET /status HTTP/1.1\r\nHost: x\r\nX-Longo: ", as},
           {"cabeçalhos sem fim", "GET /status HTTP/1.1\r\nHost: x\r\n", cabecalhos},
           {"corpo em pedaços sem fim", "GET /status HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
            pedacos}}) {
    const std::size_t antes = plataforma::pico_memoria();
    teste::ClienteBruto cliente(static_cast<std::uint16_t>(p.pub.porta()));
    // The result is left unchecked because a server that refuses early may close while the client
    // is still writing, which is a right outcome here.
    cliente.enviar(c.inicio, c.repetido, ENVIADO);
    auto r = cliente.ler_resposta();
    if (r) {
      EXPECT_GE(r->status, 400) << c.nome;
      EXPECT_LT(r->status, 500) << c.nome;
    }
    EXPECT_TRUE(r || cliente.fechada()) << c.nome << ": nem resposta nem conexão fechada";
    const std::size_t depois = plataforma::pico_memoria();
    // Taking the smaller value first keeps the unsigned subtraction from wrapping: if the second
    // reading were lower than the first, the growth counts as 0 and not as a huge number.
    EXPECT_LT(depois - std::min(depois, antes), CRESCIMENTO_MAXIMO)
        << c.nome << ": o processo cresceu com o que o cliente mandou";
  }
  // The server is still there for the next client.
  auto r = p.cliente->Get("/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// Every limit answered with its status before the rest is read.
TEST(Publicador, LinhaCabecalhoQuantidadeECorpoTemLimite) {
  Publicado p;
  std::string cem_cabecalhos;
  std::string quarenta_cabecalhos;
  // The hundred headers are tiny, 890 bytes together, so only their number can be refused. The
  // forty are far larger, about 4,300 bytes, yet must pass: they show that neither limit is set
  // too tight.
  for (int i = 0; i < 100; ++i) {
    cem_cabecalhos += "X-" + std::to_string(i) + ": v\r\n";
    if (i < 40) quarenta_cabecalhos += "X-" + std::to_string(i) + ": " + std::string(100, 'v') + "\r\n";
  }
  struct Caso {
    const char* nome;
    std::string pedido;
    int status;
  };
  // The 1 GB case sends only the announcement and no body, so the 413 has to come from
  // Content-Length alone; a server that waited for the body would never answer.
  for (const auto& c : std::vector<Caso>{
           {"linha de 9.000 bytes", "GET /status?" + std::string(9000, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
           {"cabeçalho de 9.000 bytes", "GET /status HTTP/1.1\r\nHost: x\r\nX-Longo: " + std::string(9000, 'v') +
                                            "\r\n\r\n",
            431},
           {"100 cabeçalhos", "GET /status HTTP/1.1\r\nHost: x\r\n" + cem_cabecalhos + "\r\n", 431},
           {"corpo anunciado de 1 GB", "GET /status HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n", 413},
           {"dentro dos limites", "GET /health HTTP/1.1\r\nHost: x\r\n" + quarenta_cabecalhos + "\r\n", 200}}) {
    // A new connection for each case, since the server may close the one on which it refused a
    // request.
    teste::ClienteBruto cliente(static_cast<std::uint16_t>(p.pub.porta()));
    ASSERT_TRUE(cliente.enviar(c.pedido)) << c.nome;
    auto r = cliente.ler_resposta();
    ASSERT_TRUE(r) << c.nome << ": " << cliente.recebido();
    EXPECT_EQ(r->status, c.status) << c.nome;
  }
}

// Requests sent together on one connection are each answered, in the order they came.
TEST(Publicador, PedidosEmSequenciaNaMesmaConexaoRespondidosEmOrdem) {
  Publicado p;
  teste::ClienteBruto cliente(static_cast<std::uint16_t>(p.pub.porta()));
  // The four requests leave in a single send, so the server finds later ones already in its buffer
  // while it handles the first. Only the last asks to close, which is what the final check on the
  // connection relies on.
  ASSERT_TRUE(cliente.enviar("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /status HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /nada HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /health/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  const std::vector<std::pair<int, std::string>> esperado{{200, "{\"ok\": true}"},
                                                          {200, json_para_texto(documento())},
                                                          {404, "{\"erro\": \"rota nao encontrada\"}"},
                                                          {200, "{\"ok\": true}"}};
  for (std::size_t i = 0; i < esperado.size(); ++i) {
    auto r = cliente.ler_resposta();
    ASSERT_TRUE(r) << "resposta " << i + 1 << " de " << esperado.size() << " não veio";
    EXPECT_EQ(r->status, esperado[i].first) << i;
    // The bodies differ between neighbours, so an answer out of order or a leftover byte from the
    // previous one shows up here.
    EXPECT_EQ(r->corpo, esperado[i].second) << i;
  }
  EXPECT_TRUE(cliente.fechada());
}

// The CORS header is needed on refusals too, or a browser page would see a blocked request instead
// of the 501.
TEST(Publicador, OutrosMetodosRecebem501ComCors) {
  Publicado p;
  auto post = p.cliente->Post("/status", "{}", "application/json");
  auto head = p.cliente->Head("/status");
  auto del = p.cliente->Delete("/status");
  auto opt = p.cliente->Options("/status");
  // Pointers, because an httplib result can be moved but not copied into the list.
  for (const auto* r : {&post, &head, &del, &opt}) {
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->status, 501);
    EXPECT_EQ((*r)->get_header_value("Access-Control-Allow-Origin"), "*");
  }
}

TEST(Publicador, FornecedorQueFalhaDaODocumentoDeErro) {
  // The return type must be written out: a lambda that only throws would be deduced as void and
  // would not fit the supplier.
  Publicado p([]() -> Json { throw std::runtime_error("monitor indisponível"); });
  auto r = p.cliente->Get("/status");
  ASSERT_TRUE(r);
  // A failing supplier does not become an HTTP error. A reader of the status has to look for
  // "erro" in the body.
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"erro\":\"monitor indisponível\"}");
}

TEST(Publicador, PortaEmUsoEhPassadaAQuemChamouEPodeReligar) {
  Publicado p;
  // Building a publisher on a taken port is fine; the port is only claimed in iniciar_http(),
  // which throws and leaves this one inactive without disturbing the first.
  Publicador outro(documento, p.pub.porta());
  EXPECT_THROW(outro.iniciar_http(), ErroPublicacao);
  EXPECT_FALSE(outro.http_ativo());
  EXPECT_TRUE(p.pub.http_ativo());
  p.pub.iniciar_http();  // already listening: nothing
  const int porta = p.pub.porta();
  p.pub.parar_http();
  // Stopping twice must be harmless.
  p.pub.parar_http();
  EXPECT_FALSE(p.pub.http_ativo());
  EXPECT_FALSE(httplib::Client("127.0.0.1", porta).Get("/health"));
  Publicador mesmo(documento, porta);
  mesmo.iniciar_http();  // the port is free again at once
  auto r = httplib::Client("127.0.0.1", porta).Get("/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(Publicador, ArquivoDeStatusReescritoInteiroEFalhaIgnorada) {
  teste::PastaTemporaria tmp;
  int versao = 0;
  Publicador pub([&] {
    Json d = documento();
    // The supplier runs once per write, so after two writes the file must hold version 2 and
    // nothing of version 1.
    d["versao"] = ++versao;
    return d;
  }, 0, tmp.caminho() / "status.json");
  pub.escrever_arquivo();
  pub.escrever_arquivo();
  auto lido = ler_texto(tmp.caminho() / "status.json");
  ASSERT_TRUE(lido);
  Json esperado = documento();
  esperado["versao"] = 2;
  EXPECT_EQ(*lido, json_para_texto(esperado));
  EXPECT_NE(lido->find("São José"), std::string::npos);
  // Exactly one entry in the folder: rewriting leaves no auxiliary file beside status.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.caminho()), {}), 1);

  // Neither a folder that does not exist nor a publisher given no path may make the write throw to
  // its caller.
  Publicador sem_pasta(documento, 0, tmp.caminho() / "não existe" / "status.json");
  EXPECT_NO_THROW(sem_pasta.escrever_arquivo());
  Publicador sem_arquivo(documento);
  EXPECT_NO_THROW(sem_arquivo.escrever_arquivo());
}

// ---- EnviadorNuvem --------------------------------------------------------------------

TEST(EnviadorNuvem, SoHttpOuHttpsContamComoAtivo) {
  for (auto [url, ativo] : std::vector<std::pair<std::string, bool>>{{"", false},
                                                                     {"   ", false},
                                                                     {"ftp://hub/x", false},
                                                                     {"hub.exemplo/corvexa", false},
                                                                     {" HTTPS://hub/functions/v1/corvexa ", true},
                                                                     {"http://127.0.0.1:9/x", true}}) {
    EnviadorNuvem e(url);
    EXPECT_EQ(e.ativo(), ativo) << url;
    if (!ativo) {
      EXPECT_FALSE(e.enviar(documento()));
      EXPECT_EQ(e.ultimo_erro(), "URL da nuvem não configurada.");
    }
  }
}

TEST(EnviadorNuvem, EnviaODocumentoComOTokenELeARespostaDoHub) {
  ServidorHttpFalso hub;
  hub.responder("/functions/v1/corvexa",
                RespostaFalsa{200, R"({"ok":true,"hub":{"comando":"inventario","config_versao":3}})", "application/json"});
  // The spaces around the address and the token are deliberate. The route is still found and the
  // header below reads "Bearer chave-do-local", so both were trimmed.
  EnviadorNuvem e(" " + hub.base() + "/functions/v1/corvexa ", " chave-do-local ");
  ASSERT_TRUE(e.enviar(documento())) << e.ultimo_erro();
  EXPECT_EQ(e.ultimo_erro(), "");
  ASSERT_TRUE(e.ultimo_ok());
  ASSERT_TRUE(e.ultima_resposta());
  EXPECT_EQ((*e.ultima_resposta())["ok"], true);
  // resposta_hub() gives just the "hub" object of the reply, while ultima_resposta() keeps the
  // whole of it.
  EXPECT_EQ(e.resposta_hub(), Json::parse(R"({"comando":"inventario","config_versao":3})"));
  auto r = hub.recebidos();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].cabecalhos.at("authorization"), "Bearer chave-do-local");
  EXPECT_EQ(r[0].cabecalhos.at("user-agent"), "CorvexaPro/monitor");
  EXPECT_EQ(r[0].cabecalhos.at("content-type"), "application/json; charset=utf-8");
  // Compact, non-ASCII as itself.
  EXPECT_EQ(r[0].corpo, documento().dump());
  EXPECT_NE(r[0].corpo.find("São José"), std::string::npos);
}

TEST(EnviadorNuvem, SemTokenNaoHaAutorizacao) {
  ServidorHttpFalso hub;
  hub.padrao(RespostaFalsa{200, ""});
  EnviadorNuvem e(hub.base() + "/corvexa");
  ASSERT_TRUE(e.enviar(documento()));
  EXPECT_EQ(hub.recebidos()[0].cabecalhos.count("authorization"), 0u);
  // An empty body: accepted, reply null.
  ASSERT_TRUE(e.ultima_resposta());
  EXPECT_TRUE(e.ultima_resposta()->is_null());
  // With nothing to read, resposta_hub() yields an empty object rather than null, so callers can
  // look up keys without a check.
  EXPECT_EQ(e.resposta_hub(), Json::object());
}

TEST(EnviadorNuvem, FalhasDeixamOErroEOProximoEnvioSai) {
  ServidorHttpFalso hub;
  EnviadorNuvem e(hub.base() + "/corvexa", "t", 1.0);
  // A first accepted push leaves "reiniciar" as the known command, so the failures below can be
  // seen not to touch it.
  hub.padrao(RespostaFalsa{200, R"({"hub":{"comando":"reiniciar"}})", "application/json"});
  ASSERT_TRUE(e.enviar(documento()));

  for (auto [status, erro] : std::vector<std::pair<int, std::string>>{{500, "HTTP 500"}, {401, "HTTP 401"}}) {
    hub.padrao(RespostaFalsa{status, "falhou"});
    EXPECT_FALSE(e.enviar(documento()));
    EXPECT_EQ(e.ultimo_erro(), erro);
    // The last accepted reply stays.
    EXPECT_EQ(e.resposta_hub()["comando"], "reiniciar");
  }

  // The late reply carries another command on purpose: if the sender took it after giving up, the
  // check below would find "inventario" instead of "reiniciar".
  hub.padrao(RespostaFalsa{200, R"({"hub":{"comando":"inventario"}})"});
  hub.atrasar(2500ms);
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.enviar(documento()));
  // The limit given to the sender is 1 second and the reply takes 2.5, so returning in under 2
  // shows that the limit ended the wait, not the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
  EXPECT_EQ(e.ultimo_erro(), "tempo esgotado (1 s)");
  EXPECT_EQ(e.resposta_hub()["comando"], "reiniciar");

  hub.atrasar(0ms);
  hub.padrao(RespostaFalsa{200, "<html>não é JSON</html>", "text/html"});
  const auto antes = hub.recebidos().size();
  EXPECT_TRUE(e.enviar(documento()));
  // One more request and no second: an unreadable reply to an accepted push must not cause a
  // resend.
  EXPECT_EQ(hub.recebidos().size(), antes + 1);
  EXPECT_EQ(e.ultimo_erro(), "");
  EXPECT_FALSE(e.ultima_resposta());  // accepted, but nothing readable came back
  // Unlike a failure, an accepted push replaces the old reply even when it cannot be read, so
  // "reiniciar" is gone and is not acted on again.
  EXPECT_EQ(e.resposta_hub(), Json::object());
}

TEST(EnviadorNuvem, RespostaAninhadaFundoDemaisNaoEhLida) {
  // Walking (copying, writing) a value nested this deep would exhaust the agent's stack.
  ServidorHttpFalso hub;
  // The brackets balance, so this is valid JSON and only its depth of 100,000 can be the reason to
  // drop it. The push itself still counts as accepted.
  hub.padrao(RespostaFalsa{200, R"({"hub":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
                           "application/json"});
  EnviadorNuvem e(hub.base() + "/corvexa");
  EXPECT_TRUE(e.enviar(documento()));
  EXPECT_FALSE(e.ultima_resposta());
  EXPECT_EQ(e.resposta_hub(), Json::object());
}

// A push answered by a redirect is a failed push: following it would hand the site key and
// the site's status to wherever it points.
TEST(EnviadorNuvem, RedirecionamentoEhFalhaENaoEhSeguido) {
  ServidorHttpFalso outro;
  outro.padrao(RespostaFalsa{200, R"({"hub":{"comando":"reiniciar"}})", "application/json"});
  ServidorHttpFalso hub;
  // 307 and 308 tell a client to repeat the POST with its body, while 301 and 302 are often
  // followed as a GET; both kinds must stop here.
  for (int status : {301, 302, 307, 308}) {
    hub.padrao(RespostaFalsa{status, "", "text/plain", {{"Location", outro.base() + "/corvexa"}}});
    EnviadorNuvem e(hub.base() + "/corvexa", "cxp_chave");
    EXPECT_FALSE(e.enviar(documento())) << status;
    EXPECT_EQ(e.ultimo_erro(),
              "HTTP " + std::to_string(status) + ": o Oskel Hub respondeu com um redirecionamento, que não é seguido");
    EXPECT_EQ(e.resposta_hub(), Json::object());
  }
  // One request per status, so a redirect is not retried either.
  EXPECT_EQ(hub.recebidos().size(), 4u);
  EXPECT_EQ(outro.chegadas(), 0);
}

TEST(EnviadorNuvem, HubForaDoArDizPorque) {
  // The temporary server is destroyed at the end of this statement, which leaves a port that was
  // just valid and now has no listener.
  EnviadorNuvem e("http://127.0.0.1:" + std::to_string(teste::ServidorHttpFalso().porta()) + "/corvexa");
  EXPECT_FALSE(e.enviar(documento()));
  EXPECT_EQ(e.ultimo_erro(), "conexão recusada");
  EXPECT_FALSE(e.ultimo_ok());
}

}  // namespace
}  // namespace oskel::remoto
