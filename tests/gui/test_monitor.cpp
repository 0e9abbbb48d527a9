// The monitor tab's live part: choosing the devices, the refresh loop over the monitor's
// snapshots, the rows' texts and colours, the local status server and the cloud push
// (against a stand-in server on loopback).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/monitoramento/monitor.hpp"
#include "core/monitoramento/remoto.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/aba_monitor.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

using namespace std::chrono_literals;

// The tests run the monitor tab from its small text helpers up to a working loop. AbaMonitorTeste
// puts devices on screen, swaps the network check for a function with fixed results, starts the
// loop and waits, with events still processed, for the table, the labels and the published status
// to follow. ServidorNuvem takes the cloud pushes on its own thread and keeps them behind a mutex.
// The monitor must exist before its check can be replaced, so local publishing is switched on
// before iniciar_monitor().
TEST(TempoHumano, FormasDoTempoNoEstado) {
  struct Caso {
    std::optional<long long> s;
    const char* texto;
  };
  // The two largest units are kept and the rest is dropped: 3700 s is 1 h and 100 s, shown as "1h
  // 1min", and 90000 s is 86400 + 3600, shown as "1d 1h". No value at all gives a dash, unlike 0.
  for (const auto& c : std::vector<Caso>{{std::nullopt, "—"}, {0, "0s"},        {59, "59s"},       {60, "1min"},
                                         {3599, "59min"},     {3700, "1h 1min"}, {86399, "23h 59min"}, {90000, "1d 1h"}})
    EXPECT_EQ(gui::AbaMonitor::humano_tempo(c.s), c.texto) << c.s.value_or(-1);
}

// Empty or non-numeric text falls back to the default, 20 for the interval and 8787 for the port.
// A number can be refused as well: 70000 is above the highest port, 65535.
TEST(EntradasDoMonitor, IntervaloEPorta) {
  EXPECT_EQ(gui::AbaMonitor::intervalo_de(""), 20);
  EXPECT_EQ(gui::AbaMonitor::intervalo_de("abc"), 20);
  EXPECT_EQ(gui::AbaMonitor::intervalo_de(" 45 "), 45);
  EXPECT_EQ(gui::AbaMonitor::porta_de(""), 8787);
  EXPECT_EQ(gui::AbaMonitor::porta_de("http"), 8787);
  EXPECT_EQ(gui::AbaMonitor::porta_de("70000"), 8787);
  EXPECT_EQ(gui::AbaMonitor::porta_de("8788"), 8788);
}

// A stand-in for the technician's own server: takes the pushes on loopback.
struct ServidorNuvem {
  httplib::Server s;
  std::thread fio;
  int porta = 0;
  // The handler runs on the server's threads while the test reads, so both lists below are touched
  // only with this mutex held.
  std::mutex m;
  std::vector<Json> recebidos;
  std::vector<std::string> autorizacoes;
  ServidorNuvem() {
    s.Post("/api/status", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      // With exceptions turned off, a malformed body becomes a discarded value instead of throwing
      // inside the handler.
      recebidos.push_back(Json::parse(req.body, nullptr, false));
      autorizacoes.push_back(req.get_header_value("Authorization"));
      res.set_content("{}", "application/json");
    });
    // The system picks a free port, and the bind happens before the thread starts, so porta is
    // already valid when the constructor returns.
    porta = s.bind_to_any_port("127.0.0.1");
    fio = std::thread([this] { s.listen_after_bind(); });
  }
  ~ServidorNuvem() {
    // stop() has to come before join(), as the thread stays inside listen_after_bind() until the
    // server is stopped.
    s.stop();
    fio.join();
  }
  std::size_t total() {
    std::lock_guard l(m);
    return recebidos.size();
  }
};

