// One complete scan of a target text: discovery passes, the ARP table, the multicast
// questions, one record per address (ports and identification), conflicts, and the history.
// A host confirmed alive goes at once to its port sweep and identification while discovery
// goes on with the addresses still silent (the "esteira"); the local segment is asked all at
// once. Everything runs on one engine on the caller's thread, so the maps need no lock.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include "core/base/avisos.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/rede/sondas.hpp"
#include "core/varredura/alvos.hpp"
#include "core/varredura/oui_db.hpp"
#include "core/varredura/scanner.hpp"
#include "core/varredura/scanner/anuncios.hpp"
#include "core/varredura/scanner/interno.hpp"
#include "core/varredura/scanner/ponte_identificacao.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::scanner {

namespace {

using rede::Relogio;

constexpr std::size_t PROGRESSO_DESCOBERTA = 6;
constexpr std::size_t POOL_MINIMO_REPASSE = 24;
constexpr std::size_t IDENTIFICACAO_MIN = 4;
constexpr std::size_t IDENTIFICACAO_MAX = 24;
// Behind discovery: most of a device's identification is waiting (the mDNS questions hear
// for their whole 1.6 s), so a site of a few dozen devices is identified in one round, not
// two or three.
constexpr std::size_t IDENTIFICACAO_NA_ESTEIRA = 64;
constexpr std::size_t ALVO_MIN_ONVIF = 4;
constexpr auto ESPERA_ONVIF = std::chrono::seconds(3);
constexpr std::size_t CAMPOS_RESERVADOS = 40;
// arping runs on the engine's pool of neighbour questions: as many at once as it has threads.
constexpr std::size_t ARPING_AO_MESMO_TEMPO = rede::LINHAS_ARPING;
// Enough answers to see every device of a duplicate address (rarely more than two).
constexpr int RESPOSTAS_ARPING = 3;
// Past this after the first answer, arping has heard every device of the address (instead of
// its whole second): wired devices answer within moments of each other, and a Wi-Fi device in
// power save hears the broadcast request only at its access point's next DTIM beacon (up to
// about 300 ms with the usual settings).
constexpr auto JANELA_ARPING = std::chrono::milliseconds(350);
// The other multicast questions listen for the whole discovery, and at least this long.
constexpr auto ESCUTA_MINIMA = std::chrono::seconds(3);
// The SSDP search asks for answers within a second (MX 1): heard as long as the ONVIF probe
// (whose 3 s the scan waits for anyway), no longer, so that the identification that waits
// for it is not held by the rest of discovery.
constexpr auto ESCUTA_SSDP = ESPERA_ONVIF;

using Macs = std::set<std::string>;

double segundos_entre(Relogio::time_point a, Relogio::time_point b) {
  return std::round(std::chrono::duration<double>(b - a).count() * 1000.0) / 1000.0;
}

// One address's port sweep and identification, and when each ended.
struct Identificado {
  std::vector<int> portas;
  std::optional<fingerprint::Identificacao> id;
  Relogio::time_point inicio, fim_portas, fim;
};

// Addresses confirmed alive, waiting for their identification, in the order they came.
class Esteira {
 public:
  explicit Esteira(asio::io_context& c) : aviso_(c, Relogio::time_point::max()) {}
  void por(std::uint32_t ip) {
    fila_.push_back(ip);
    ++recebidos_;
    aviso_.cancel_one();
  }
  // No more will come: whoever waits gets nothing.
  void fechar() {
    fechada_ = true;
    aviso_.cancel();
  }
  asio::awaitable<std::optional<std::uint32_t>> tirar() {
    while (fila_.empty() && !fechada_) co_await aviso_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (fila_.empty()) co_return std::nullopt;
    auto ip = fila_.front();
    fila_.pop_front();
    co_return ip;
  }
  std::size_t recebidos() const { return recebidos_; }

 private:
  std::deque<std::uint32_t> fila_;
  bool fechada_ = false;
  std::size_t recebidos_ = 0;
  asio::steady_timer aviso_;
};

// Coroutines started on the way (the echo of each host the segment's sweep found), awaited
// together. Each starts from the event loop, never inside the handler that asked for it.
class Grupo {
 public:
  explicit Grupo(rede::Motor& m) : motor_(m), fim_(m.contexto(), Relogio::time_point::max()) {}
  void iniciar(asio::awaitable<void> tarefa) {
    ++vivas_;
    asio::post(motor_.contexto(), [this, t = std::move(tarefa)]() mutable {
      asio::co_spawn(motor_.contexto(), std::move(t), [this](std::exception_ptr) {
        if (--vivas_ == 0) fim_.cancel();
      });
    });
  }
  asio::awaitable<void> esperar() {
    while (vivas_ > 0) co_await fim_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }

