/*
 * Keeps a live table of which devices and recorder channels answer, fed by two background threads
 * and read through sorted JSON snapshots. definir_alvos turns the device list into target and
 * recorder entries; a device pass (passe) or a recorder round (rodada) copies those entries under
 * lock_, does its network work without the lock, then takes it again to fold each result in
 * through detalhe::transicao. Because the list may be replaced in between, results are stored only
 * after looking the key up again. Readers copy rows under the same lock and sort them after
 * releasing it.
 */
#include "core/monitoramento/monitor.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/base/texto.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "core/rede/sondas.hpp"

namespace oskel::monitor {

namespace {

// How many targets are checked at once. A check mostly waits for its echo, holding no
// socket of its own; only one whose echo stays silent opens its (at most twelve) sockets,
// and the engine's descriptor budget bounds those of all checks together. So a site whose
// devices all ignore the echo still costs about one echo's wait per pass.
constexpr std::size_t CHECAGENS_SIMULTANEAS = 512;
// A live device answers the echo well within this: only then do the connections start,
// so devices that answer the echo never see them.
constexpr auto FOLGA_TCP = std::chrono::milliseconds(50);

// Seconds since the clock's epoch, the unit in which EstadoGravador::proxima is kept and compared.
double segundos_relogio(tempo::Instante t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The first non-empty of apelido, nome and modelo, else the address.
std::string nome_exibido(const Dispositivo& d) {
  for (auto campo : {"apelido", "nome", "modelo"})
    if (auto v = texto(d, campo); !v.empty()) return v;
  return texto(d, "ip");
}

// A port field as a number 1-65535 (number or text), nothing otherwise.
std::optional<int> porta_valida(const Json& v) {
  std::optional<long long> n;
  if (v.is_number_integer()) n = v.get<long long>();
  // A floating value counts only when whole: 80.0 gives 80, while 80.5 leaves n empty.
  if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) n = static_cast<long long>(v.get<double>());
  if (v.is_string()) {
    // Digits only, five at most, so stoll can neither throw nor overflow. "99999" passes here and
    // is turned down by the range test below, as is "0".
    auto s = texto_util::aparar(v.get<std::string>());
    if (!s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      n = std::stoll(s);
  }
  if (!n || *n < 1 || *n > 65535) return std::nullopt;
  return static_cast<int>(*n);
}

// The text form of porta_web, as the HTTPS test reads it.
std::string texto_porta(const Json& v) {
  // Text comes back as it stands, with no range check, and null gives an empty string. A value
  // that is neither text, integer nor null goes through dump, so 443.0 reads "443.0" and does not
  // match "443".
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.is_null() ? std::string() : v.dump();
}

// An absent value becomes an explicit null, so the column is present in the row either way.
Json opcional(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json online_json(const std::optional<bool>& v) { return v ? Json(*v) : Json(nullptr); }

// The statistics columns shared by device and channel rows.
void colunas_estado(Json& linha, const detalhe::EstadoChecagem& e, tempo::Instante agora, bool com_latencia) {
  linha["online"] = online_json(e.online);
  // Channel rows pass com_latencia as false: their state is read from the recorder, so there is no
  // round trip to show.
  linha["latencia_ms"] = com_latencia ? opcional(e.latencia) : Json(nullptr);
  if (e.desde)
    linha["no_estado_ha_s"] = std::chrono::duration_cast<std::chrono::seconds>(agora - *e.desde).count();
  else
    linha["no_estado_ha_s"] = nullptr;
  linha["ultimo_ok"] = e.ultimo_ok ? Json(detalhe::dia_mes_hora(*e.ultimo_ok)) : Json(nullptr);
  // One decimal place: 2 successes in 3 checks give 1000 * 2 / 3 = 666.7, rounded to 667, then
  // 66.7. Without checks the column is null, which also avoids dividing by zero.
  if (e.checagens > 0)
    linha["disponibilidade_pct"] = std::round(1000.0 * static_cast<double>(e.sucessos) / static_cast<double>(e.checagens)) / 10.0;
  else
    linha["disponibilidade_pct"] = nullptr;
  linha["checagens"] = e.checagens;
}

// Any of the ports accepting within the wait; all at once, stopping at the first.
asio::awaitable<bool> alguma_porta(rede::Motor& m, const std::string& ip, const std::vector<int>& portas,
                                   rede::Corte& corte) {
  bool aceitou = false;
  // The limit equals the number of ports, so none waits for another. The caller's corte is shared
  // by all the attempts: the first to connect cuts the others, and a cut from outside ends them
  // too, in which case the result stays false unless one had already connected.
  co_await rede::em_paralelo(m, portas.size(), portas.size(), [&](std::size_t k) -> asio::awaitable<void> {
    if (co_await rede::tcp_conectar(m, ip, portas[k], TIMEOUT_TCP, &corte) == rede::Estado::sucesso) {
      aceitou = true;
      corte.cortar();
    }
  });
  co_return aceitou;
}

}  // namespace

std::string chave_alvo(const Dispositivo& d) { return dispositivo::chave_grupo(d); }

std::string chave_canal(std::string_view chave_gravador, int canal) {
  std::string n = std::to_string(canal);
  // Pads with zeros to two digits and never shortens: channel 3 ends in "-CH03", 12 in "-CH12" and
  // 123 in "-CH123".
  if (n.size() < 2) n.insert(0, 2 - n.size(), '0');
  return std::string(chave_gravador) + "-CH" + n;
}

namespace detalhe {

// Folds one result into the running statistics; the caller must hold whatever lock guards e. With
// falhas_para_offline at 2, an online target that fails once stays online with falhas 1 and no
// latency; a second failure in a row turns it offline and sets desde to that moment. A success in
// between puts falhas back to 0.
void transicao(EstadoChecagem& e, bool ok, std::optional<double> latencia, tempo::Instante t, int falhas_para_offline) {
  ++e.checagens;
  if (ok) {
    ++e.sucessos;
    e.falhas = 0;
    e.ultimo_ok = t;
    e.latencia = latencia;
    // Comparing the optional with true covers both offline and unknown, so desde moves only when
    // the state really changes, not at each success.
    if (e.online != true) {
      e.online = true;
      e.desde = t;
    }
    return;
  }
  ++e.falhas;
  e.latencia.reset();
  const bool estava_online = e.online == true;
  // !e.online asks whether the optional is empty, not whether it holds false. A target already
  // offline therefore enters neither case and keeps its desde.
  if ((estava_online && e.falhas >= falhas_para_offline) || !e.online) {
    // An unknown state may still carry a desde, since consultar clears online alone when a
    // recorder stops answering; that earlier instant is then kept.
    if (estava_online || !e.desde) e.desde = t;
    e.online = false;
  }
}

// Order matters because the cap drops whatever comes last. With porta_web 8080 and open ports 80
// and 8080, the list is 8080, 80, 554, 8000, 37777, 34567, 443; a device with twelve distinct open
// ports gets no fallback port at all.
std::vector<int> portas_checagem(const Json& alvo) {
  std::vector<int> r;
  auto juntar = [&r](int p) {
    if (r.size() < MAX_PORTAS_CHECAGEM && std::find(r.begin(), r.end(), p) == r.end()) r.push_back(p);
  };
  if (alvo.contains("porta_web"))
    if (auto p = porta_valida(alvo["porta_web"])) juntar(*p);
  for (int p : portas(alvo)) juntar(p);
  for (int p : PORTAS_FALLBACK) juntar(p);
  return r;
}

// Runs two tasks side by side: number 0 sends the echo, number 1 waits FOLGA_TCP and then tries
// the ports. They share basta, through which an echo answer ends the waiting or the connections in
// flight. ip, lista and the results live in this coroutine's frame, which outlasts both tasks
// because it awaits them.
asio::awaitable<Checagem> checar(rede::Motor& m, const Json& alvo) {
  const std::string ip = texto(alvo, "ip");
  const std::vector<int> lista = portas_checagem(alvo);
  std::optional<double> latencia;
  bool aceitou = false;
  rede::Corte basta;  // cut once the echo answered: the connections cannot change the outcome
  co_await rede::em_paralelo(m, 2, 2, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 0) {
      // The echo is not given basta, so a port that accepts first does not end its wait: an answer
      // that comes later, within the time-out, still supplies the latency.
      latencia = co_await rede::ping(m, ip, TIMEOUT_PING);
      if (latencia) basta.cortar();
      co_return;
    }
    {
      // The pause is tied to basta, so an echo answered after 3 ms ends it at once instead of
      // holding the check for the full 50 ms.
      rede::Prazo folga(m, FOLGA_TCP, &basta);
      co_await folga.esperar();
    }
    if (basta.cortado()) co_return;
    aceitou = co_await alguma_porta(m, ip, lista, basta);
  });
  Checagem r;
  // A target reached by TCP alone is ok but has no latency.
  r.ok = latencia.has_value() || aceitou;
  r.latencia_ms = latencia;
  co_return r;
}

std::string dia_mes_hora(tempo::Instante t) {
  const std::string iso = tempo::iso8601(t);  // yyyy-mm-ddTHH:MM:SS
  // Cuts by fixed position: "2024-05-07T14:03:09" gives "07/05 14:03:09".
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + " " + iso.substr(11);
}

std::string data_hora_segundos(tempo::Instante t) {
  const std::string iso = tempo::iso8601(t);
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11);
}

// Builds the sort keys once per row, sorts them together with the row indexes and then moves the
// rows into place, so the JSON is not read again at each comparison.
void ordenar_linhas(std::vector<Json>& linhas) {
  struct Chave {
    bool online;
    std::string grupo;
    std::string nome;
  };
  std::vector<std::pair<Chave, std::size_t>> chaves;
  chaves.reserve(linhas.size());
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const Json& l = linhas[i];
    std::string grupo = texto(l, "grupo_nome");
    // "~" has a higher code than the ASCII letters and digits, so rows without a group come after
    // groups whose names start with one of those.
    chaves.push_back({{flag(l, "online"), grupo.empty() ? std::string("~") : grupo,
                       texto_util::minusculas_utf8(texto(l, "nome"))},
                      i});
  }
  std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) {
    // Two rows that differ here are settled by it alone: the one that is not online comes first,
    // whatever its group or name.
    if (a.first.online != b.first.online) return !a.first.online;
    if (a.first.grupo != b.first.grupo) return a.first.grupo < b.first.grupo;
    return a.first.nome < b.first.nome;
  });
  std::vector<Json> r;
  r.reserve(linhas.size());
  // Each index occurs once in chaves, so no row is moved from twice.
  for (const auto& [k, i] : chaves) r.push_back(std::move(linhas[i]));
  linhas = std::move(r);
}

}  // namespace detalhe

