#pragma once
// The window's message boxes, questions and file choices, behind one interface so tests can
// answer them. The default asks the technician with Qt's boxes, buttons in Portuguese, their
// texts always plain (they quote device names, hub edits and file names) and selectable.
#include <QString>

#include <optional>

class QWidget;

namespace oskel::gui {

enum class Resposta { sim, nao, cancelar };

class Dialogos {
 public:
  virtual ~Dialogos() = default;
  virtual void informar(QWidget* pai, const QString& titulo, const QString& texto);
  virtual void avisar(QWidget* pai, const QString& titulo, const QString& texto);
  virtual void erro(QWidget* pai, const QString& titulo, const QString& texto);
  // Sim or Não (closing the box is Não). `padrao` is the button Enter presses: a question
  // whose "Sim" clears or forgets something gives Não.
  virtual Resposta sim_nao(QWidget* pai, const QString& titulo, const QString& texto,
                           Resposta padrao = Resposta::sim);
  // Sim, Não or Cancelar (closing the box is Cancelar); `padrao` as above.
  virtual Resposta sim_nao_cancelar(QWidget* pai, const QString& titulo, const QString& texto,
                                    Resposta padrao = Resposta::sim);
  // The typed text, or nothing on cancel.
  virtual std::optional<QString> pedir_texto(QWidget* pai, const QString& titulo, const QString& rotulo,
                                             const QString& sugestao = {});
  // A file to open, or empty text on cancel. `filtros` as Qt writes them ("CSV (*.csv);;Todos (*)").
  virtual QString abrir_arquivo(QWidget* pai, const QString& titulo, const QString& filtros);
  // Where to write a new file, or empty text on cancel. `nome` is the suggested file name;
  // `extensao` (".pdf") is added when the chosen name has none.
  virtual QString salvar_arquivo(QWidget* pai, const QString& titulo, const QString& filtros, const QString& nome,
                                 const QString& extensao);
};

}  // namespace oskel::gui