 private:
  rede::Motor& motor_;
  std::size_t vivas_ = 0;
  asio::steady_timer fim_;
};

struct Estado {
  const OpcoesVarredura& op;
  std::vector<std::string> alvos;
  std::vector<int> portas;
  std::map<std::uint32_t, std::optional<double>> vivos;  // address → echo latency
  std::map<std::uint32_t, std::string> mac_descoberta;
  std::map<std::uint32_t, Macs> enderecos;  // the address map, in numeric order
  ponte::Multicast multicast;
  bool com_multicast = false;
  rede::Corte ssdp_ouvido;  // the multicast SSDP search ended (or never ran)
  std::map<std::uint32_t, Identificado> identificados;
  std::vector<Dispositivo> registros;
  std::vector<std::string> avisos;
  std::unordered_set<std::uint32_t> no_alvo;  // the target's addresses
  Relogio::time_point inicio = Relogio::now();
  std::vector<std::uint32_t> tardios;  // heard only after their discovery wait
  Esteira* esteira = nullptr;          // while identification runs behind discovery

  // Where the time goes.
  std::vector<std::pair<Relogio::time_point, Relogio::time_point>> passadas;
  std::optional<Relogio::time_point> descoberta_fim;
  std::optional<std::pair<Relogio::time_point, Relogio::time_point>> duplicados;

  // The progress line: what discovery is doing, and beside it the identification behind it.
  int passe = 1;
  std::size_t feitos = 0, restam = 0;  // of the pass under way
  std::string fase;                    // instead of the pass, a step of its own
  std::size_t identificados_feitos = 0;