// ---- Monitor ------------------------------------------------------------------------

Monitor::Monitor(int intervalo, int falhas_para_offline)
    : intervalo_(std::max(INTERVALO_MINIMO, intervalo)), falhas_para_offline_(std::max(1, falhas_para_offline)) {}

// parar only raises the stop signal; the joins do the waiting. They are required, since destroying
// a std::thread that is still joinable terminates the program.
Monitor::~Monitor() {
  parar();
  std::lock_guard c(controle_);
  if (fio_dispositivos_.joinable()) fio_dispositivos_.join();
  if (fio_gravadores_.joinable()) fio_gravadores_.join();
}

void Monitor::definir_intervalo(int segundos) { intervalo_ = std::max(INTERVALO_MINIMO, segundos); }

std::string Monitor::projeto() const {
  std::lock_guard l(lock_);
  return projeto_;
}

void Monitor::definir_projeto(std::string nome) {
  std::lock_guard l(lock_);
  projeto_ = std::move(nome);
}

void Monitor::substituir_checagem(std::function<detalhe::Checagem(const Json&)> f) {
  std::lock_guard l(lock_);
  checagem_teste_ = std::move(f);
}

// Builds both tables without the lock and swaps them in at the end, so readers and passes are held
// up only for the exchange. Entries are keyed by chave_alvo: when two devices share a key, the
// later one in the list replaces the earlier.
void Monitor::definir_alvos(const std::vector<Dispositivo>& dispositivos,
                            const std::map<std::string, std::string>& nomes_grupos, const std::vector<Grupo>& grupos) {
  Json gravadores = Json::object();
  for (const auto& d : dispositivos) {
    const std::string gid = texto(d, "grupo");
    const std::string ip = texto(d, "ip");
    if (grupos.empty() || gid.empty() || ip.empty()) continue;
    const std::string chave = chave_alvo(d);
    auto g = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& x) { return texto(x, "id") == gid; });
    // The group names its recorder by key, not by address, so a device becomes a recorder entry
    // only if its own key equals the group's "gravador".
    if (g == grupos.end() || texto(*g, "gravador") != chave) continue;
    const std::string usuario = texto_util::aparar(texto(d, "usuario"));
    const std::string senha = texto_util::aparar(texto(d, "senha"));
    if (usuario.empty() || senha.empty()) continue;
    Json e = Json::object();
    e["chave"] = chave;
    e["ip"] = ip;
    e["mac"] = texto(d, "mac");  // the recorder the login belongs to
    e["usuario"] = usuario;
    e["senha"] = senha;
    const Json porta = d.contains("porta_web") ? d["porta_web"] : Json(nullptr);
    const std::string porta_txt = texto_porta(porta);
    // An empty or "0" port is stored as null, while the https test below works on the text form:
    // porta_web given as 443 or as "443" sets it alike.
    e["porta"] = (porta_txt.empty() || porta_txt == "0") ? Json(nullptr) : porta;
    e["https"] = porta_txt == "443" || porta_txt == "8443";
    e["grupo"] = gid;
    e["grupo_nome"] = texto(*g, "nome");
    e["nome_gravador"] = nome_exibido(d);
    gravadores[chave] = std::move(e);
  }

  Json alvos = Json::object();
  for (const auto& d : dispositivos) {
    if (texto(d, "ip").empty()) continue;
    const std::string chave = chave_alvo(d);
    Json a = Json::object();
    a["chave"] = chave;
    a["ip"] = texto(d, "ip");
    a["mac"] = texto(d, "mac");
    a["nome"] = nome_exibido(d);
    a["tipo"] = texto(d, "tipo");
    a["local"] = texto(d, "local");
    a["obs"] = texto(d, "obs_disp");
    a["fabricante"] = texto(d, "fabricante");
    a["modelo"] = texto(d, "modelo");
    a["grupo"] = texto(d, "grupo");
    auto nome_grupo = nomes_grupos.find(texto(d, "grupo"));
    a["grupo_nome"] = nome_grupo == nomes_grupos.end() ? std::string() : nome_grupo->second;
    // Copied only when present, because portas_checagem decides by the key's existence.
    if (d.contains("porta_web")) a["porta_web"] = d["porta_web"];
    a["portas"] = portas(d);
    alvos[chave] = std::move(a);
  }

  std::lock_guard l(lock_);
  // The new tables go in before the clean-up, which compares the old states with them. Recorder
  // states and channels whose recorder left are dropped here, and target statistics likewise
  // further down.
  gravadores_ = std::move(gravadores);
  for (auto it = grav_estado_.begin(); it != grav_estado_.end();)
    it = gravadores_.contains(it->first) ? std::next(it) : grav_estado_.erase(it);
  std::erase_if(canais_, [this](const auto& c) { return !gravadores_.contains(c.second.gravador); });
  alvos_ = std::move(alvos);
  for (auto it = estado_.begin(); it != estado_.end();) it = alvos_.contains(it->first) ? std::next(it) : estado_.erase(it);
  // try_emplace leaves an existing entry untouched, so known targets keep their statistics and new
  // ones start unknown.
  for (const auto& [chave, a] : alvos_.items()) estado_.try_emplace(chave);
}

