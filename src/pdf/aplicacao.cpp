// The Qt application the renderer needs for fonts and images. When the process has none (the
// command line, the agent) one is created on the offscreen platform, on a thread of its own that
// outlives every caller, so that any thread may draw.
#include <QCoreApplication>
#include <QGuiApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pdf/pdf.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::pdf {

namespace {

void preparar_ambiente_sem_tela() {
  // Qt warns on every start without a runtime folder; headless runs (services, CI) have none.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    if (auto pasta = plataforma::pasta_execucao_usuario())
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(plataforma::texto_utf8(*pasta)));
  // Where the offscreen platform reads its fonts itself (Windows' Fonts folder); elsewhere
  // the system's font configuration finds them.
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
    if (auto fontes = plataforma::pasta_fontes_sistema())
      qputenv("QT_QPA_FONTDIR", QString::fromStdString(plataforma::texto_utf8(*fontes)).toLocal8Bit());
}

}  // namespace

void garantir_aplicacao() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    if (QCoreApplication::instance()) return;
    preparar_ambiente_sem_tela();
    std::mutex m;
    std::condition_variable cv;
    bool pronta = false;
    std::thread([&] {
      static int argc = 3;
      static char nome[] = "oskel-scanner", opcao[] = "-platform", plataforma[] = "offscreen";
      static char* argv[] = {nome, opcao, plataforma, nullptr};
      new QGuiApplication(argc, argv);  // lives as long as the process
      {
        std::lock_guard lk(m);
        pronta = true;
      }
      cv.notify_one();
      // The application's thread must not end while the process uses Qt.
      std::mutex espera;
      std::condition_variable nunca;
      std::unique_lock lk(espera);
      nunca.wait(lk, [] { return false; });
    }).detach();
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return pronta; });
  });
}

}  // namespace oskel::pdf
