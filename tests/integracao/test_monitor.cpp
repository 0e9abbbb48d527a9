// The live monitor on the simulated site: real echoes and connections to the site's
// devices, the recorder CGI of its NVR and DVR, the local status server, and the command
// line run as root and as an ordinary user.
#include "core/monitoramento/monitor.hpp"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/monitoramento/intelbras.hpp"
#include "core/monitoramento/remoto.hpp"
#include "core/rede/motor.hpp"
#include "integracao/sitio.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The site's device as a saved project holds it: address, MAC, open ports.
Dispositivo registro(const DispositivoSimulado& d) {
  Dispositivo r = Json::object();
  r["ip"] = d.ip;
  r["mac"] = d.mac;
  // The site's id goes in as the nickname, which is why the recorder status further down reads
  // "nvr-intelbras" in its "gravador" field.
  r["apelido"] = d.id;
  r["portas"] = d.portas;
  return r;
}

// The NVR and the DVR of the site, each the recorder of its group, with their login.
struct Gravadores {
  std::vector<Dispositivo> dispositivos;
  std::vector<Json> grupos;
  // Keyed by the group ids that gravadores() builds from its counter, so an id added there needs
  // an entry here, or its group gets an empty name.
  std::map<std::string, std::string> nomes{{"g1", "Bloco A"}, {"g2", "Área comum"}};
};

// An empty senha_nvr keeps the login of the site description. The port is a Json so that a test
// can give it as a number or as text, as 80 or "443". Both overrides reach the NVR only; the DVR
// keeps its own login and port 80.
Gravadores gravadores(const Sitio& s, const std::string& senha_nvr = "", const Json& porta_nvr = 80) {
  Gravadores g;
  int n = 0;
  // The order is relied on: the NVR is n == 1, group g1 and index 0 of gravadores_status(), the
  // DVR is g2 and index 1.
  for (const char* id : {"nvr-intelbras", "dvr-intelbras"}) {
    const auto& d = s.dispositivo(id);
    Dispositivo r = registro(d);
    const std::string gid = "g" + std::to_string(++n);
    r["grupo"] = gid;
    r["usuario"] = texto(d.entrada["login"], "usuario");
    r["senha"] = n == 1 && !senha_nvr.empty() ? senha_nvr : texto(d.entrada["login"], "senha");
    r["porta_web"] = n == 1 ? porta_nvr : Json(80);
    g.dispositivos.push_back(r);
    // The group points at its recorder by the monitor's own key for the record, not by address or
    // nickname.
    g.grupos.push_back({{"id", gid}, {"nome", g.nomes[gid]}, {"gravador", monitor::chave_alvo(r)}});
  }
  return g;
}

// The snapshot row with this key, or null when there is none. Indexing that null gives null again,
// which equals neither true nor false, so a missing row fails a comparison instead of passing for
// an offline device.
Json linha(const monitor::Monitor& m, const std::string& chave) {
  for (const auto& l : m.snapshot())
    if (texto(l, "chave") == chave) return l;
  return nullptr;
}

// Whether the check must find the device: it answers the echo, or one of the ports the
// check tries accepts.
bool deve_responder(const DispositivoSimulado& d) {
  if (d.icmp) return true;
  // The ports come from the monitor's own choice for this record, so a device that ignores the
  // echo and only has ports outside that choice is expected offline.
  for (int p : monitor::detalhe::portas_checagem(registro(d)))
    if (std::find(d.portas.begin(), d.portas.end(), p) != d.portas.end()) return true;
  return false;
}

TEST(MonitorDoSitio, CadaDispositivoOnlineComoOSitioDizComLatenciaSoPeloEco) {
  OSKEL_SITIO_OU_PULAR(sitio);
  std::vector<Dispositivo> lista;
  for (const auto& d : sitio.dispositivos()) lista.push_back(registro(d));
  monitor::Monitor m;
  m.definir_alvos(lista);
  m.checar_todos();
  for (const auto& d : sitio.dispositivos()) {
    Json l = linha(m, monitor::chave_alvo(registro(d)));
    ASSERT_FALSE(l.is_null()) << d.id;
    // A single check already settles both states here: the tolerance of one failure, tested next,
    // is for a device that was online before.
    EXPECT_EQ(l["online"], deve_responder(d)) << d.id;
    // A device found only by a TCP connection is online with a null latency.
    EXPECT_EQ(l["latencia_ms"].is_number(), d.icmp) << d.id;
  }
}