std::size_t Monitor::total_alvos() const {
  std::lock_guard l(lock_);
  return alvos_.size();
}

// ---- the threads ------------------------------------------------------------------

void Monitor::iniciar() {
  // Held through the joins and the thread creation, so two concurrent calls cannot start a second
  // pair of threads.
  std::lock_guard c(controle_);
  if (rodando_) return;
  // Threads of an earlier run end at their next look at the flag; never two of a kind.
  if (fio_dispositivos_.joinable()) fio_dispositivos_.join();
  if (fio_gravadores_.joinable()) fio_gravadores_.join();
  // Must be set before the threads are created: both loops test it first and would end at once if
  // they found it false.
  rodando_ = true;
  fio_dispositivos_ = std::thread([this] { laco_dispositivos(); });
  fio_gravadores_ = std::thread([this] { laco_gravadores(); });
}

void Monitor::parar() {
  {
    // The flag changes under the mutex that pausar waits with. Otherwise a thread that had just
    // tested it, but was not yet asleep, could miss the notification and sleep out its whole
    // interval.
    std::lock_guard e(espera_);
    rodando_ = false;
  }
  acordar_.notify_all();
}

void Monitor::pausar(const std::function<int()>& duracao) {
  std::unique_lock e(espera_);
  // duracao is evaluated once, on entry, so a changed interval counts from the next pause. The
  // predicate ignores spurious wake-ups and returns at once when the stop came before the wait.
  acordar_.wait_for(e, std::chrono::seconds(duracao()), [this] { return !rodando_; });
}

