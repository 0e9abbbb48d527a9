/*
 * Checks the monitor from its smallest rules up to its running threads. Pure helpers come first:
 * the state change after a check, the ports to try, the row keys and the row order. The fixture
 * then replaces the clock and the device check, so that checar_todos() and consultar_gravadores()
 * run one round when called and the snapshot can be compared to the second. Recorder tests point a
 * project at a loopback server and follow its channels into rows, errors and waiting times. The
 * last tests use the real check and the real threads, with bounds on how long stopping may take.
 */
#include "core/monitoramento/monitor.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "core/monitoramento/intelbras.hpp"
#include "core/rede/sondas.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "unit/monitoramento/projeto_nvr.hpp"

namespace oskel::monitor {
namespace {

using namespace std::chrono_literals;
using detalhe::Checagem;
using teste::ServidorHttpFalso;
using namespace teste_monitor;

// A fixed clock the tests move by hand, and checks answered from a script per address.
class MonitorTeste : public ::testing::Test {
 protected:
  // Fixes the time at 10 March 2025, 13:00, which is why the rows below read "10/03 13:00:00". The
  // clock is read under the lock, since it may be called from a thread other than the one that
  // moves it.
  void SetUp() override {
    agora_ = std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} + 13h;
    tempo::definir_relogio([this] {
      std::lock_guard l(m_);
      return agora_;
    });
  }
  // The clock function holds a pointer to this fixture, so it must be taken out before the fixture
  // is destroyed.
  void TearDown() override { tempo::definir_relogio({}); }

  void avancar(std::chrono::seconds s) {
    std::lock_guard l(m_);
    agora_ += s;
  }
  // Answers of the next checks of each address; an address without any fails.
  void roteiro(Monitor& m) {
    // Each check takes one answer from the front of its address's queue, so the order given to
    // responder() is the order of the rounds. An empty queue yields a default Checagem, which
    // counts as a failure. Call this before the first round, or the monitor would go to the
    // network.
    m.substituir_checagem([this](const Json& alvo) {
      std::lock_guard l(m_);
      auto& fila = respostas_[texto(alvo, "ip")];
      if (fila.empty()) return Checagem{};
      Checagem c = fila.front();
      fila.pop_front();
      return c;
    });
  }
  // Adds to the queue and does not replace it, so answers not yet used come first.
  void responder(const std::string& ip, std::initializer_list<Checagem> cs) {
    std::lock_guard l(m_);
    for (const auto& c : cs) respostas_[ip].push_back(c);
  }
  // Finds a row by its key in a fresh snapshot. A missing row gives null, which the tests use to
  // show that a target or channel is gone.
  static Json linha(const Monitor& m, const std::string& chave) {
    for (const auto& l : m.snapshot())
      if (texto(l, "chave") == chave) return l;
    return nullptr;
  }

