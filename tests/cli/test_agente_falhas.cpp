// Nothing the hub, the disk or a crash does ends the agent or damages what it keeps: a hub
// that is down, slow, answers errors, garbage or oversized bodies; a data folder that is
// read-only or full; kill -9 at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "core/conhecimento/projetos.hpp"
#include "suporte/servidores_rede.hpp"
#include "test_agente_comum.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::HubFalso;
using F = HubFalso::Falha;

constexpr const char* PROJETO = "Condomínio Jardim das Acácias";

class AgenteComFalhas : public teste::AgenteComHub {
 protected:
  void salvar_projeto() {
    projetos::salvar(PROJETO, "127.0.0.1",
                     {{{"ip", "127.0.0.1"}, {"mac", "AABBCC000001"}, {"tipo", "Câmera IP"}, {"apelido", "Câmera 1"}}});
  }
  // Every JSON file of the data folder reads whole (under `raiz`, another mount's view).
  void conferir_arquivos(const fs::path& raiz = {}) {
    auto pasta = raiz.empty() ? programa() : raiz / programa().relative_path();
    for (auto nome : {"monitor_config.json", "status.json", "historico.json", "dispositivos.json"}) {
      auto arquivo = pasta / nome;
      if (!fs::exists(arquivo)) continue;
      EXPECT_TRUE(ler_json(arquivo).has_value()) << nome << " corrompido:\n" << ler_texto(arquivo).value_or("");
    }
    for (const auto& e : fs::directory_iterator(pasta / "projetos")) {
      if (e.path().extension() == ".json") {
        EXPECT_TRUE(ler_json(e.path()).has_value()) << e.path();
      }
    }
  }
  std::size_t vezes_no_log(const std::string& trecho) const {
    std::size_t n = 0;
    auto l = log();
    for (auto p = l.find(trecho); p != std::string::npos; p = l.find(trecho, p + 1)) ++n;
    return n;
  }
};

TEST_F(AgenteComFalhas, HubComDefeitoNaoDerrubaOAgente) {
  registrar();
  salvar_projeto();
  auto projeto_antes = *ler_texto(projetos::caminho(PROJETO));
  // Five failures of different kinds, then an answer that is not JSON (accepted, ignored),
  // then replies of every wrong shape.
  hub.falhar(
      HubFalso::Rota::status,
      {F{.status = 500}, F{.enorme = 9u << 20}, F{.derrubar = true}, F{.atraso_ms = 9000}, F{.status = 503},
       F{.lixo = true}, F{.corpo = R"({"hub": {"alteracoes": "x", "config": [1], "config_versao": {}, "local": 5,
                                      "comando": 7, "doc_atualizado_em": 3}})"},
       F{.corpo =
             R"({"hub": {"alteracoes": [1, {"id": "a"}, {"id": 2.5, "chave": null}], "config": {"canais_nvr": "sim"},
                                      "config_versao": "9", "local": {"nome": 3}, "comando": "formatar"}})"},
       F{.corpo = R"({"hub": [1, 2]})"}, F{.corpo = "[]"}, F{.corpo = "null"}});
  iniciar(300s);
  ASSERT_TRUE(esperar([&] { return no_log("Nuvem: envio voltou a funcionar após 5 falha(s)."); }, 120s)) << log();
  auto l = mensagens();
  EXPECT_NE(l.find("Falha ao enviar para a nuvem (1x): HTTP 500\n"), std::string::npos) << l;
  EXPECT_NE(l.find("Falha ao enviar para a nuvem (5x): HTTP 503\n"), std::string::npos) << l;
  EXPECT_EQ(vezes_no_log("Falha ao enviar para a nuvem ("), 2u) << "só a 1ª e a 5ª falha vão para o log";
  auto n = hub.total(HubFalso::Rota::status);
  ASSERT_TRUE(esperar_envios(n + 6, 90s)) << log();

  // The window points the agent at a hub that is not there, and back.
  config_monitor::salvar({{"nuvem_url", "https://127.0.0.1:" + std::to_string(teste::porta_fechada()) + "/x/corvexa"}});
  ASSERT_TRUE(esperar([&] { return no_log("(1x): conexão recusada"); })) << log();
  config_monitor::salvar({{"nuvem_url", hub.base() + "/corvexa"}});
  ASSERT_TRUE(esperar([&] { return vezes_no_log("Nuvem: envio voltou a funcionar após ") == 2; })) << log();
  // A key the hub no longer takes.
  hub.definir_chave("cxp_outra");
  ASSERT_TRUE(esperar([&] { return no_log("Falha ao enviar para a nuvem (1x): HTTP 401"); })) << log();

  auto r = terminar();
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.saida.find("Agente encerrado."), std::string::npos);
  conferir_arquivos();
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_teste_9f3a1c");
  EXPECT_EQ(cfg["config_aplicada"], 9);
  EXPECT_EQ(cfg["canais_nvr"], "sim") << "guardado como o hub mandou; quem lê trata";
  auto p = projetos::abrir(projetos::caminho(PROJETO));
  EXPECT_EQ(p["dispositivos"].size(), 1u);
  (void)projeto_antes;
}