void Monitor::laco_dispositivos() {
  auto seguir = [this] { return rodando_.load(); };
  while (rodando_) {
    try {
      // Exceptions must not leave the loop, as one escaping a thread's function would terminate
      // the program.
      passe(seguir);
    } catch (...) {
      // A broken pass is a pass without results; the next one tries again.
    }
    pausar([this] { return intervalo_.load(); });
  }
}

void Monitor::laco_gravadores() {
  auto seguir = [this] { return rodando_.load(); };
  while (rodando_) {
    try {
      // The switch is read at each turn: turning it off skips the rounds but leaves the thread
      // alive, so turning it on again needs no restart.
      if (canais_nvr_) rodada(seguir);
    } catch (...) {
    }
    // The larger of the two values wins: with an interval of 20 the recorders wait 30 seconds,
    // with 60 they wait 60.
    pausar([this] { return std::max(NVR_INTERVALO_MIN, intervalo_.load()); });
  }
}

void Monitor::checar_todos() {
  // The condition is always true, so the pass runs to its end even when the monitor is stopped.
  passe([] { return true; });
}

void Monitor::consultar_gravadores() {
  rodada([] { return true; });
}

void Monitor::passe(const std::function<bool()>& seguir) {
  // A second caller waits here for the pass in progress, then runs its own.
  std::lock_guard uma(uma_passada_);
  std::vector<Json> lista;
  std::function<detalhe::Checagem(const Json&)> checagem_teste;
  {
    std::lock_guard l(lock_);
    // Copies the targets, so definir_alvos can replace the table while the checks are still
    // running.
    for (const auto& [chave, a] : alvos_.items()) lista.push_back(a);
    checagem_teste = checagem_teste_;
  }
  rede::Motor motor;
  motor.rodar([&]() -> asio::awaitable<void> {
    co_await rede::em_paralelo(motor, lista.size(), CHECAGENS_SIMULTANEAS, [&](std::size_t i) -> asio::awaitable<void> {
      // After a stop, checks that have not begun return here without touching any statistics.
      if (!seguir()) co_return;
      detalhe::Checagem c;
      if (checagem_teste)
        c = checagem_teste(lista[i]);
      else
        c = co_await detalhe::checar(motor, lista[i]);
      const auto t = tempo::agora();
      // Taken only after the awaited check has finished: holding the mutex across a suspension
      // would block readers and the other checks for as long as the network takes.
      std::lock_guard l(lock_);
      // The target may have been removed during the check. Looking it up with find, rather than
      // creating it, drops such a result.
      auto it = estado_.find(texto(lista[i], "chave"));
      if (it != estado_.end()) detalhe::transicao(it->second, c.ok, c.latencia_ms, t, falhas_para_offline_);
    });
  }());
  ++passes_;
}