  // Guards the clock and the queues below.
  std::mutex m_;
  tempo::Instante agora_;
  std::map<std::string, std::deque<Checagem>> respostas_;
};

const Checagem ECO{true, 1.5};
// An answer without a time: the device is up, but there is no latency to show.
const Checagem SO_TCP{true, std::nullopt};
const Checagem FALHA{false, std::nullopt};


TEST(MonitorTransicao, RegraDasDuasFalhas) {
  const auto t0 = tempo::Instante{} + 1000h;
  // Seconds after a base well away from the clock's zero, so a default time cannot pass for a real
  // one.
  auto t = [&](int s) { return t0 + std::chrono::seconds(s); };
  detalhe::EstadoChecagem e;
  // The limit of two failures protects a device known to be online. One with no state yet has
  // nothing to protect and goes offline on the first.
  detalhe::transicao(e, false, std::nullopt, t(0), 2);  // never answered: offline at once
  EXPECT_EQ(e.online, false);
  EXPECT_EQ(e.desde, t(0));
  detalhe::transicao(e, false, std::nullopt, t(10), 2);  // stays offline, since unchanged
  EXPECT_EQ(e.desde, t(0));
  detalhe::transicao(e, true, 2.5, t(20), 2);
  EXPECT_EQ(e.online, true);
  EXPECT_EQ(e.desde, t(20));
  EXPECT_EQ(e.latencia, 2.5);
  detalhe::transicao(e, false, std::nullopt, t(30), 2);  // one failure: still online, no latency
  EXPECT_EQ(e.online, true);
  EXPECT_EQ(e.latencia, std::nullopt);
  EXPECT_EQ(e.desde, t(20));
  detalhe::transicao(e, true, std::nullopt, t(40), 2);  // a success resets the count
  // Without this reset the failure at 50 s would be the second and put the device offline too
  // early.
  EXPECT_EQ(e.falhas, 0);
  EXPECT_EQ(e.desde, t(20));
  detalhe::transicao(e, false, std::nullopt, t(50), 2);
  EXPECT_EQ(e.online, true);
  detalhe::transicao(e, false, std::nullopt, t(60), 2);  // the second in a row
  EXPECT_EQ(e.online, false);
  // The new state dates from the failure that completed the pair, not from the first one at 50 s.
  EXPECT_EQ(e.desde, t(60));
  EXPECT_EQ(e.ultimo_ok, t(40));
  // Seven checks from 0 to 60 s, with successes at 20 and 40 s. The failure that was tolerated
  // still counts as a check, so it lowers the availability.
  EXPECT_EQ(e.checagens, 7);
  EXPECT_EQ(e.sucessos, 2);

  detalhe::EstadoChecagem um;  // with one failure enough
  detalhe::transicao(um, true, 1.0, t(0), 1);
  detalhe::transicao(um, false, std::nullopt, t(5), 1);
  EXPECT_EQ(um.online, false);
  EXPECT_EQ(um.desde, t(5));
}

// The web port may be stored as text and goes first, being the likeliest to answer. 8080 then
// appears again among the open ports and is skipped, and of the fixed ports just those not yet
// listed are added.
TEST(MonitorPortas, PortaWebDepoisAsAbertasDepoisAsFixasSemRepetirAteDoze) {
  Json a = {{"porta_web", "8080"}, {"portas", {80, 554, 9000, 8080}}};
  EXPECT_EQ(detalhe::portas_checagem(a), (std::vector<int>{8080, 80, 554, 9000, 8000, 37777, 34567, 443}));
  Json muitas = {{"portas", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}};
  // Thirteen open ports are cut to twelve, which bounds the work of one check and leaves no room
  // for the fixed ones.
  EXPECT_EQ(detalhe::portas_checagem(muitas).size(), 12u);
  EXPECT_EQ(detalhe::portas_checagem(Json::object()),
            (std::vector<int>(PORTAS_FALLBACK.begin(), PORTAS_FALLBACK.end())));
}

// Two digits are a minimum, so 128 is not cut. A MAC is reduced to upper-case digits without
// separators, so the same device written in two ways has one key; without a MAC the address is the
// key.
TEST(MonitorChaves, CanalComPeloMenosDoisDigitos) {
  EXPECT_EQ(chave_canal("001A3F1F0032", 1), "001A3F1F0032-CH01");
  EXPECT_EQ(chave_canal("001A3F1F0032", 128), "001A3F1F0032-CH128");
  EXPECT_EQ(chave_alvo(disp("10.0.0.1", "00:1a:3f-1f:00:32")), "001A3F1F0032");
  EXPECT_EQ(chave_alvo(disp("10.0.0.1", "")), "10.0.0.1");
}

// Values out of range are raised to the floor instead of refused, both in the constructor and in
// the setter.
TEST(MonitorLimites, IntervaloNuncaAbaixoDeCincoEFalhasNuncaAbaixoDeUma) {
  Monitor m(1, 0);
  EXPECT_EQ(m.intervalo(), 5);
  EXPECT_EQ(m.falhas_para_offline(), 1);
  m.definir_intervalo(-3);
  EXPECT_EQ(m.intervalo(), 5);
  m.definir_intervalo(30);
  EXPECT_EQ(m.intervalo(), 30);
}

TEST_F(MonitorTeste, AlvosPelaChaveComOUltimoDeMesmaChaveESemIpDeFora) {
  Monitor m;
  Dispositivo sem_ip = disp("", "AA:AA:AA:AA:AA:AA");
  Dispositivo a = disp("10.0.0.2", "");
  a["nome"] = "câmera";
  a["modelo"] = "X";
  Dispositivo b1 = disp("10.0.0.3", "00:11:22:33:44:55", "primeira");
  Dispositivo b2 = disp("10.0.0.9", "00-11-22-33-44-55", "segunda");
  b2["local"] = "Hall";
  b2["obs_disp"] = "perto da porta";
  b2["grupo"] = "g1";
  b2["usuario"] = "admin";
  b2["senha"] = "segredo";
  // Four devices give two targets. The one without an address cannot be checked and is dropped,
  // and the two spellings of the same MAC meet in one key, where the later entry wins with its
  // address 10.0.0.9.
  m.definir_alvos({sem_ip, b1, a, b2}, {{"g1", "Bloco A"}});
  EXPECT_EQ(m.total_alvos(), 2u);
  // Before any check the state fields are null, not false or zero, so "not yet known" stays apart
  // from offline. The row is compared as text, which also fixes the order of its fields and shows
  // that the user and password are not among them.
  auto linhas = m.snapshot();
  ASSERT_EQ(linhas.size(), 2u);
  // Both unknown: same half, no group name vs "Bloco A": the group decides.
  EXPECT_EQ(linhas[0].dump(),
            Json::parse(R"j({"chave":"001122334455","ip":"10.0.0.9","mac":"00-11-22-33-44-55","nome":"segunda",
              "tipo":"","local":"Hall","obs":"perto da porta","fabricante":"","modelo":"","grupo":"g1",
              "grupo_nome":"Bloco A","online":null,"latencia_ms":null,"no_estado_ha_s":null,"ultimo_ok":null,
              "disponibilidade_pct":null,"checagens":0})j")
                .dump());
  EXPECT_EQ(linhas[1]["chave"], "10.0.0.2");
  EXPECT_EQ(linhas[1]["nome"], "câmera");
}

