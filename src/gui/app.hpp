#pragma once
// The one top-level window: the top bar (product name, size of the vendor base, status
// line), the five tabs, the state all tabs share and the helpers every tab uses (table
// builder, sort, status line, output source, system opener, the scan tab's command menu,
// the queue from the worker threads and the workers themselves).
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/analise/comparador.hpp"
#include "core/base/dispositivo.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/controle_agente.hpp"
#include "gui/dialogos.hpp"
#include "gui/fila.hpp"
#include "gui/tabela.hpp"

class QLabel;
class QTabWidget;
class QTimer;
class QUrl;

namespace oskel::gui {

class AbaVarredura;
class AbaMonitor;
class AbaImportar;
class AbaCliente;
class AbaArquivo;
class TabelaDispositivos;
class VerificadorEdicoesHub;

// What the tabs share. Only the window's thread reads or changes it.
struct EstadoJanela {
  std::vector<Dispositivo> dispositivos;  // the list on screen
  std::vector<Dispositivo> importados;    // the last imported list
  std::vector<Conflito> conflitos;        // of the list on screen
  std::vector<Json> fora_da_faixa;        // units of the last scan answering from another network
  std::vector<grupos::Grupo> grupos;      // recorder groups of the site
  std::optional<std::string> projeto_atual;
  std::optional<projetos::Versao> versao_projeto;    // the open project's file as last read or written
  std::vector<Dispositivo> base_comparacao;          // the open project as it was opened
  std::vector<comparador::Linha> ultima_comparacao;  // of the last finished scan
  std::string resumo_mudancas;
  std::vector<Dispositivo> auto_nomeados;  // named by the last automatic naming
  bool acumular = false;                   // the running scan adds to the list
  bool avisou_base = false;                // the first-scan question was asked
  std::string fonte_pdf = "varredura";     // "varredura", "importada" or "ambos"
  // The DHCP range typed in the free-address window (start, end), kept while the window lives.
  std::string dhcp_inicio, dhcp_fim;
};

inline constexpr std::string_view TITULO_JANELA = "Oskel Scanner — Documentação de Rede";
inline constexpr std::string_view ROTULO_ACOES = "☰ Escolher…";
// The command menu's entries in menu order; an entry shows once its tab has given its command.
inline constexpr std::string_view ACAO_SALVAR = "💾 Salvar alterações";
inline constexpr std::string_view ACAO_GRAVADOR = "🎥 Ver por gravador";
inline constexpr std::string_view ACAO_LIVRES = "📍 IPs livres";
inline constexpr std::string_view ACAO_MUDANCAS = "🔀 O que mudou?";
inline constexpr std::string_view ACAO_SAUDE = "🩺 Saúde do sítio";
inline constexpr std::string_view ACAO_MESCLAR = "⇄ Mesclar CSV (importar)";
inline constexpr std::string_view ACAO_EXPORTAR = "⭳ Exportar CSV";
inline constexpr std::string_view ACAO_NOMES = "✨ Confirmar nomes automáticos";
inline constexpr std::string_view ACAO_LIMPAR = "✕ Limpar tela";
inline constexpr std::string_view ACOES[] = {ACAO_SALVAR,  ACAO_GRAVADOR, ACAO_LIVRES, ACAO_MUDANCAS, ACAO_SAUDE,
                                             ACAO_MESCLAR, ACAO_EXPORTAR, ACAO_NOMES,  ACAO_LIMPAR};

inline constexpr int INTERVALO_FILA_MS = 120;

class App : public QMainWindow {
  Q_OBJECT
 public:
  // Without `dialogos`, boxes and questions go to the technician.
  explicit App(std::unique_ptr<Dialogos> dialogos = nullptr);
  ~App() override;

  EstadoJanela estado;
  FilaMensagens fila;

  // A new table in the shared style whose heading clicks sort through ordenar().
  Tabela* nova_tabela(QWidget* pai, std::vector<ColunaTabela> colunas);
  void ordenar(Tabela* tabela, int coluna);
  void status(const QString& texto);
  QString texto_status() const;
  // The device list for PDF and CSV output, by `fonte_pdf`.
  std::vector<Dispositivo> fonte() const;
  // The system's default handler (QDesktopServices::openUrl); tests put their own.
  using Abridor = std::function<bool(const QUrl&)>;
  void usar_abridor(Abridor abridor);
  // A file or folder with the system's default handler; where none opens it, a box shows
  // the path to copy. False when it did not open.
  bool abrir(const QString& caminho);
  // A device's web page: only an address of fingerprint::url_de_equipamento ever reaches the
  // handler (a project file may hold file://, UNC or script addresses); false when not opened.
  bool abrir_url(const QString& url);
  void copiar(const QString& valor);

