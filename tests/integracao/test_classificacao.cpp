// The whole simulated site scanned and finished as the window and the agent do it:
// classified, the technician's stored data applied by MAC, unnamed devices named.
#if __has_include("core/varredura/scanner.hpp")
#include <gtest/gtest.h>

#include <map>

#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/identificacao/nomeador.hpp"
#include "core/base/paths.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "core/varredura/scanner.hpp"
#include "integracao/sitio.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

TEST(ClassificacaoNoSitio, VarreduraTerminadaComoNaJanela) {
  OSKEL_SITIO_OU_PULAR(sitio);
  PastaTemporaria pasta;
  paths::fixar_pasta_dados(pasta.caminho());
  historico::detalhe::usar_arquivo(pasta.caminho() / "historico.json");
  devices_db::detalhe::usar_arquivo(pasta.caminho() / "dispositivos.json");
  struct Restaurar {
    ~Restaurar() { devices_db::detalhe::usar_arquivo({}); }
  } restaurar;

  // What the technician typed on an earlier visit, by MAC.
  const auto& camera = sitio.dispositivo("cam-hik-1");
  const auto& ponto = sitio.dispositivo("ponto-controlid");
  ASSERT_TRUE(devices_db::definir(
      camera.mac, {.apelido = "Câmera Portaria", .local = "Entrada principal", .usuario = "admin", .senha = "s3nha"}));
  ASSERT_TRUE(devices_db::definir(ponto.mac, {.tipo_manual = "Relógio de ponto"}));

  auto r = scanner::varrer(sitio.alvo());
  auto nomeados = pos_varredura::preparar(r.dispositivos);

  std::map<std::string, const Dispositivo*> por_ip;
  for (const auto& d : r.dispositivos) por_ip[texto(d, "ip")] = &d;
  auto de = [&](const char* id) -> const Dispositivo& {
    auto it = por_ip.find(sitio.dispositivo(id).ip);
    static const Dispositivo vazio = Json::object();
    return it == por_ip.end() ? vazio : *it->second;
  };

  const auto& cam = de("cam-hik-1");
  EXPECT_EQ(texto(cam, "apelido"), "Câmera Portaria");
  EXPECT_EQ(texto(cam, "local"), "Entrada principal");
  EXPECT_EQ(texto(cam, "senha"), "s3nha");
  EXPECT_FALSE(flag(cam, "apelido_automatico"));
  EXPECT_EQ(texto(cam, "tipo"), "Câmera IP");

  const auto& relogio = de("ponto-controlid");
  EXPECT_EQ(texto(relogio, "tipo"), "Relógio de ponto");
  EXPECT_EQ(inteiro(relogio, "confianca"), 100);
  EXPECT_TRUE(flag(relogio, "apelido_automatico"));

  // Signals strong enough without any identification.
  for (auto [id, tipo] : {std::pair{"impressora", "Impressora"},
                          {"pc-recepcao", "Computador Windows"},
                          {"iphone", "Celular / Tablet"},
                          {"voip", "Telefone VoIP"}})
    EXPECT_EQ(texto(de(id), "tipo"), tipo) << id;

  // The computer running the scan, by its own name and kind, named so until the technician names it.
  auto eu = por_ip.find(sitio.ip_scanner());
  ASSERT_NE(eu, por_ip.end());
  EXPECT_TRUE(flag(*eu->second, "este_computador"));
  EXPECT_EQ(texto(*eu->second, "tipo"), "Computador Linux/Unix");
  EXPECT_EQ(texto(*eu->second, "apelido"), "Este computador");
  EXPECT_EQ(texto(*eu->second, "nome"), plataforma::nome_do_computador());

  // Every device has a type, a confidence, its reasons, its network and a name.
  for (const auto& d : r.dispositivos) {
    SCOPED_TRACE(texto(d, "ip"));
    EXPECT_FALSE(texto(d, "tipo").empty());
    auto c = inteiro(d, "confianca");
    ASSERT_TRUE(c.has_value());
    EXPECT_GE(*c, 5);
    EXPECT_LE(*c, 100);
    EXPECT_FALSE(lista_texto(d, "motivos").empty());
    EXPECT_EQ(texto(d, "rede"), sitio.rede());
    EXPECT_FALSE(texto(d, "apelido").empty());
  }
  EXPECT_EQ(nomeados.size(), r.dispositivos.size() - 1);  // all but the stored name
  EXPECT_EQ(nomeador::resumo(nomeados).rfind(std::to_string(nomeados.size()) + " nome(s) preenchido(s)", 0), 0u);
}

}  // namespace
}  // namespace oskel::teste
#endif
