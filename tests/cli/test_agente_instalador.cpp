// The installer commands as an installer script runs them: outcome texts, exit codes and
// ultima-operacao.txt, against the stand-in hub and a folder standing for "/".
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/json_util.hpp"
#include "suporte/servidores_rede.hpp"
#include "test_agente_comum.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using teste::HubFalso;

// Each test runs the real program with installer arguments and compares its whole output and exit
// code with fixed texts. The same run's traces are then checked: the result file in the data
// folder, the request the hub received, the configuration and the service unit under the temporary
// root. The exit codes separate the outcomes: 0 for success, 2 when registration fails, 3 when
// registration succeeds but the service cannot be created. Where a test runs the program more than
// once, order matters, since later runs read what earlier ones left on disk.
class Instalador : public teste::ExecutavelComHub {
 protected:
  // A missing file becomes a text that no outcome equals, so the comparison fails and shows why.
  std::string ultima() { return ler_texto(dados("ultima-operacao.txt")).value_or("(sem arquivo)"); }
};

// The final newline counts: this is compared with entire outputs, and its length marks where the
// service's outcome begins.
constexpr const char* REGISTRADO =
    "OK: registrado no Oskel Hub como 'Condomínio Jardim das Acácias' (projeto 'Condomínio Jardim das Acácias').\n";

TEST_F(Instalador, StatusDeUmaInstalacaoNova) {
  auto r = rodar({"--status"});
  std::string esperado = "Oskel Scanner 9.3.0\nDados: " + programa().string() +
                         "\nRegistrado no Oskel Hub: não\nTarefa agendada: não\nProjeto: -\nAgente ativo: False\n";
  EXPECT_EQ(r.saida, esperado);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(ultima(), esperado);
}

TEST_F(Instalador, RegistrarPareiaOPcEGuardaAChaveCifrada) {
  // Lower case and spaces in the code are accepted, and the accented name must survive the trip
  // from the command line to the hub's JSON.
  auto r = rodar({"--registrar", "ab12 cd34 ef56", "--nome", "Portaria Ção"});
  EXPECT_EQ(r.saida, REGISTRADO);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ(ultima(), REGISTRADO);
  EXPECT_EQ(hub.pedidos(HubFalso::Rota::registro).at(0).json["nome"], "Portaria Ção");
  auto cfg = ler_texto(dados("monitor_config.json")).value_or("");
  // This also proves the file was read; with an empty text the search for the plain key below
  // would pass for nothing.
  EXPECT_NE(cfg.find("\"nuvem_token\": \"dpapi:"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("cxp_teste_9f3a1c"), std::string::npos);

  r = rodar({"--status"});
  EXPECT_NE(r.saida.find("\nRegistrado no Oskel Hub: sim — Condomínio Jardim das Acácias\n"), std::string::npos);
  EXPECT_NE(r.saida.find("\nProjeto: Condomínio Jardim das Acácias\nAgente ativo: True\n"), std::string::npos);
  EXPECT_EQ(r.saida.find("cxp_teste"), std::string::npos);
}

TEST_F(Instalador, CodigoRecusadoNaoInstalaNada) {
  struct Caso {
    std::vector<std::string> args;
    std::string saida;
  } casos[] = {
      {{"--registrar", "ZZZZ-ZZZZ-ZZZZ", "--instalar-servico"}, "ERRO: Código de instalação inválido ou expirado.\n"},
      {{"--registrar"}, "ERRO: O código tem 12 letras/números (ex.: AB12-CD34-EF56).\n"},
      {{"--registrar", "--nome", "Loja"}, "ERRO: O código tem 12 letras/números (ex.: AB12-CD34-EF56).\n"},
  };
  for (const auto& c : casos) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.saida, c.saida);
    EXPECT_EQ(r.codigo, 2);
    EXPECT_EQ(ultima(), c.saida);
  }
  EXPECT_FALSE(fs::exists(unidade()));
  EXPECT_FALSE(fs::exists(dados("monitor_config.json")));
}

