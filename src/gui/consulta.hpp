#pragma once
// A short background job of the window whose outcome the window polls for (the recorder
// channel test, the hub registration): the worker writes its outcome into a place of its
// own, and every 250 ms the window's thread looks whether it ended; only then is the
// outcome handed over, once.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "gui/app.hpp"

namespace oskel::gui {

inline constexpr int INTERVALO_CONSULTA_MS = 250;

// `corpo` runs on a worker of the window and must not throw (its failures are part of its
// outcome); `pronto` runs on the window's thread, unless `dono` went first.
template <typename T>
void consultar_quando_pronto(App& app, QObject* dono, std::function<T()> corpo, std::function<void(T)> pronto) {
  struct Lugar {
    std::mutex m;
    std::optional<T> valor;
  };
  auto lugar = std::make_shared<Lugar>();
  app.iniciar_trabalhador([lugar, corpo = std::move(corpo)] {
    T valor = corpo();
    std::lock_guard l(lugar->m);
    lugar->valor = std::move(valor);
  });
  auto* timer = new QTimer(dono);
  timer->setInterval(INTERVALO_CONSULTA_MS);
  QObject::connect(timer, &QTimer::timeout, dono, [timer, lugar, pronto = std::move(pronto)] {
    std::optional<T> valor;
    {
      std::lock_guard l(lugar->m);
      if (!lugar->valor) return;
      valor = std::move(lugar->valor);
    }
    timer->stop();
    timer->deleteLater();
    pronto(std::move(*valor));
  });
  timer->start();
}

}  // namespace oskel::gui