TEST(MonitorDoSitio, DesligadoSoFicaOfflineNaSegundaFalhaEVoltaNaPrimeiraBoa) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const auto& cam = sitio.dispositivo("cam-intelbras-1");
  monitor::Monitor m;
  m.definir_alvos({registro(cam)});
  const std::string chave = monitor::chave_alvo(registro(cam));
  m.checar_todos();
  // The test needs this good check as its starting point, since the tolerance of one failure holds
  // only for a device already seen online.
  ASSERT_EQ(linha(m, chave)["online"], true);

  sitio.desligar(cam.id);
  // Switches the camera back on however the test ends, so that it is not left off for whatever
  // uses the site next. On the normal path religar runs twice, once below and once here.
  struct Religar {
    const Sitio& s;
    std::string id;
    ~Religar() { s.religar(id); }
  } religar{sitio, cam.id};
  m.checar_todos();
  Json l = linha(m, chave);
  EXPECT_EQ(l["online"], true) << "uma falha só";
  // The state survives the first failure but the latency does not: the row is online with no
  // measurement.
  EXPECT_TRUE(l["latencia_ms"].is_null());
  m.checar_todos();
  EXPECT_EQ(linha(m, chave)["online"], false);
  EXPECT_EQ(linha(m, chave)["no_estado_ha_s"], 0);

  sitio.religar(cam.id);
  // Once its link is really back (under load that takes a moment), the first check counts.
  for (int i = 0; i < 50; ++i) {
    // Probes with a separate engine and not through m, so the attempts made while waiting stay out
    // of the check count below. If the camera never answers, the loop just ends and the checks
    // after it fail.
    rede::Motor motor;
    if (motor.rodar(monitor::detalhe::checar(motor, registro(cam))).ok) break;
    std::this_thread::sleep_for(200ms);
  }
  m.checar_todos();
  l = linha(m, chave);
  EXPECT_EQ(l["online"], true);
  EXPECT_TRUE(l["latencia_ms"].is_number());
  EXPECT_EQ(l["checagens"], 4);
  // Four checks went good, failed, failed, good: 2 of 4 is 50%. The first failure counts against
  // availability although the row still showed online after it.
  EXPECT_EQ(l["disponibilidade_pct"], 50.0);
}

// The rows the site description says each recorder's channels give.
void conferir_canais(const monitor::Monitor& m, const Sitio& sitio, const char* id) {
  const auto& d = sitio.dispositivo(id);
  const std::string chave = monitor::chave_alvo(registro(d));
  std::size_t vistos = 0;
  // Counting by key prefix catches rows the site does not describe; the loop below only looks for
  // those it does.
  for (const auto& l : m.snapshot())
    if (texto(l, "chave").rfind(chave + "-CH", 0) == 0) ++vistos;
  EXPECT_EQ(vistos, d.entrada["canais"].size()) << id;
  for (const auto& c : d.entrada["canais"]) {
    const int n = c["canal"].get<int>();
    Json l = linha(m, monitor::chave_canal(chave, n));
    ASSERT_FALSE(l.is_null()) << id << " canal " << n;
    EXPECT_EQ(l["nome"], texto(c, "nome") + " (canal " + std::to_string(n) + ")");
    EXPECT_EQ(l["online"], c["online"]) << id << " canal " << n;
    // A channel whose camera has no address of its own is listed under the recorder's.
    EXPECT_EQ(l["ip"], texto(c, "ip").empty() ? d.ip : texto(c, "ip"));
    EXPECT_EQ(l["tipo"], "Câmera (canal do gravador)");
    EXPECT_EQ(l["gravador_ip"], d.ip);
    if (c["online"] == false) {
      EXPECT_EQ(l["mensagem"], "Gravador " + d.ip + ": canal " + std::to_string(n) + " sem vídeo/desconectado");
    }
  }
}