// No answer is queued, so the check fails. The time in the state runs from that failure, and the
// last success stays null instead of a made-up date.
TEST_F(MonitorTeste, AlvoQueNuncaRespondeFicaOfflineNaPrimeiraChecagem) {
  Monitor m;
  roteiro(m);
  m.definir_alvos({disp("10.0.0.5", "")});
  m.checar_todos();
  avancar(7s);
  Json l = linha(m, "10.0.0.5");
  EXPECT_EQ(l["online"], false);
  EXPECT_EQ(l["no_estado_ha_s"], 7);
  EXPECT_EQ(l["disponibilidade_pct"], 0.0);
  EXPECT_EQ(l["checagens"], 1);
  EXPECT_TRUE(l["ultimo_ok"].is_null());
}

TEST_F(MonitorTeste, OnlineQueFalhaUmaVezContinuaOnlineSemLatenciaEAsDuasViramOffline) {
  Monitor m;
  roteiro(m);
  m.definir_alvos({disp("10.0.0.5", "")});
  responder("10.0.0.5", {ECO, FALHA, FALHA});
  m.checar_todos();
  EXPECT_EQ(linha(m, "10.0.0.5")["latencia_ms"], 1.5);
  EXPECT_EQ(linha(m, "10.0.0.5")["ultimo_ok"], "10/03 13:00:00");
  avancar(20s);
  m.checar_todos();
  Json l = linha(m, "10.0.0.5");
  EXPECT_EQ(l["online"], true);
  EXPECT_TRUE(l["latencia_ms"].is_null());
  // The tolerated failure does not restart the count: 20 s have passed since the device came
  // online.
  EXPECT_EQ(l["no_estado_ha_s"], 20);
  avancar(20s);
  m.checar_todos();
  avancar(3s);
  l = linha(m, "10.0.0.5");
  EXPECT_EQ(l["online"], false);
  EXPECT_EQ(l["no_estado_ha_s"], 3);  // counted from the second failure
  // One success in three checks, rounded to one decimal.
  EXPECT_EQ(l["disponibilidade_pct"], 33.3);
  EXPECT_EQ(m.passes(), 3u);
}

TEST_F(MonitorTeste, OnlineSoPorTcpNaoTemLatencia) {
  Monitor m;
  roteiro(m);
  m.definir_alvos({disp("10.0.0.5", "")});
  responder("10.0.0.5", {SO_TCP});
  m.checar_todos();
  EXPECT_EQ(linha(m, "10.0.0.5")["online"], true);
  EXPECT_TRUE(linha(m, "10.0.0.5")["latencia_ms"].is_null());
}

TEST_F(MonitorTeste, RedefinirAlvosGuardaAsEstatisticasDosQueFicam) {
  Monitor m;
  roteiro(m);
  m.definir_alvos({disp("10.0.0.5", ""), disp("10.0.0.6", "")});
  responder("10.0.0.5", {ECO});
  m.checar_todos();
  m.definir_alvos({disp("10.0.0.5", "", "renomeada"), disp("10.0.0.7", "")});
  Json l = linha(m, "10.0.0.5");
  EXPECT_EQ(l["checagens"], 1);
  EXPECT_EQ(l["online"], true);
  EXPECT_EQ(l["nome"], "renomeada");
  EXPECT_EQ(linha(m, "10.0.0.7")["checagens"], 0);
  EXPECT_TRUE(linha(m, "10.0.0.6").is_null());
  // One that comes back starts afresh.
  m.definir_alvos({disp("10.0.0.6", "")});
  EXPECT_EQ(linha(m, "10.0.0.6")["checagens"], 0);
}