  void progresso(std::size_t feito, std::size_t total, const std::string& texto) const {
    if (op.progresso) op.progresso(feito, total, texto);
  }
  std::string texto_descoberta() const {
    if (!fase.empty()) return fase;
    const auto ativos = std::to_string(vivos.size());
    if (passe == 1)
      return "Descoberta: " + std::to_string(feitos) + "/" + std::to_string(alvos.size()) + " — " + ativos + " ativos";
    return "Reconferindo lentos (repasse " + std::to_string(passe - 1) + ") — " + ativos + " ativos, " +
           std::to_string(restam) + " restam";
  }
  void relatar() const {
    const std::size_t n = alvos.size();
    const std::size_t na_fila = esteira ? esteira->recebidos() : 0;
    const std::string identificando =
        "Identificando: " + std::to_string(identificados_feitos) + "/" + std::to_string(std::max<std::size_t>(1, na_fila));
    if (descoberta_fim) {
      progresso(identificados_feitos, std::max<std::size_t>(1, na_fila), identificando);
      return;
    }
    const std::size_t feito = passe == 1 && fase.empty() ? feitos : n;
    progresso(feito, n, na_fila > 0 ? texto_descoberta() + " · " + identificando : texto_descoberta());
  }
};

// A host confirmed alive: its identification starts now, behind discovery.
void confirmado(Estado& e, std::uint32_t ip) {
  if (e.esteira) e.esteira->por(ip);
}

asio::awaitable<void> medir_eco(rede::Motor& m, Estado& e, std::uint32_t ip, rede::Duracao espera) {
  auto ms = co_await rede::ping(m, ipv4::texto(ip), espera);
  if (ms) e.vivos[ip] = ms;
}

// Discovery in waves, one descobrir_host per address (the former order, and what the
// pipeline uses for the addresses off the local segment).
asio::awaitable<void> descobrir_em_ondas(rede::Motor& m, Estado& e, std::vector<std::uint32_t> pendentes, int passe,
                                         std::size_t pool, int ping_ms, double tcp_s,
                                         std::vector<std::uint32_t>& restam) {
  const auto portas_tcp = portas_de_descoberta(e.portas);
  co_await rede::em_paralelo(m, pendentes.size(), pool, [&](std::size_t i) -> asio::awaitable<void> {
    const std::uint32_t ip = pendentes[i];
    Descoberta d;
    try {
      d = co_await descobrir_host_async(m, ipv4::texto(ip), portas_tcp, ping_ms, tcp_s);
    } catch (...) {
      d = {};  // a failed probe counts as not alive
    }
    if (m.cancelado()) co_return;
    ++e.feitos;
    if (d.vivo) {
      e.vivos[ip] = d.latencia_ms;
      if (!d.mac.empty()) e.mac_descoberta[ip] = d.mac;
      confirmado(e, ip);
    } else {
      restam.push_back(ip);
      ++e.restam;
    }
    if (passe > 1 || e.feitos % PROGRESSO_DESCOBERTA == 0) e.relatar();
  });
}

// The local segment all at once (every address in use answers ARP there), the rest in waves;
// each host that answers goes to its identification at once. An address the segment's sweep
// could not decide (an old entry nothing can ask again) goes the way of the rest.
asio::awaitable<void> uma_passada(rede::Motor& m, Estado& e, const std::vector<std::uint32_t>& pendentes, int passe,
                                  bool ultima, std::size_t pool, int ping_ms, double tcp_s,
                                  std::vector<std::uint32_t>& restam, Grupo& ecos) {
  std::vector<std::uint32_t> locais, outros;
  for (auto ip : pendentes) (rede::no_segmento_local(m, ip) ? locais : outros).push_back(ip);
  std::vector<std::uint32_t> restam_ondas;
  co_await rede::em_paralelo(m, 2, 2, [&](std::size_t ramo) -> asio::awaitable<void> {
    if (ramo == 1) {
      // Off the segment, in waves meanwhile; and after the sweep what it left undecided.
      if (!outros.empty()) co_await descobrir_em_ondas(m, e, std::move(outros), passe, pool, ping_ms, tcp_s, restam_ondas);
      co_return;
    }
    if (locais.empty()) co_return;
    const rede::Duracao espera_ping = std::chrono::milliseconds(std::max(0, ping_ms));
    const auto espera = detalhe::espera_vizinhos(ping_ms, tcp_s);
    auto pedido = rede::PedidoVizinhos().com_prazo(espera).em_rajadas_de(pool).arping(RESPOSTAS_ARPING, JANELA_ARPING);
    // With a pass still to come, which asks the silent ones again with longer waits, the
    // sweep may end once the answers stop; the last pass waits its whole time.
    if (!ultima) pedido.ate_o_silencio(espera / 2);
    auto respondeu = [&](std::uint32_t ip, const std::string& mac) {
      ++e.feitos;
      e.vivos[ip];
      e.mac_descoberta[ip] = mac;
      ecos.iniciar(medir_eco(m, e, ip, espera_ping));
      confirmado(e, ip);
      if (passe > 1 || e.feitos % PROGRESSO_DESCOBERTA == 0) e.relatar();
    };
    auto r = co_await rede::varrer_vizinhos(m, locais, std::move(pedido), std::move(respondeu));
    if (m.cancelado()) co_return;
    e.feitos += r.sem_resposta.size();
    e.restam += r.sem_resposta.size();
    restam.insert(restam.end(), r.sem_resposta.begin(), r.sem_resposta.end());
    e.relatar();
    if (!r.sem_decisao.empty())
      co_await descobrir_em_ondas(m, e, std::move(r.sem_decisao), passe, pool, ping_ms, tcp_s, restam);
  });
  restam.insert(restam.end(), restam_ondas.begin(), restam_ondas.end());
}

asio::awaitable<void> descobrir(rede::Motor& m, Estado& e) {
  std::vector<std::uint32_t> pendentes;
  for (const auto& ip : e.alvos)
    if (auto v = ipv4::ler(ip)) pendentes.push_back(*v);
  int ping_ms = e.op.descoberta_timeout_ping;
  double tcp_s = e.op.descoberta_timeout_tcp;
  const int passes = 1 + std::max(0, e.op.descoberta_repasses);
  const std::size_t primeiro = e.op.descoberta_max_workers.value_or(e.op.max_workers);
  Grupo ecos(m);

  for (int passe = 1; !pendentes.empty() && !m.cancelado(); ++passe) {
    const auto inicio = Relogio::now();
    std::vector<std::uint32_t> restam;
    const auto pool = detalhe::pool_descoberta(primeiro, passe);
    e.passe = passe;
    e.feitos = e.restam = 0;
    if (e.op.esteira) {
      co_await uma_passada(m, e, pendentes, passe, passe >= passes, pool, ping_ms, tcp_s, restam, ecos);
    } else {
      co_await descobrir_em_ondas(m, e, pendentes, passe, pool, ping_ms, tcp_s, restam);
    }
    e.passadas.emplace_back(inicio, Relogio::now());
    if (m.cancelado() || passe >= passes || restam.empty()) break;
    std::tie(ping_ms, tcp_s) = detalhe::proximas_esperas(ping_ms, tcp_s);
    std::sort(restam.begin(), restam.end());
    pendentes = std::move(restam);
  }
  co_await ecos.esperar();
}

// Without the packet socket only the system's resolution answers, and it keeps the first
// MAC: every device on the local segment is asked again through arping, which hears them
// all (those the sweep already asked through it are not asked twice). Where arping cannot
// run either, the scan says once that it could not look.
asio::awaitable<void> procurar_duplicados(rede::Motor& m, Estado& e) {
  std::vector<std::uint32_t> locais;
  for (const auto& [ip, macs] : e.enderecos)
    if (!macs.empty() && rede::no_segmento_local(m, ip) && !rede::perguntado_por_arping(m, ip)) locais.push_back(ip);
  const auto inicio = Relogio::now();
  bool sem_arping = false;
  std::optional<rede::Duracao> janela;
  if (e.op.esteira) janela = JANELA_ARPING;
  co_await rede::em_paralelo(m, locais.size(), ARPING_AO_MESMO_TEMPO, [&](std::size_t i) -> asio::awaitable<void> {
    auto macs = co_await rede::macs_por_arping(m, ipv4::texto(locais[i]), RESPOSTAS_ARPING, janela);
    if (!macs) {
      sem_arping = true;
      co_return;
    }
    e.enderecos[locais[i]].insert(macs->begin(), macs->end());
  });
  if (!locais.empty()) e.duplicados.emplace(inicio, Relogio::now());
  if (sem_arping) {
    e.avisos.emplace_back(AVISO_SEM_DUPLICADOS);
    avisos::avisar(AVISO_SEM_DUPLICADOS);
  }
}

// Only what answered during this scan is a find of it: a MAC the neighbour table kept from an
// earlier scan (a camera unplugged a moment ago) is not, and the history lists that device
// offline instead. A device heard only after its wait (an ARP reply or request that came
// late, an entry the system confirmed since the scan began) is one, and counts as active.
asio::awaitable<void> mapear_enderecos(rede::Motor& m, Estado& e, rede::EscutaArp& escuta) {
  e.fase = "Lendo tabela ARP do sistema...";
  e.relatar();
  for (const auto& [ip, mac] : e.mac_descoberta) e.enderecos[ip].insert(mac);
  const auto& alvo = e.no_alvo;
  auto achado_tarde = [&](std::uint32_t ip) {
    if (e.vivos.count(ip)) return;
    e.vivos[ip] = std::nullopt;
    e.tardios.push_back(ip);
    confirmado(e, ip);
  };
  // Every device that answered the neighbour resolution, also a second one on the same address.
  for (const auto& [ip, macs] : escuta.respostas()) {
    if (!alvo.count(ip) || macs.empty()) continue;
    achado_tarde(ip);
    e.enderecos[ip].insert(macs.begin(), macs.end());
  }
  for (const auto& [ip, mac] : rede::confirmados_desde(m, e.inicio)) {
    if (!alvo.count(ip)) continue;
    achado_tarde(ip);
    e.enderecos[ip].insert(mac);
  }
  // The rest of the table only names the MAC of an address that answered: the command
  // fallback runs a child process, off the scan's thread.
  auto ler = [] { return ler_tabela_arp(); };
  auto tabela = co_await rede::em_bloqueio(m, std::move(ler));
  for (const auto& [ip, mac] : tabela) {
    auto v = ipv4::ler(ip);
    if (v && alvo.count(*v) && e.vivos.count(*v)) e.enderecos[*v].insert(mac);
  }
  for (const auto& [ip, latencia] : e.vivos) e.enderecos[ip];
}

Dispositivo montar_registro(const Estado& e, std::uint32_t ip, const Macs& macs, std::vector<int> portas,
                            const Json& id) {
  const std::string texto_ip = ipv4::texto(ip);
  std::vector<std::string> lista(macs.begin(), macs.end());
  const std::string mac = lista.empty() ? "" : lista.front();
  Json extras = Json::array();
  for (std::size_t i = 1; i < lista.size(); ++i) extras.push_back(lista[i]);
  auto [fabricante, categoria] = mac.empty()
                                     ? std::pair<std::string, std::string>{std::string(oui_db::NOME_DESCONHECIDO),
                                                                           std::string(oui_db::DESCONHECIDO)}
                                     : oui_db::fabricante(mac);
  std::string nome = texto(id, "nome");
  std::string modelo = texto(id, "modelo");
  bool onvif = flag(id, "onvif");
  if (auto it = e.multicast.onvif.find(texto_ip); it != e.multicast.onvif.end()) {
    onvif = true;
    if (modelo.empty()) modelo = texto(it->second, "hardware");
    if (nome.empty()) nome = texto(it->second, "nome");
  }
  auto lista_json = [](const std::vector<std::string>& v) {
    Json a = Json::array();
    for (const auto& s : v) a.push_back(s);
    return a;
  };
  auto porta_web = inteiro(id, "porta_web");
  auto vivo = e.vivos.find(ip);

  Dispositivo d = Json::object();
  // Room for what the history, the classifier, the stored data and the naming add later: a
  // record left to grow reallocates its table on the way (a /16 keeps 65,534 of them).
  d.get_ref<Json::object_t&>().reserve(CAMPOS_RESERVADOS);
  d["ip"] = texto_ip;
  d["mac"] = mac;
  d["mac_aleatorio"] = !mac.empty() && oui_db::eh_mac_aleatorio(mac);
  d["servicos_mdns"] = lista_json(lista_texto(id, "servicos_mdns"));
  d["pista_mdns"] = texto(id, "pista_mdns");
  d["porta_web"] = porta_web ? Json(*porta_web) : Json(nullptr);
  d["esquema_web"] = texto(id, "esquema_web");
  d["tipo_modelo"] = texto(id, "tipo_modelo");
  d["desc_modelo"] = texto(id, "desc_modelo");
  d["macs_extras"] = extras;
  d["fabricante"] = fabricante;
  d["categoria_oui"] = categoria;
  d["portas"] = portas;
  d["nome"] = nome;
  d["modelo"] = modelo;
  d["fabricante_fp"] = texto(id, "fabricante_fp");
  d["onvif"] = onvif;
  for (auto campo : {"server", "title", "realm", "rtsp", "extra"}) d[campo] = texto(id, campo);
  d["apelido"] = "";
  d["local"] = "";
  d["latencia_ms"] = vivo != e.vivos.end() && vivo->second ? Json(*vivo->second) : Json(nullptr);
  d["vivo"] = vivo != e.vivos.end();
  return d;
}

// What the address announced beyond the rules fills only what the rules left empty, vendor
// discovery first; the rules' record, the multicast ONVIF step included, is built before.
void complementar(const Estado& e, Dispositivo& d, const fingerprint::Achados& achados) {
  auto todos = detalhe::achados_de_fabricante(d, e.multicast);
  todos.insert(todos.end(), achados.begin(), achados.end());
  fingerprint::aplicar_achados(d, todos);
}

// The address's multicast SSDP answer, once the search ended (empty when it gave none).
asio::awaitable<Json> resposta_ssdp(rede::Motor& m, const Estado& e, std::uint32_t ip) {
  {
    rede::Prazo ate_ouvir(m, Relogio::time_point::max(), const_cast<rede::Corte*>(&e.ssdp_ouvido));
    co_await ate_ouvir.esperar();
  }
  auto it = e.multicast.ssdp.find(ipv4::texto(ip));
  co_return it == e.multicast.ssdp.end() ? Json::object() : it->second;
}

asio::awaitable<void> identificar_um(rede::Motor& m, Estado& e, std::uint32_t ip) {
  Identificado r;
  r.inicio = Relogio::now();
  const std::string texto_ip = ipv4::texto(ip);
  if (e.op.sondar) r.portas = co_await sondar_portas_async(m, texto_ip, e.portas, e.op.timeout_porta);
  r.fim_portas = Relogio::now();
  if (e.op.fingerprint_completo) {
    // Not a coroutine lambda: g++ 12 destroys such a lambda's captures twice.
    fingerprint::RespostaSsdp ssdp = [&m, &e, ip] { return resposta_ssdp(m, e, ip); };
    try {
      r.id = co_await ponte::identificar_com_anuncios(m, texto_ip, r.portas, std::move(ssdp));
    } catch (...) {
      r.id = fingerprint::Identificacao{};
    }
    if (!r.id->regras.is_object()) r.id->regras = Json::object();
  }
  r.fim = Relogio::now();
  if (m.cancelado()) co_return;
  e.identificados[ip] = std::move(r);
  ++e.identificados_feitos;
  if (e.esteira) e.relatar();
}

// Behind discovery: each worker takes the next host confirmed alive until discovery ends.
asio::awaitable<void> identificar_na_esteira(rede::Motor& m, Estado& e, Esteira& esteira) {
  co_await rede::em_paralelo(m, IDENTIFICACAO_NA_ESTEIRA, IDENTIFICACAO_NA_ESTEIRA,
                             [&](std::size_t) -> asio::awaitable<void> {
    while (auto ip = co_await esteira.tirar()) {
      if (m.cancelado()) continue;  // what is left is dropped
      try {
        co_await identificar_um(m, e, *ip);
      } catch (...) {
        // a record that could not be built is dropped
      }
    }
  });
}

// The former order: every address of the map, once discovery ended.
asio::awaitable<void> identificar_todos(rede::Motor& m, Estado& e) {
  std::vector<std::uint32_t> lista;
  for (const auto& [ip, macs] : e.enderecos) lista.push_back(ip);
  const std::size_t total = std::max<std::size_t>(1, lista.size());
  const std::size_t pool = std::min(IDENTIFICACAO_MAX, std::max(IDENTIFICACAO_MIN, lista.size()));
  co_await rede::em_paralelo(m, lista.size(), pool, [&](std::size_t i) -> asio::awaitable<void> {
    try {
      co_await identificar_um(m, e, lista[i]);
    } catch (...) {
      // a record that could not be built is dropped
    }
    if (m.cancelado()) co_return;
    e.progresso(e.identificados_feitos, total,
                "Identificando: " + std::to_string(e.identificados_feitos) + "/" + std::to_string(total));
  });
}

// One record per address identified, MACs and multicast answers as the whole scan saw them.
void montar_registros(Estado& e) {
  for (const auto& [ip, macs] : e.enderecos) {
    auto it = e.identificados.find(ip);
    if (it == e.identificados.end()) continue;
    Identificado& r = it->second;
    const Json vazio = Json::object();
    const Json& regras = r.id ? r.id->regras : vazio;
    Dispositivo d = montar_registro(e, ip, macs, std::move(r.portas), regras);
    if (e.op.fingerprint_completo && r.id) complementar(e, d, r.id->achados);
    e.registros.push_back(std::move(d));
    r.id.reset();
  }
}

Json tempos_da_varredura(const Estado& e, Relogio::time_point fim) {
  auto s = [&](Relogio::time_point t) { return segundos_entre(e.inicio, t); };
  Json t = Json::object();
  t["total_s"] = s(fim);
  if (!e.passadas.empty()) {
    t["descoberta_s"] = segundos_entre(e.passadas.front().first, e.passadas.front().second);
    Json repasses = Json::array();
    for (std::size_t i = 1; i < e.passadas.size(); ++i)
      repasses.push_back(segundos_entre(e.passadas[i].first, e.passadas[i].second));
    t["repasses_s"] = repasses;
  }
  if (e.descoberta_fim) t["descoberta_fim_s"] = s(*e.descoberta_fim);
  if (e.duplicados) t["duplicados_s"] = segundos_entre(e.duplicados->first, e.duplicados->second);
  if (e.identificados.empty()) return t;
  auto inicio = Relogio::time_point::max(), fim_portas = Relogio::time_point::min(), fim_id = fim_portas;
  const std::pair<const std::uint32_t, Identificado>* lento = nullptr;
  for (const auto& par : e.identificados) {
    const auto& r = par.second;
    inicio = std::min(inicio, r.inicio);
    fim_portas = std::max(fim_portas, r.fim_portas);
    fim_id = std::max(fim_id, r.fim);
    if (!lento || r.fim - r.inicio > lento->second.fim - lento->second.inicio) lento = &par;
  }
  if (e.op.sondar) t["portas"] = {{"inicio_s", s(inicio)}, {"fim_s", s(fim_portas)}};
  t["identificacao"] = {{"inicio_s", s(inicio)}, {"fim_s", s(fim_id)}, {"dispositivos", e.identificados.size()}};
  const auto& r = lento->second;
  Json ml = {{"ip", ipv4::texto(lento->first)},
             {"s", segundos_entre(r.inicio, r.fim)},
             {"portas_s", segundos_entre(r.inicio, r.fim_portas)},
             {"identificacao_s", segundos_entre(r.fim_portas, r.fim)}};
  if (r.id && !r.id->tempos.empty()) {
    auto maior = std::max_element(r.id->tempos.begin(), r.id->tempos.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
    ml["tecnica"] = maior->first;
    ml["tecnica_s"] = std::round(maior->second * 1000.0) / 1000.0;
  }
  t["mais_lento"] = std::move(ml);
  return t;
}

// Whether a remembered address was looked at by this scan: inside the target. An entry
// without a readable address only when the scan covered its whole network.
std::function<bool(std::string_view)> olhado_pela_varredura(const std::unordered_set<std::uint32_t>& alvo,
                                                            const std::string& rede) {
  bool inteira = false;
  if (auto base = ipv4::ler(rede.substr(0, rede.find('/')))) {
    inteira = true;
    for (std::uint32_t host = 1; host < 255 && inteira; ++host) inteira = alvo.count(*base + host) > 0;
  }
  return [&alvo, inteira](std::string_view ip) {
    auto v = ipv4::ler(ip);
    return v ? alvo.count(*v) > 0 : inteira;
  };
}

// The marks the history puts on a record it registers; a history that fails halfway takes
// them off again, so the caller's records are left as they were (without a copy of them all:
// a /16 has no room for one).
constexpr const char* MARCAS_DO_HISTORICO[] = {"novo", "visto_primeira_vez"};

// Only remembered devices whose last address lies in the target are missing: a partial
// scan says nothing of the rest of the network.
void juntar_historico(std::vector<Dispositivo>& registros, const std::unordered_set<std::uint32_t>& alvo) {
  historico::Lote uma_gravacao;  // the file is written once per scan, not once per /24
  std::vector<std::string> redes;
  std::map<std::string, std::vector<std::size_t>> membros;
  for (std::size_t i = 0; i < registros.size(); ++i) {
    auto rede = ipv4::rede24(texto(registros[i], "ip"));
    if (rede.empty()) continue;
    if (!membros.count(rede)) redes.push_back(rede);
    membros[rede].push_back(i);
  }
  std::vector<Dispositivo> offline;
  std::vector<std::size_t> marcados;
  try {
    for (const auto& rede : redes) {
      std::vector<Dispositivo> grupo;
      for (auto i : membros[rede]) grupo.push_back(std::move(registros[i]));
      struct Devolve {  // the group goes back to its places, whatever happens
        std::vector<Dispositivo>& grupo;
        std::vector<Dispositivo>& registros;
        const std::vector<std::size_t>& lugares;
        ~Devolve() {
          for (std::size_t k = 0; k < grupo.size(); ++k) registros[lugares[k]] = std::move(grupo[k]);
        }
      } devolve{grupo, registros, membros[rede]};
      // Missing first, so the comparison is made against the history as it was.
      auto faltam = historico::ausentes(rede, grupo, olhado_pela_varredura(alvo, rede));
      marcados.insert(marcados.end(), membros[rede].begin(), membros[rede].end());
      historico::registrar(rede, grupo);
      for (auto& d : faltam) {
        if (!d.contains("portas")) d["portas"] = Json::array();
        if (!d.contains("apelido")) d["apelido"] = "";
        if (!d.contains("local")) d["local"] = "";
        d["rede"] = rede;
        offline.push_back(std::move(d));
      }
    }
  } catch (...) {
    for (auto i : marcados)
      for (auto marca : MARCAS_DO_HISTORICO)
        if (registros[i].is_object()) registros[i].erase(marca);
    throw;
  }
  for (auto& d : offline) registros.push_back(std::move(d));
}

// Discovery to its end, its ARP table and, without the packet socket, the duplicate-address
// check; the multicast questions cut once discovery ended and at least ESCUTA_MINIMA passed.
asio::awaitable<void> descobrir_tudo(rede::Motor& m, Estado& e, rede::Corte& fim_da_escuta) {
  struct Fecha {  // whatever happens, the identification behind discovery is not left waiting
    Esteira* esteira;
    ~Fecha() {
      if (esteira) esteira->fechar();
    }
  } fecha{e.esteira};
  {
    rede::EscutaArp escuta(m);
    co_await descobrir(m, e);
    co_await mapear_enderecos(m, e, escuta);
    // Every host alive is on its way: the identification behind discovery ends with them.
    if (e.esteira) e.esteira->fechar();
    if (!escuta.ativa()) co_await procurar_duplicados(m, e);
  }
  e.descoberta_fim = Relogio::now();
  e.relatar();
  const auto descartadas = rede::respostas_descartadas(m);
  if (descartadas > 0) {
    e.avisos.push_back(aviso_respostas_descartadas(descartadas));
    avisos::avisar(e.avisos.back());
  }
  if (!e.com_multicast) co_return;
  if (!m.cancelado() && !e.op.esteira) e.progresso(0, 1, "Descoberta ONVIF (câmeras/DVR/NVR)...");
  const auto falta = e.inicio + ESCUTA_MINIMA - Relogio::now();
  if (falta > rede::Duracao::zero()) co_await rede::pausa(m, falta);
  fim_da_escuta.cortar();
}

asio::awaitable<ResultadoVarredura> executar(rede::Motor& m, Estado& e) {
  // The multicast questions go out once, at the start, and are heard while discovery runs.
  e.com_multicast = e.op.fingerprint_completo && !m.cancelado() && e.alvos.size() > ALVO_MIN_ONVIF;
  if (!e.com_multicast) e.ssdp_ouvido.cortar();
  rede::Corte fim_da_escuta;
  Esteira esteira(m.contexto());
  if (e.op.esteira) e.esteira = &esteira;
  co_await rede::em_paralelo(m, 3, 3, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      co_await descobrir_tudo(m, e, fim_da_escuta);
    } else if (i == 1) {
      if (e.com_multicast)
        co_await ponte::perguntar_multicast(m, ESPERA_ONVIF, ESCUTA_SSDP, e.multicast, fim_da_escuta, e.ssdp_ouvido);
    } else if (e.op.esteira) {
      co_await identificar_na_esteira(m, e, esteira);
    }
  });
  e.esteira = nullptr;
  if (!e.op.esteira) co_await identificar_todos(m, e);