void Monitor::rodada(const std::function<bool()>& seguir) {
  std::lock_guard uma(uma_rodada_);
  std::vector<Json> entradas;
  {
    std::lock_guard l(lock_);
    for (const auto& [chave, e] : gravadores_.items()) entradas.push_back(e);
  }
  for (const auto& e : entradas) {
    // Recorders are asked one after another. A round stopped here returns before rodadas_ is
    // raised, so it is not counted.
    if (!seguir()) return;
    consultar(e, seguir);
  }
  ++rodadas_;
}

// The caller must hold lock_. The pointer leads into the canais_ vector, so adding or erasing
// channels can invalidate it.
Monitor::Canal* Monitor::canal_de(const std::string& chave) {
  for (auto& [k, c] : canais_)
    if (k == chave) return &c;
  return nullptr;
}

// Asks one recorder for its channels and stores the answer, taking lock_ in short stretches around
// the network calls. Each stretch after a call first tests ainda_listado, since definir_alvos may
// have removed the recorder meanwhile. Failures end in the recorder's state and do not propagate
// to rodada, so the next recorder still gets its turn.
void Monitor::consultar(const Json& entrada, const std::function<bool()>& seguir) {
  const std::string chave = texto(entrada, "chave");
  const double agora = segundos_relogio(tempo::agora());
  bool sem_modelo = false;
  {
    std::lock_guard l(lock_);
    if (!gravadores_.contains(chave)) return;  // left the list since the round began
    auto& st = grav_estado_[chave];
    // Still within the wait set by an earlier error, so the recorder is not contacted at all.
    if (agora < st.proxima) return;
    sem_modelo = st.modelo.empty();
  }
  // The recorder may have left the list while it was being asked: then nothing is kept.
  auto ainda_listado = [&] { return gravadores_.contains(chave) && grav_estado_.count(chave); };
  try {
    intelbras::GravadorIntelbras g(texto(entrada, "ip"), texto(entrada, "usuario"), texto(entrada, "senha"),
                                   entrada["porta"], flag(entrada, "https"));
    // Lets a request in progress notice a stop of the monitor instead of running to its end.
    g.definir_interrupcao([&seguir] { return !seguir(); });
    // The stored login is this recorder's own: by Basic only while its address shows its MAC.
    if (!texto(entrada, "mac").empty()) g.permitir_basic_para(texto(entrada, "mac"));
    if (sem_modelo) {
      Json id = g.info();
      std::lock_guard l(lock_);
      if (!ainda_listado()) return;
      auto& st = grav_estado_[chave];
      // "?" stands for a recorder that gave no model. Being non-empty, it keeps later rounds from
      // asking for the identification again.
      st.modelo = texto(id, "modelo").empty() ? std::string("?") : texto(id, "modelo");
      st.serial = texto(id, "serial");
    }
    // The lock taken for the model has already been released at the end of its block, so this
    // request too runs without it.
    const std::vector<Json> canais = g.canais();
    const auto t = tempo::agora();
    std::lock_guard l(lock_);
    if (!ainda_listado()) return;
    auto& st = grav_estado_[chave];
    st.erro.clear();
    st.falhas = 0;
    std::set<std::string> vistos;
    for (const auto& linha : canais) {
      // A row without a channel number becomes channel 0, with a key ending in "-CH00".
      const int numero = static_cast<int>(inteiro(linha, "canal").value_or(0));
      const std::string chave_c = chave_canal(chave, numero);
      vistos.insert(chave_c);
      Canal* c = canal_de(chave_c);
      // emplace_back may move the vector's elements, so c is valid only within this turn of the
      // loop and is looked up afresh in the next.
      if (!c) c = &canais_.emplace_back(chave_c, Canal{}).second;
      c->gravador = chave;
      c->canal = numero;
      c->nome = texto(linha, "nome");
      c->ip_camera = texto(linha, "ip");
      c->origem = texto(linha, "origem");
      c->grupo = texto(entrada, "grupo");
      c->grupo_nome = texto(entrada, "grupo_nome");
      c->ip_gravador = texto(entrada, "ip");
      // A state the recorder could not tell counts for nothing.
      if (linha.contains("online") && linha["online"].is_boolean())
        detalhe::transicao(c->estado, linha["online"].get<bool>(), std::nullopt, t, falhas_para_offline_);
    }
    // Channels of this recorder that the answer no longer lists are removed with their statistics;
    // an empty answer removes all of them. Other recorders' channels are left alone.
    std::erase_if(canais_, [&](const auto& c) { return c.second.gravador == chave && !vistos.count(c.first); });
  } catch (const intelbras::ErroGravador& e) {
    // Stopped halfway: the request was cut by us, not failed by the recorder.
    if (!seguir()) return;
    const std::string texto_erro = e.what();
    // The kind of error is told from its text, so changing the wording of these messages changes
    // how long the recorder is left alone.
    const bool definitivo = texto_util::contem(texto_erro, "401") || texto_util::contem(texto_erro, "suporte") ||
                            texto_util::contem(texto_erro, "não suportado") ||
                            texto_util::comeca_com(texto_erro, intelbras::INICIO_ERRO_BASIC);
    // Leaving the try block has already released any lock taken inside it, so locking again here
    // cannot deadlock.
    std::lock_guard l(lock_);
    if (!ainda_listado()) return;
    auto& st = grav_estado_[chave];
    st.erro = texto_erro;
    ++st.falhas;
    // A definitive error puts the next request NVR_ESPERA_ERRO (600) seconds after the start of
    // this one; with any other, proxima is already due at the next round.
    st.proxima = definitivo ? agora + NVR_ESPERA_ERRO : agora;
    // With falhas_para_offline at 2, the first passing error leaves the channels as they were and
    // the second makes them unknown rather than offline, since a silent recorder says nothing
    // about its cameras. Their counters and desde remain.
    if (!definitivo && st.falhas >= falhas_para_offline_)
      for (auto& [k, c] : canais_)
        if (c.gravador == chave) {
          c.estado.online.reset();
          c.estado.latencia.reset();
        }
  } catch (const std::exception& e) {
    std::lock_guard l(lock_);
    if (!ainda_listado()) return;
    auto& st = grav_estado_[chave];
    st.erro = std::string("erro inesperado: ") + e.what();
    // Unexpected errors wait as long as definitive ones, but do not count in falhas and leave the
    // channel states unchanged.
    st.proxima = agora + NVR_ESPERA_ERRO;
  }
}