// Three keys in turn: offline and unknown rows together before online ones, then the group with
// ungrouped rows last, then the name without regard to case. So "Alfa" and "delta" of Bloco A
// precede "zeta" of Bloco B and the ungrouped "Beta", and the online rows follow in the same way.
TEST(MonitorOrdem, ForaDoArPrimeiroDepoisGrupoComTilSemGrupoDepoisNome) {
  std::vector<Json> linhas;
  auto l = [&](Json online, std::string grupo, std::string nome) {
    linhas.push_back({{"online", online}, {"grupo_nome", grupo}, {"nome", nome}});
  };
  l(true, "", "alfa");
  l(false, "", "Beta");
  l(nullptr, "Bloco B", "zeta");
  l(true, "Bloco A", "Gama");
  l(nullptr, "Bloco A", "delta");
  l(false, "Bloco A", "Alfa");
  l(true, "Bloco A", "beta");
  detalhe::ordenar_linhas(linhas);
  std::vector<std::string> nomes;
  for (const auto& x : linhas) nomes.push_back(texto(x, "nome"));
  EXPECT_EQ(nomes, (std::vector<std::string>{"Alfa", "delta", "zeta", "Beta", "beta", "Gama", "alfa"}));
}

TEST_F(MonitorTeste, DocumentoDeStatusSemLoginDeNenhumAparelho) {
  Monitor m(15);
  roteiro(m);
  m.definir_projeto("Condomínio Jardim");
  Dispositivo d = disp("10.0.0.5", "", "Portaria");
  d["usuario"] = "instalador";
  d["senha"] = "s3nh@-secreta";
  m.definir_alvos({d, disp("10.0.0.6", "")});
  responder("10.0.0.5", {ECO});
  m.checar_todos();
  Json doc = m.status_remoto();
  std::vector<std::string> chaves;
  for (const auto& [k, v] : doc.items()) chaves.push_back(k);
  // The order of the fields is part of the check, not just their presence.
  EXPECT_EQ(chaves, (std::vector<std::string>{"aplicacao", "projeto", "gerado_em", "gerado_em_iso", "intervalo_s",
                                              "monitorando", "resumo", "dispositivos"}));
  EXPECT_EQ(doc["aplicacao"], "Oskel Scanner");
  EXPECT_EQ(doc["projeto"], "Condomínio Jardim");
  EXPECT_EQ(doc["gerado_em"], "10/03/2025 13:00:00");
  EXPECT_EQ(doc["gerado_em_iso"], "2025-03-10T13:00:00");
  EXPECT_EQ(doc["intervalo_s"], 15);
  // A round run by hand does not count as monitoring; this is true only between iniciar() and
  // parar().
  EXPECT_EQ(doc["monitorando"], false);
  EXPECT_EQ(doc["resumo"], Json::parse(R"({"total":2,"online":1,"offline":1,"pendentes":0})"));
  EXPECT_EQ(doc["dispositivos"].size(), 2u);
  // Searches the whole text, so a login would be found in any field, at any depth.
  const std::string texto_doc = doc.dump();
  EXPECT_EQ(texto_doc.find("instalador"), std::string::npos);
  EXPECT_EQ(texto_doc.find("s3nh@"), std::string::npos);
}

// ---- recorders --------------------------------------------------------------------