class AbaMonitorTeste : public JanelaTeste {
 protected:
  gui::AbaMonitor& mon() { return *app->aba_monitor(); }
  std::vector<std::string> col(int c) {
    std::vector<std::string> r;
    for (const auto& l : mon().tabela()->modelo()->linhas()) r.push_back(l.celulas[c].toStdString());
    return r;
  }
  // The monitor made by switching the local publishing on, its checks replaced by `f`.
  void monitor_com_checagem(std::function<monitor::detalhe::Checagem(const Json&)> f) {
    // Port 0 lets the system choose, so tests do not collide; the real number is read later from
    // publicador()->porta(). Ticking the box is what creates the monitor.
    mon().campo_porta()->setText("0");
    mon().caixa_remoto()->setChecked(true);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(mon().monitor());
    // The check is replaced before the loop starts, so that its first round already uses `f`.
    mon().monitor()->substituir_checagem(std::move(f));
  }
  // qWaitFor keeps the event loop running, which the tab needs to refresh itself, and returns
  // false on timeout.
  bool esperar(const std::function<bool()>& condicao, int ms = 15000) { return QTest::qWaitFor(condicao, ms); }
};

TEST_F(AbaMonitorTeste, NadaParaMonitorarSemListaOuSemCftv) {
  mon().iniciar_monitor();
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"tipo", "Computador"}})});
  // The second attempt has a device, but a computer is not CCTV equipment and the filter is on, so
  // the same box appears again.
  mon().iniciar_monitor();
  const auto caixas = dialogos->com_titulo("Nada para monitorar");
  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_EQ(caixas[0].texto,
            "Faça uma varredura primeiro. Se marcar 'Só câmeras/gravadores', é preciso ter equipamentos de CFTV "
            "identificados.");
  EXPECT_FALSE(mon().monitor());
  EXPECT_TRUE(mon().botao_iniciar()->isEnabled());
}

TEST_F(AbaMonitorTeste, SoCftvLevaCamerasEOGravadorDoProprioGrupo) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"tipo", "Computador"}, {"grupo", "g1"}}),
           disp("10.0.0.2", "AABBCCDDEE02", {{"tipo", "Câmera IP"}}),
           disp("10.0.0.3", "AABBCCDDEE03", {{"tipo", "Computador"}, {"grupo", "g2"}})});
  app->estado.grupos = {{{"id", "g1"}, {"nome", "Rack"}, {"gravador", "AABBCCDDEE01"}},
                        {{"id", "g2"}, {"nome", "Outro"}, {"gravador", "AABBCCDDEE09"}}};
  // The targets are worked out on each call, so the same lambda shows the effect of clearing the
  // box.
  auto ips = [&] {
    std::vector<std::string> r;
    for (const auto& d : mon().monitor_alvos()) r.push_back(texto(d, "ip"));
    return r;
  };
  EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  mon().caixa_so_cftv()->setChecked(false);
  EXPECT_EQ(ips().size(), 3u);
}

