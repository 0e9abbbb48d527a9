// oskel-scanner --monitorar ARQ: the live monitor from the command line, on the loopback,
// with a recorder of the test's own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel {
namespace {

using namespace std::chrono_literals;

// An NVR on the loopback: two channels, one of them without its camera.
void como_nvr(teste::ServidorHttpFalso& s) {
  s.responder("/cgi-bin/magicBox.cgi?action=getSystemInfo", "deviceType=NVD 1304\r\nserialNumber=X1\r\n");
  s.responder("/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle",
              "table.ChannelTitle[0].Name=Portaria\r\ntable.ChannelTitle[1].Name=Garagem\r\n");
  s.responder("/cgi-bin/LogicDeviceManager.cgi?action=getCameraState&uniqueChannels[0]=-1",
              "states[0].channel=0\r\nstates[0].connectionState=Connected\r\n"
              "states[1].channel=1\r\nstates[1].connectionState=Unconnected\r\n");
}

class CliMonitorar : public teste::Executavel {
 protected:
  void SetUp() override {
    teste::Executavel::SetUp();
    como_nvr(nvr);
    Json nvr_disp = {{"ip", "127.0.0.1"}, {"mac", "00:1A:3F:00:00:01"}, {"apelido", "NVR da portaria"},
                     {"grupo", "g1"},     {"usuario", "admin"},          {"senha", "admin123"},
                     {"porta_web", nvr.porta()}};
    Json outro = {{"ip", "127.0.0.2"}, {"mac", ""}, {"nome", "Servidor"}};
    Json sem_ip = {{"ip", ""}, {"mac", "AA:BB:CC:00:00:01"}};
    Json p = {{"nome", "Condomínio Teste"},
              {"dispositivos", {nvr_disp, outro, sem_ip}},
              {"grupos", {{{"id", "g1"}, {"nome", "Portaria"}, {"gravador", "001A3F000001"}}}}};
    projeto = tmp.caminho() / "projeto.json";
    ASSERT_TRUE(gravar_json(projeto, p));
  }
  std::string arq(const std::string& nome) const { return (tmp.caminho() / nome).string(); }

  teste::ServidorHttpFalso nvr{"Digest"};
  std::filesystem::path projeto;
};

TEST_F(CliMonitorar, EntradaRuimDaMensagemClaraESaidaDois) {
  std::ofstream(tmp.caminho() / "lixo.json") << "{ não é json";
  std::ofstream(tmp.caminho() / "lista.json") << R"({"alvo": "x"})";
  std::ofstream(tmp.caminho() / "sem_ip.json") << R"({"dispositivos": [{"ip": "", "mac": "AA"}]})";
  const std::string p = projeto.string();
  struct Caso {
    std::vector<std::string> args;
    std::string mensagem;
  };
  for (const auto& c : std::vector<Caso>{
           {{"--monitorar"}, "informe o projeto"},
           {{"--monitorar", arq("nao_existe.json")}, "não foi possível ler"},
           {{"--monitorar", arq("lixo.json")}, "não foi possível ler"},
           {{"--monitorar", arq("lista.json")}, "não é uma varredura (--json) nem um projeto"},
           {{"--monitorar", arq("sem_ip.json")}, "nenhum dispositivo com endereço IP"},
           {{"--monitorar", p, "--intervalo", "-3"}, "--intervalo precisa de um número inteiro positivo"},
           {{"--monitorar", p, "--intervalo", "dez"}, "--intervalo precisa"},
           {{"--monitorar", p, "--vezes", "0"}, "--vezes precisa"},
           {{"--monitorar", p, "--http", "70000"}, "--http precisa do número da porta"},
           {{"--monitorar", p, "--json"}, "Falta o valor de --json."},
       }) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, 2) << c.args.back();
    EXPECT_EQ(r.erros.rfind("ERRO: ", 0), 0u) << r.erros;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << c.args.back() << ": " << r.erros;
    EXPECT_TRUE(r.saida.empty()) << r.saida;
  }
}

