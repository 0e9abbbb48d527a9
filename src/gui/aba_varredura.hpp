#pragma once
// The scan tab: the target and its live preview, mode and port range with their estimate,
// start and stop, the command menu, the progress bar, and the device table below. A scan
// runs on a worker thread; its progress and result come back through the window's queue
// and go through the same finishing as every scan: classified, the stored names, the
// automatic names, merged or replaced, compared with the project's base, then shown.
#include <QWidget>

#include "gui/fila.hpp"
#include "gui/textos_varredura.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace oskel::gui {

class App;
class TabelaDispositivos;

class AbaVarredura : public QWidget {
  Q_OBJECT
 public:
  AbaVarredura(App& app, QWidget* pai = nullptr);

  QString alvo() const;
  // The selected mode ("rapido", "completo", "profundo") and port range ("conhecidas", ...).
  QString modo() const;
  QString alcance() const;
  void definir_modo(const QString& nome);
  void definir_alcance(const QString& nome);
  TabelaDispositivos* tabela() const { return tabela_; }

  // The command menu's entries from the window's registered commands.
  void atualizar_acoes();
  // The menu shows its resting label "☰ Escolher…" again.
  void repousar_acoes();

  // One message of the queue, on the window's thread.
  void tratar(Mensagem m);

  void detectar_faixa();
  void iniciar_varredura();
  void parar();
  void limpar_tela();
  bool varrendo() const { return varrendo_; }

  QLineEdit* campo_alvo() const { return alvo_; }
  QLabel* previa() const { return previa_; }
  QComboBox* seletor_modo() const { return modo_; }
  QComboBox* seletor_portas() const { return alcance_; }
  QPushButton* botao_iniciar() const { return iniciar_; }
  QPushButton* botao_parar() const { return parar_; }
  QComboBox* menu_acoes() const { return acoes_; }
  QProgressBar* barra_progresso() const { return progresso_; }
  // "Saúde do sítio": after the scan's finishing, the health checks over the list on screen.
  QCheckBox* caixa_saude() const { return saude_; }
  // Starts the health checks of the list on screen on a worker (also by the command line's
  // equivalent in the tests); their result comes back as MsgSaude.
  void conferir_saude();

 private:
  void atualizar_previa();
  void atualizar_previa_portas();
  void mudou_modo();
  void definir_progresso(double fracao);
  void restaurar_botoes();
  void concluir(MsgConcluido m);
  // A scan the technician stopped: it changes nothing on screen (on an empty one it shows
  // what it found, saying the list is incomplete).
  void concluir_interrompida(MsgConcluido m);
  void aplicar_portas(const MsgPortas& m);
  void aplicar_saude(const MsgSaude& m);

  App& app_;
  QLineEdit* alvo_ = nullptr;
  QLabel* previa_ = nullptr;
  QComboBox* modo_ = nullptr;
  QComboBox* alcance_ = nullptr;
  QPushButton* iniciar_ = nullptr;
  QPushButton* parar_ = nullptr;
  QComboBox* acoes_ = nullptr;
  QProgressBar* progresso_ = nullptr;
  QCheckBox* saude_ = nullptr;
  TabelaDispositivos* tabela_ = nullptr;
  bool varrendo_ = false;
  bool alcance_automatico_ = false;  // the range "profundo" chose by itself
  textos::EstimativaRestante estimativa_;
};

}  // namespace oskel::gui
