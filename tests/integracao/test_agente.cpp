// The agent on the simulated site, as the service runs it: registered with the stand-in hub
// by its code, it inventories the site's network, monitors its cameras and recorders,
// pushes the status, applies the hub's edits and uploads the site's PDF.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "cli/test_agente_comum.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/projetos.hpp"
#include "integracao/sitio.hpp"
#include "suporte/poppler.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::HubFalso;

class AgenteNoSitio : public teste::AgenteComHub {
 protected:
  Json projeto() { return projetos::abrir(projetos::caminho("Condomínio Jardim das Acácias")); }
  const Json* linha(const Json& envio, const std::string& chave) {
    for (const auto& l : envio["dispositivos"])
      if (texto(l, "chave") == chave) return &l;
    return nullptr;
  }
};

TEST_F(AgenteNoSitio, InventariaMonitoraEnviaEDocumenta) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const auto& cam = sitio.dispositivo("cam-hik-1");
  const auto& nvr = sitio.dispositivo("nvr-intelbras");
  registrar({{"redes", sitio.alvo()}, {"inventario_em", ""}});
  hub.adicionar_alteracao({{"id", 41},
                           {"chave", texto_util::minusculas(cam.mac)},
                           {"campos", {{"nome", "Câmera da guarita"}, {"posicao", "Guarita"}}}});
  iniciar(600s);
  ASSERT_TRUE(esperar_envios(1, 300s)) << log();

  // The first inventory made the project with every device of the site, by its MAC (the
  // router's two addresses are one device; the second camera on a shared address is that
  // address's extra MAC).
  std::set<std::string> no_projeto;
  auto inventariado = projeto();
  for (const auto& d : inventariado["dispositivos"]) {
    no_projeto.insert(texto(d, "mac"));
    for (const auto& m : lista_texto(d, "macs_extras")) no_projeto.insert(m);
  }
  for (const auto& d : sitio.dispositivos()) EXPECT_TRUE(no_projeto.count(d.mac)) << d.id << " fora do projeto";
  EXPECT_NE(mensagens().find("Inventário: varrendo " + sitio.alvo() + "…\n"), std::string::npos) << log();

  // The status goes up with the site's cameras in it, and the edit is acknowledged one push
  // after the reply that brought it.
  ASSERT_TRUE(esperar_envios(3, 120s)) << log();
  auto e = envios();
  ASSERT_NE(linha(e[0], cam.mac), nullptr) << e[0].dump(2);
  EXPECT_EQ(e[0]["inventario_total"], projeto()["dispositivos"].size());
  EXPECT_FALSE(e[0].contains("alteracoes_ok"));
  EXPECT_EQ(e[1]["alteracoes_ok"], Json({41}));
  EXPECT_EQ(e[1]["alteracoes_erro"], Json::object());
  auto editado = projeto();
  for (const auto& d : editado["dispositivos"])
    if (texto(d, "mac") == cam.mac) {
      EXPECT_EQ(texto(d, "apelido"), "Câmera da guarita");
      EXPECT_EQ(texto(d, "local"), "Guarita");
    }
  ASSERT_TRUE(esperar([&] {
    auto u = envios().back();
    const Json* l = linha(u, cam.mac);
    return l && (*l)["online"] == true && texto(*l, "nome") == "Câmera da guarita";
  })) << envios().back().dump(2);

  // The site's PDF: a real document with the site's devices, without logins.
  ASSERT_TRUE(esperar([&] { return !hub.documento().empty(); }, 120s)) << log();
  auto pdf = tmp.caminho() / "sitio.pdf";
  std::ofstream(pdf, std::ios::binary) << hub.documento();
  EXPECT_GE(teste::paginas_pdf(pdf), 1);
  auto texto_pdf = teste::texto_pdf(pdf);
  for (const auto& ip : {cam.ip, nvr.ip, sitio.dispositivo("impressora").ip})
    EXPECT_NE(texto_pdf.find(ip), std::string::npos) << ip << " fora do PDF";
  EXPECT_NE(texto_pdf.find("Câmera da guarita"), std::string::npos);

  // The technician puts the NVR in a group with its login, as the window does: the agent
  // reloads the project and reads the recorder's channels.
  auto p = projeto();
  auto lista = p["dispositivos"];
  for (auto& d : lista)
    if (texto(d, "mac") == nvr.mac) {
      d["grupo"] = "g1";
      d["usuario"] = "admin";
      d["senha"] = "admin123";
    }
  projetos::salvar(texto(p, "nome"), texto(p, "alvo"), std::vector<Dispositivo>(lista.begin(), lista.end()), {},
                   p["cliente"], {Json{{"id", "g1"}, {"nome", "Portaria"}, {"gravador", nvr.mac}}});
  ASSERT_TRUE(esperar(
      [&] {
        auto ultimo = envios().back();
        for (const auto& l : ultimo["dispositivos"])
          if (texto(l, "tipo") == "Câmera (canal do gravador)" && texto(l, "gravador_ip") == nvr.ip) return true;
        return false;
      },
      120s))
      << log() << envios().back().dump(1);
  EXPECT_NE(mensagens().find("Projeto alterado no programa: recarregando nomes e equipamentos.\nMonitorando "),
            std::string::npos);

  auto r = terminar();
  EXPECT_EQ(r.codigo, 0);
  auto status = ler_texto(dados("status.json")).value_or("");
  for (const auto& [nome, conteudo] :
       {std::pair{"agente.log", log()}, std::pair{"status.json", status}, std::pair{"saída", r.saida}}) {
    EXPECT_EQ(conteudo.find("admin123"), std::string::npos) << nome;
    EXPECT_EQ(conteudo.find("cxp_teste_9f3a1c"), std::string::npos) << nome;
  }
}

