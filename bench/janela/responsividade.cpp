// How the window feels: the longest gap between two ticks of a 10 ms timer while the real
// window scans (the event loop must keep turning: target under 100 ms), and the time to
// fill, draw and sort a table of 5,000 devices (target under 1 s).
//
//   bench_janela tabela            no network
//   bench_janela varredura ALVO    inside the simulated site (scripts/bench.sh), or 127.0.0.1
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/base/paths.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/aparencia.hpp"
#include "gui/app.hpp"
#include "gui/tabela.hpp"
#include "gui/tabela_dispositivos.hpp"

#include <QLineEdit>

namespace {

using namespace oskel;

// Every question is answered "Não" (scan anyway) and every notice is closed at once.
class SemPerguntas : public gui::Dialogos {
 public:
  void informar(QWidget*, const QString&, const QString&) override {}
  void avisar(QWidget*, const QString&, const QString&) override {}
  void erro(QWidget*, const QString&, const QString& t) override {
    std::fprintf(stderr, "erro: %s\n", t.toStdString().c_str());
  }
  gui::Resposta sim_nao(QWidget*, const QString&, const QString&, gui::Resposta) override { return gui::Resposta::sim; }
  gui::Resposta sim_nao_cancelar(QWidget*, const QString&, const QString&, gui::Resposta) override {
    return gui::Resposta::nao;
  }
};

std::filesystem::path pasta_de_dados() {
  auto p = std::filesystem::temp_directory_path() / ("oskel-bench-janela-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(p);
  return p;
}

std::vector<Dispositivo> cinco_mil() {
  const char* tipos[] = {"Câmera IP", "DVR", "NVR", "Roteador", "Computador Windows", "Impressora"};
  std::vector<Dispositivo> r;
  for (int i = 0; i < 5000; ++i) {
    char ip[32], mac[16];
    std::snprintf(ip, sizeof ip, "10.%d.%d.%d", i / 65536, (i / 254) % 256, i % 254 + 1);
    std::snprintf(mac, sizeof mac, "BCAD28%06X", i);
    r.push_back({{"ip", ip},
                 {"mac", mac},
                 {"fabricante", "Hangzhou Hikvision Digital Technology Co.,Ltd."},
                 {"tipo", tipos[i % 6]},
                 {"confianca", (i * 37) % 101},
                 {"modelo", "DS-2CD2143G0-I"},
                 {"apelido", i % 3 ? "Câmera " + std::to_string(i) : ""},
                 {"local", i % 5 ? "Bloco " + std::to_string(i % 40) : ""},
                 {"portas", Json::array({80, 554, 8000, 37777})},
                 {"porta_web", 80},
                 {"novo", i % 50 == 0},
                 {"offline", i % 97 == 0},
                 {"visto_por_ultimo", "02/03/2025 09:15"}});
  }
  return r;
}

int tabela(gui::App& app) {
  auto* t = app.tabela_dispositivos();
  QElapsedTimer relogio;
  relogio.start();
  app.estado.dispositivos = cinco_mil();
  t->atualizar_filtro_redes();
  t->render();
  t->vista()->repaint();
  QCoreApplication::processEvents();
  const double desenhar = relogio.nsecsElapsed() / 1e6;
  relogio.restart();
  app.ordenar(t->vista(), 0);  // addresses as numbers
  t->vista()->repaint();
  QCoreApplication::processEvents();
  const double ordenar_ip = relogio.nsecsElapsed() / 1e6;
  relogio.restart();
  app.ordenar(t->vista(), 3);  // names as text, descending after a second click
  app.ordenar(t->vista(), 3);
  t->vista()->repaint();
  QCoreApplication::processEvents();
  const double ordenar_nome = relogio.nsecsElapsed() / 1e6;
  relogio.restart();
  t->campo_filtro()->setText("bloco 1");  // every key re-renders the whole table
  t->vista()->repaint();
  QCoreApplication::processEvents();
  const double filtrar = relogio.nsecsElapsed() / 1e6;
  const double total = desenhar + ordenar_ip;
  std::printf("  tabela de 5.000 dispositivos: preencher e desenhar %.0f ms, ordenar por IP %.0f ms\n", desenhar,
              ordenar_ip);
  std::printf("  ordenar por nome (2 cliques) %.0f ms, filtrar %.0f ms\n", ordenar_nome, filtrar);
  std::printf("  meta: desenhar e ordenar em menos de 1 s: %.0f ms [%s]\n", total, total < 1000 ? "ok" : "NÃO");
  return 0;
}

int varredura(gui::App& app, const QString& alvo) {
  auto& aba = *app.aba_varredura();
  aba.campo_alvo()->setText(alvo);
  QElapsedTimer relogio, total;
  double maior = 0, soma = 0;
  long ticks = 0;
  QTimer tique;
  tique.setInterval(10);
  QObject::connect(&tique, &QTimer::timeout, [&] {
    if (ticks > 0) {
      const double gap = relogio.nsecsElapsed() / 1e6;
      maior = std::max(maior, gap);
      soma += gap;
    }
    relogio.restart();
    ++ticks;
  });
  total.start();
  relogio.start();
  tique.start();
  aba.iniciar_varredura();
  while (aba.varrendo()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  tique.stop();
  const double segundos = total.nsecsElapsed() / 1e9;
  std::printf("  varredura de %s pela janela: %.1f s, %zu dispositivo(s)\n", alvo.toStdString().c_str(), segundos,
              app.estado.dispositivos.size());
  std::printf("  laço de eventos: %ld tiques de 10 ms, intervalo médio %.1f ms, maior %.1f ms\n", ticks,
              ticks > 1 ? soma / (ticks - 1) : 0.0, maior);
  std::printf("  meta: maior intervalo abaixo de 100 ms: %.1f ms [%s]\n", maior, maior < 100 ? "ok" : "NÃO");
  return app.estado.dispositivos.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  gui::aplicar_aparencia(qapp);
  paths::fixar_pasta_programa(OSKEL_FONTE);
  const auto dados = pasta_de_dados();
  paths::fixar_pasta_dados(dados);
  const std::string uso = argc > 1 ? argv[1] : "";
  int rc = 2;
  {
    gui::App app(std::make_unique<SemPerguntas>());
    app.show();
    QCoreApplication::processEvents();
    if (uso == "tabela") rc = tabela(app);
    if (uso == "varredura" && argc > 2) rc = varredura(app, argv[2]);
  }
  std::error_code ec;
  std::filesystem::remove_all(dados, ec);
  if (rc == 2) std::fprintf(stderr, "uso: bench_janela tabela | varredura ALVO\n");
  return rc;
}
