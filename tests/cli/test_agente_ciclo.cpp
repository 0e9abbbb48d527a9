// The agent as the service runs it: the real executable against the stand-in hub, watching
// devices on loopback — status pushes, acknowledgements one push later, hub edits landing in
// the project, remote settings, the client's data, the PDF upload and the two commands.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "core/conhecimento/projetos.hpp"
#include "suporte/poppler.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/servidores_rede.hpp"
#include "test_agente_comum.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::HubFalso;

// Used as the project's name and as the hub's name for the site: the log shows it for both, and
// the first inventory copies it into the client's data.
constexpr const char* PROJETO = "Condomínio Jardim das Acácias";
// Stored in the project as the recorder's login. The tests then search for this exact text in
// everything the agent writes, so it must stay unlike any ordinary word of a log or a document.
constexpr const char* SENHA_GRAVADOR = "s3nh4-do-gravador";
// Has to equal the key that registrar() stores, since each status push is compared with "Bearer "
// plus this text.
constexpr const char* CHAVE = "cxp_teste_9f3a1c";

// The base brings the hub, the thread that runs the agent and its result; this fixture adds one
// fixed project. The tests depend on its counts: 3 devices in the inventory, 2 of them watched.
class Agente : public teste::AgenteComHub {
 protected:
  // A camera and a recorder on loopback (the recorder refuses the stored password), and a
  // printer the agent does not watch.
  void salvar_projeto(int porta_gravador) {
    // The order counts: the tests read the camera as dispositivos[0]. Group g1 points to the
    // recorder by its MAC, so the two texts have to stay equal.
    projetos::salvar(
        PROJETO, "127.0.0.1",
        {{{"ip", "127.0.0.1"}, {"mac", "AABBCC000001"}, {"tipo", "Câmera IP"}, {"apelido", "Câmera 1"}},
         {{"ip", "127.0.0.1"},
          {"mac", "AABBCC0000AA"},
          {"tipo", "NVR"},
          {"apelido", "NVR"},
          {"grupo", "g1"},
          {"usuario", "admin"},
          {"senha", SENHA_GRAVADOR},
          {"porta_web", porta_gravador}},
         {{"ip", "127.0.0.2"}, {"mac", "AABBCC000002"}, {"tipo", "Impressora"}, {"apelido", "Impressora"}}},
        {}, Json::object(), {Json{{"id", "g1"}, {"nome", "Portaria"}, {"gravador", "AABBCC0000AA"}}});
  }
  // Reads the file again on each call, so a test sees what the agent has saved since the last one.
  Json projeto() { return projetos::abrir(projetos::caminho(PROJETO)); }
};