// ---- readers ----------------------------------------------------------------------

std::vector<Json> Monitor::snapshot_sem_trava(tempo::Instante agora) const {
  // The caller must hold lock_, as targets, channels and their states are read together. The rows
  // are copies and stay valid after it is released.
  std::vector<Json> linhas;
  linhas.reserve(alvos_.size() + canais_.size());
  for (const auto& [chave, a] : alvos_.items()) {
    auto it = estado_.find(chave);
    const detalhe::EstadoChecagem vazio;
    const auto& e = it == estado_.end() ? vazio : it->second;
    Json l = Json::object();
    for (auto campo : {"chave", "ip", "mac", "nome", "tipo", "local", "obs", "fabricante", "modelo", "grupo", "grupo_nome"})
      l[campo] = texto(a, campo);
    colunas_estado(l, e, agora, true);
    linhas.push_back(std::move(l));
  }
  for (const auto& [chave, c] : canais_) {
    Json l = Json::object();
    l["chave"] = chave;
    // A channel whose camera address is unknown shows the recorder's address instead.
    l["ip"] = !c.ip_camera.empty() ? c.ip_camera : c.ip_gravador;
    l["mac"] = "";
    // Channel 3 named "Entrada" reads "Entrada (canal 3)"; without a name it reads "Canal (canal
    // 3)".
    l["nome"] = (c.nome.empty() ? std::string("Canal") : c.nome) + " (canal " + std::to_string(c.canal) + ")";
    l["tipo"] = TIPO_CANAL;
    l["grupo"] = c.grupo;
    l["grupo_nome"] = c.grupo_nome;
    colunas_estado(l, c.estado, agora, false);
    l["canal"] = c.canal;
    l["gravador_ip"] = c.ip_gravador;
    // True only for a channel known to be offline; an unknown one gets a null message.
    if (c.estado.online == false)
      l["mensagem"] = "Gravador " + c.ip_gravador + ": canal " + std::to_string(c.canal) + " sem vídeo/desconectado";
    else
      l["mensagem"] = nullptr;
    linhas.push_back(std::move(l));
  }
  return linhas;
}