TEST_F(AbaMonitorTeste, LacoMostraOnlineOfflineLatenciaEPublicaOStatus) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"apelido", "Câmera de um nome comprido demais para a coluna"}}),
           disp("10.0.0.2", "AABBCCDDEE02", {{"tipo", "NVR"}, {"grupo", "g1"}})});
  app->estado.grupos = {{{"id", "g1"}, {"nome", "Rack"}, {"gravador", "AABBCCDDEE02"}}};
  app->estado.projeto_atual = "Loja";
  monitor_com_checagem([](const Json& alvo) {
    monitor::detalhe::Checagem c;
    // One device passes with 0.4 ms and the other fails without a latency, which fixes every
    // column checked below.
    c.ok = texto(alvo, "ip") == "10.0.0.1";
    if (c.ok) c.latencia_ms = 0.4;
    return c;
  });
  const int porta = mon().publicador()->porta();
  ASSERT_GT(porta, 0);
  // The label must carry the port really opened, not the 0 typed in the field.
  EXPECT_NE(mon().rotulo_remoto()->text().toStdString().find(":" + std::to_string(porta) + "/status  |  arquivo: "),
            std::string::npos);
  EXPECT_TRUE(mon().rotulo_remoto()->text().endsWith("status.json"));
  // Before the start the rows are only in the status document, pending.
  EXPECT_TRUE(mon().tabela()->modelo()->linhas().empty());

  // An interval of 3 is below the minimum and is raised to 5, both in the monitor and in the
  // status text.
  mon().campo_intervalo()->setText("3");
  mon().iniciar_monitor();
  EXPECT_EQ(mon().monitor()->intervalo(), 5);
  EXPECT_FALSE(mon().botao_iniciar()->isEnabled());
  EXPECT_TRUE(mon().botao_parar()->isEnabled());
  EXPECT_EQ(app->texto_status().toStdString(), "Monitoramento iniciado (2 equipamento(s), a cada 5s).");
  // Both rows are awaited together, because checks finish in their own time and a row may still be
  // pending when the table is first drawn.
  ASSERT_TRUE(esperar([&] { return col(0) == std::vector<std::string>{"🔴 OFFLINE", "🟢 Online"}; }))
      << (col(0).empty() ? "" : col(0)[0]);
  // Not-online rows first; the name cut, the group, the latency of 0.4 ms as 0 ms.
  EXPECT_EQ(col(1), (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
  // The long name is cut to its first 26 characters, in the table only for display.
  EXPECT_EQ(col(2)[1], "Câmera de um nome comprido");
  EXPECT_EQ(col(3), (std::vector<std::string>{"Rack", "—"}));
  EXPECT_EQ(col(5), (std::vector<std::string>{"—", "0 ms"}));
  EXPECT_EQ(col(6), (std::vector<std::string>{"0%", "100%"}));
  const auto& linhas = mon().tabela()->modelo()->linhas();
  EXPECT_EQ(linhas[0].cor_fundo, QColor("#5c1a1a"));
  EXPECT_EQ(linhas[1].cor_texto, QColor("#66d19e"));
  const auto resumo = mon().resumo()->text().toStdString();
  // rfind with position 0 is a "starts with" test; the address that follows depends on the
  // machine.
  EXPECT_EQ(resumo.rfind("🟢 1 online   🔴 1 offline   de 2 equipamento(s)  |  🌐 remoto: http://", 0), 0u) << resumo;

  // The local server and the file carry the same rows.
  httplib::Client cliente("127.0.0.1", porta);
  auto r = cliente.Get("/status");
  ASSERT_TRUE(r);
  auto doc = Json::parse(r->body);
  EXPECT_EQ(texto(doc, "projeto"), "Loja");
  EXPECT_EQ(doc["dispositivos"].size(), 2u);
  EXPECT_EQ(doc["resumo"]["offline"], 1);
  // The file may appear a little after the server already answers, hence the wait.
  ASSERT_TRUE(esperar([&] { return std::filesystem::exists(projetos::pasta_relatorios("Loja") / "status.json"); }, 3000));

  // A sort by a heading survives the refreshes.
  app->ordenar(mon().tabela(), 1);
  // Sorting by address reverses the default order, which had the offline device first, so a
  // refresh that lost the sort would be noticed.
  EXPECT_EQ(col(1), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  QTest::qWait(1300);
  EXPECT_EQ(col(1), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

  mon().parar_monitor();
  EXPECT_TRUE(mon().botao_iniciar()->isEnabled());
  EXPECT_FALSE(mon().laco_ligado());
  EXPECT_EQ(app->texto_status().toStdString(), "Monitoramento parado.");
  // Publishing has a switch of its own, apart from the loop. The failed request afterwards shows
  // that the port is no longer served.
  mon().caixa_remoto()->setChecked(false);
  EXPECT_EQ(mon().rotulo_remoto()->text().toStdString(), "Desligado.");
  EXPECT_FALSE(cliente.Get("/status"));
}

TEST_F(AbaMonitorTeste, PortaOcupadaDesmarcaEExplica) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01")});
  httplib::Server ocupante;
  // The port is bound on all interfaces and never served; holding it is enough to make the tab's
  // own bind fail.
  const int porta = ocupante.bind_to_any_port("0.0.0.0");
  ASSERT_GT(porta, 0);
  mon().campo_porta()->setText(QString::number(porta));
  mon().caixa_remoto()->setChecked(true);
  EXPECT_FALSE(mon().caixa_remoto()->isChecked());
  EXPECT_FALSE(mon().publicador());
  const auto erro = dialogos->com_titulo("Não foi possível publicar");
  ASSERT_EQ(erro.size(), 1u);
  // The reason after the prefix comes from the failure itself, so only the fixed parts before and
  // after it are compared.
  EXPECT_EQ(erro[0].texto.rfind("Erro ao abrir a porta " + std::to_string(porta) + ": ", 0), 0u);
  EXPECT_NE(erro[0].texto.find("\n\nTente outra porta (ex.: 8788)."), std::string::npos);
  EXPECT_EQ(mon().rotulo_remoto()->text().toStdString(), "Desligado.");
}

TEST_F(AbaMonitorTeste, NuvemPedeUrlEEnviaNoPrimeiroTiqueSemPrenderAJanela) {
  // Without a URL the box unticks itself and asks for one.
  mon().caixa_nuvem()->setChecked(true);
  EXPECT_FALSE(mon().caixa_nuvem()->isChecked());
  EXPECT_EQ(dialogos->caixas.back().titulo, "URL da nuvem");

  ServidorNuvem nuvem;
  na_tela({disp("10.0.0.1", "AABBCCDDEE01")});
  // Outer blanks are removed and an upper-case scheme is accepted, while the spelling is kept as
  // typed, as the status text below shows. The token is trimmed too, giving "Bearer segredo".
  mon().campo_url()->setText(QString("  HTTP://127.0.0.1:%1/api/status ").arg(nuvem.porta));
  mon().campo_token()->setText(" segredo ");
  mon().caixa_nuvem()->setChecked(true);
  ASSERT_TRUE(mon().enviador());
  EXPECT_EQ(mon().rotulo_nuvem()->text().toStdString(), "ligado");
  // The reminder appears because the cloud is switched on while the monitor is not running.
  // NuvemQueRecusaMostraOErro starts the monitor first and expects no such box.
  EXPECT_EQ(dialogos->caixas.back().titulo, "Quase lá");
  EXPECT_EQ(app->texto_status().toStdString(),
            "Envio para a nuvem ligado: HTTP://127.0.0.1:" + std::to_string(nuvem.porta) + "/api/status");

  monitor_com_checagem([](const Json&) { return monitor::detalhe::Checagem{true, 2.0}; });
  mon().iniciar_monitor();
  ASSERT_TRUE(esperar([&] { return nuvem.total() >= 1; }, 5000));
  // The server has the push before the window learns the outcome, so the label needs its own wait.
  ASSERT_TRUE(esperar([&] { return mon().rotulo_nuvem()->text().startsWith("✓ enviado "); }, 5000));
  // The time of day cannot be predicted, so just the length of the text is compared.
  EXPECT_EQ(mon().rotulo_nuvem()->text().size(), QString("✓ enviado 12:34:56").size());
  {
    std::lock_guard l(nuvem.m);
    EXPECT_EQ(texto(nuvem.recebidos[0], "aplicacao"), "Oskel Scanner");
    EXPECT_EQ(nuvem.autorizacoes[0], "Bearer segredo");
  }
  // The next push waits for the interval (at least 5 ticks).
  QTest::qWait(2500);
  EXPECT_EQ(nuvem.total(), 1u);

  mon().caixa_nuvem()->setChecked(false);
  EXPECT_FALSE(mon().enviador());
  EXPECT_TRUE(mon().rotulo_nuvem()->text().isEmpty());
  EXPECT_EQ(app->texto_status().toStdString(), "Envio para a nuvem desligado.");
}

TEST_F(AbaMonitorTeste, NuvemQueRecusaMostraOErro) {
  httplib::Server recusa;
  recusa.Post("/api/status", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  const int porta = recusa.bind_to_any_port("127.0.0.1");
  std::thread fio([&] { recusa.listen_after_bind(); });
  na_tela({disp("10.0.0.1", "AABBCCDDEE01")});
  monitor_com_checagem([](const Json&) { return monitor::detalhe::Checagem{true, 1.0}; });
  // The loop is started before the cloud is switched on, so this also covers a sender added to a
  // monitor that is already running.
  mon().iniciar_monitor();
  mon().campo_url()->setText(QString("http://127.0.0.1:%1/api/status").arg(porta));
  mon().caixa_nuvem()->setChecked(true);
  EXPECT_TRUE(dialogos->com_titulo("Quase lá").empty());
  // This is an EXPECT and not an ASSERT on purpose: returning here would destroy a thread that was
  // not joined, and that ends the whole process.
  EXPECT_TRUE(esperar([&] { return mon().rotulo_nuvem()->text().startsWith("⚠ "); }, 8000))
      << mon().rotulo_nuvem()->text().toStdString();
  recusa.stop();
  fio.join();
}

}  // namespace
}  // namespace oskel::teste