// The hub's edits, settings and client data are all queued before the agent starts, so the reply
// to the first push brings them. That fixes what each push holds: e[0] knows nothing of them, e[1]
// confirms them and e[2] no longer mentions the edits.
TEST_F(Agente, EnviaStatusAplicaEdicoesEConfirmaNoEnvioSeguinte) {
  // This recorder accepts only "outra-senha" while the project holds another password, which
  // yields the 401 line expected in the log.
  teste::ServidorHttpFalso gravador("Digest", "admin", "outra-senha");
  registrar();
  salvar_projeto(gravador.porta());
  // The key is the camera's MAC in lower case, while the project has it in upper case: the edit
  // must find it regardless of case.
  hub.adicionar_alteracao({{"id", 7},
                           {"chave", "aabbcc000001"},
                           {"campos", {{"nome", "Câmera da Portaria"}, {"posicao", "Portão principal"}}}});
  // No device has this key. The edit must still be answered, or the hub would not learn that it
  // failed.
  hub.adicionar_alteracao({{"id", 8}, {"chave", "ffffffffffff"}, {"campos", {{"nome", "x"}}}});
  // One setting the hub may change and one it may not: version 3 counts as applied although
  // nuvem_url is left alone.
  hub.definir_config({{"inventario_horas", 48}, {"nuvem_url", "https://outro/corvexa"}}, 3);
  hub.definir_dados_local({{"nome", "Condomínio Sol"}, {"endereco", "Av. Brasil, 100"}});
  iniciar();
  // Asserted, not expected: e[0] to e[2] are indexed below and need three pushes to exist.
  ASSERT_TRUE(esperar_envios(3)) << log();
  // Three pushes do not imply that the PDF has arrived or that the recorder has been asked, so
  // each has its own wait.
  ASSERT_TRUE(esperar([&] { return !hub.documento().empty(); })) << log();
  ASSERT_TRUE(esperar([&] { return no_log("Gravador NVR (127.0.0.1): "); })) << log();

  auto e = envios();
  // The status document, then the agent's additions in their order.
  std::vector<std::string> chaves;
  // Comparing the keys as a list checks their order too, which a lookup by name would not.
  for (auto it = e[0].begin(); it != e[0].end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"aplicacao", "projeto", "gerado_em", "gerado_em_iso", "intervalo_s",
                                              "monitorando", "resumo", "dispositivos", "versao", "config_aplicada",
                                              "agente_config", "inventario_total", "disco"}));
  EXPECT_EQ(e[0]["projeto"], PROJETO);
  EXPECT_EQ(e[0]["versao"], "9.3.0");
  // Still 0, because this push left before any reply; the next one says 3.
  EXPECT_EQ(e[0]["config_aplicada"], 0);
  EXPECT_EQ(e[0]["inventario_total"], 3);
  // The settings before the hub's change, compared as text so that the order of the fields counts:
  // inventario_horas is 24 here and 48 in e[1].
  EXPECT_EQ(
      e[0]["agente_config"].dump(),
      R"({"intervalo":5,"inventario_horas":24,"redes":"127.0.0.1","canais_nvr":true,"so_cftv":true,"auto_inventario":true})");
  EXPECT_GT(e[0]["disco"]["total"].get<double>(), 0);
  EXPECT_EQ(e[0]["dispositivos"].size(), 2u) << "a impressora não é CFTV";
  for (const auto& p : hub.pedidos(HubFalso::Rota::status)) {
    EXPECT_EQ(p.autorizacao, std::string("Bearer ") + CHAVE);
    EXPECT_EQ(p.agente, "CorvexaPro/monitor");
  }
  // Acknowledged by the push after the reply that brought them, and then no more.
  EXPECT_EQ(e[1]["alteracoes_ok"], Json({7, 8}));
  // Edit 8 is in both lists: confirmed as handled under alteracoes_ok, with the reason for its
  // failure here under its id as text.
  EXPECT_EQ(e[1]["alteracoes_erro"], Json({{"8", "equipamento não está no projeto deste PC"}}));
  EXPECT_FALSE(e[2].contains("alteracoes_ok"));
  EXPECT_EQ(e[1]["config_aplicada"], 3);
  EXPECT_EQ(e[1]["agente_config"]["inventario_horas"], 48);

  // In the project: the edit, the client's data; the remote settings only where allowed.
  auto p = projeto();
  // The hub's field names differ from the project's: nome lands in apelido, and posicao in local.
  EXPECT_EQ(texto(p["dispositivos"][0], "apelido"), "Câmera da Portaria");
  EXPECT_EQ(texto(p["dispositivos"][0], "local"), "Portão principal");
  EXPECT_EQ(texto(p["cliente"], "nome"), "Condomínio Sol");
  EXPECT_EQ(texto(p["cliente"], "endereco"), "Av. Brasil, 100");
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(cfg["inventario_horas"], 48);
  // The address of the test's own hub survives, though version 3 carried another.
  EXPECT_EQ(texto(cfg, "nuvem_url"), hub.base() + "/corvexa");

  // The document: a real PDF of the site, without the logins.
  auto doc = tmp.caminho() / "recebido.pdf";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // its text is read.
  std::ofstream(doc, std::ios::binary) << hub.documento();
  auto texto_doc = teste::texto_pdf(doc);
  // The printer's address: the document covers the whole project, not just the two watched
  // devices.
  EXPECT_NE(texto_doc.find("127.0.0.2"), std::string::npos) << texto_doc;
  EXPECT_NE(texto_doc.find("Impressora"), std::string::npos);
  EXPECT_EQ(texto_doc.find(SENHA_GRAVADOR), std::string::npos);
  auto up = hub.pedidos(HubFalso::Rota::documento).at(0);
  EXPECT_EQ(up.tipo, "application/pdf");
  EXPECT_EQ(up.agente, "OskelScanner/documento");
  EXPECT_EQ(up.autorizacao, std::string("Bearer ") + CHAVE);
  // The hub can hold the document before the agent has noted the upload in its settings; ending
  // the agent sooner could lose that note.
  ASSERT_TRUE(esperar([&] { return numero(config_monitor::carregar(), "doc_mtime").has_value(); }));

  // Ends the agent before the log is read, as the last two lines expected below are written only
  // on the way out.
  auto r = terminar();
  EXPECT_EQ(r.codigo, 0);
  auto l = log();
  for (const char* linha :
       {"  Oskel Scanner 9.3.0 — agente iniciando (dados em ",
        "  Monitorando 2 equipamento(s) de 'Condomínio Jardim das Acácias' a cada 5s (1 gravador(es) com canais).\n",
        "  Envio para a nuvem: ", " (local 'Condomínio Jardim das Acácias')\n",
        "  Oskel Hub: '127.0.0.1' agora é 'Câmera da Portaria'.\n",
        "  Configuração do Oskel Hub aplicada (versão 3): inventario_horas=48\n",
        "  Dados do cliente (Oskel Hub) copiados para o relatório do projeto.\n",
        "  Documentação (PDF) enviada ao Oskel Hub: ",
        "  Gravador NVR (127.0.0.1): usuário ou senha do gravador recusados (401)\n",
        "  Projeto alterado no programa: recarregando nomes e equipamentos.\n",
        "  Agente desativado na configuração. Encerrando.\n", "  Agente encerrado.\n"})
    EXPECT_NE(l.find(linha), std::string::npos) << linha << "\n---\n" << l;
  // The hub key and the recorder's password appear nowhere the agent writes.
  auto status = ler_texto(dados("status.json")).value_or("");
  // Proves that the file was read: with the empty fallback text, the searches for secrets below
  // would pass without checking anything.
  EXPECT_NE(status.find("\"aplicacao\": \"Oskel Scanner\""), std::string::npos);
  for (const auto& [nome, conteudo] : {std::pair{"agente.log", l}, std::pair{"status.json", status},
                                       std::pair{"saída", r.saida}, std::pair{"erros", r.erros}}) {
    EXPECT_EQ(conteudo.find(SENHA_GRAVADOR), std::string::npos) << nome;
    EXPECT_EQ(conteudo.find(CHAVE), std::string::npos) << nome;
  }
  EXPECT_NE(r.saida.find("  Agente encerrado.\n"), std::string::npos) << "o log também vai para a saída";
}

