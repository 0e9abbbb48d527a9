#pragma once
// The monitor tab: the devices of the list on screen watched live by the window's own
// monitor (its threads do the checks; the window reads a snapshot every second), the
// status published on the local network and pushed to a cloud URL, the background agent
// switched on and off, and this computer paired with the Oskel Hub.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/base/json_util.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace oskel::monitor {
class Monitor;
}
namespace oskel::remoto {
class Publicador;
class EnviadorNuvem;
}  // namespace oskel::remoto

namespace oskel::gui {

class App;
class Tabela;

inline constexpr int INTERVALO_LOOP_MS = 1000;

class AbaMonitor : public QWidget {
  Q_OBJECT
 public:
  AbaMonitor(App& app, QWidget* pai = nullptr);
  ~AbaMonitor() override;

  // The devices to watch: with "Só câmeras/gravadores" the CCTV ones and every recorder of
  // its own group, else all of the list on screen.
  std::vector<Dispositivo> monitor_alvos() const;
  void iniciar_monitor();
  void parar_monitor();
  // One tick of the refresh loop: the snapshot on screen, the status file, the push.
  void loop_monitor();
  void render_monitor();
  void alternar_remoto(bool ligado);
  void alternar_nuvem(bool ligado);

  // The agent's settings from the tab, for monitor_config.json.
  Json coletar_config_fundo() const;
  void instalar_segundo_plano();
  void remover_segundo_plano();
  void atualizar_status_fundo();
  void atualizar_status_hub();
  // The two questions, then the registration on a worker, polled every 250 ms.
  void conectar_hub();
  bool registrando() const { return registrando_; }

  // "59s", "1min", "1h 1min", "1d 1h"; "—" without a value.
  static std::string humano_tempo(std::optional<long long> segundos);
  // The interval entry as a whole number: empty or not a number gives 20.
  static int intervalo_de(const QString& texto);
  // The port entry: empty or invalid gives 8787 (0 lets the system pick one).
  static int porta_de(const QString& texto);

  monitor::Monitor* monitor() const { return monitor_.get(); }
  remoto::Publicador* publicador() const { return publicador_.get(); }
  remoto::EnviadorNuvem* enviador() const { return enviador_.get(); }
  bool laco_ligado() const { return laco_ligado_; }

  QPushButton* botao_iniciar() const { return iniciar_; }
  QPushButton* botao_parar() const { return parar_; }
  QLineEdit* campo_intervalo() const { return intervalo_; }
  QCheckBox* caixa_so_cftv() const { return so_cftv_; }
  QCheckBox* caixa_canais() const { return canais_; }
  QCheckBox* caixa_remoto() const { return remoto_; }
  QLineEdit* campo_porta() const { return porta_; }
  QLabel* rotulo_remoto() const { return status_remoto_; }
  QCheckBox* caixa_nuvem() const { return nuvem_; }
  QLineEdit* campo_url() const { return url_; }
  QLineEdit* campo_token() const { return token_; }
  QLabel* rotulo_nuvem() const { return status_nuvem_; }
  QLabel* resumo() const { return resumo_; }
  QPushButton* botao_ativar() const { return ativar_; }
  QPushButton* botao_desativar() const { return desativar_; }
  QLabel* rotulo_fundo() const { return status_fundo_; }
  QPushButton* botao_hub() const { return conectar_; }
  QLabel* rotulo_hub() const { return status_hub_; }
  Tabela* tabela() const { return tabela_; }

 private:
  struct Envio;
  // The monitor's targets from the list on screen and its groups.
  void definir_alvos();
  void criar_monitor(int intervalo);
  void empurrar_nuvem();
  void colher_envio();
  QWidget* montar_barra_fundo();
  QWidget* montar_barra_hub();
  void registro_concluido(const Json& resultado);

  App& app_;
  std::unique_ptr<monitor::Monitor> monitor_;
  std::unique_ptr<remoto::Publicador> publicador_;
  std::unique_ptr<remoto::EnviadorNuvem> enviador_;
  std::shared_ptr<Envio> envio_;  // the push in flight, if any
  std::string ip_local_;
  bool laco_ligado_ = false;
  int tique_envio_ = 0;
  bool registrando_ = false;

  QPushButton* iniciar_ = nullptr;
  QPushButton* parar_ = nullptr;
  QLineEdit* intervalo_ = nullptr;
  QCheckBox* so_cftv_ = nullptr;
  QCheckBox* canais_ = nullptr;
  QCheckBox* remoto_ = nullptr;
  QLineEdit* porta_ = nullptr;
  QLabel* status_remoto_ = nullptr;
  QCheckBox* nuvem_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* token_ = nullptr;
  QLabel* status_nuvem_ = nullptr;
  QLabel* resumo_ = nullptr;
  QPushButton* ativar_ = nullptr;
  QPushButton* desativar_ = nullptr;
  QLabel* status_fundo_ = nullptr;
  QPushButton* conectar_ = nullptr;
  QLabel* status_hub_ = nullptr;
  Tabela* tabela_ = nullptr;
  QTimer* laco_ = nullptr;
};

}  // namespace oskel::gui