std::vector<Json> Monitor::snapshot() const {
  const auto agora = tempo::agora();
  std::vector<Json> linhas;
  {
    std::lock_guard l(lock_);
    linhas = snapshot_sem_trava(agora);
  }
  // Sorting works on the copied rows, so it needs no lock and does not hold up the checks.
  detalhe::ordenar_linhas(linhas);
  return linhas;
}

namespace {
Json resumo_de(const std::vector<Json>& linhas) {
  long long online = 0, offline = 0, pendentes = 0;
  for (const auto& l : linhas) {
    const Json& v = l["online"];
    // Null means not yet decided and counts as pending, so the three counters always add up to the
    // total.
    if (v.is_boolean())
      (v.get<bool>() ? online : offline)++;
    else
      ++pendentes;
  }
  Json r = Json::object();
  r["total"] = linhas.size();
  r["online"] = online;
  r["offline"] = offline;
  r["pendentes"] = pendentes;
  return r;
}
}  // namespace

Json Monitor::resumo() const { return resumo_de(snapshot()); }

Json Monitor::status_remoto() const {
  const auto agora = tempo::agora();
  std::vector<Json> linhas;
  std::string projeto;
  {
    std::lock_guard l(lock_);
    // The rows and the project name are taken under one lock, and both timestamps come from the
    // same instant as the rows.
    linhas = snapshot_sem_trava(agora);
    projeto = projeto_;
  }
  detalhe::ordenar_linhas(linhas);
  Json doc = Json::object();
  doc["aplicacao"] = APLICACAO;
  doc["projeto"] = projeto;
  doc["gerado_em"] = detalhe::data_hora_segundos(agora);
  doc["gerado_em_iso"] = tempo::iso8601(agora);
  doc["intervalo_s"] = intervalo_.load();
  doc["monitorando"] = rodando_.load();
  // Must come before the rows are moved into the document on the next line, which leaves linhas
  // without its contents.
  doc["resumo"] = resumo_de(linhas);
  doc["dispositivos"] = std::move(linhas);
  return doc;
}

std::vector<Json> Monitor::gravadores_status() const {
  std::lock_guard l(lock_);
  std::vector<Json> r;
  for (const auto& [chave, e] : gravadores_.items()) {
    // A recorder not yet asked has no state, so its model and error are reported as empty strings.
    auto st = grav_estado_.find(chave);
    Json g = Json::object();
    g["gravador"] = texto(e, "nome_gravador");
    g["ip"] = texto(e, "ip");
    g["grupo_nome"] = texto(e, "grupo_nome");
    g["modelo"] = st == grav_estado_.end() ? std::string() : st->second.modelo;
    const std::string& dele = chave;
    g["canais"] = std::count_if(canais_.begin(), canais_.end(), [&dele](const auto& c) { return c.second.gravador == dele; });
    g["erro"] = st == grav_estado_.end() ? std::string() : st->second.erro;
    r.push_back(std::move(g));
  }
  return r;
}

}  // namespace oskel::monitor