TEST_F(Agente, ComandosInventarioEReiniciar) {
  registrar();
  salvar_projeto(teste::porta_fechada());
  hub.definir_comando("inventario");
  iniciar();
  ASSERT_TRUE(esperar([&] { return no_log("Inventário: 1 equipamento(s) respondendo"); })) << log();
  // Which push carries the confirmation is not fixed, so all those received so far are searched
  // each time.
  ASSERT_TRUE(esperar([&] {
    for (const auto& e : envios())
      if (e.value("comando_ok", "") == "inventario") return true;
    return false;
  })) << log();
  // mensagens() gives the lines without the indent seen in log(), so two consecutive ones can be
  // matched as a single text.
  EXPECT_NE(mensagens().find("Oskel Hub pediu: varrer a rede agora.\nInventário: varrendo 127.0.0.1…\n"),
            std::string::npos)
      << log();
  // The next accepted push does not report it again.
  auto n = envios().size();
  // n was counted after the confirmation had been seen, so push n + 1 is a later one.
  ASSERT_TRUE(esperar_envios(n + 1));
  EXPECT_FALSE(envios().back().contains("comando_ok"));
  // The 3 saved devices plus this PC.
  EXPECT_EQ(projeto()["dispositivos"].size(), 4u) << "o inventário acrescentou o próprio PC";

  // Restart without the service installed: refused, and the agent keeps going.
  hub.definir_comando("reiniciar");
  ASSERT_TRUE(esperar([&] { return no_log("Sem serviço do sistema: reinício ignorado (o agente seguiria parado)."); }))
      << log();
  // Counted again after the refusal, so the push awaited next shows that the agent outlived it.
  n = envios().size();
  ASSERT_TRUE(esperar_envios(n + 1)) << "continua enviando";

  // With the service installed, the agent ends with exit code 1 for the service to start a
  // fresh one, after one more push that reports the command.
  fs::create_directories(unidade().parent_path());
  // The unit file has to exist before the command is queued, or the restart would be refused as
  // above.
  std::ofstream(unidade()) << "[Service]\n";
  hub.definir_comando("reiniciar");
  // The agent must end by itself here, so terminar() is not used. The join also comes before
  // resultado is read, since the thread fills it in.
  fio.join();
  EXPECT_EQ(resultado.codigo, 1) << log();
  EXPECT_EQ(envios().back().value("comando_ok", ""), "reiniciar");
  EXPECT_NE(log().rfind("  Oskel Hub pediu: reiniciar o agente.\n"), std::string::npos);
}