TEST_F(Instalador, HubForDoAr) {
  // Entry 0 is OSKEL_HUB because SetUp puts it first; reordering that list would break this
  // replacement.
  ambiente[0] = "OSKEL_HUB=https://127.0.0.1:" + std::to_string(teste::porta_fechada()) + "/functions/v1";
  auto r = rodar({"--registrar", "AB12CD34EF56"});
  EXPECT_EQ(r.saida.rfind("ERRO: Sem conexão com o Oskel Hub (", 0), 0u) << r.saida;
  EXPECT_NE(r.saida.find("). Verifique a internet deste PC.\n"), std::string::npos) << r.saida;
  EXPECT_EQ(r.codigo, 2);
}

TEST_F(Instalador, RegistrarEInstalarOServico) {
  auto r = rodar({"--registrar", "AB12CD34EF56", "--instalar-servico"});
  auto linhas = r.saida.substr(std::string(REGISTRADO).size());
  EXPECT_EQ(r.saida.substr(0, std::string(REGISTRADO).size()), REGISTRADO);
  EXPECT_EQ(ultima(), linhas) << "só o último resultado fica no arquivo";
  // Both machines are covered: if systemctl cannot be launched, the registration stands but the
  // exit code becomes 3.
  if (plataforma::executar({"systemctl", "--version"}, std::chrono::seconds(10)).iniciou) {
    // Written and enabled under the folder standing for "/", so not started here.
    EXPECT_EQ(linhas, "OK: tarefa 'corvexapro-agente.service' criada; não foi possível iniciá-la agora (instalado em " +
                          (tmp.caminho() / "raiz").string() + " (OSKEL_RAIZ_SISTEMA), não neste sistema).\n");
    EXPECT_EQ(r.codigo, 0);
    EXPECT_NE(ler_texto(unidade()).value_or("").find("ExecStart=" + exe.string() + " --agente\n"), std::string::npos);
    EXPECT_NE(rodar({"--status"}).saida.find("\nTarefa agendada: sim\n"), std::string::npos);
  } else {
    EXPECT_EQ(linhas.rfind("ERRO ao criar a tarefa: o systemctl não foi encontrado", 0), 0u) << linhas;
    EXPECT_EQ(r.codigo, 3);
  }

  // Given together, removal wins: only its outcome is printed, with no status text.
  r = rodar({"--remover-servico", "--status"});
  EXPECT_EQ(r.saida, "OK: agente removido.\n");
  EXPECT_EQ(r.codigo, 0);
  EXPECT_FALSE(fs::exists(unidade()));
  // Nothing installed: removing still succeeds.
  r = rodar({"--remover-servico"});
  EXPECT_EQ(r.saida, "OK: agente removido.\n");
  EXPECT_EQ(r.codigo, 0);
}

TEST_F(Instalador, SemRootORegistroVaiEOServicoNao) {
  // Must precede the first run, as it hands over the folder and sets the prefix that drops root.
  ASSERT_TRUE(sem_root());
  auto r = rodar({"--registrar", "AB12CD34EF56", "--instalar-servico"});
  EXPECT_EQ(r.saida, std::string(REGISTRADO) +
                         "ERRO ao criar a tarefa: é preciso ser administrador (root; rode com sudo) para instalar o "
                         "serviço do sistema.\n");
  EXPECT_EQ(r.codigo, 3);
  EXPECT_FALSE(fs::exists(unidade()));
  r = rodar({"--status"});
  EXPECT_NE(r.saida.find("Registrado no Oskel Hub: sim"), std::string::npos) << r.saida << r.erros;
}

TEST_F(Instalador, ArquivoDeResultadoIlegivelNaoMudaNada) {
  // A folder in the way blocks the write even for root, which permissions would not.
  fs::create_directories(dados("ultima-operacao.txt"));  // a folder where the file should be
  auto r = rodar({"--registrar", "AB12CD34EF56"});
  EXPECT_EQ(r.saida, REGISTRADO);
  EXPECT_EQ(r.codigo, 0);
  r = rodar({"--status"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.saida.find("Agente ativo: True"), std::string::npos);
}

}  // namespace
}  // namespace oskel