TEST(MonitorDoSitio, CanaisDoNvrEDoDvrComOsTitulosEEstadosDoGravador) {
  OSKEL_SITIO_OU_PULAR(sitio);
  for (const Json& porta : {Json(80), Json("443")}) {  // the NVR over HTTP, then over HTTPS
    auto g = gravadores(sitio, "", porta);
    // A new monitor for each port, so rows read over HTTP cannot satisfy the HTTPS pass.
    monitor::Monitor m;
    m.definir_alvos(g.dispositivos, g.nomes, g.grupos);
    m.consultar_gravadores();
    auto st = m.gravadores_status();
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0], Json::parse(R"({"gravador":"nvr-intelbras","ip":"198.51.100.32","grupo_nome":"Bloco A",
                                     "modelo":"NVD 3116 P","canais":3,"erro":""})"))
        << porta;
    EXPECT_EQ(texto(st[1], "modelo"), "MHDX 1108");
    EXPECT_EQ(texto(st[1], "erro"), "");
    conferir_canais(m, sitio, "nvr-intelbras");
    conferir_canais(m, sitio, "dvr-intelbras");
    // The channels sit in their recorder's group.
    EXPECT_EQ(linha(m, monitor::chave_canal("001A3F1F0031", 3))["grupo_nome"], "Área comum");
  }
}

TEST(MonitorDoSitio, SenhaRecusadaDizPorqueENaoPerguntaDeNovoAntesDeDezMinutos) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto agora = std::chrono::system_clock::now();
  std::mutex trava;
  // The clock function holds references to agora and trava. Restaurar is declared after both and
  // so is destroyed first, removing the function before they go away.
  tempo::definir_relogio([&] {
    std::lock_guard l(trava);
    return agora;
  });
  struct Restaurar {
    ~Restaurar() { tempo::definir_relogio({}); }
  } restaurar;
  auto errada = gravadores(sitio, "errada");
  monitor::Monitor m;
  m.definir_alvos(errada.dispositivos, errada.nomes, errada.grupos);
  m.consultar_gravadores();
  EXPECT_EQ(m.gravadores_status()[0]["erro"], "usuário ou senha do gravador recusados (401)");
  EXPECT_EQ(m.gravadores_status()[0]["canais"], 0);
  // The technician fixes the password: the recorder is still left alone until the wait ends.
  auto certa = gravadores(sitio);
  // Setting the targets again must not clear the wait, even though the login has changed.
  m.definir_alvos(certa.dispositivos, certa.nomes, certa.grupos);
  {
    std::lock_guard l(trava);
    // Five seconds short of the wait; the 10 s added later land five seconds past it, so the two
    // queries sit on either side of the limit.
    agora += std::chrono::seconds(monitor::NVR_ESPERA_ERRO - 5);
  }
  m.consultar_gravadores();
  EXPECT_EQ(m.gravadores_status()[0]["erro"], "usuário ou senha do gravador recusados (401)");
  EXPECT_EQ(m.gravadores_status()[0]["canais"], 0);
  {
    std::lock_guard l(trava);
    agora += 10s;
  }
  m.consultar_gravadores();
  EXPECT_EQ(m.gravadores_status()[0]["erro"], "");
  EXPECT_EQ(m.gravadores_status()[0]["canais"], 3);
}

TEST(MonitorDoSitio, ServidorLocalPublicaOStatusDoSitio) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto g = gravadores(sitio);
  monitor::Monitor m;
  m.definir_projeto(texto(sitio.descricao(), "nome"));
  m.definir_alvos(g.dispositivos, g.nomes, g.grupos);
  m.checar_todos();
  m.consultar_gravadores();
  // Port 0 leaves the choice to the system, so the client takes the real one from porta() after
  // the server starts. The callback refers to m, which is declared earlier and therefore outlives
  // the publisher.
  remoto::Publicador pub([&m] { return m.status_remoto(); }, 0);
  pub.iniciar_http();
  httplib::Client c("127.0.0.1", pub.porta());
  auto r = c.Get("/status/?formato=json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
  Json doc = Json::parse(r->body);
  EXPECT_EQ(doc["projeto"], texto(sitio.descricao(), "nome"));
  // Two recorders, three NVR channels and eight DVR channels: 13 rows.
  EXPECT_EQ(doc["resumo"]["total"], 2 + 3 + 8);
  EXPECT_EQ(doc["resumo"]["offline"], 1 + 2);  // the NVR's unconnected camera, the DVR's two losses
  EXPECT_EQ(r->body.find("admin123"), std::string::npos);
  EXPECT_EQ(c.Get("/health")->body, "{\"ok\": true}");
  auto nada = c.Get("/nada");
  EXPECT_EQ(nada->status, 404);
  // The header is needed on errors too, or a page from another origin could not read the 404.
  EXPECT_EQ(nada->get_header_value("Access-Control-Allow-Origin"), "*");
}