TEST_F(Agente, UmAgentePorVezEDesligadoNaoFazNada) {
  registrar();
  salvar_projeto(teste::porta_fechada());
  iniciar();
  // A push shows that the first agent is fully running; without this wait the second copy could
  // start first and be the one that stays.
  ASSERT_TRUE(esperar_envios(1));
  auto segundo = rodar({"--monitor"});
  // Code 1 is what asks the service for a fresh agent, so a surplus copy has to leave with 0.
  EXPECT_EQ(segundo.codigo, 0);
  EXPECT_NE(segundo.saida.find("  Já existe um agente rodando neste PC. Encerrando esta cópia.\n"), std::string::npos)
      << segundo.saida;
  // terminar() switches the agent off in the settings, and the next run finds it so.
  EXPECT_EQ(terminar().codigo, 0);
  // Switched off before it starts.
  auto r = rodar({"--agente"});
  EXPECT_NE(r.saida.find("  Agente desligado na configuração. Nada a fazer.\n"), std::string::npos) << r.saida;
  // Switched on, but with no project and no hub: nothing to watch.
  config_monitor::salvar({{"ativo", true}, {"projeto", "Não existe"}, {"auto_inventario", false}});
  // auto_inventario is off because a missing project would otherwise start a first inventory, as
  // in PrimeiroInventarioCriaOProjeto.
  r = rodar({"--agente"});
  EXPECT_NE(r.saida.find("  Nenhum projeto para monitorar. Abra o programa e salve um projeto, ou registre este PC "
                         "no Oskel Hub com um código de instalação.\n"),
            std::string::npos)
      << r.saida;
  EXPECT_EQ(r.codigo, 0);
}

TEST_F(Agente, SemRootTambemMonitoraEnviaEDocumenta) {
  registrar();
  salvar_projeto(teste::porta_fechada());
  ASSERT_TRUE(sem_root());
  iniciar();
  ASSERT_TRUE(esperar_envios(2)) << log();
  ASSERT_TRUE(esperar([&] { return no_log("Documentação (PDF) enviada ao Oskel Hub: "); })) << log();
  // Searching backwards from position 0 can match only at the start, so 0 means the document
  // begins with the PDF mark; an empty one gives npos.
  EXPECT_EQ(hub.documento().rfind("%PDF-", 0), 0u);
  EXPECT_EQ(envios().back()["dispositivos"].size(), 2u);
  ::kill(pid, SIGTERM);  // the service stopping it
  // The agent ends by the signal, not by the setting that terminar() changes, and still has to
  // exit with 0.
  fio.join();
  EXPECT_EQ(resultado.codigo, 0);
  EXPECT_NE(log().find("  Agente encerrado.\n"), std::string::npos);
}