TEST_F(MonitorTeste, CanaisDoGravadorViramLinhasDentroDoGrupo) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  Monitor m;
  roteiro(m);
  definir(m, projeto_nvr(s.porta()));
  // Asks the recorder without any device check having run, so these rows rest on its answer alone.
  // A channel's key is the recorder's key plus its number.
  m.consultar_gravadores();
  Json ch1 = linha(m, CHAVE_NVR + "-CH01");
  Json ch2 = linha(m, CHAVE_NVR + "-CH02");
  EXPECT_TRUE(linha(m, CHAVE_NVR + "-CH03").is_null()) << "câmera desabilitada fica de fora";
  EXPECT_EQ(ch1.dump(), Json::parse(R"j({"chave":"001A3F1F0032-CH01","ip":"10.1.1.101","mac":"",
    "nome":"Portaria (canal 1)","tipo":"Câmera (canal do gravador)","grupo":"g1","grupo_nome":"Bloco A",
    "online":true,"latencia_ms":null,"no_estado_ha_s":0,"ultimo_ok":"10/03 13:00:00","disponibilidade_pct":100.0,
    "checagens":1,"canal":1,"gravador_ip":"127.0.0.1","mensagem":null})j")
                            .dump());
  EXPECT_EQ(ch2["online"], false);
  // The row always needs an address to show, so the recorder's own stands in.
  EXPECT_EQ(ch2["ip"], "127.0.0.1");  // no camera address: the recorder's
  EXPECT_EQ(ch2["mensagem"], "Gravador 127.0.0.1: canal 2 sem vídeo/desconectado");
  auto st = m.gravadores_status();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].dump(), Json::parse(R"({"gravador":"NVR Portaria","ip":"127.0.0.1","grupo_nome":"Bloco A",
    "modelo":"NVD 3116 P","canais":2,"erro":""})")
                              .dump());
  // The identity is read once; later rounds ask only for the channels.
  s.limpar();
  m.consultar_gravadores();
  for (const auto& p : s.recebidos()) EXPECT_NE(p.alvo, std::string(intelbras::caminhos::INFO_SISTEMA));
  // A channel the recorder no longer reports leaves the snapshot.
  s.responder(std::string(intelbras::caminhos::ESTADOS), "states[0].channel=0\r\nstates[0].connectionState=Connected\r\n");
  m.consultar_gravadores();
  // The second channel was offline, not absent, in the earlier rounds. Once missing from the
  // answer it must not linger with its old state.
  EXPECT_TRUE(linha(m, CHAVE_NVR + "-CH02").is_null());
  EXPECT_EQ(m.gravadores_status()[0]["canais"], 1);
  // Proves that the later rounds did reach the server; with no requests, the loop above would pass
  // without checking anything.
  EXPECT_FALSE(s.recebidos().empty());
}

// A recorder is asked when it has a password and a group names it. The cases break one condition
// at a time: a password of blanks, a group that names another recorder, no groups. The devices
// keep their two rows, and the server sees no connection in any case.
TEST_F(MonitorTeste, GravadorSemSenhaOuForaDoSeuGrupoNaoDaCanais) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  for (int caso = 0; caso < 3; ++caso) {
    Monitor m;
    roteiro(m);
    auto p = projeto_nvr(s.porta());
    if (caso == 0) p.dispositivos[0]["senha"] = "  ";
    if (caso == 1) p.grupos[0]["gravador"] = "OUTRO";
    if (caso == 2) p.grupos.clear();
    definir(m, p);
    m.consultar_gravadores();
    EXPECT_TRUE(m.gravadores_status().empty()) << caso;
    EXPECT_EQ(m.snapshot().size(), 2u) << caso;
  }
  EXPECT_EQ(s.chegadas(), 0);
}

// Repeating a refused password could lock the account on the recorder, so this error makes the
// monitor wait. One second before the end of NVR_ESPERA_ERRO nothing is sent; the further 2 s pass
// the end by one second and the next round asks again.
TEST_F(MonitorTeste, SenhaRecusadaEsperaDezMinutosAntesDePerguntarDeNovo) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  Monitor m;
  roteiro(m);
  definir(m, projeto_nvr(s.porta(), "errada"));
  m.consultar_gravadores();
  EXPECT_EQ(m.gravadores_status()[0]["erro"], "usuário ou senha do gravador recusados (401)");
  const int depois_da_primeira = s.chegadas();
  EXPECT_GT(depois_da_primeira, 0);
  avancar(std::chrono::seconds(NVR_ESPERA_ERRO - 1));
  m.consultar_gravadores();
  EXPECT_EQ(s.chegadas(), depois_da_primeira);
  avancar(2s);
  m.consultar_gravadores();
  EXPECT_GT(s.chegadas(), depois_da_primeira);
}

