// One complete scan of a target text: discovery passes, the ARP table, the multicast ONVIF
// probe, one record per address (ports and identification), conflicts, and the history.
// Everything runs on one engine on the caller's thread, so the maps need no lock.
#include <algorithm>
#include <cmath>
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

constexpr std::size_t PROGRESSO_DESCOBERTA = 6;
constexpr std::size_t POOL_MINIMO_REPASSE = 24;
constexpr std::size_t IDENTIFICACAO_MIN = 4;
constexpr std::size_t IDENTIFICACAO_MAX = 24;
constexpr std::size_t ALVO_MIN_ONVIF = 4;
constexpr auto ESPERA_ONVIF = std::chrono::seconds(3);
constexpr std::size_t CAMPOS_RESERVADOS = 40;
// arping runs on the engine's blocking pool: as many at once as it has threads (each
// waits its whole second, so this sets how long the check of a large segment takes).
constexpr std::size_t ARPING_AO_MESMO_TEMPO = rede::LINHAS_BLOQUEIO;
// Enough answers to see every device of a duplicate address (rarely more than two).
constexpr int RESPOSTAS_ARPING = 3;
// The other multicast questions listen for the whole discovery, and at least this long.
constexpr auto ESCUTA_MINIMA = std::chrono::seconds(3);

using Macs = std::set<std::string>;

struct Estado {
  const OpcoesVarredura& op;
  std::vector<std::string> alvos;
  std::vector<int> portas;
  std::map<std::uint32_t, std::optional<double>> vivos;  // address → echo latency
  std::map<std::uint32_t, std::string> mac_descoberta;
  std::map<std::uint32_t, Macs> enderecos;  // the address map, in numeric order
  ponte::Multicast multicast;
  std::vector<Dispositivo> registros;
  std::vector<std::string> avisos;
  std::unordered_set<std::uint32_t> no_alvo;  // the target's addresses
  rede::Relogio::time_point inicio = rede::Relogio::now();
  std::vector<std::uint32_t> tardios;  // heard only after their discovery wait

  void progresso(std::size_t feito, std::size_t total, const std::string& texto) const {
    if (op.progresso) op.progresso(feito, total, texto);
  }
};

asio::awaitable<void> descobrir(rede::Motor& m, Estado& e) {
  const std::size_t n = e.alvos.size();
  const auto portas_tcp = portas_de_descoberta(e.portas);
  std::vector<std::string> pendentes = e.alvos;
  int ping_ms = e.op.descoberta_timeout_ping;
  double tcp_s = e.op.descoberta_timeout_tcp;
  const int passes = 1 + std::max(0, e.op.descoberta_repasses);
  const std::size_t pool = e.op.descoberta_max_workers.value_or(e.op.max_workers);

  for (int passe = 1; !pendentes.empty() && !m.cancelado(); ++passe) {
    std::vector<std::string> restam;
    std::size_t feitos = 0;
    co_await rede::em_paralelo(
        m, pendentes.size(), detalhe::pool_descoberta(pool, passe), [&](std::size_t i) -> asio::awaitable<void> {
          const std::string& ip = pendentes[i];
          Descoberta d;
          try {
            d = co_await descobrir_host_async(m, ip, portas_tcp, ping_ms, tcp_s);
          } catch (...) {
            d = {};  // a failed probe counts as not alive
          }
          if (m.cancelado()) co_return;
          ++feitos;
          auto v = ipv4::ler(ip);
          if (d.vivo && v) {
            e.vivos[*v] = d.latencia_ms;
            if (!d.mac.empty()) e.mac_descoberta[*v] = d.mac;
          } else {
            restam.push_back(ip);
          }
          const auto ativos = std::to_string(e.vivos.size());
          if (passe == 1) {
            if (feitos % PROGRESSO_DESCOBERTA == 0)
              e.progresso(
                  feitos, n,
                  "Descoberta: " + std::to_string(feitos) + "/" + std::to_string(n) + " — " + ativos + " ativos");
          } else {
            e.progresso(n, n,
                        "Reconferindo lentos (repasse " + std::to_string(passe - 1) + ") — " + ativos + " ativos, " +
                            std::to_string(restam.size()) + " restam");
          }
        });
    if (m.cancelado() || passe >= passes || restam.empty()) break;
    std::tie(ping_ms, tcp_s) = detalhe::proximas_esperas(ping_ms, tcp_s);
    ipv4::ordenar(restam);
    pendentes = std::move(restam);
  }
}

