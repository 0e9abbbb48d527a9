#pragma once
// Layer monitoramento: watches a site live — whether each device answers, its latency and
// availability, the channel state of Intelbras/Dahua recorders — and makes that status
// readable from outside (status file, local HTTP server, push to the hub). It may use every
// core folder before it: base, rede, identificacao, conhecimento, varredura, analise and
// documentacao.
//
// The live monitor. A device thread checks every target in turn (ICMP echo, else a TCP
// connection to its likely ports; the checks of one pass overlap on the async engine, so a
// pass costs about one check's time-out however many devices are offline) and declares an
// online device offline only after `falhas_para_offline` consecutive failures. A recorder
// thread reads the channels of every recorder of a group that has a login stored, so the
// cameras behind it appear as rows of their own. Readers only take snapshots.
//
//   monitor::Monitor m(20);                          // seconds between passes
//   m.definir_alvos(dispositivos, nomes_grupos, grupos);
//   m.iniciar();
//   Json doc = m.status_remoto();                    // what status.json and /status carry
//   m.parar();
//
// One lock guards every map; the network work runs outside it. `intervalo`, `canais_nvr`
// and the running flag are atomic and may be changed from any thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/base/tempo.hpp"
#include "core/rede/motor.hpp"

namespace oskel::monitor {

using Grupo = Json;

// Shortest pause, in seconds, between two rounds of the recorder thread.
inline constexpr int NVR_INTERVALO_MIN = 30;
// Seconds a recorder is left alone after a definitive or unexpected error.
inline constexpr int NVR_ESPERA_ERRO = 600;
// Tried by TCP, after the device's own ports, when it does not answer the echo.
inline constexpr std::array<int, 7> PORTAS_FALLBACK = {80, 554, 8000, 37777, 34567, 443, 8080};
inline constexpr std::size_t MAX_PORTAS_CHECAGEM = 12;
inline constexpr auto TIMEOUT_PING = std::chrono::milliseconds(1000);
inline constexpr auto TIMEOUT_TCP = std::chrono::milliseconds(700);
inline constexpr int INTERVALO_MINIMO = 5;
inline constexpr std::string_view TIPO_CANAL = "Câmera (canal do gravador)";
inline constexpr std::string_view APLICACAO = "Oskel Scanner";

// The key of a target, a recorder and (lower-cased) of the hub: the MAC without ":" and
// "-" in upper case, else the address.
std::string chave_alvo(const Dispositivo& d);
// "<recorder key>-CH<NN>": the 1-based channel with at least two digits.
std::string chave_canal(std::string_view chave_gravador, int canal);

namespace detalhe {

// The state of one target or channel.
struct EstadoChecagem {
  std::optional<bool> online;  // unknown until decided
  std::optional<double> latencia;
  std::optional<tempo::Instante> desde;
  std::optional<tempo::Instante> ultimo_ok;
  int falhas = 0;
  long long checagens = 0;
  long long sucessos = 0;
};

// One check at time t: a success counts and turns the state online; a failure turns an
// unknown state offline at once and an online one only at the `falhas_para_offline`-th
// consecutive failure.
void transicao(EstadoChecagem& e, bool ok, std::optional<double> latencia, tempo::Instante t,
               int falhas_para_offline);

// What a check found: success, and the echo's round trip when the echo answered.
struct Checagem {
  bool ok = false;
  std::optional<double> latencia_ms;
};

// The TCP ports of a target's check: its porta_web, its open ports, then the fallback
// ports, each once, at most 12.
std::vector<int> portas_checagem(const Json& alvo);

// The check of one target record: echo (1 s); when it stays silent, a connection to any of
// the check ports (0.7 s each). The connections start once the echo has had a moment and
// run together; the outcome is the one of trying them after the echo in turn.
asio::awaitable<Checagem> checar(rede::Motor& m, const Json& alvo);

// "%d/%m %H:%M:%S" and "%d/%m/%Y %H:%M:%S", local time.
std::string dia_mes_hora(tempo::Instante t);
std::string data_hora_segundos(tempo::Instante t);

// Stable: not-online rows first, then by group name ("~" without one), then by name
// lower-cased, comparing by character code.
void ordenar_linhas(std::vector<Json>& linhas);

}  // namespace detalhe

class Monitor {
 public:
  // `intervalo` at least 5 seconds, `falhas_para_offline` at least 1. Created stopped,
  // without targets.
  explicit Monitor(int intervalo = 20, int falhas_para_offline = 2);
  // Stops both threads and waits for them (a check or a recorder request in flight ends
  // within about a second).
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // What is monitored: every device with an address; the channels of each device that is
  // the recorder of its group (`grupos`) and has `usuario` and `senha`. `nomes_grupos`:
  // group id → name. A target already known keeps its statistics. Safe while running.
  void definir_alvos(const std::vector<Dispositivo>& dispositivos,
                     const std::map<std::string, std::string>& nomes_grupos = {},
                     const std::vector<Grupo>& grupos = {});
  std::size_t total_alvos() const;

