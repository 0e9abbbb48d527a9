#pragma once
// The import tab: a device list made by other tools (pasted text or a file) read into
// records on a worker thread, shown with vendor and category in a searchable table that
// marks addresses claimed by several MACs; and the merge of an edited CSV (the command
// "⇄ Mesclar CSV (importar)"), compared with the devices on screen in the merge window.
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace oskel::gui {

class App;
class Tabela;

class AbaImportar : public QWidget {
  Q_OBJECT
 public:
  AbaImportar(App& app, QWidget* pai = nullptr);

  void processar_import();
  void abrir_arquivo();
  // Reads a list file on a worker; the result replaces the imported list.
  void importar_arquivo(const QString& caminho);
  void render_import();
  void importar_e_mesclar();

  QPlainTextEdit* caixa_texto() const { return texto_; }
  QLineEdit* campo_busca() const { return busca_; }
  Tabela* tabela() const { return tabela_; }
  QLabel* resumo() const { return resumo_; }
  QPushButton* botao_processar() const { return processar_; }

  // What a search matches: the text lower-cased, without ":" and "-", trimmed.
  static std::string normalizar_busca(std::string_view texto);

 private:
  void substituir(std::vector<Dispositivo> registros);
  void abrir_detalhes();

  App& app_;
  QPlainTextEdit* texto_ = nullptr;
  QLineEdit* busca_ = nullptr;
  Tabela* tabela_ = nullptr;
  QLabel* resumo_ = nullptr;
  QPushButton* processar_ = nullptr;
};

}  // namespace oskel::gui
