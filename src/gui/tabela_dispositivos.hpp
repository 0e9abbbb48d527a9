#pragma once
// The lower half of the scan tab: the filter bar, the device table (one row per device of
// the list on screen), the summary line, the pop-up menu and double-click, the recorder
// groups, the window of cameras by recorder and the full port search of one device.
#include <QWidget>

#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "gui/linhas_dispositivos.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace oskel::gui {

class App;
class Tabela;

class TabelaDispositivos : public QWidget {
  Q_OBJECT
 public:
  // `entre` (the scan's progress bar) sits between the filter bar and the table.
  TabelaDispositivos(App& app, QWidget* entre, QWidget* pai = nullptr);

  // Rebuilds the rows and the summary from the lists and the filters.
  void render();
  void atualizar_filtro_redes();
  void atualizar_filtro_grupos();
  // The type menu's entries ("Todos" first); the selection goes back to "Todos" when gone.
  void definir_tipos(const std::vector<std::string>& tipos);
  // Type menu back to "Todos" alone and an empty filter text.
  void limpar_filtros();
  linhas::Filtros filtros() const;
  bool nome_automatico() const;

  // The device of the focused row, or nullptr.
  Dispositivo* sel();

  // Menu and double-click actions; each does nothing without a selected device.
  void abrir_web();
  void buscar_portas_dispositivo();
  void editar_dispositivo();
  void abrir_detalhes();
  void definir_gravador();
  void incluir_no_grupo();
  void remover_do_grupo();
  // The recorder channel test of the selected device.
  void testar_canais();
  void copiar_mac();
  void copiar_ip();
  void ver_por_gravador();
  // After every group change and every save of the editor: group menu, table, status line
  // and a silent save of the open project.
  void pos_mudou_grupos(const QString& msg);
  // The "Nome automático" box and the command "✨ Confirmar nomes automáticos".
  void alternar_auto_nome();
  void salvar_nomes_automaticos();

  Tabela* vista() const { return tabela_; }
  QMenu* menu() const { return menu_; }
  QLineEdit* campo_filtro() const { return filtro_; }
  QComboBox* menu_tipo() const { return tipo_; }
  QComboBox* menu_rede() const { return rede_; }
  QComboBox* menu_grupo() const { return grupo_; }
  QCheckBox* caixa_cftv() const { return so_cftv_; }
  QCheckBox* caixa_auto_nome() const { return auto_nome_; }
  QCheckBox* caixa_novos() const { return so_novos_; }
  QCheckBox* caixa_conflitos() const { return so_conflitos_; }
  QLabel* resumo() const { return resumo_; }

 private:
  void montar_menu();
  void ao_duplo_clique(int coluna);
  void abrir_menu(const QPoint& pos);
  grupos::Grupo achar_ou_criar_grupo(const std::string& nome, Dispositivo* gravador);
  QString pedir_nome_grupo(const QString& sugestao);

  App& app_;
  QLineEdit* filtro_ = nullptr;
  QComboBox* tipo_ = nullptr;
  QComboBox* rede_ = nullptr;
  QComboBox* grupo_ = nullptr;
  QCheckBox* so_cftv_ = nullptr;
  QCheckBox* auto_nome_ = nullptr;
  QCheckBox* so_novos_ = nullptr;
  QCheckBox* so_conflitos_ = nullptr;
  Tabela* tabela_ = nullptr;
  QLabel* resumo_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace oskel::gui
