// The site's health on the simulated site, through the command line as a technician runs it:
// recorders crossed with the network, video that really arrives, camera clocks, and no
// password anywhere in what comes out. And on a healthy site, nothing to report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "integracao/sitio.hpp"
#include "suporte/executavel.hpp"
#include "suporte/poppler.hpp"

namespace oskel::teste {
namespace {

const std::vector<std::string> LOGINS = {"--login",        "admin:Hik12345", "--login",
                                         "admin:admin123", "--login",        "admin:nvr2024"};
const char* SEGREDOS[] = {"Hik12345", "admin123", "nvr2024", "outra-senha-rtsp", "senha-da-camera", "segredo-guardado"};

bool saudavel(const Sitio& s) { return texto_util::comeca_com(texto(s.descricao(), "nome"), "Sítio saudável"); }

class Saude : public Executavel {
 protected:
  // The technician's store: a name typed for one camera, the recorder's login kept by MAC.
  void guardar(const Json& store) { ASSERT_TRUE(gravar_json(programa() / "dispositivos.json", store)); }
  Json varrer_com_saude(const Sitio& sitio, const std::filesystem::path& json, const std::filesystem::path& pdf) {
    std::vector<std::string> args = {"--varrer",    sitio.alvo(), "--saude",   "--json",
                                     json.string(), "--pdf",      pdf.string()};
    args.insert(args.end(), LOGINS.begin(), LOGINS.end());
    auto r = rodar(args, std::chrono::seconds(180));
    EXPECT_EQ(r.codigo, 0) << r.erros;
    saida = r.saida + r.erros;
    auto lido = ler_json(json);
    EXPECT_TRUE(lido);
    return lido.value_or(Json::object());
  }
  void cada_achado(const Sitio& sitio, bool sem_root);
  std::string saida;
};

std::map<std::string, Json> por_ip(const Json& r) {
  std::map<std::string, Json> m;
  for (const auto& d : r["dispositivos"]) m[texto(d, "ip")] = d;
  return m;
}

std::set<std::string> achados(const Json& r) {
  std::set<std::string> s;
  for (const auto& a : r["saude"]["achados"]) s.insert(texto(a, "tipo") + " " + texto(a, "ip"));
  return s;
}

// Every finding of the simulated site, as root or as an ordinary user: the checks open only
// TCP connections, and Basic goes by the MAC of the neighbour table either way.
void Saude::cada_achado(const Sitio& sitio, bool sem_root) {
  const auto& cam2 = sitio.dispositivo("cam-hik-2");
  const auto& nvr = sitio.dispositivo("nvr-intelbras");
  guardar({{cam2.mac, {{"apelido", "Portão"}, {"atualizado", "01/01/2024 10:00"}}},
           {nvr.mac, {{"usuario", "admin"}, {"senha", "admin123"}, {"atualizado", "01/01/2024 10:00"}}}});
  if (sem_root) {
    // The copy, its folder and its stores the ordinary user's, as on a technician's machine.
    ASSERT_EQ(plataforma::executar({"chown", "-R", "65534:65534", tmp.caminho().string()}, std::chrono::seconds(10))
                  .codigo,
              0);
    prefixo = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
  }
  auto json = tmp.caminho() / "saude.json";
  auto pdf = tmp.caminho() / "saude.pdf";
  auto r = varrer_com_saude(sitio, json, pdf);
  auto d = por_ip(r);
  auto ip = [&](const char* id) { return sitio.dispositivo(id).ip; };
  auto video = [&](const char* id) { return texto(d[ip(id)]["saude"]["video"], "texto"); };

  // Video that really arrives, in every outcome.
  EXPECT_EQ(video("cam-hik-1"), "vídeo OK (H.264, 1920×1080)");
  EXPECT_EQ(video("cam-hik-2"), "vídeo OK (H.264, 1280×720)");
  EXPECT_EQ(video("cam-dahua"), "vídeo OK (H.265, 2560×1440)");
  EXPECT_EQ(video("cam-axis"), "vídeo OK (MJPEG, 1280×720)");
  EXPECT_EQ(video("cam-uniview"), "sem vídeo");
  EXPECT_EQ(video("cam-intelbras-1"), "senha recusada");
  EXPECT_EQ(video("cam-hik-3"), "RTSP fechado");
  // The recorders' streams of their channels.
  for (const auto& c : d[ip("nvr-hik")]["saude"]["gravador"]["canais"])
    EXPECT_EQ(texto(c["video"], "texto"), "vídeo OK (H.264, 1920×1080)") << c.dump();

  // Clocks: ONVIF without a login, the makers' CGIs with one.
  EXPECT_EQ(texto(d[ip("cam-hik-2")]["saude"]["relogio"], "texto"), "relógio 7 min atrasado");
  EXPECT_EQ(d[ip("cam-hik-2")]["saude"]["relogio"]["ntp"], false);
  EXPECT_EQ(texto(d[ip("cam-hik-1")]["saude"]["relogio"], "texto"), "relógio certo");
  EXPECT_EQ(texto(d[ip("cam-hik-3")]["saude"]["relogio"], "origem"), "ISAPI");
  EXPECT_EQ(texto(d[ip("nvr-intelbras-2")]["saude"]["relogio"], "origem"), "CGI");
  EXPECT_EQ(texto(d[ip("nvr-intelbras-2")]["saude"]["relogio"], "fuso"), "Brasilia");

  // Who records whom.
  auto gravado = [&](const char* id) {
    std::set<std::string> s;
    for (const auto& g : d[ip(id)]["saude"]["gravado_por"])
      s.insert(texto(g, "ip") + "#" + std::to_string(inteiro(g, "canal").value_or(0)));
    return s;
  };
  EXPECT_EQ(gravado("cam-hik-1"), (std::set<std::string>{ip("nvr-hik") + "#1"}));
  EXPECT_EQ(gravado("cam-intelbras-1"), (std::set<std::string>{ip("nvr-hik") + "#3", ip("nvr-intelbras-2") + "#2"}));
  EXPECT_EQ(gravado("cam-reolink"), (std::set<std::string>{ip("nvr-intelbras-2") + "#3"}));

  const auto a = achados(r);
  const std::string nvr2 = ip("nvr-intelbras-2");
  for (const auto& esperado : std::vector<std::string>{
           "canal_sem_resposta 198.51.100.44",  // a channel to an address where nothing lives
           "camera_mudou 198.51.100.25",        // a channel to where a camera used to be
           "canal_desconectado 10.1.1.102",     // the recorder's own word, outside the scan
           "camera_dois_gravadores " + ip("cam-intelbras-1"),
           "camera_sem_gravacao " + ip("cam-axis"),
           "camera_sem_gravacao " + ip("cam-uniview"),
           "titulo_diferente " + ip("cam-hik-2"),  // "Entrada" on the recorder, "Portão" in the store
           "relogio " + ip("cam-hik-2"),
           "sem_video " + ip("cam-uniview"),
           "senha_recusada " + ip("cam-intelbras-1"),
           "rtsp_fechado " + ip("cam-hik-3"),
       })
    EXPECT_TRUE(a.count(esperado)) << esperado << "\n" << ::testing::PrintToString(a);
  // Nothing about what is healthy: recorded cameras with video and the right time.
  for (auto id : {"cam-hik-1", "cam-dahua", "cam-reolink"})
    for (const auto& x : a) EXPECT_NE(x.substr(x.rfind(' ') + 1), ip(id)) << x;
  // The moved camera is named once, by its channel: not also as unrecorded.
  EXPECT_FALSE(a.count("camera_sem_gravacao " + ip("cam-dahua")));
  for (const auto& x : r["saude"]["achados"]) {
    if (texto(x, "tipo") == "camera_mudou") {
      EXPECT_NE(texto(x, "texto").find("está agora em " + ip("cam-dahua")), std::string::npos) << x.dump();
    }
    if (texto(x, "tipo") == "relogio") {
      EXPECT_NE(texto(x, "texto").find("relógio 7 min atrasado: as gravações ficam com a hora errada"),
                std::string::npos);
    }
  }

  // What the technician reads: the table's section, the PDF's, never a password.
  EXPECT_NE(saida.find("Saúde do sítio"), std::string::npos);
  const auto no_pdf = texto_pdf(pdf);
  EXPECT_NE(no_pdf.find("Saúde do sítio"), std::string::npos);
  EXPECT_NE(no_pdf.find("relógio 7 min atrasado"), std::string::npos);
  const auto tudo = saida + ler_texto(json).value_or("") + no_pdf;
  for (auto s : SEGREDOS) EXPECT_EQ(tudo.find(s), std::string::npos) << s;
}

TEST_F(Saude, CadaAchadoDoSitioSimulado) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (saudavel(sitio)) GTEST_SKIP() << "o sítio saudável tem o seu teste";
  cada_achado(sitio, false);
}

TEST_F(Saude, CadaAchadoSemPrivilegio) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (saudavel(sitio)) GTEST_SKIP() << "o sítio saudável tem o seu teste";
  cada_achado(sitio, true);
}