// ---- the command line, as root and as an ordinary user -------------------------------------

// A copy of the executable in a folder anyone may use, with the site's recorders and a
// device that is gone as the project to monitor.
struct Pasta {
  PastaTemporaria tmp;
  fs::path exe, projeto;
};

std::unique_ptr<Pasta> preparar(const Sitio& sitio) {
  auto p = std::make_unique<Pasta>();
  const fs::path pasta = p->tmp.caminho();
  // The run under uid 65534 has to enter this folder, and it is also that run's HOME.
  fs::permissions(pasta, fs::perms::all);
  p->exe = pasta / "oskel-scanner";
  fs::copy_file(OSKEL_EXECUTAVEL, p->exe);
  fs::permissions(p->exe, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
  std::ofstream(pasta / "portable.txt") << "\n";
  auto g = gravadores(sitio);
  g.dispositivos.push_back(registro(sitio.dispositivo("cam-hik-2")));  // no echo: by TCP
  g.dispositivos.push_back(registro(sitio.dispositivo("android")));    // nothing answers
  Json projeto = {{"nome", "Monitor do sítio"}, {"dispositivos", g.dispositivos}, {"grupos", g.grupos}};
  p->projeto = pasta / "projeto.json";
  EXPECT_TRUE(gravar_json(p->projeto, projeto));
  // Others may read the project but not write it. Root is not held back by these bits, so the
  // comparison of its text at the end of the test still matters.
  fs::permissions(p->projeto, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  return p;
}

// Runs one round of checks and returns the JSON printed on standard output, which must hold
// nothing else. Text that does not parse comes back as a discarded value, already reported as a
// failure, and the caller has to test for it before indexing.
Json monitorar(const Pasta& p, bool usuario_comum) {
  std::vector<std::string> argv;
  // setpriv goes in front of the same command and drops user, groups and inheritable capabilities;
  // for root argv stays empty and the command runs directly.
  if (usuario_comum)
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
  const std::vector<std::string> comando = {"env",      "-i",     "PATH=/usr/bin:/bin", "HOME=" + p.tmp.caminho().string(),
                                           p.exe.string(), "--monitorar", p.projeto.string(), "--vezes", "1", "--json", "-"};
  argv.insert(argv.end(), comando.begin(), comando.end());
  auto r = plataforma::executar(argv, 60s);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  Json doc = Json::parse(r.saida, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << r.saida << r.erros;
  return doc;
}

TEST(MonitorDoSitio, LinhaDeComandoDaOMesmoResultadoComoRootEComoUsuarioComum) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto p = preparar(sitio);
  const auto antes = ler_texto(p->projeto);
  for (bool comum : {false, true}) {
    Json doc = monitorar(*p, comum);
    if (doc.is_discarded()) continue;
    std::map<std::string, Json> estado;
    for (const auto& l : doc["dispositivos"]) estado[texto(l, "chave")] = l["online"];
    // Four devices (NVR, DVR, cam-hik-2 and android) plus 3 and 8 channels: 15 rows.
    EXPECT_EQ(doc["resumo"]["total"], 4 + 3 + 8) << comum;
    EXPECT_EQ(estado[monitor::chave_alvo(registro(sitio.dispositivo("nvr-intelbras")))], true) << comum;
    EXPECT_EQ(estado[monitor::chave_alvo(registro(sitio.dispositivo("cam-hik-2")))], true) << comum;
    EXPECT_EQ(estado[monitor::chave_alvo(registro(sitio.dispositivo("android")))], false) << comum;
    EXPECT_EQ(estado[monitor::chave_canal("001A3F1F0032", 2)], false) << comum;
    EXPECT_EQ(estado[monitor::chave_canal("001A3F1F0031", 6)], false) << comum;
    EXPECT_EQ(estado[monitor::chave_canal("001A3F1F0031", 7)], true) << comum;
  }
  EXPECT_EQ(ler_texto(p->projeto), antes) << "monitorar não muda o projeto";
}

}  // namespace
}  // namespace oskel::teste
