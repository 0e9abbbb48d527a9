// Identification with the site's credentials against loopback devices with a login: one try
// per credential, nothing asked after a refusal or with a silent device, only empty fields
// filled, recorder channels naming cameras, and no credential anywhere in the records.
#include "core/monitoramento/identificacao_autenticada.hpp"

#include <gtest/gtest.h>

#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/vizinho_de_teste.hpp"

namespace oskel::identificacao_autenticada {
namespace {

using teste::RespostaFalsa;
using teste::ServidorHttpFalso;

TEST(Login, TextoDaOpcao) {
  struct Caso {
    const char* texto;
    std::optional<Credencial> esperado;
  };
  const Caso casos[] = {
      {"admin:s3nha", Credencial{"admin", "s3nha"}},
      {"admin:a:b", Credencial{"admin", "a:b"}},  // the password may hold colons
      {"admin:", Credencial{"admin", ""}},
      {":s3nha", std::nullopt},
      {"admin", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(ler_login(c.texto), c.esperado) << c.texto;
}

class IdentificacaoAutenticada : public ::testing::Test {
 protected:
  void SetUp() override { devices_db::detalhe::usar_arquivo(pasta.caminho() / "dispositivos.json"); }
  void TearDown() override { devices_db::detalhe::usar_arquivo({}); }

  static Dispositivo em(const ServidorHttpFalso& s, Json campos) {
    Dispositivo d = {{"ip", "127.0.0.1"}, {"porta_web", s.porta()}, {"esquema_web", "http"}};
    d.update(campos);
    return d;
  }

  teste::PastaTemporaria pasta;
};

TEST_F(IdentificacaoAutenticada, CredenciaisGuardadaPrimeiroECadaUmaUmaVez) {
  ASSERT_TRUE(devices_db::definir("AABBCCDDEEFF", {.usuario = "tecnico", .senha = "guardada"}));
  Opcoes o;
  o.logins = {{"admin", "um"}, {"tecnico", "guardada"}, {"admin", "um"}, {"admin", "dois"}};
  auto c = detalhe::credenciais_do({{"mac", "AABBCCDDEEFF"}}, o);
  // The stored one is the device's own: the one that may go by Basic to its MAC.
  EXPECT_EQ(c, (std::vector<Credencial>{{"tecnico", "guardada", true}, {"admin", "um"}, {"admin", "dois"}}));
  EXPECT_EQ(detalhe::credenciais_do({{"mac", ""}}, o).size(), 3u);
  o.usar_armazenadas = false;
  EXPECT_EQ(detalhe::credenciais_do({{"mac", "AABBCCDDEEFF"}}, o).front(), (Credencial{"admin", "um"}));
}

TEST_F(IdentificacaoAutenticada, HikvisionUmaTentativaPorCredencialEPreencheSoOVazio) {
  // The scan's logins go only by Digest, which Wine's SSPI lacks (its fakes ask for Basic).
  if (teste::esquema_gravador() != "Digest") GTEST_SKIP() << "o Wine não faz Digest";
  ServidorHttpFalso cam(teste::esquema_gravador(), "admin", "certa");
  cam.responder("/ISAPI/System/deviceInfo",
                RespostaFalsa{200,
                              "<?xml version=\"1.0\"?><DeviceInfo><deviceName>Camera Guarita</deviceName>"
                              "<model>DS-2CD2347G2-LU</model><serialNumber>DS-2CD2347G2-LU2023AAWRK987</serialNumber>"
                              "<firmwareVersion>V5.7.12</firmwareVersion><firmwareReleasedDate>build 230314"
                              "</firmwareReleasedDate></DeviceInfo>",
                              "application/xml"});
  std::vector<Dispositivo> ds = {
      em(cam, {{"fabricante", "Hangzhou Hikvision Digital Technology Co.,Ltd."}, {"modelo", "DS-2CD2347G2"}})};
  Opcoes o;
  o.logins = {{"admin", "errada"}, {"admin", "certa"}, {"admin", "outra"}};
  o.timeout = 3;
  auto r = identificar(ds, o);
  EXPECT_EQ(r.tentados, 1u);
  EXPECT_EQ(r.identificados, 1u);
  // The wrong one refused once, the right one accepted: the third never sent.
  EXPECT_EQ(cam.recebidos().size(), 1u);
  EXPECT_EQ(cam.chegadas(), 4);  // each credential's request after its challenge
  const auto& d = ds[0];
  EXPECT_EQ(texto(d, "modelo"), "DS-2CD2347G2");  // the scan's value stays
  EXPECT_EQ(texto(d, "nome_anunciado"), "Camera Guarita");
  EXPECT_EQ(texto(d, "serial"), "DS-2CD2347G2-LU2023AAWRK987");
  EXPECT_EQ(texto(d, "firmware"), "V5.7.12 build 230314");
  EXPECT_EQ(d["origem_ident"]["serial"], fingerprint::TECNICA_ISAPI);
  EXPECT_FALSE(d["origem_ident"].contains("modelo"));
  const auto tudo = d.dump();
  for (auto segredo : {"errada", "certa", "outra"}) EXPECT_EQ(tudo.find(segredo), std::string::npos) << segredo;
}

TEST_F(IdentificacaoAutenticada, GravadorNomeiaAsCamerasPeloTituloDoCanal) {
  // The scan's logins go only by Digest, which Wine's SSPI lacks (its fakes ask for Basic).
  if (teste::esquema_gravador() != "Digest") GTEST_SKIP() << "o Wine não faz Digest";
  ServidorHttpFalso nvr(teste::esquema_gravador(), "admin", "nvr2024");
  nvr.responder(std::string(intelbras::caminhos::INFO_SISTEMA), "deviceType=NVD 1408 P\r\nserialNumber=5N0C8F\r\n");
  nvr.responder("/cgi-bin/magicBox.cgi?action=getMachineName", "name=NVR Bloco B\r\n");
  nvr.responder(std::string(intelbras::caminhos::TITULOS),
                "table.ChannelTitle[0].Name=Guarita\r\ntable.ChannelTitle[1].Name=Portão social\r\n"
                "table.ChannelTitle[2].Name=CAM 3\r\n");
  nvr.responder(std::string(intelbras::caminhos::ESTADOS),
                "states[0].channel=0\r\nstates[0].connectionState=Connected\r\nstates[1].channel=1\r\n"
                "states[1].connectionState=Connected\r\nstates[2].channel=2\r\nstates[2].connectionState=Connected\r\n");
  nvr.responder(std::string(intelbras::caminhos::CAMERAS),
                "camera[0].Channel=0\r\ncamera[0].DeviceInfo.Address=10.0.0.13\r\ncamera[1].Channel=1\r\n"
                "camera[1].DeviceInfo.Address=10.0.0.30\r\ncamera[2].Channel=2\r\ncamera[2].DeviceInfo.Address=10.0.0.40\r\n");
  // A device that refuses every credential, and one that never answers in time.
  ServidorHttpFalso recusa(teste::esquema_gravador(), "admin", "outra");
  ServidorHttpFalso lento(teste::esquema_gravador(), "admin", "errada");
  lento.atrasar(std::chrono::milliseconds(2500));
  std::vector<Dispositivo> ds = {
      em(nvr, {{"fabricante", "Intelbras"}, {"tipo_modelo", "NVR"}}),
      {{"ip", "10.0.0.13"}, {"nome", ""}, {"modelo", "DS-2CD2347G2-LU"}},
      {{"ip", "10.0.0.30"}, {"nome", "Intelbras"}},
      {{"ip", "10.0.0.40"}, {"nome", ""}},
      em(recusa, {{"fabricante", "Zhejiang Dahua Technology Co., Ltd."}}),
      em(lento, {{"fabricante", "Intelbras"}}),
  };
  Opcoes o;
  o.logins = {{"admin", "errada"}, {"admin", "nvr2024"}};
  o.timeout = 1;
  auto r = identificar(ds, o);
  EXPECT_EQ(r.tentados, 3u);  // the cameras have no known family here
  EXPECT_EQ(r.identificados, 1u);
  EXPECT_EQ(r.recusados, 1u);
  EXPECT_EQ(r.cameras_nomeadas, 2u);
  EXPECT_EQ(texto(ds[0], "modelo"), "NVD 1408 P");
  EXPECT_EQ(texto(ds[0], "nome_anunciado"), "NVR Bloco B");
  EXPECT_EQ(ds[0]["origem_ident"]["modelo"], fingerprint::TECNICA_CGI);
  EXPECT_EQ(texto(ds[1], "nome"), "Guarita");
  EXPECT_EQ(ds[1]["origem_ident"]["nome"], fingerprint::TECNICA_CANAL);
  EXPECT_EQ(texto(ds[2], "nome"), "Intelbras");  // the rules' name stays
  EXPECT_EQ(texto(ds[2], "nome_canal"), "Portão social");
  EXPECT_FALSE(ds[3].contains("nome_canal"));  // "CAM 3" names nothing
  EXPECT_EQ(recusa.recebidos().size(), 0u);
  EXPECT_EQ(recusa.chegadas(), 4);  // two credentials, one refused request after each challenge
  EXPECT_EQ(lento.chegadas(), 2);   // the first credential's challenge and request, then silence:
                                    // the next credential is never sent
  EXPECT_EQ(resumo(r), "Login: credenciais aceitas por 1 equipamento(s), recusadas por 1; 2 câmera(s) nomeada(s) "
                       "pelo gravador.");
}

// --login with a device that answers "Server: Hikvision-Webs" and asks for Basic: the scan's
// logins go only by Digest, so it gets no password, and its record says why; the login stored
// for its MAC goes by Basic while its address shows that MAC.
TEST_F(IdentificacaoAutenticada, SenhaDaVarreduraNuncaVaiEmClaro) {
  ServidorHttpFalso cam("Basic", "admin", "certa");
  cam.responder("/ISAPI/System/deviceInfo",
                RespostaFalsa{200, "<DeviceInfo><model>DS-2CD1023G0E-I</model></DeviceInfo>", "application/xml"});
  const std::string mac = "44:19:B6:0B:00:11";
  teste::VizinhoDeTeste vizinho("127.0.0.1", "4419B60B0011");
  std::vector<Dispositivo> ds = {em(cam, {{"server", "Hikvision-Webs"}, {"mac", mac}})};
  Opcoes o;
  o.logins = {{"admin", "certa"}, {"admin", "outra"}};
  o.timeout = 3;
  auto r = identificar(ds, o);
  EXPECT_EQ(r.identificados, 0u);
  EXPECT_EQ(r.senha_retida, 1u);
  for (const auto& a : cam.autorizacoes()) EXPECT_EQ(a.rfind("Basic ", 0), std::string::npos) << a;
  EXPECT_EQ(cam.chegadas(), 1);  // the second login is not tried: the device asks the same way
  EXPECT_TRUE(texto_util::comeca_com(texto(ds[0], "aviso_login"), "Senha não enviada: ")) << ds[0].dump();
  EXPECT_NE(resumo(r).find("sem criptografia"), std::string::npos) << resumo(r);
  EXPECT_EQ(texto(ds[0], "modelo"), "");

  // Stored for this device: by Basic to its MAC, and its page read.
  ASSERT_TRUE(devices_db::definir("4419B60B0011", {.usuario = "admin", .senha = "certa"}));
  ds = {em(cam, {{"server", "Hikvision-Webs"}, {"mac", "4419B60B0011"}})};
  r = identificar(ds, Opcoes{});
  EXPECT_EQ(r.identificados, 1u);
  EXPECT_EQ(texto(ds[0], "modelo"), "DS-2CD1023G0E-I");
  EXPECT_FALSE(ds[0].contains("aviso_login"));
}

TEST(Familia, PeloFabricanteOuPeloModelo) {
  EXPECT_EQ(familia({{"fabricante", "Hangzhou Hikvision Digital Technology Co.,Ltd."}}), "hikvision");
  EXPECT_EQ(familia({{"modelo", "DS-7608NI-K2"}}), "hikvision");
  EXPECT_EQ(familia({{"fabricante", "Intelbras"}}), "intelbras");
  EXPECT_EQ(familia({{"fabricante", "Zhejiang Dahua Technology Co., Ltd."}}), "intelbras");
  EXPECT_EQ(familia({{"fabricante", "Amcrest Technologies"}}), "intelbras");  // Dahua-made
  EXPECT_EQ(familia({{"fabricante", "Axis Communications AB"}}), "axis");
  EXPECT_EQ(familia({{"fabricante", "Hewlett Packard"}}), "");
}

}  // namespace
}  // namespace oskel::identificacao_autenticada