  ResultadoVarredura r;
  {
    std::vector<std::pair<std::string, std::vector<std::string>>> mapa;
    for (const auto& [ip, macs] : e.enderecos)
      mapa.emplace_back(ipv4::texto(ip), std::vector<std::string>(macs.begin(), macs.end()));
    r.conflitos = detalhe::conflitos(mapa);
  }
  r.fora_da_faixa = detalhe::fora_da_faixa(e.multicast, [&](std::uint32_t ip) { return e.no_alvo.count(ip) > 0; });
  r.tempos = tempos_da_varredura(e, Relogio::now());
  montar_registros(e);
  // What discovery gathered is in the records now: freed before the history joins them (a
  // /16 keeps tens of megabytes of it).
  e.alvos = {};
  e.vivos = {};
  e.mac_descoberta = {};
  e.enderecos = {};
  e.identificados = {};
  plataforma::devolver_memoria_livre();

  std::stable_sort(e.registros.begin(), e.registros.end(), [](const Dispositivo& a, const Dispositivo& b) {
    return ipv4::menor(texto(a, "ip"), texto(b, "ip"));
  });
  if (!m.cancelado()) {
    try {
      juntar_historico(e.registros, e.no_alvo);
    } catch (...) {
      // A history that cannot be read or written never spoils the scan.
    }
  }
  r.tempos["total_s"] = segundos_entre(e.inicio, Relogio::now());
  r.dispositivos = std::move(e.registros);
  r.avisos = std::move(e.avisos);
  co_return r;
}

}  // namespace