TEST_F(CliMonitorar, TabelaComOsCanaisSobOGravadorEStatusEmArquivo) {
  const auto antes = ler_texto(projeto);
  auto r = rodar({"--monitorar", projeto.string(), "--vezes", "1", "--json", arq("status.json"), "--status-arquivo",
                  arq("vivo.json")});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  // The recorder's row, then its channels indented under it.
  auto gravador = r.saida.find("NVR da portaria");
  auto canal2 = r.saida.find("  └ Garagem (canal 2)");
  auto canal1 = r.saida.find("  └ Portaria (canal 1)");
  ASSERT_NE(gravador, std::string::npos) << r.saida;
  ASSERT_NE(canal1, std::string::npos) << r.saida;
  ASSERT_NE(canal2, std::string::npos) << r.saida;
  EXPECT_LT(gravador, canal2);
  EXPECT_LT(canal2, canal1) << "fora do ar primeiro";
  EXPECT_NE(r.saida.find("Passagem 1"), std::string::npos);
  EXPECT_NE(r.saida.find("3 online, 1 offline, 0 aguardando"), std::string::npos) << r.saida;
  for (const char* coluna : {"Nome", "IP", "Estado", "Latência", "No estado há", "Disponib."})
    EXPECT_NE(r.saida.find(coluna), std::string::npos) << coluna;

  auto doc = ler_json(arq("status.json"));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["projeto"], "Condomínio Teste");
  EXPECT_EQ((*doc)["monitorando"], true);
  EXPECT_EQ((*doc)["resumo"]["total"], 4);
  EXPECT_EQ(json_para_texto(*doc).find("admin123"), std::string::npos);
  auto vivo = ler_json(arq("vivo.json"));
  ASSERT_TRUE(vivo);
  EXPECT_EQ((*vivo)["monitorando"], false) << "o arquivo diz que o monitoramento parou";
  EXPECT_EQ((*vivo)["dispositivos"].size(), 4u);
  EXPECT_EQ(ler_texto(projeto), antes) << "monitorar não muda o projeto";
}

TEST_F(CliMonitorar, JsonNaSaidaPadraoSoComODocumento) {
  auto r = rodar({"--monitorar", projeto.string(), "--vezes", "1", "--json", "-"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  Json doc = Json::parse(r.saida, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.saida;
  EXPECT_EQ(doc["dispositivos"].size(), 4u);
  EXPECT_NE(r.erros.find("Passagem 1: 3 online, 1 offline"), std::string::npos) << r.erros;
}

TEST_F(CliMonitorar, ServidorLocalRespondeEnquantoMonitoraEPortaEmUsoEhErro) {
  const int porta = teste::porta_fechada();
  plataforma::ResultadoProcesso r;
  std::thread fio([&] {
    r = rodar({"--monitorar", projeto.string(), "--vezes", "2", "--intervalo", "5", "--http", std::to_string(porta)},
              60s);
  });
  httplib::Client c("127.0.0.1", porta);
  Json doc;
  std::string cors;
  for (int i = 0; i < 100; ++i) {
    if (auto s = c.Get("/status")) {
      doc = Json::parse(s->body, nullptr, false);
      cors = s->get_header_value("Access-Control-Allow-Origin");
      if (doc.is_object() && doc["resumo"]["total"] == 4) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(cors, "*");
  EXPECT_EQ(doc["monitorando"], true);
  EXPECT_EQ(c.Get("/health")->body, "{\"ok\": true}");
  // A second monitor on the same port says so and gives up.
  auto outro = rodar({"--monitorar", projeto.string(), "--vezes", "1", "--http", std::to_string(porta)});
  EXPECT_EQ(outro.codigo, 1);
  EXPECT_NE(outro.erros.find("não foi possível publicar"), std::string::npos) << outro.erros;
  fio.join();
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Passagem 2"), std::string::npos);
}

TEST_F(CliMonitorar, CtrlCParaLimpoEGravaOUltimoStatus) {
  std::vector<std::string> args{"timeout", "--preserve-status", "-s", "INT", "3", "env", "-i", "PATH=/usr/bin:/bin",
                                "HOME=" + (tmp.caminho() / "casa").string(), exe.string(), "--monitorar",
                                projeto.string(), "--json", arq("final.json")};
  auto r = plataforma::executar(args, 30s);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.erros.find("Monitoramento interrompido."), std::string::npos) << r.erros;
  auto doc = ler_json(arq("final.json"));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["resumo"]["total"], 4);
}

}  // namespace
}  // namespace oskel