TEST_F(Saude, SitioSaudavelNaoTemAchado) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (!saudavel(sitio)) GTEST_SKIP() << "só no sítio saudável (ctest integracao_saude)";
  auto json = tmp.caminho() / "saude.json";
  auto pdf = tmp.caminho() / "saude.pdf";
  auto r = varrer_com_saude(sitio, json, pdf);
  EXPECT_TRUE(r["saude"]["achados"].empty()) << r["saude"].dump(2);
  auto d = por_ip(r);
  for (const auto& disp : sitio.dispositivos()) {
    const auto& s = d[disp.ip]["saude"];
    ASSERT_TRUE(s.is_object()) << disp.id;
    EXPECT_EQ(texto(s["relogio"], "texto"), "relógio certo") << disp.id;
    if (texto_util::comeca_com(disp.id, "cam-")) {
      EXPECT_TRUE(texto_util::comeca_com(texto(s["video"], "texto"), "vídeo OK (")) << disp.id << s.dump();
      EXPECT_EQ(s["gravado_por"].size(), 1u) << disp.id;
    } else {
      EXPECT_EQ(texto(s["gravador"], "leitura"), "ok") << disp.id;
    }
  }
  EXPECT_NE(saida.find("nenhum achado"), std::string::npos) << saida;
  EXPECT_NE(texto_pdf(pdf).find("Nenhum achado"), std::string::npos);
}

}  // namespace
}  // namespace oskel::teste