// Without the packet socket only the system's resolution answers, and it keeps the first
// MAC: every device on the local segment is asked again through arping, which hears them
// all. Where arping cannot run either, the scan says once that it could not look.
asio::awaitable<void> procurar_duplicados(rede::Motor& m, Estado& e) {
  std::vector<std::uint32_t> locais;
  for (const auto& [ip, macs] : e.enderecos)
    if (!macs.empty() && rede::no_segmento_local(m, ip)) locais.push_back(ip);
  bool sem_arping = false;
  co_await rede::em_paralelo(m, locais.size(), ARPING_AO_MESMO_TEMPO, [&](std::size_t i) -> asio::awaitable<void> {
    auto macs = co_await rede::macs_por_arping(m, ipv4::texto(locais[i]), RESPOSTAS_ARPING);
    if (!macs) {
      sem_arping = true;
      co_return;
    }
    e.enderecos[locais[i]].insert(macs->begin(), macs->end());
  });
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
  e.progresso(e.alvos.size(), e.alvos.size(), "Lendo tabela ARP do sistema...");
  for (const auto& [ip, mac] : e.mac_descoberta) e.enderecos[ip].insert(mac);
  const auto& alvo = e.no_alvo;
  auto achado_tarde = [&](std::uint32_t ip) {
    if (e.vivos.count(ip)) return;
    e.vivos[ip] = std::nullopt;
    e.tardios.push_back(ip);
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
  if (!escuta.ativa()) co_await procurar_duplicados(m, e);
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

asio::awaitable<Dispositivo> construir(rede::Motor& m, const Estado& e, std::uint32_t ip, const Macs& macs) {
  std::vector<int> portas;
  if (e.op.sondar) portas = co_await sondar_portas_async(m, ipv4::texto(ip), e.portas, e.op.timeout_porta);
  fingerprint::Identificacao id;
  id.regras = Json::object();
  if (e.op.fingerprint_completo) {
    auto ssdp = e.multicast.ssdp.find(ipv4::texto(ip));
    Json ssdp_multicast = ssdp == e.multicast.ssdp.end() ? Json::object() : ssdp->second;
    try {
      id = co_await ponte::identificar_com_anuncios(m, ipv4::texto(ip), portas, std::move(ssdp_multicast));
    } catch (...) {
      id = {};
    }
    if (!id.regras.is_object()) id.regras = Json::object();
  }
  Dispositivo d = montar_registro(e, ip, macs, std::move(portas), id.regras);
  if (e.op.fingerprint_completo) complementar(e, d, id.achados);
  co_return d;
}

asio::awaitable<void> identificar_todos(rede::Motor& m, Estado& e) {
  std::vector<std::pair<std::uint32_t, const Macs*>> lista;
  for (const auto& [ip, macs] : e.enderecos) lista.emplace_back(ip, &macs);
  const std::size_t total = std::max<std::size_t>(1, lista.size());
  const std::size_t pool = std::min(IDENTIFICACAO_MAX, std::max(IDENTIFICACAO_MIN, lista.size()));
  std::size_t feitos = 0;
  co_await rede::em_paralelo(m, lista.size(), pool, [&](std::size_t i) -> asio::awaitable<void> {
    std::optional<Dispositivo> d;
    try {
      d = co_await construir(m, e, lista[i].first, *lista[i].second);
    } catch (...) {
      d.reset();  // a record that could not be built is dropped
    }
    if (m.cancelado()) co_return;
    if (d) e.registros.push_back(std::move(*d));
    ++feitos;
    e.progresso(feitos, total, "Identificando: " + std::to_string(feitos) + "/" + std::to_string(total));
  });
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

asio::awaitable<ResultadoVarredura> executar(rede::Motor& m, Estado& e) {
  // The multicast questions go out once, at the start, and are heard while discovery runs.
  const bool multicast = e.op.fingerprint_completo && !m.cancelado() && e.alvos.size() > ALVO_MIN_ONVIF;
  const auto inicio = rede::Relogio::now();
  rede::Corte fim_da_escuta;
  co_await rede::em_paralelo(m, multicast ? 2 : 1, 2, [&](std::size_t i) -> asio::awaitable<void> {
    if (i == 1) {
      e.multicast = co_await ponte::perguntar_multicast(m, ESPERA_ONVIF, fim_da_escuta);
      co_return;
    }
    {
      rede::EscutaArp escuta(m);
      co_await descobrir(m, e);
      co_await mapear_enderecos(m, e, escuta);
    }
    const auto descartadas = rede::respostas_descartadas(m);
    if (descartadas > 0) {
      e.avisos.push_back(aviso_respostas_descartadas(descartadas));
      avisos::avisar(e.avisos.back());
    }
    if (!multicast) co_return;
    if (!m.cancelado()) e.progresso(0, 1, "Descoberta ONVIF (câmeras/DVR/NVR)...");
    const auto falta = inicio + ESCUTA_MINIMA - rede::Relogio::now();
    if (falta > rede::Duracao::zero()) co_await rede::pausa(m, falta);
    fim_da_escuta.cortar();
  });

  co_await identificar_todos(m, e);

  ResultadoVarredura r;
  {
    std::vector<std::pair<std::string, std::vector<std::string>>> mapa;
    for (const auto& [ip, macs] : e.enderecos)
      mapa.emplace_back(ipv4::texto(ip), std::vector<std::string>(macs.begin(), macs.end()));
    r.conflitos = detalhe::conflitos(mapa);
  }
  r.fora_da_faixa = detalhe::fora_da_faixa(e.multicast, [&](std::uint32_t ip) { return e.no_alvo.count(ip) > 0; });
  // What discovery gathered is in the records now: freed before the history joins them (a
  // /16 keeps tens of megabytes of it).
  e.alvos = {};
  e.vivos = {};
  e.mac_descoberta = {};
  e.enderecos = {};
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