TEST_F(MonitorTeste, GravadorQueDeixaDeResponderDuasVezesDeixaOsCanaisIndefinidos) {
  auto s = std::make_unique<ServidorHttpFalso>(teste::esquema_gravador());
  como_nvr(*s);
  Monitor m;
  roteiro(m);
  definir(m, projeto_nvr(s->porta()));
  m.consultar_gravadores();
  ASSERT_EQ(linha(m, CHAVE_NVR + "-CH01")["online"], true);
  s.reset();  // the port now refuses
  m.consultar_gravadores();
  // The same tolerance as for devices: a single lost answer does not disturb the channels, though
  // the recorder's error shows at once.
  EXPECT_EQ(linha(m, CHAVE_NVR + "-CH01")["online"], true) << "uma falha só: o último estado fica";
  EXPECT_EQ(m.gravadores_status()[0]["erro"], "sem resposta do gravador (conexão recusada)");
  m.consultar_gravadores();  // not definitive: asked again at once
  // Unknown, not offline: a silent recorder says nothing about whether its cameras work, so even
  // the channel that was online ends as null.
  EXPECT_TRUE(linha(m, CHAVE_NVR + "-CH01")["online"].is_null());
  EXPECT_TRUE(linha(m, CHAVE_NVR + "-CH02")["online"].is_null());
}

// The port fails while the client is being built, before any connection, so the error is not one
// of the recorder's own. The monitor must catch it and show it, rather than let it end the round.
// Only the start is compared, as the rest is the exception's text.
TEST_F(MonitorTeste, PortaInvalidaEhErroInesperadoComEspera) {
  ServidorHttpFalso s(teste::esquema_gravador());
  Monitor m;
  roteiro(m);
  auto p = projeto_nvr(s.porta());
  p.dispositivos[0]["porta_web"] = "oitenta";
  definir(m, p);
  m.consultar_gravadores();
  EXPECT_EQ(texto(m.gravadores_status()[0], "erro").rfind("erro inesperado: ", 0), 0u);
  avancar(60s);
  m.consultar_gravadores();
  EXPECT_EQ(s.chegadas(), 0);
}

// ---- the real check and the threads --------------------------------------------------

TEST(MonitorChecagem, EnderecoQueRespondeAoEcoTemLatencia) {
  rede::Motor motor;
  // Runs the real check to its end on the engine. A latency must be present, because an address
  // that answers by TCP alone would have none.
  auto c = motor.rodar(detalhe::checar(motor, Json{{"ip", "127.0.0.1"}}));
  EXPECT_TRUE(c.ok);
  ASSERT_TRUE(c.latencia_ms.has_value());
  EXPECT_GE(*c.latencia_ms, 0.0);
}

TEST(MonitorFios, IniciarPararEDestruirSemEsperarOIntervalo) {
  auto m = std::make_unique<Monitor>(60);
  m->substituir_checagem([](const Json&) { return ECO; });
  m->definir_alvos({disp("10.0.0.5", "")});
  m->iniciar();
  m->iniciar();  // already running: nothing
  EXPECT_TRUE(m->rodando());
  // Waits up to 2 s for the first pass. With an interval of 60 s there is time for one pass and no
  // second.
  for (int i = 0; i < 200 && m->passes() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m->passes(), 1u);
  EXPECT_EQ(m->status_remoto()["monitorando"], true);
  auto inicio = std::chrono::steady_clock::now();
  m->parar();
  EXPECT_FALSE(m->rodando());
  // The second pass has to come from this start, since the interval is far from over.
  m->iniciar();  // after a stop: a fresh pair of threads, statistics kept
  for (int i = 0; i < 200 && m->passes() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m->passes(), 2u);
  EXPECT_EQ(m->snapshot()[0]["checagens"], 2);
  m.reset();
  // Covers the stop, the new start, its pass and the destructor. A thread that slept through its
  // interval in any of them would go far beyond 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
}

// The server is declared before the monitor, so it is destroyed after it and the threads have a
// live peer until they end.
TEST(MonitorFios, PararNoMeioDeUmPedidoAoGravadorNaoEsperaOGravadorNemMarcaErro) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  s.atrasar(3000ms);
  auto m = std::make_unique<Monitor>(5);
  m->substituir_checagem([](const Json&) { return ECO; });
  definir(*m, projeto_nvr(s.porta()));
  m->iniciar();
  // Waits for the request to arrive, then a little longer, so that the stop falls in the middle of
  // the 3 s delay.
  for (int i = 0; i < 300 && s.chegadas() == 0; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
  auto inicio = std::chrono::steady_clock::now();
  m->parar();
  m->iniciar();  // waits for the old threads to end
  // Below the server's delay, so the pending request was cut short and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
  // The client reports an interruption as an error too, but a stop asked for here says nothing
  // about the recorder, so its status stays clean and no channel appears.
  EXPECT_EQ(m->gravadores_status()[0]["erro"], "");
  EXPECT_EQ(m->gravadores_status()[0]["canais"], 0);
}

}  // namespace
}  // namespace oskel::monitor