// The agent as its systemd unit runs it: an ordinary user with CAP_NET_RAW alone, every other
// right of root's dropped and none to be gained (the unit's AmbientCapabilities,
// CapabilityBoundingSet, NoNewPrivileges). Discovery still finds every device by its MAC
// (ARP and ICMP of its own, ping and arping as children), and the status port opens.
TEST_F(AgenteNoSitio, ComoOServicoSoComCapNetRaw) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (::geteuid() != 0) GTEST_SKIP() << "dar só CAP_NET_RAW a outro usuário precisa do root";
  int porta = teste::porta_fechada();
  registrar({{"redes", sitio.alvo()}, {"inventario_em", ""}, {"http_ativo", true}, {"http_porta", porta}});
  ASSERT_TRUE(sem_root());  // the folder (the settings the test wrote among it) is the user's
  prefixo = {"setpriv",
             "--reuid=65534",
             "--regid=65534",
             "--clear-groups",
             "--inh-caps=-all,+net_raw",
             "--ambient-caps=-all,+net_raw",
             "--bounding-set=-all,+net_raw",
             "--no-new-privs"};
  iniciar(600s);
  ASSERT_TRUE(esperar_envios(1, 300s)) << log();
  std::set<std::string> no_projeto;
  auto inventariado = projeto();
  for (const auto& d : inventariado["dispositivos"]) {
    no_projeto.insert(texto(d, "mac"));
    for (const auto& m : lista_texto(d, "macs_extras")) no_projeto.insert(m);
  }
  for (const auto& d : sitio.dispositivos()) EXPECT_TRUE(no_projeto.count(d.mac)) << d.id << " fora do projeto";
  EXPECT_NE(mensagens().find("HTTP local em :" + std::to_string(porta) + "/status\n"), std::string::npos) << log();
  const auto& cam = sitio.dispositivo("cam-hik-1");
  ASSERT_TRUE(esperar([&] {
    auto u = envios().back();
    const Json* l = linha(u, cam.mac);
    return l && (*l)["online"] == true;
  })) << envios().back().dump(2);
  auto r = terminar();
  EXPECT_EQ(r.codigo, 0) << r.erros;
}

}  // namespace
}  // namespace oskel

namespace oskel {
namespace {

// With the health setting on, the agent's inventory checks the site as the command line
// does and the hub's status carries what it found: here the slow camera clock, read by ONVIF
// without any login, and the recorders it has no login for named as not checked.
TEST_F(AgenteNoSitio, InventarioConfereASaudeDoSitioEOHubRecebeOsAchados) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const auto& lenta = sitio.dispositivo("cam-hik-2");
  registrar({{"redes", sitio.alvo()}, {"inventario_em", ""}, {"saude_inventario", true}});
  iniciar(600s);
  auto achado_de = [](const Json& envio, const std::string& tipo, const std::string& ip) -> const Json* {
    if (!envio.contains("saude") || !envio["saude"].contains("achados")) return nullptr;
    for (const auto& a : envio["saude"]["achados"])
      if (texto(a, "tipo") == tipo && texto(a, "ip") == ip) return &a;
    return nullptr;
  };
  ASSERT_TRUE(esperar(
      [&] {
        auto e = envios();
        return !e.empty() && achado_de(e.back(), "relogio", lenta.ip);
      },
      300s))
      << log();
  const auto ultimo = envios().back();
  const Json* relogio = achado_de(ultimo, "relogio", lenta.ip);
  EXPECT_NE(texto(*relogio, "texto").find("relógio 7 min atrasado: as gravações ficam com a hora errada"),
            std::string::npos);
  EXPECT_EQ(texto(*relogio, "chave"), dispositivo::chave_grupo(Json{{"mac", lenta.mac}})) << relogio->dump();
  EXPECT_NE(achado_de(ultimo, "gravador_nao_lido", sitio.dispositivo("nvr-hik").ip), nullptr)
      << ultimo["saude"].dump(2);
  // The camera with the right clock: only that its video went unchecked, the agent having no login.
  for (const auto& a : ultimo["saude"]["achados"]) {
    if (texto(a, "ip") == sitio.dispositivo("cam-hik-1").ip) {
      EXPECT_EQ(texto(a, "tipo"), "video_nao_conferido") << a;
    }
  }
  EXPECT_TRUE(no_log("Inventário: Saúde: ")) << log();
  // The project keeps each device's health for the window and the PDF.
  bool guardada = false;
  const auto inventariado = projeto();
  for (const auto& d : inventariado["dispositivos"])
    if (mac_utils::limpar(texto(d, "mac")) == mac_utils::limpar(lenta.mac)) guardada = texto(d["saude"]["relogio"], "texto") == "relógio 7 min atrasado";
  EXPECT_TRUE(guardada);
  auto status = ler_texto(dados("status.json")).value_or("");
  EXPECT_NE(status.find("relógio 7 min atrasado"), std::string::npos);
  terminar();
}

}  // namespace
}  // namespace oskel
