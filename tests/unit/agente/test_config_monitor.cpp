// The agent's configuration file: defaults, partial saves, the ciphered token, the hub's
// remote keys, and saves from several threads and processes at once.
#include "core/agente/config_monitor.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/agente/segredo.hpp"
#include "dados_agente.hpp"

namespace oskel::config_monitor {
namespace {

namespace fs = std::filesystem;
using Config = teste::DadosAgente;

Json arquivo() { return ler_json(caminho()).value_or(Json()); }

TEST_F(Config, SemArquivoSaoOsPadroes) {
  EXPECT_EQ(carregar(), padrao());
  EXPECT_FALSE(registrado_no_hub());
  EXPECT_EQ(padrao().size(), 19u);
  EXPECT_EQ(padrao()["saude_inventario"], false);  // the health checks log in: only when asked
  EXPECT_EQ(
      resumo_para_hub(padrao()).dump(),
      R"({"intervalo":60,"inventario_horas":24,"redes":"","canais_nvr":true,"so_cftv":true,"auto_inventario":false})");
  // Whatever the file holds, reading never fails: it gives the defaults.
  for (std::string conteudo : {"", "{", "[1, 2]", "\"texto\"", "{\"intervalo\": 30"}) {
    std::ofstream(caminho(), std::ios::binary | std::ios::trunc) << conteudo;
    EXPECT_EQ(carregar(), padrao()) << conteudo;
  }
}

TEST_F(Config, SalvarParcialGuardaOResto) {
  salvar({{"projeto", "Loja Centro"},
          {"nuvem_url", "https://h/x/corvexa"},
          {"nuvem_token", "cxp_abc"},
          {"hub_local_id", "L9"},
          {"chave_de_outra_versao", {1, 2}}});
  salvar({{"doc_mtime", 1712345678.25}});
  auto cfg = carregar();
  EXPECT_EQ(texto(cfg, "projeto"), "Loja Centro");
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_abc");
  EXPECT_EQ(numero(cfg, "doc_mtime"), 1712345678.25);
  EXPECT_EQ(cfg["chave_de_outra_versao"], Json({1, 2}));
  EXPECT_TRUE(registrado_no_hub(cfg));
  EXPECT_TRUE(registrado_no_hub());
  // On disk: every key, the token ciphered and never in clear.
  auto disco = arquivo();
  EXPECT_EQ(texto(disco, "nuvem_token").rfind("dpapi:", 0), 0u);
  EXPECT_EQ(ler_texto(caminho())->find("cxp_abc"), std::string::npos);
  for (auto it = padrao().begin(); it != padrao().end(); ++it) EXPECT_TRUE(disco.contains(it.key())) << it.key();
  EXPECT_EQ(disco.size(), 21u);
}

TEST_F(Config, TokenEmClaroDeVersaoAntigaEhCifradoNaProximaGravacao) {
  gravar_json(caminho(), {{"nuvem_token", "cxp_antigo"}, {"ativo", true}, {"intervalo", 15}});
  auto cfg = carregar();
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_antigo");
  EXPECT_TRUE(flag(cfg, "ativo"));
  EXPECT_EQ(cfg["so_cftv"], true);  // a default the file lacked
  salvar({{"intervalo", 20}});
  EXPECT_EQ(texto(arquivo(), "nuvem_token").rfind("dpapi:", 0), 0u);
  EXPECT_EQ(texto(carregar(), "nuvem_token"), "cxp_antigo");
}

// A process that cannot decipher the stored key (another computer's, or a key file it may
// not read) never writes over it: every save keeps the stored form as it found it, even the
// window's, which hands back the empty token it was shown; a new key still replaces it.
TEST_F(Config, TokenIlegivelAquiFicaComoEstavaNasGravacoes) {
  salvar({{"nuvem_token", "cxp_daqui"}, {"projeto", "P"}});
  auto copia = *ler_texto(caminho());
  auto guardado = texto(arquivo(), "nuvem_token");
  usar_pasta(tmp.caminho() / "outro-pc");
  std::ofstream(caminho(), std::ios::binary) << copia;
  EXPECT_EQ(texto(carregar(), "nuvem_token"), "");
  EXPECT_EQ(texto(carregar(), "projeto"), "P");
  EXPECT_FALSE(linhas_segredo().empty());
  salvar({{"intervalo", 30}});
  EXPECT_EQ(texto(arquivo(), "nuvem_token"), guardado);
  auto janela = carregar();
  janela["intervalo"] = 45;
  salvar(janela);
  EXPECT_EQ(texto(arquivo(), "nuvem_token"), guardado);
  EXPECT_EQ(arquivo()["intervalo"], 45);
  salvar({{"nuvem_token", "cxp_novo_registro"}});
  EXPECT_EQ(texto(carregar(), "nuvem_token"), "cxp_novo_registro");
  // An older copy's key in clear, saved back by the window as it was shown: ciphered now.
  gravar_json(caminho(), {{"nuvem_token", "cxp_em_claro"}});
  salvar(carregar());
  EXPECT_EQ(texto(arquivo(), "nuvem_token").rfind("dpapi:", 0), 0u);
  EXPECT_EQ(texto(carregar(), "nuvem_token"), "cxp_em_claro");
}

// When the key cannot be protected here (no machine key can be had), a save still stores
// everything else, keeps the key stored before, and says so in the log and to the caller.
TEST_F(Config, SemProtecaoSalvaORestoEMantemAChaveAnterior) {
  gravar_json(caminho(), {{"nuvem_token", "cxp_antigo_em_claro"}, {"ativo", true}});
  fs::create_directories(paths::pasta_dados() / ".chave_maquina");  // no key file can be made
  Salvo r;
  ASSERT_NO_THROW(r = salvar({{"inventario_em", "2025-03-05T14:07:00"}}));
  EXPECT_EQ(texto(arquivo(), "inventario_em"), "2025-03-05T14:07:00");
  EXPECT_EQ(texto(arquivo(), "nuvem_token"), "cxp_antigo_em_claro");
  ASSERT_NO_THROW(r = salvar({{"nuvem_token", "cxp_novo"}, {"projeto", "Loja"}}));
  EXPECT_EQ(texto(arquivo(), "projeto"), "Loja");
  EXPECT_EQ(texto(arquivo(), "nuvem_token"), "cxp_antigo_em_claro");
  EXPECT_EQ(ler_texto(caminho())->find("cxp_novo"), std::string::npos) << "nunca em claro";
  EXPECT_NE(r.aviso.find("Não foi possível proteger a chave do Oskel Hub neste PC"), std::string::npos) << r.aviso;
  EXPECT_NE(r.aviso.find("a chave guardada antes foi mantida"), std::string::npos) << r.aviso;
  auto linhas = linhas_segredo();
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back(), r.aviso);
  EXPECT_EQ(r.aviso.find("cxp_"), std::string::npos);
}

TEST_F(Config, AplicarRemotaSoGuardaAsChavesRemotas) {
  salvar({{"nuvem_url", "https://h/corvexa"}, {"ativo", true}});
  auto aplicado = aplicar_remota({{"intervalo", 30},
                                  {"redes", "10.0.0.0/24"},
                                  {"nuvem_url", "https://atacante/corvexa"},
                                  {"hub_url", "https://atacante/functions/v1"},
                                  {"hub_ca", "../../atacante.pem"},
                                  {"ativo", false},
                                  {"so_cftv", false}},
                                 7);
  EXPECT_EQ(aplicado.dump(), R"({"intervalo":30,"redes":"10.0.0.0/24","so_cftv":false,"config_aplicada":7})");
  auto cfg = carregar();
  EXPECT_EQ(cfg["intervalo"], 30);
  EXPECT_EQ(cfg["config_aplicada"], 7);
  EXPECT_EQ(texto(cfg, "nuvem_url"), "https://h/corvexa");
  EXPECT_EQ(texto(cfg, "hub_url"), "");
  EXPECT_EQ(texto(cfg, "hub_ca"), "");
  EXPECT_TRUE(flag(cfg, "ativo"));
  EXPECT_EQ(resumo_para_hub(cfg)["intervalo"], 30);
  // Values are stored as the hub sent them; the readers convert them.
  aplicar_remota({{"intervalo", "45"}}, 8);
  EXPECT_EQ(carregar()["intervalo"], "45");
  EXPECT_EQ(
      resumo_para_hub(Json{{"intervalo", 5}}).dump(),
      R"({"intervalo":5,"inventario_horas":null,"redes":null,"canais_nvr":null,"so_cftv":null,"auto_inventario":null})");
}

TEST_F(Config, GravacoesSimultaneasNaoPerdemNenhumaChave) {
  salvar({{"nuvem_token", "cxp_t"}});
  constexpr int FIOS = 6, VEZES = 25;
  std::vector<std::thread> fios;
  for (int f = 0; f < FIOS; ++f)
    fios.emplace_back([f] {
      for (int i = 0; i < VEZES; ++i) salvar({{"chave_" + std::to_string(f), i}});
    });
  for (auto& t : fios) t.join();
  auto cfg = carregar();
  for (int f = 0; f < FIOS; ++f) EXPECT_EQ(cfg["chave_" + std::to_string(f)], VEZES - 1) << f;
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_t");
  // Nothing of the temporary files stays behind.
  for (const auto& e : fs::directory_iterator(paths::pasta_dados()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The window and the agent are two processes: each save re-reads the file under its lock,
// so neither loses the other's keys.
TEST_F(Config, GravacoesDeOutrosProcessosNaoSePerdem) {
  salvar({{"nuvem_token", "cxp_t"}});
  constexpr int PROCESSOS = 4, VEZES = 20;
  std::vector<pid_t> filhos;
  for (int p = 0; p < PROCESSOS; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int erros = 0;
      for (int i = 0; i < VEZES; ++i) {
        try {
          salvar({{"processo_" + std::to_string(p) + "_" + std::to_string(i), i}});
        } catch (...) {
          ++erros;
        }
      }
      ::_exit(erros);
    }
    filhos.push_back(pid);
  }
  for (pid_t pid : filhos) {
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  auto cfg = carregar();
  for (int p = 0; p < PROCESSOS; ++p)
    for (int i = 0; i < VEZES; ++i)
      EXPECT_TRUE(cfg.contains("processo_" + std::to_string(p) + "_" + std::to_string(i))) << p << " " << i;
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_t");
}

TEST_F(Config, FalhaAoGravarChegaAQuemChamou) {
  salvar({{"projeto", "antes"}});
  auto antes = *ler_texto(caminho());
  // The file's folder replaced by a file: nothing can be written under it.
  auto bloqueio = tmp.caminho() / "bloqueio";
  std::ofstream(bloqueio) << "x";
  paths::fixar_pasta_dados(bloqueio);
  EXPECT_THROW(salvar({{"projeto", "depois"}}), ErroConfig);
  usar_pasta(tmp.caminho() / "dados");
  EXPECT_EQ(*ler_texto(caminho()), antes);
}

TEST(LeitoresConfig, NumerosEFlagsDeQualquerTipo) {
  Json cfg = {{"i", 30},   {"f", 30.9},    {"t", " 45 "},  {"neg", -3},      {"ruim", "trinta"},
              {"b", true}, {"n", nullptr}, {"lista", {1}}, {"enorme", 1e300}};
  struct Caso {
    const char* chave;
    std::int64_t esperado;
  } casos[] = {{"i", 30}, {"f", 30}, {"t", 45},     {"neg", -3},    {"ruim", 60},
               {"b", 60}, {"n", 60}, {"lista", 60}, {"enorme", 60}, {"falta", 60}};
  for (const auto& c : casos) EXPECT_EQ(numero_de(cfg, c.chave, 60), c.esperado) << c.chave;
  EXPECT_TRUE(flag_de(cfg, "b", false));
  EXPECT_TRUE(flag_de(cfg, "falta", true));
  EXPECT_FALSE(flag_de(cfg, "falta", false));
  EXPECT_TRUE(flag_de(cfg, "i", true)) << "só um booleano muda a flag";
}

}  // namespace
}  // namespace oskel::config_monitor
