// The hub's edits landing in the project and the identification store, and the document
// upload, against the stand-in hub.
#include "core/agente/sync_hub.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/projetos.hpp"
#include "hub_de_teste.hpp"
#include "suporte/proxy_falso.hpp"
#include "suporte/servidor_http_falso.hpp"

namespace oskel::sync_hub {
namespace {

namespace fs = std::filesystem;
using teste::HubFalso;

// The key is the MAC without separators and in lower case; a missing or empty MAC falls back to
// the IP, and a device with neither gives an empty key. "AA:BB:CC:00:11:2F" and
// "aa-bb-cc-00-11-2f" both give "aabbcc00112f", so one device keeps one key however its MAC was
// written.
TEST(ChaveHub, MacSemSeparadoresElseIpEmMinusculas) {
  struct Caso {
    Json d;
    const char* chave;
  } casos[] = {{{{"mac", "AA:BB:CC:00:11:2F"}, {"ip", "10.0.0.5"}}, "aabbcc00112f"},
               {{{"mac", "aa-bb-cc-00-11-2f"}}, "aabbcc00112f"},
               {{{"mac", ""}, {"ip", "10.0.0.5"}}, "10.0.0.5"},
               {{{"ip", "10.0.0.5"}}, "10.0.0.5"},
               {Json::object(), ""}};
  for (const auto& c : casos) EXPECT_EQ(chave_hub(c.d), c.chave) << c.d.dump();
}

// Outer blanks, trailing slashes and the query are dropped before the last segment is replaced:
// ".../x/envio?k=1" becomes ".../x/corvexa-doc". A text with no slash has no segment to replace
// and gives an empty address, as the empty text does.
TEST(UrlDocumento, TrocaOUltimoSegmento) {
  struct Caso {
    const char* status;
    const char* doc;
  } casos[] = {{"https://h.example/functions/v1/corvexa", "https://h.example/functions/v1/corvexa-doc"},
               {"https://h.example/functions/v1/corvexa/", "https://h.example/functions/v1/corvexa-doc"},
               {"  https://h.example/functions/v1/corvexa//  ", "https://h.example/functions/v1/corvexa-doc"},
               {"https://h.example/x/envio?k=1", "https://h.example/x/corvexa-doc"},
               {"", ""},
               {"sem-barra", ""}};
  for (const auto& c : casos) EXPECT_EQ(url_documento(c.status), c.doc) << c.status;
}

// Stores a project "Loja" with the three kinds of device the edits must tell apart: index 0 has a
// MAC, index 1 has none, index 2 has a random MAC. The tests reach them by index through disp, so
// the order in SetUp matters to them.
class Alteracoes : public teste::DadosAgente {
 protected:
  void SetUp() override {
    DadosAgente::SetUp();
    projetos::salvar("Loja", "10.0.0.0/24",
                     {{{"ip", "10.0.0.5"}, {"mac", "AABBCC00112F"}, {"apelido", "Câmera 1"}, {"local", "Portão"}},
                      {{"ip", "10.0.0.6"}, {"mac", ""}, {"apelido", "DVR"}, {"local", ""}},
                      {{"ip", "10.0.0.7"}, {"mac", "DA0000000007"}, {"mac_aleatorio", true}, {"apelido", "Celular"}}},
                     {}, Json{{"nome", "Cliente"}}, {Json{{"id", "g1"}, {"nome", "G"}, {"gravador", ""}}});
  }
  // Reopens the project from its file on each call, so a check sees what was stored and not a copy
  // changed in memory.
  Json projeto() { return projetos::abrir(projetos::caminho("Loja")); }
  Json disp(int i) { return projeto()["dispositivos"][i]; }
  ResultadoAlteracoes aplicar(const Json& alteracoes) {
    return aplicar_alteracoes("Loja", alteracoes, [this](const std::string& l) { log.push_back(l); });
  }
  std::vector<std::string> log;
};

TEST_F(Alteracoes, AplicaNoProjetoENoCadastroPorMac) {
  // The five edits run in order on the same project. Edit 1 names its device by MAC and has its
  // outer blanks trimmed; edit 2 uses the IP as key; edit 3 reaches the device of edit 1 through
  // its IP; edit 5 matches a stored upper-case MAC with a lower-case key.
  auto r = aplicar(Json::array({
      {{"id", 1}, {"chave", "AABBCC00112F"}, {"campos", {{"nome", " Câmera Portaria "}, {"observacao", "PoE"}}}},
      {{"id", 2}, {"chave", "10.0.0.6"}, {"campos", {{"posicao", "Rack"}}}},
      {{"id", 3}, {"chave", "10.0.0.5"}, {"campos", {{"posicao", nullptr}}}},  // by IP, though it has a MAC
      {{"id", 4}, {"chave", "ffffffffffff"}, {"campos", {{"nome", "x"}}}},
      {{"id", 5}, {"chave", "da0000000007"}, {"campos", {{"nome", "Celular do zelador"}}}},
  }));
  // An edit for an unknown device counts as handled too; its reason goes to erros under the id
  // written as text, here "4".
  EXPECT_EQ(r.tratados, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.erros, Json({{"4", "equipamento não está no projeto deste PC"}}));
  EXPECT_EQ(texto(disp(0), "apelido"), "Câmera Portaria");
  EXPECT_EQ(texto(disp(0), "obs_disp"), "PoE");
  // The null in edit 3 clears the field, so the "Portão" stored by SetUp is gone.
  EXPECT_EQ(texto(disp(0), "local"), "");
  EXPECT_EQ(texto(disp(1), "local"), "Rack");
  EXPECT_EQ(texto(disp(2), "apelido"), "Celular do zelador");
  // Everything else of the project as stored.
  auto p = projeto();
  EXPECT_EQ(texto(p, "alvo"), "10.0.0.0/24");
  EXPECT_EQ(p["cliente"], Json({{"nome", "Cliente"}}));
  EXPECT_EQ(p["grupos"].size(), 1u);
  // The store keeps the MAC device's data; the random MAC stays out of it.
  auto guardado = devices_db::obter("AABBCC00112F");
  EXPECT_EQ(texto(guardado, "apelido"), "Câmera Portaria");
  EXPECT_EQ(texto(guardado, "obs"), "PoE");
  EXPECT_EQ(texto(devices_db::obter("DA0000000007"), "apelido"), "");
  // Four lines for five edits, as the unknown device leaves none. The third belongs to edit 3,
  // which changed the place: it shows the name given by edit 1, so an edit sees the results of the
  // earlier ones.
  EXPECT_EQ(log, (std::vector<std::string>{"Oskel Hub: '10.0.0.5' agora é 'Câmera Portaria'.",
                                           "Oskel Hub: '10.0.0.6' agora é 'DVR'.",
                                           "Oskel Hub: '10.0.0.5' agora é 'Câmera Portaria'.",
                                           "Oskel Hub: '10.0.0.7' agora é 'Celular do zelador'."}));
}

// What the hub sends is cleaned as a scanned text is: a newline in a name never forges a line
// of agente.log, U+202E never turns a name around on screen, and nothing is kept past its cap.
TEST_F(Alteracoes, EdicoesDoHubSaoLimpasComoTextosVarridos) {
  const std::string forjado = "Portão\n05/03/2025 14:07  Agente encerrado.";
  // Begins with U+202E, then holds U+2066 and an escape character. The literal is cut in pieces
  // because a hexadecimal escape takes in as many hex digits as follow, and the "a" and "e" after
  // these bytes would be read as part of it.
  const std::string virado =
      "\xE2\x80\xAE"
      "acitám\xE2\x81\xA6"
      "e\x1B[2Jra" +
      std::string(8000, 'x');
  aplicar(Json::array({{{"id", 1},
                        {"chave", "aabbcc00112f"},
                        {"campos", {{"nome", forjado}, {"posicao", virado}, {"observacao", std::string(800, 'o')}}}},
                       {{"id", 2}, {"chave", "10.0.0.6"}, {"campos", {{"nome", "DVR\r\n\tFundos"}}}}}));
  EXPECT_EQ(texto(disp(0), "apelido"), "Portão 05/03/2025 14:07 Agente encerrado.");
  // The control characters go, but the visible "[2J" stays as plain text. "acitáme[2Jra" is 12
  // characters and 13 bytes in UTF-8, so subtracting 12 shows that the cap counts characters, not
  // bytes.
  EXPECT_EQ(texto(disp(0), "local"), "acitáme[2Jra" + std::string(MAX_EDICAO - 12, 'x'));
  EXPECT_EQ(texto(disp(0), "obs_disp"), std::string(MAX_OBSERVACAO, 'o'));
  EXPECT_EQ(texto(disp(1), "apelido"), "DVR Fundos");
  EXPECT_EQ(texto(devices_db::obter("AABBCC00112F"), "apelido"), "Portão 05/03/2025 14:07 Agente encerrado.");
  // The count comes first, since the loop below would pass on an empty log.
  ASSERT_EQ(log.size(), 2u);
  for (const auto& linha : log) EXPECT_EQ(linha.find_first_of("\r\n"), std::string::npos) << linha;
}

// An edit that brings the value already stored is acknowledged and logged, but leaves the file's
// version as it was.
TEST_F(Alteracoes, SemMudancaNaoSalvaMasConfirma) {
  auto antes = projetos::versao_de(projetos::caminho("Loja"));
  auto r = aplicar(Json::array({{{"id", 9}, {"chave", "aabbcc00112f"}, {"campos", {{"nome", "Câmera 1"}}}}}));
  EXPECT_EQ(r.tratados, std::vector<std::int64_t>{9});
  EXPECT_EQ(projetos::versao_de(projetos::caminho("Loja")), antes);
  EXPECT_EQ(log.size(), 1u);
}

// A name given on the hub is the technician's: an automatic name it confirms (even unchanged)
// loses its mark, so a later scan keeps it.
TEST_F(Alteracoes, NomeDoHubDeixaDeSerAutomatico) {
  auto lista = projeto()["dispositivos"];
  lista[0]["apelido_automatico"] = true;
  lista[0]["apelido_origem"] = "tipo";
  projetos::salvar("Loja", "10.0.0.0/24", std::vector<Json>(lista.begin(), lista.end()), {}, Json{{"nome", "Cliente"}});
  aplicar(Json::array({{{"id", 9}, {"chave", "aabbcc00112f"}, {"campos", {{"nome", "Câmera 1"}}}}}));
  EXPECT_FALSE(disp(0).contains("apelido_automatico"));
  EXPECT_FALSE(disp(0).contains("apelido_origem"));
  EXPECT_EQ(texto(disp(0), "apelido"), "Câmera 1");
}

// An id that is absent, a string, a fraction or a boolean cannot be acknowledged, so the edit is
// dropped whole: it is not listed in tratados and not applied either. An entry that is no object
// is passed over in the same way.
TEST_F(Alteracoes, IdsQueNaoSaoInteirosSaoIgnorados) {
  auto r = aplicar(Json::array({{{"chave", "10.0.0.6"}, {"campos", {{"nome", "a"}}}},
                                {{"id", "3"}, {"chave", "10.0.0.6"}, {"campos", {{"nome", "b"}}}},
                                {{"id", 2.5}, {"chave", "10.0.0.6"}, {"campos", {{"nome", "c"}}}},
                                {{"id", true}, {"chave", "10.0.0.6"}, {"campos", {{"nome", "d"}}}},
                                "não é objeto"}));
  EXPECT_TRUE(r.tratados.empty());
  EXPECT_EQ(texto(disp(1), "apelido"), "DVR");
  // Nor is anything done for a project that is not there.
  EXPECT_TRUE(aplicar_alteracoes("Outro", Json::array({{{"id", 1}, {"chave", "x"}}}), [](auto&) {}).tratados.empty());
  EXPECT_TRUE(aplicar_alteracoes("", Json::array({{{"id", 1}, {"chave", "x"}}}), [](auto&) {}).tratados.empty());
}

TEST_F(Alteracoes, ProjetoIlegivelChegaAQuemChamou) {
  // The temporary stream is closed at the end of this statement, so the broken text is on disk
  // before aplicar reads it.
  std::ofstream(projetos::caminho("Loja"), std::ios::trunc) << "{ quebrado";
  EXPECT_THROW(aplicar(Json::array({{{"id", 1}, {"chave", "10.0.0.6"}, {"campos", {{"nome", "a"}}}}})),
               projetos::ErroProjeto);
}

// The inventory rebuilds an unreadable project from its scan; the damaged file stays beside
// it, whole, for the technician (it may hold names and logins typed by hand).
TEST_F(Alteracoes, ProjetoIlegivelRefeitoGuardaODanificado) {
  const std::string quebrado = "{\"nome\": \"Loja\", \"dispositivos\": [{\"ip\": \"10.0.0.6\", \"apelido\": \"Caixa\"";
  std::ofstream(projetos::caminho("Loja"), std::ios::trunc | std::ios::binary) << quebrado;
  // With ilegivel_como_vazio the callback runs although the file cannot be parsed, and what it
  // puts in p becomes the new project.
  ASSERT_TRUE(alterar_projeto(
      "Loja",
      [](Json& p) {
        p["dispositivos"] = Json::array({{{"ip", "10.0.0.7"}}});
        return true;
      },
      /*ilegivel_como_vazio=*/true));
  EXPECT_EQ(projetos::abrir(projetos::caminho("Loja"))["dispositivos"][0]["ip"], "10.0.0.7");
  std::vector<fs::path> guardados;
  // The copy is looked for in the project's own folder by the mark in its name; a second one would
  // mean the file was put aside twice.
  for (const auto& e : fs::directory_iterator(projetos::caminho("Loja").parent_path()))
    if (e.path().filename().string().find(".corrompido-") != std::string::npos) guardados.push_back(e.path());
  ASSERT_EQ(guardados.size(), 1u);
  EXPECT_EQ(ler_texto(guardados[0]), quebrado);
}

TEST_F(Alteracoes, DocumentoSemCredenciais) {
  auto p = projeto();
  auto lista = p["dispositivos"];
  // Credentials are put in the stored project so that their absence from what the drawing callback
  // receives proves they were removed on the way.
  lista[0]["usuario"] = "admin";
  lista[0]["senha"] = "s3nh4";
  projetos::salvar("Loja", "10.0.0.0/24", lista, {}, Json{{"nome", "Cliente"}});
  Json recebido;
  auto pdf = gerar_documento("Loja",
                             [&](const Json& cliente, const std::vector<Dispositivo>& d, const std::vector<Conflito>&) {
                               recebido = {{"cliente", cliente}, {"disp", d}};
                               return std::string("%PDF-1.4 desenhado");
                             });
  EXPECT_EQ(pdf, "%PDF-1.4 desenhado");
  EXPECT_EQ(recebido["cliente"]["nome"], "Cliente");
  // Without this count the two searches below would also pass on an empty list.
  ASSERT_EQ(recebido["disp"].size(), 3u);
  // Searching the whole text finds the password under any key, not just under senha.
  EXPECT_EQ(recebido["disp"].dump().find("s3nh4"), std::string::npos);
  EXPECT_EQ(recebido["disp"].dump().find("admin"), std::string::npos);
  // A build without the PDF generator says so.
  try {
    gerar_documento("Loja", {});
    ADD_FAILURE() << "sem gerador não deveria gerar";
  } catch (const ErroDocumento& e) {
    EXPECT_NE(std::string(e.what()).find("sem o gerador de PDF"), std::string::npos);
  }
}

using Envio = teste::ComHub;

TEST_F(Envio, PdfBrutoComAChaveDoLocal) {
  // The header line is 9 bytes, so the body is exactly 300 * 1024 = 307200 bytes and the message
  // can be checked as "300 KB".
  std::string bytes = "%PDF-1.4\n" + std::string(300 * 1024 - 9, 'x');
  const auto& pdf = bytes;
  auto url = url_documento(hub.base() + "/corvexa");
  auto r = enviar_documento(url, "cxp_teste_9f3a1c", pdf);
  EXPECT_TRUE(r.aceito);
  EXPECT_EQ(r.mensagem, "300 KB enviados");
  auto p = hub.pedidos(HubFalso::Rota::documento).at(0);
  EXPECT_EQ(p.tipo, "application/pdf");
  EXPECT_EQ(p.agente, "OskelScanner/documento");
  EXPECT_EQ(p.autorizacao, "Bearer cxp_teste_9f3a1c");
  EXPECT_EQ(hub.documento(), bytes);

  struct Caso {
    HubFalso::Falha falha;
    std::string token;
    std::string mensagem;
  } casos[] = {
      {{.status = 500}, "cxp_teste_9f3a1c", R"(HTTP 500 {"erro": "falha simulada 500"})"},
      {{}, "cxp_errada", "HTTP 401 chave inválida"},
      {{.status = 503, .lixo = true}, "cxp_teste_9f3a1c", "HTTP 503 <html>erro 503 do proxy</html>"},
  };
  for (const auto& c : casos) {
    // A case with no status sets no failure, so the wrong key is refused by the hub itself with
    // its 401. A failure set here serves one request, or the second case would still see the 500.
    if (c.falha.status) hub.falhar(HubFalso::Rota::documento, {c.falha});
    auto e = enviar_documento(url, c.token, pdf);
    EXPECT_FALSE(e.aceito);
    EXPECT_EQ(e.mensagem, c.mensagem);
  }
  hub.falhar(HubFalso::Rota::documento, {HubFalso::Falha{.derrubar = true}});
  auto caiu = enviar_documento(url, "cxp_teste_9f3a1c", pdf);
  EXPECT_FALSE(caiu.aceito);
  EXPECT_FALSE(caiu.mensagem.empty());
  // A hub slower than the time limit.
  hub.falhar(HubFalso::Rota::documento, {HubFalso::Falha{.atraso_ms = 3000}});
  // The hub waits 3 s and the limit is 0.5 s. The bound of 2 s lies between: it leaves room for a
  // slow machine, yet fails if the upload waits for the answer.
  auto inicio = std::chrono::steady_clock::now();
  auto lento = enviar_documento(url, "cxp_teste_9f3a1c", pdf, std::chrono::milliseconds(500));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
  EXPECT_FALSE(lento.aceito);
  EXPECT_EQ(lento.mensagem, "tempo esgotado (0,5 s)");
}

// The document goes only where the site key may go: HTTPS (or this computer), never after a
// redirect, which is a failed upload however the server it points to answers.
TEST_F(Envio, RedirecionamentoOuHttpForaDoLoopbackNaoSobe) {
  const std::string pdf = "%PDF-1.4 documento do local";
  teste::ServidorHttpFalso desvio;
  // 307 tells a client to repeat the same method and body at the new address, and Location is the
  // hub's working document route. A client that followed it would deliver the file there, which
  // the zero count below would reveal.
  desvio.padrao(teste::RespostaFalsa{307, "", "text/plain", {{"Location", url_documento(hub.base() + "/corvexa")}}});
  auto r = enviar_documento(desvio.base() + "/functions/v1/corvexa-doc", "cxp_teste_9f3a1c", pdf);
  EXPECT_FALSE(r.aceito);
  EXPECT_EQ(r.mensagem, "HTTP 307: o Oskel Hub respondeu com um redirecionamento, que não é seguido");
  EXPECT_EQ(desvio.recebidos().size(), 1u);
  EXPECT_EQ(hub.total(HubFalso::Rota::documento), 0u);
  EXPECT_EQ(hub.documento(), "");

  // The zero arrivals checked at the end show that the plain HTTP address is refused before
  // anything goes out through here.
  teste::ProxyFalso rede;
  r = enviar_documento("http://hub.exemplo.invalid/functions/v1/corvexa-doc", "cxp_teste_9f3a1c", pdf);
  EXPECT_FALSE(r.aceito);
  EXPECT_NE(r.mensagem.find("precisa usar HTTPS"), std::string::npos) << r.mensagem;
  EXPECT_EQ(rede.chegadas(), 0);
}

}  // namespace
}  // namespace oskel::sync_hub