std::vector<int> portas_de_descoberta(const std::vector<int>& portas) {
  std::vector<int> r;
  for (int p : portas)
    if (std::find(CONJUNTO_DESCOBERTA.begin(), CONJUNTO_DESCOBERTA.end(), p) != CONJUNTO_DESCOBERTA.end() &&
        std::find(r.begin(), r.end(), p) == r.end())
      r.push_back(p);
  if (r.empty()) r = {80, 443};
  return r;
}

std::vector<std::string> faixa_de_hosts(std::string_view alvo) { return alvos::interpretar(alvo); }

std::string aviso_respostas_descartadas(std::uint64_t n) {
  return "O sistema descartou " + std::to_string(n) +
         " resposta(s) de ICMP/ARP por chegarem mais depressa do que eram lidas: equipamentos ativos podem ter "
         "ficado de fora. Repita a varredura com menos descobertas simultâneas.";
}

ResultadoVarredura varrer(const std::string& alvo, const OpcoesVarredura& opcoes) {
  Estado e{opcoes, faixa_de_hosts(alvo), opcoes.portas.value_or(portas_padrao())};
  for (const auto& ip : e.alvos)
    if (auto v = ipv4::ler(ip)) e.no_alvo.insert(*v);
  rede::Motor m(opcoes.cancelar);
  return m.rodar(executar(m, e));
}