  // The command menu: the available entries in menu order, a tab giving its command, and
  // running one (the menu shows its resting label again before the command runs).
  QStringList acoes() const;
  void registrar_acao(std::string_view rotulo, std::function<void()> comando);
  void executar_acao(const QString& escolha);

  // Takes every waiting message off the queue and hands it to the scan tab.
  void processar_fila();

  // Saves the open project without asking (after group changes and edits); a failure is
  // ignored and leaves the file as it was.
  void salvar_projeto_aberto();
  // The client map of the report (the client tab's fields).
  Json cliente() const;

  // The running scan's stop request, readable from any thread.
  void pedir_cancelamento() { cancelar_ = true; }
  void limpar_cancelamento() { cancelar_ = false; }
  bool cancelamento_pedido() const { return cancelar_ || encerrando_; }
  bool encerrando() const { return encerrando_; }
  // Runs `corpo` on a worker thread; the window joins it when it closes (closing sets
  // encerrando(), which workers pass on as their stop request).
  void iniciar_trabalhador(std::function<void()> corpo);
  std::size_t trabalhadores_ativos() const;

  Dialogos& dialogos() { return *dialogos_; }
  void usar_dialogos(std::unique_ptr<Dialogos> d);
  ControleAgente& agente() { return *agente_; }
  void usar_agente(std::unique_ptr<ControleAgente> a);

  AbaVarredura* aba_varredura() const { return aba_varredura_; }
  TabelaDispositivos* tabela_dispositivos() const;
  AbaCliente* aba_cliente() const { return aba_cliente_; }
  AbaMonitor* aba_monitor() const { return aba_monitor_; }
  AbaImportar* aba_importar() const { return aba_importar_; }
  AbaArquivo* aba_arquivo() const { return aba_arquivo_; }
  // The 15 s check for the hub's edits in the open project's file.
  VerificadorEdicoesHub* edicoes_hub() const { return edicoes_hub_; }
  // After every change of `projeto_atual`: the archive tab's project label follows it.
  void projeto_mudou();
  QTabWidget* abas() const { return abas_; }
  QLabel* rotulo_status() const { return status_; }

  // The local network into the target field (and the client's network field when empty).
  void detectar_faixa();

  // What the window remembers between runs (lembrancas.hpp): written when it closes and when
  // the open project changes; read at start, true when there was something (not the first run).
  void salvar_sessao() const;
  bool restaurar_sessao();

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;

 private:
  QWidget* montar_barra_topo();
  // Size and place within the screen the window is on, at any display scale.
  void caber_na_tela();
  void colher_trabalhadores();

  std::unique_ptr<Dialogos> dialogos_;
  std::unique_ptr<ControleAgente> agente_ = std::make_unique<ControleAgente>();
  Abridor abridor_;
  std::map<std::string, std::function<void()>, std::less<>> comandos_;
  QLabel* status_ = nullptr;
  QTabWidget* abas_ = nullptr;
  AbaVarredura* aba_varredura_ = nullptr;
  AbaMonitor* aba_monitor_ = nullptr;
  AbaImportar* aba_importar_ = nullptr;
  AbaCliente* aba_cliente_ = nullptr;
  AbaArquivo* aba_arquivo_ = nullptr;
  QTimer* timer_fila_ = nullptr;
  VerificadorEdicoesHub* edicoes_hub_ = nullptr;

  bool ja_mostrada_ = false;
  std::atomic<bool> cancelar_{false};
  std::atomic<bool> encerrando_{false};
  struct Trabalhador {
    std::thread fio;
    std::shared_ptr<std::atomic<bool>> terminou;
  };
  std::list<Trabalhador> trabalhadores_;
};

// The vendor-base line of the top bar: "Base IEEE: 38.512 fabricantes".
std::string texto_base_ieee(std::size_t fabricantes);

// Creates the window, writes the local network into the target field and runs the event
// loop until the window closes. Expects a QApplication.
int executar_janela();

}  // namespace oskel::gui
