#pragma once
// Long work of the window (the PDF, the backup and its restore, a large list import) on a
// worker thread. A progress box over the window shows the job's steps and keeps the
// technician from changing the lists under it, while the window keeps drawing; the outcome
// comes back on the window's thread, which polls the job every 100 ms.
#include <QObject>
#include <QPointer>
#include <QDialog>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

namespace oskel::gui {

class App;

// What the worker reports; safe from any thread.
class Progresso {
 public:
  // A step's text and, when known, how far the job is (feito of total; total 0: unknown).
  void passo(std::string texto, std::size_t feito = 0, std::size_t total = 0);

  struct Estado {
    std::string texto;
    std::size_t feito = 0, total = 0;
  };
  Estado ler() const;

 private:
  mutable std::mutex m_;
  Estado e_;
};

class TrabalhoFundo : public QObject {
  Q_OBJECT
 public:
  using Corpo = std::function<void(Progresso&)>;
  using Concluir = std::function<void()>;
  using Falhar = std::function<void(const std::string& erro)>;

  // Starts `corpo` on a worker of the window. When it returns, `concluir` runs on the
  // window's thread; when it throws, `falhar` runs there with the error's text. The box
  // shows `titulo` and the steps.
  static void iniciar(App& app, QWidget* pai, const QString& titulo, Corpo corpo, Concluir concluir, Falhar falhar);
  // Jobs started and not yet handed back.
  static int em_andamento();

  ~TrabalhoFundo() override;

 private:
  struct Compartilhado;
  TrabalhoFundo(App& app, QWidget* pai, const QString& titulo, std::shared_ptr<Compartilhado> estado, Concluir concluir,
                Falhar falhar);
  void consultar();

  std::shared_ptr<Compartilhado> estado_;
  Concluir concluir_;
  Falhar falhar_;
  QPointer<QDialog> caixa_;
  QLabel* texto_ = nullptr;
  QProgressBar* barra_ = nullptr;
  QTimer* timer_ = nullptr;
  bool entregue_ = false;
};

}  // namespace oskel::gui