namespace detalhe {

std::pair<int, double> proximas_esperas(int ping_ms, double tcp_s) {
  return {static_cast<int>(ping_ms * 1.8), std::round(tcp_s * 1.8 * 1000.0) / 1000.0};
}

std::size_t pool_descoberta(std::size_t primeiro, int passe) {
  if (passe <= 1) return primeiro;
  return std::max(POOL_MINIMO_REPASSE, primeiro / 2);
}

std::vector<Conflito> conflitos(std::vector<std::pair<std::string, std::vector<std::string>>> mapa) {
  std::stable_sort(mapa.begin(), mapa.end(),
                   [](const auto& a, const auto& b) { return ipv4::menor(a.first, b.first); });
  std::vector<Conflito> r;
  std::map<std::string, std::vector<std::string>> reverso;
  for (auto& [ip, macs] : mapa) {
    std::sort(macs.begin(), macs.end());
    macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
    for (const auto& mac : macs) reverso[mac].push_back(ip);
    if (macs.size() < 2) continue;
    Json lista = Json::array();
    for (const auto& mac : macs) lista.push_back(mac);
    r.push_back({{"ip", ip},
                 {"macs", lista},
                 {"tipo", std::string(IP_DUPLICADO)},
                 {"gravidade", "alta"},
                 {"descricao", std::to_string(macs.size()) + " equipamentos respondendo pelo IP " + ip +
                                   ". Corrija o IP fixo de um deles."}});
  }
  for (auto& [mac, ips] : reverso) {
    if (ips.size() < 2) continue;
    ipv4::ordenar(ips);
    r.push_back({{"ip", texto_util::juntar(ips, ", ")},
                 {"macs", Json::array({mac})},
                 {"tipo", std::string(MESMO_MAC)},
                 {"gravidade", "aviso"},
                 {"descricao",
                  "Normal em roteador com IP secundário ou cache ARP antigo. Verifique se não é IP duplicado no "
                  "mesmo equipamento."}});
  }
  return r;
}

}  // namespace detalhe

}  // namespace oskel::scanner
