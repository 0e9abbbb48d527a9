// The agent's own pieces: the log file and its rotation, when an inventory is due, which
// devices are watched, and what a push reply changes.
#include "core/agente/agente.hpp"
#include "core/agente/sync_hub.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/agente/config_monitor.hpp"
#include "core/base/tempo.hpp"
#include "core/conhecimento/projetos.hpp"
#include "dados_agente.hpp"

namespace oskel::agente {
namespace {

namespace fs = std::filesystem;
using Agente = teste::DadosAgente;

// The size is checked before the new line is added and must be above 1,000,000: a log of exactly
// that size is appended to and ends at 1,000,032 bytes, while one byte more moves it aside first.
TEST_F(Agente, LogGiraAcimaDeUmMilhaoDeBytes) {
  auto log = tmp.caminho() / "agente.log";
  struct Caso {
    std::uintmax_t tamanho;
    bool gira;
  } casos[] = {{1'000'000, false}, {1'000'001, true}};
  for (const auto& c : casos) {
    // Both files go before each case, so a log or a .1 left by the case before cannot decide this
    // one.
    fs::remove(log);
    fs::remove(tmp.caminho() / "agente.log.1");
    std::ofstream(log, std::ios::binary) << std::string(c.tamanho, 'x');
    detalhe::escrever_linha(log, "2025-03-05 14:20:00  linha nova");
    if (c.gira) {
      // Rotation moves the old content whole, and the new log starts with nothing but the line
      // that caused it.
      EXPECT_EQ(fs::file_size(tmp.caminho() / "agente.log.1"), c.tamanho);
      EXPECT_EQ(*ler_texto(log), "2025-03-05 14:20:00  linha nova\n");
    } else {
      EXPECT_FALSE(fs::exists(tmp.caminho() / "agente.log.1"));
      // The text has 31 characters and the writer adds the line break, hence 32.
      EXPECT_EQ(fs::file_size(log), c.tamanho + 32);
    }
  }
  // An older .1 is replaced; a log that cannot be written is no error.
  std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(1'000'001, 'y');
  detalhe::escrever_linha(log, "outra");
  // The last case of the table left a .1 full of x, so a y at the start shows that the older copy
  // was replaced.
  EXPECT_EQ(ler_texto(tmp.caminho() / "agente.log.1")->substr(0, 1), "y");
  // The folder does not exist. There is nothing to compare afterwards: the test passes if the call
  // returns without throwing.
  detalhe::escrever_linha(tmp.caminho() / "nao-existe" / "agente.log", "perdida");
}

// A missing, empty or unreadable date counts as due, and the period must be exceeded, not just
// reached: 12:20 to 14:20 with a period of 2 hours is not due yet. With no period set it is 24
// hours, so 14:19:59 the day before is due and 14:20:01 is not. A period given as text is read as
// a number; 0 and -5 become 1 hour, so 61 minutes are due and 59 are not.
TEST(InventarioVencido, PorDataEPeriodo) {
  auto agora = *detalhe::ler_iso8601("2025-03-05T14:20:00");
  struct Caso {
    Json cfg;
    bool vencido;
  } casos[] = {
      {Json::object(), true},
      {{{"inventario_em", ""}}, true},
      {{{"inventario_em", "ontem"}}, true},
      {{{"inventario_em", "2025-03-04T14:19:59"}}, true},
      {{{"inventario_em", "2025-03-04T14:20:01"}}, false},
      {{{"inventario_em", "2025-03-05 12:20:00"}, {"inventario_horas", 2}}, false},
      {{{"inventario_em", "2025-03-05T12:19:00"}, {"inventario_horas", "2"}}, true},
      {{{"inventario_em", "2025-03-05T13:19:00"}, {"inventario_horas", 0}}, true},  // at least 1 h
      {{{"inventario_em", "2025-03-05T13:21:00"}, {"inventario_horas", -5}}, false},
      {{{"inventario_em", "2025-03-05T12:00:00"}, {"inventario_horas", "x"}}, false},  // 24 h
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::inventario_vencido(c.cfg, agora), c.vencido) << c.cfg.dump();
  // Writing the parsed instant gives the same text back, so reader and writer agree on the time
  // zone.
  EXPECT_EQ(tempo::iso8601(agora), "2025-03-05T14:20:00");
}

// A long outage stays visible without a line per failure: 120 failures in a row give four lines.
TEST(FalhasDeEnvio, VaoAoLogNa1aNa5aEACada60) {
  std::vector<std::int64_t> logadas;
  for (std::int64_t n = 1; n <= 120; ++n)
    if (detalhe::falha_vai_ao_log(n)) logadas.push_back(n);
  EXPECT_EQ(logadas, (std::vector<std::int64_t>{1, 5, 60, 120}));
}

// A document that is being sent, a running inventory or no loaded project holds the upload back,
// even when the hub says it lacks the document. Otherwise a changed file waits until more than 600
// seconds have passed since the last attempt: at 600 it still waits, at 601 it goes. A hub without
// the document gets it even if its time has not changed.
TEST(DocumentoParaOHub, QuandoSobe) {
  using D = detalhe::Documento;
  const double agora = 1'000'000;
  struct Caso {
    D d;
    bool sobe;
  } casos[] = {
      {D{.mt = 10.5, .agora = agora}, true},                      // never uploaded: at once
      {D{.mt = 10.5, .doc_mtime = 10.5, .agora = agora}, false},  // the hub has this one
      {D{.mt = 10.5, .doc_mtime = 10.5, .hub_sem_documento = true, .agora = agora}, true},
      {D{.mt = 11.0, .doc_mtime = 10.5, .agora = agora, .ultima_tentativa = agora - 600}, false},  // not yet
      {D{.mt = 11.0, .doc_mtime = 10.5, .agora = agora, .ultima_tentativa = agora - 601}, true},
      {D{.mt = std::nullopt, .hub_sem_documento = true, .agora = agora}, false},  // no project loaded
      {D{.mt = 11.0, .enviando = true, .agora = agora}, false},
      {D{.mt = 11.0, .inventariando = true, .agora = agora}, false},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i)
    EXPECT_EQ(detalhe::enviar_documento_agora(casos[i].d), casos[i].sobe) << i;
}

TEST(AlvosDoProjeto, SoCftvLevaOsGravadoresDosGrupos) {
  Json p = {{"dispositivos",
             {{{"ip", "10.0.0.2"}, {"tipo", "Câmera IP"}},
              {{"ip", "10.0.0.3"}, {"tipo", "Impressora"}},
              {{"ip", "10.0.0.4"}, {"mac", "AA:00:00:00:00:04"}, {"tipo", "Computador"}, {"grupo", "g1"}},
              {{"ip", "10.0.0.5"}, {"tipo", "Computador"}, {"grupo", "g2"}},
              {{"ip", "10.0.0.6"}, {"tipo", "NVR"}},
              "lixo"}},
            {"grupos", {{{"id", "g1"}, {"gravador", "AA0000000004"}}, {{"id", "g2"}, {"gravador", ""}}}}};
  auto ips = [](const std::vector<Dispositivo>& v) {
    std::vector<std::string> r;
    for (const auto& d : v) r.push_back(texto(d, "ip"));
    return r;
  };
  EXPECT_EQ(ips(detalhe::alvos_do_projeto(p, true)), (std::vector<std::string>{"10.0.0.2", "10.0.0.4", "10.0.0.6"}));
  // Without the filter the printer and the plain computer come too; the entry that is not an
  // object is dropped, leaving five of six.
  EXPECT_EQ(detalhe::alvos_do_projeto(p, false).size(), 5u);
}

class RespostaHub : public teste::DadosAgente {
 protected:
  void SetUp() override {
    DadosAgente::SetUp();
    config_monitor::salvar({{"ativo", true}, {"intervalo", 60}});
    cfg = config_monitor::carregar();
    // An empty name beside a filled address gives the tests both sides of the rule that the hub
    // fills blanks but does not overwrite.
    projetos::salvar("Loja", "10.0.0.0/24", {{{"ip", "10.0.0.2"}}}, {},
                     Json{{"nome", ""}, {"endereco", "Rua já preenchida, 10"}});
  }
  RespostaTratada tratar(const Json& hub, std::string_view nome = "Loja") {
    // The handler updates cfg in place, so a test can compare the copy in memory with what was
    // saved on disk.
    return tratar_resposta_hub(hub, cfg, nome, [this](const std::string& l) { log.push_back(l); });
  }
  Json cfg;
  std::vector<std::string> log;
};

// The version applied last is kept in config_aplicada, and a reply counts when its version is
// higher and its config is a filled object.
TEST_F(RespostaHub, ConfiguracaoRemotaSoUmaVezPorVersao) {
  Json hub = {{"config", {{"intervalo", 30}, {"ativo", false}}}, {"config_versao", 3}};
  auto r = tratar(hub);
  EXPECT_TRUE(r.intervalo_mudou);
  EXPECT_FALSE(r.comando);
  EXPECT_EQ(cfg["intervalo"], 30);
  EXPECT_EQ(cfg["config_aplicada"], 3);
  EXPECT_TRUE(flag(cfg, "ativo")) << "o hub não desliga o agente por configuração";
  EXPECT_EQ(config_monitor::carregar()["intervalo"], 30);
  EXPECT_EQ(config_monitor::resumo_para_hub(cfg)["intervalo"], 30);
  EXPECT_EQ(log, std::vector<std::string>{"Configuração do Oskel Hub aplicada (versão 3): intervalo=30"});
  // The same version again, an older one, or replies of the wrong shape: nothing.
  for (Json outra :
       {hub, Json{{"config", {{"intervalo", 10}}}, {"config_versao", 2}},
        Json{{"config", {{"intervalo", 10}}}, {"config_versao", "x"}}, Json{{"config", {10, 20}}, {"config_versao", 9}},
        Json{{"config", Json::object()}, {"config_versao", 9}}, Json{{"config", {{"intervalo", 10}}}}}) {
    // Two of these replies carry version 9 with an unusable config. That number must not be
    // recorded, or version 4 below would be taken for an old one.
    EXPECT_FALSE(tratar(outra).intervalo_mudou) << outra.dump();
    EXPECT_EQ(cfg["intervalo"], 30) << outra.dump();
  }
  EXPECT_EQ(log.size(), 1u);
  // A newer version that leaves the interval alone.
  EXPECT_FALSE(
      tratar({{"config", {{"redes", "10.0.1.0/24"}, {"intervalo", 30}}}, {"config_versao", "4"}}).intervalo_mudou);
  EXPECT_EQ(cfg["config_aplicada"], 4);
  // The line lists the remote keys received, even intervalo, whose value did not change, and puts
  // it first although the hub sent redes first.
  EXPECT_EQ(log.back(), "Configuração do Oskel Hub aplicada (versão 4): intervalo=30, redes=\"10.0.1.0/24\"");
}

TEST_F(RespostaHub, DadosDoClienteSoNosCamposVazios) {
  tratar(
      {{"local",
        {{"nome", "Condomínio Sol"}, {"endereco", "Av. Nova, 1"}, {"cnpj", "12.345.678/0001-90"}, {"cliente", ""}}}});
  auto cliente = projetos::abrir(projetos::caminho("Loja"))["cliente"];
  EXPECT_EQ(texto(cliente, "nome"), "Condomínio Sol");
  EXPECT_EQ(texto(cliente, "endereco"), "Rua já preenchida, 10");
  EXPECT_EQ(texto(cliente, "cnpj_cliente"), "12.345.678/0001-90");
  // The hub's empty cliente must not create a blank contact in the project.
  EXPECT_FALSE(cliente.contains("contato"));
  EXPECT_EQ(log, std::vector<std::string>{"Dados do cliente (Oskel Hub) copiados para o relatório do projeto."});
  // Nothing left to fill: no save, no line.
  auto versao = projetos::versao_de(projetos::caminho("Loja"));
  // The first reply filled the name, so this one finds it taken.
  tratar({{"local", {{"nome", "Outro nome"}}}});
  EXPECT_EQ(projetos::versao_de(projetos::caminho("Loja")), versao);
  EXPECT_EQ(log.size(), 1u);
  // No project, or a broken one: a log line at most.
  tratar({{"local", {{"nome", "X"}}}}, "Sem projeto");
  // An unclosed brace makes the project unreadable, so the error has to end in the log and not
  // reach the caller.
  std::ofstream(projetos::caminho("Loja"), std::ios::trunc) << "{";
  tratar({{"local", {{"contato", "x"}, {"cliente", "Ana"}}}});
  EXPECT_EQ(log.back().rfind("Não foi possível atualizar os dados do cliente: ", 0), 0u) << log.back();
}

// The client's data from the hub are cleaned as scanned texts are before they reach the
// project (and the report), and a remote setting is logged with its controls escaped.
TEST_F(RespostaHub, DadosDoClienteESuaConfiguracaoLimpos) {
  // The line break in the name becomes a space, the right-to-left override (U+202E) is dropped,
  // and the 500 digits are cut to MAX_EDICAO.
  tratar({{"local", {{"nome", "Condomínio\nSol\xE2\x80\xAE"}, {"cnpj", std::string(500, '1')}}},
          {"config", {{"redes", "10.0.0.0/24\n05/03/2025 14:07  Agente encerrado.\xE2\x80\xAE"}}},
          {"config_versao", 5}});
  auto cliente = projetos::abrir(projetos::caminho("Loja"))["cliente"];
  EXPECT_EQ(texto(cliente, "nome"), "Condomínio Sol");
  EXPECT_EQ(texto(cliente, "cnpj_cliente"), std::string(sync_hub::MAX_EDICAO, '1'));
  ASSERT_EQ(log.size(), 2u);
  // Escaping keeps a value from the hub on one line, so its text cannot pass for a log entry of
  // its own. This line comes first because the configuration is handled before the client's data.
  EXPECT_EQ(log[0],
            "Configuração do Oskel Hub aplicada (versão 5): redes=\"10.0.0.0/24\\n05/03/2025 14:07  Agente "
            "encerrado.\\u202e\"");
}

// Just the two known words become a command; an unknown word, a number, a missing key or a reply
// that is not an object gives none, without throwing.
TEST_F(RespostaHub, Comandos) {
  EXPECT_EQ(tratar({{"comando", "inventario"}}).comando, "inventario");
  EXPECT_EQ(tratar({{"comando", "reiniciar"}}).comando, "reiniciar");
  EXPECT_FALSE(tratar({{"comando", "formatar"}}).comando);
  EXPECT_FALSE(tratar({{"comando", 1}}).comando);
  EXPECT_FALSE(tratar(Json::object()).comando);
  EXPECT_FALSE(tratar(Json("não é objeto")).comando);
}

}  // namespace
}  // namespace oskel::agente