TEST_F(Agente, PrimeiroInventarioCriaOProjeto) {
  // No project is saved, and the empty inventario_em says that no inventory was ever made.
  registrar({{"inventario_em", ""}});
  iniciar();
  ASSERT_TRUE(esperar_envios(1)) << log();
  auto l = mensagens();
  // One continuous text proves the order: the inventory ends before the watching begins. This PC
  // is the 1 device in the project, yet 0 are watched, since it is not CCTV equipment.
  EXPECT_NE(l.find("\nProjeto ainda não existe: fazendo o primeiro inventário da rede…\nInventário: varrendo "
                   "127.0.0.1…\nInventário: 1 equipamento(s) respondendo, 1 no projeto 'Condomínio Jardim das "
                   "Acácias'.\nMonitorando 0 equipamento(s) de"),
            std::string::npos)
      << l;
  auto p = projeto();
  EXPECT_EQ(texto(p["cliente"], "nome"), PROJETO) << "o nome do local no hub vai para o cliente";
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "projeto"), PROJETO);
  // A date and a time to the second take 10 + 1 + 8 = 19 characters; the text was empty at the
  // start.
  EXPECT_EQ(texto(cfg, "inventario_em").size(), 19u);
  // The first push already counts this PC, so it went out after the inventory.
  EXPECT_EQ(envios()[0]["inventario_total"], 1);
  EXPECT_EQ(terminar().codigo, 0);
}

}  // namespace
}  // namespace oskel

namespace oskel {
namespace {

// Has no project of its own: each test saves one with the health record it needs.
class AgenteSaude : public teste::AgenteComHub {};

// With the setting on, the inventory checks the site's health and the status document carries
// the findings under "saude" (status.json, /status and the hub push alike), never a login.
TEST_F(AgenteSaude, InventarioConfereASaudeEOStatusLevaOsAchados) {
  registrar({{"saude_inventario", true}});
  Json achado = {{"tipo", "relogio"}, {"gravidade", "alta"},
                 {"texto", "Câmera 1 (127.0.0.1): relógio 7 min atrasado: as gravações ficam com a hora errada"}};
  // The finding is stored with the camera beforehand. The status has to carry its text unchanged
  // and add the camera's MAC as chave.
  projetos::salvar(PROJETO, "127.0.0.1",
                   {{{"ip", "127.0.0.1"}, {"mac", "AABBCC000001"}, {"tipo", "Câmera IP"}, {"apelido", "Câmera 1"},
                     {"usuario", "admin"}, {"senha", SENHA_GRAVADOR},
                     {"saude", {{"verificado_em", "01/01/2024 10:00"}, {"achados", {achado}}}}}});
  hub.definir_comando("inventario");
  iniciar();
  ASSERT_TRUE(esperar([&] {
    for (const auto& e : envios())
      if (e.contains("saude")) return true;
    return false;
  })) << log();
  Json saude;
  // Later pushes overwrite earlier ones, so the most recent findings are checked.
  for (const auto& e : envios())
    if (e.contains("saude")) saude = e["saude"];
  ASSERT_TRUE(saude["achados"].is_array());
  EXPECT_EQ(texto(saude["achados"][0], "texto"), texto(achado, "texto"));
  EXPECT_EQ(texto(saude["achados"][0], "chave"), "AABBCC000001");
  ASSERT_TRUE(esperar([&] { return no_log("Inventário: Saúde: "); })) << log();
  auto status = ler_texto(dados("status.json")).value_or("");
  EXPECT_NE(status.find("\"saude\""), std::string::npos) << status;
  auto r = terminar();
  // Runs after the agent has ended, so the log is complete; the pushes are turned into one text to
  // search every field at once.
  for (const auto& conteudo : {log(), status, r.saida, Json(envios()).dump()})
    EXPECT_EQ(conteudo.find(SENHA_GRAVADOR), std::string::npos);
}

TEST_F(AgenteSaude, DesligadoPorPadraoNadaDeSaudeNoStatus) {
  registrar();
  // The camera has a health record, so its absence from the push comes from the setting and not
  // from a project without one.
  projetos::salvar(PROJETO, "127.0.0.1",
                   {{{"ip", "127.0.0.1"}, {"mac", "AABBCC000001"}, {"tipo", "Câmera IP"},
                     {"saude", {{"verificado_em", "01/01/2024 10:00"}, {"achados", Json::array()}}}}});
  EXPECT_EQ(config_monitor::carregar()["saude_inventario"], false);
  iniciar();
  ASSERT_TRUE(esperar_envios(1)) << log();
  EXPECT_FALSE(envios().back().contains("saude"));
  terminar();
}

}  // namespace
}  // namespace oskel