  // Starts the device thread and the recorder thread; nothing when already running.
  // After a `parar`, waits for the old threads to end first.
  void iniciar();
  // Asks both threads to stop and returns at once. Statistics are kept.
  void parar();
  bool rodando() const { return rodando_; }

  // Rows, first one per target then one per channel, sorted (see detalhe::ordenar_linhas).
  std::vector<Json> snapshot() const;
  // {total, online, offline, pendentes} over a snapshot.
  Json resumo() const;
  // The status document: aplicacao, projeto, gerado_em, gerado_em_iso, intervalo_s,
  // monitorando, resumo, dispositivos. Never carries a login.
  Json status_remoto() const;
  // Per recorder, in entry order: gravador, ip, grupo_nome, modelo, canais, erro.
  std::vector<Json> gravadores_status() const;

  int intervalo() const { return intervalo_; }
  // At least 5; the device thread uses it from its next pause.
  void definir_intervalo(int segundos);
  int falhas_para_offline() const { return falhas_para_offline_; }
  bool canais_nvr() const { return canais_nvr_; }
  void definir_canais_nvr(bool ligado) { canais_nvr_ = ligado; }
  std::string projeto() const;
  void definir_projeto(std::string nome);

  // One pass over the targets / one round over the recorders, on the calling thread (the
  // command line and the tests); never at the same time as the thread's own.
  void checar_todos();
  void consultar_gravadores();
  // Passes and recorder rounds completed so far, by the threads or the calls above.
  std::uint64_t passes() const { return passes_; }
  std::uint64_t rodadas_gravadores() const { return rodadas_; }

  // Tests only: replaces the network check of each target by `f` (called on the pass's
  // thread). An empty function restores the real check.
  void substituir_checagem(std::function<detalhe::Checagem(const Json& alvo)> f);

 private:
  struct Canal {
    detalhe::EstadoChecagem estado;
    std::string gravador;
    int canal = 0;
    std::string nome;
    std::string ip_camera;
    std::string origem;
    std::string grupo;
    std::string grupo_nome;
    std::string ip_gravador;
  };
  struct EstadoGravador {
    std::string erro;
    std::string modelo;
    std::string serial;
    double proxima = 0;  // wall-clock seconds
    int falhas = 0;
  };

  void passe(const std::function<bool()>& seguir);
  void rodada(const std::function<bool()>& seguir);
  void consultar(const Json& entrada, const std::function<bool()>& seguir);
  void laco_dispositivos();
  void laco_gravadores();
  // Waits up to `segundos` (re-reading them through `duracao`), or until stopped.
  void pausar(const std::function<int()>& duracao);
  std::vector<Json> snapshot_sem_trava(tempo::Instante agora) const;
  Canal* canal_de(const std::string& chave);

  mutable std::mutex lock_;  // every map and state below
  Json alvos_ = Json::object();
  std::map<std::string, detalhe::EstadoChecagem> estado_;
  Json gravadores_ = Json::object();
  std::map<std::string, EstadoGravador> grav_estado_;
  std::vector<std::pair<std::string, Canal>> canais_;
  std::string projeto_;
  std::function<detalhe::Checagem(const Json&)> checagem_teste_;

  std::atomic<int> intervalo_;
  const int falhas_para_offline_;
  std::atomic<bool> canais_nvr_{true};
  std::atomic<bool> rodando_{false};
  std::atomic<std::uint64_t> passes_{0};
  std::atomic<std::uint64_t> rodadas_{0};

  std::mutex controle_;       // iniciar / parar and the threads
  std::mutex uma_passada_;    // never two device passes at once
  std::mutex uma_rodada_;     // never two recorder rounds at once
  std::mutex espera_;         // the pauses' wake-up
  std::condition_variable acordar_;
  std::thread fio_dispositivos_;
  std::thread fio_gravadores_;
};

}  // namespace oskel::monitor
