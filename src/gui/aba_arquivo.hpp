#pragma once
// The project archive tab: the saved projects (one per site), saving the screen into the
// open project or under a name, opening, renaming and deleting projects, the PDF reports
// archived for a project, and the full backup of the data folder with its restore (both on
// a worker thread).
#include <QWidget>

#include <optional>
#include <vector>

#include "core/base/json_util.hpp"

class QLabel;
class QPushButton;

namespace oskel::gui {

class App;
class Tabela;

class AbaArquivo : public QWidget {
  Q_OBJECT
 public:
  AbaArquivo(App& app, QWidget* pai = nullptr);

  void listar_projetos();
  void listar_relatorios();
  // The selected project's entry; none after the box "Selecione" (or, for a row that is no
  // entry, without a box).
  std::optional<Json> projeto_selecionado();
  void salvar_alteracoes();
  // "Salvar como…": a copy under a name, which becomes the open project; the original stays.
  void salvar_projeto();
  // "Renomear…": the open project under a new name, its old file gone, its reports moved.
  void renomear_projeto();
  void abrir_projeto();
  // A project file onto the screen, without questions (the selected project after its
  // question; the one open when the window last closed); false after the "Erro ao abrir" box.
  bool abrir_arquivo_projeto(const std::string& caminho, const std::string& nome_da_lista);
  void excluir_projeto();
  void abrir_relatorio();
  void abrir_pasta_relatorios();
  void gerar_backup();
  void restaurar_backup();
  // "Nenhum projeto aberto" or "Projeto aberto: <nome>", after the window's open project.
  void atualizar_rotulo_projeto();

  Tabela* tabela_projetos() const { return projetos_; }
  Tabela* tabela_relatorios() const { return relatorios_; }
  QLabel* rotulo_projeto() const { return rotulo_projeto_; }
  QLabel* rotulo_relatorios() const { return rotulo_relatorios_; }
  QLabel* rotulo_backup() const { return rotulo_backup_; }
  QLabel* rotulo_pasta() const { return rotulo_pasta_; }
  const std::vector<Json>& projetos_listados() const { return projetos_cache_; }
  const std::vector<Json>& relatorios_listados() const { return relatorios_cache_; }

 private:
  // The selected project's name, else the open one's, else none; never a box.
  std::optional<std::string> projeto_dos_relatorios() const;
  // A row of the project table by keyboard focus, else the first selected; -1 for none.
  int linha_selecionada() const;
  void restaurar(const QString& arquivo, const Json& manifesto);
  void salvar_sob_nome(bool renomeando);

  App& app_;
  Tabela* projetos_ = nullptr;
  Tabela* relatorios_ = nullptr;
  QLabel* rotulo_projeto_ = nullptr;
  QLabel* rotulo_relatorios_ = nullptr;
  QLabel* rotulo_backup_ = nullptr;
  QLabel* rotulo_pasta_ = nullptr;
  std::vector<Json> projetos_cache_;
  std::vector<Json> relatorios_cache_;
};

}  // namespace oskel::gui