TEST_F(AgenteComFalhas, PastaSomenteLeitura) {
  registrar();
  salvar_projeto();
  std::ofstream(dados("portable.txt")) << "";  // the data stay here even when it cannot be written
  ASSERT_TRUE(sem_root());
  // The files stay the agent's own; the folders refuse anything new or renamed.
  if (::geteuid() == 0) {
    for (auto pasta : {programa(), programa() / "projetos"}) {
      ASSERT_EQ(::chown(pasta.c_str(), 0, 0), 0);
      ASSERT_EQ(::chmod(pasta.c_str(), 0755), 0);
    }
  }
  if (::geteuid() != 0) GTEST_SKIP() << "sem root não há como tirar a pasta do próprio usuário";
  auto antes = *ler_texto(dados("monitor_config.json"));
  hub.adicionar_alteracao({{"id", 1}, {"chave", "aabbcc000001"}, {"campos", {{"nome", "Nova"}}}});
  iniciar();
  ASSERT_TRUE(esperar_envios(3)) << resultado.saida;
  // Stopped as the service stops it: its configuration stays as it was.
  ::kill(pid, SIGTERM);
  fio.join();
  auto r = resultado;
  EXPECT_EQ(r.codigo, 0) << r.saida;
  EXPECT_NE(r.saida.find("Não foi possível aplicar as edições do Oskel Hub: Não foi possível gravar o projeto"),
            std::string::npos)
      << r.saida;
  EXPECT_NE(r.saida.find("Agente encerrado."), std::string::npos);
  // Nothing acknowledged that was not applied; nothing on disk changed.
  for (const auto& e : envios()) EXPECT_FALSE(e.contains("alteracoes_ok"));
  EXPECT_EQ(*ler_texto(dados("monitor_config.json")), antes);
  EXPECT_EQ(texto(projetos::abrir(projetos::caminho(PROJETO))["dispositivos"][0], "apelido"), "Câmera 1");
  EXPECT_FALSE(fs::exists(dados("agente.log")));
}

TEST_F(AgenteComFalhas, DiscoCheio) {
  if (::geteuid() != 0) GTEST_SKIP() << "precisa de root para um disco pequeno (tmpfs) só deste teste";
  registrar();
  salvar_projeto();
  hub.adicionar_alteracao({{"id", 1}, {"chave", "aabbcc000001"}, {"campos", {{"nome", "Nova"}}}});
  // The data folder on a small disk of its own (in a mount namespace of the agent alone),
  // filled to the last byte before the agent starts.
  std::ofstream(dados("portable.txt")) << "";  // the data stay here even when it cannot be written
  auto origem = tmp.caminho() / "origem";
  fs::rename(programa(), origem);
  fs::create_directory(programa());
  auto tamanho_mb = fs::file_size(origem / "oskel-scanner") / (1 << 20) + 4;
  auto p = programa().string(), o = origem.string();
  prefixo = {"unshare",
             "--mount",
             "--propagation",
             "private",
             "sh",
             "-c",
             "mount -t tmpfs -o size=" + std::to_string(tamanho_mb) + "m tmpfs '" + p + "' && cp -a '" + o + "'/. '" +
                 p + "'/ && { dd if=/dev/zero of='" + p + "/enchimento' bs=4k 2>/dev/null; true; } && exec \"$@\"",
             "sh"};
  iniciar();
  auto raiz = fs::path("/proc") / std::to_string(pid) / "root";
  ASSERT_TRUE(esperar_envios(3)) << resultado.saida;
  EXPECT_NE(hub.pedidos(HubFalso::Rota::status).back().json.dump().find("\"livre\":"), std::string::npos);
  conferir_arquivos(raiz);
  auto ver = raiz / programa().relative_path();
  EXPECT_EQ(texto(ler_json(ver / "projetos" / projetos::detalhe::nome_arquivo(PROJETO)).value()["dispositivos"][0],
                  "apelido"),
            "Câmera 1");
  // Room again: the edit lands and is acknowledged.
  fs::remove(ver / "enchimento");
  auto n = hub.total(HubFalso::Rota::status);
  ASSERT_TRUE(esperar_envios(n + 3)) << resultado.saida;
  EXPECT_TRUE(esperar([&] {
    for (const auto& e : envios())
      if (e.contains("alteracoes_ok")) return true;
    return false;
  }));
  EXPECT_EQ(texto(ler_json(ver / "projetos" / projetos::detalhe::nome_arquivo(PROJETO)).value()["dispositivos"][0],
                  "apelido"),
            "Nova");
  conferir_arquivos(raiz);
  // The window cannot reach that disk: stop the agent by its signal.
  ::kill(pid, SIGTERM);
  fio.join();
  EXPECT_EQ(resultado.codigo, 0) << resultado.saida;
  EXPECT_NE(resultado.saida.find("Agente encerrado."), std::string::npos);
}

TEST_F(AgenteComFalhas, KillMenos9AQualquerMomento) {
  registrar();
  salvar_projeto();
  std::mt19937 aleatorio(std::random_device{}());
  std::uniform_int_distribution<int> espera(200, 4000);
  for (int rodada = 0; rodada < 8; ++rodada) {
    // Work that rewrites files: an inventory, an edit, a document upload.
    hub.definir_comando("inventario");
    hub.adicionar_alteracao(
        {{"id", 100 + rodada}, {"chave", "aabbcc000001"}, {"campos", {{"nome", "Câmera " + std::to_string(rodada)}}}});
    hub.esquecer_documento();
    iniciar();
    std::this_thread::sleep_for(std::chrono::milliseconds(espera(aleatorio)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    fio.join();
    EXPECT_EQ(resultado.codigo, 128 + SIGKILL);
    conferir_arquivos();
    EXPECT_TRUE(config_monitor::registrado_no_hub()) << "rodada " << rodada;
  }
  // The next start runs normally: the lock died with the killed agent.
  auto n = hub.total(HubFalso::Rota::status);
  iniciar();
  ASSERT_TRUE(esperar_envios(n + 2)) << log();
  EXPECT_EQ(terminar().codigo, 0);
  conferir_arquivos();
  auto p = projetos::abrir(projetos::caminho(PROJETO));
  EXPECT_FALSE(p["dispositivos"].empty());
}

}  // namespace
}  // namespace oskel
