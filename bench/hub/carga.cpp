// Load on oskel-hub from many simulated sites, loopback only (bench/hub.sh drives it).
//
//   bench_carga_hub preparar --banco URL --locais N --chaves ARQ
//       N sites (plus one of 300 devices) registered by code, their keys in ARQ, and the
//       dashboard account "bench"
//   bench_carga_hub rodar --hub http://127.0.0.1:PORTA --chaves ARQ --duracao S [--periodo 60]
//       [--fios 64] [--troca 0.0005]
//       every site pushes a realistic status document every PERIODO seconds (phases spread
//       over the period, a new connection per push as the agent makes), devices changing
//       state with probability TROCA per push; meanwhile the dashboard asks for the 300-device
//       site's page every second. Prints the figures, and one JSON line at the end.
//   bench_carga_hub tamanhos --banco URL
//       bytes per table (JSON)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"
#include "hub/armazem.hpp"

namespace {

using namespace oskel;
using namespace oskel::central;
using Relogio = std::chrono::steady_clock;

// Two places lean on this number: forma() gives it to site 0, and the dashboard thread counts an
// error when that site's page lists another number of devices. That works because site 0 has no
// channels, which would come in the same list.
constexpr int DISPOSITIVOS_GRANDE = 300;

// The search starts at argv[2], after the action, and stops one short of the end so argv[i + 1]
// exists: a name left last on the line gives the default. The first match wins.
std::string opcao(int argc, char** argv, const std::string& nome, const std::string& padrao = "") {
  for (int i = 2; i + 1 < argc; ++i)
    if (argv[i] == nome) return argv[i + 1];
  return padrao;
}

// How many devices and recorder channels site i has: 10 to 60 devices (35 on average), a
// third of the sites with a recorder of 8 or 16 channels; the first site is the large one
// (it pushes first, so the dashboard has it from the start).
struct Forma {
  // The channels come after the devices, in Site::online as in the document.
  int dispositivos, canais;
};
// A pure function of the index, so rodar rebuilds the forms without finding them in the key file.
// Site 1 has 10 + 7919 % 51 = 24 devices and no recorder; site 3 has 10 + 23757 % 51 = 52 devices.
Forma forma(std::size_t i) {
  if (i == 0) return {DISPOSITIVOS_GRANDE, 0};
  int d = 10 + static_cast<int>((i * 7919) % 51);
  // Multiples of 3 have the recorder and their parity sets its size: site 3 gets 16 channels, site
  // 6 gets 8.
  int c = i % 3 == 0 ? (i % 2 ? 16 : 8) : 0;
  return {d, c};
}

// Indexed by d % 8, as LUGARES is, and FABRICANTES by d % 6: a change in a table's length needs
// its modulus changed too. The repeated camera makes three devices in eight cameras.
const char* TIPOS[] = {"Câmera IP", "Câmera IP", "Câmera IP", "NVR", "Terminal Facial", "Controle de Acesso",
                       "Interfone / Porteiro IP", "Switch"};
const char* FABRICANTES[] = {"Hikvision", "Intelbras", "Dahua", "Axis", "Uniview", "Control iD"};
const char* LUGARES[] = {"Garagem", "Portaria", "Hall social", "Piscina", "Elevador", "Guarita", "Rampa", "Playground"};

struct Site {
  std::string chave;
  Forma f;
  // One state per device, then one per channel. A char and not a bool, because vector<bool> has no
  // elements that rodar could flip through a reference.
  std::vector<char> online;
};

// The status document as the agent sends it (the monitor's rows and summary, then the
// agent's additions), made as text.
std::string documento(const Site& s, std::size_t indice, std::mt19937& rng) {
  std::string r;
  // Only a guess to spare reallocations: about 420 bytes a row and 600 for the rest, so 126,600
  // for the large site.
  r.reserve(static_cast<std::size_t>(s.f.dispositivos + s.f.canais) * 420 + 600);
  int online = 0, offline = 0;
  for (char o : s.online) (o ? online : offline)++;
  // The times are fixed text, so two documents of one site differ only in states, their counts and
  // messages, and latencies.
  r += R"({"aplicacao":"Oskel Scanner","projeto":"Condomínio )" + std::to_string(indice) +
       R"(","gerado_em":"03/01/2027 10:00:00","gerado_em_iso":"2027-01-03T10:00:00","intervalo_s":60,"monitorando":true,)";
  r += R"("resumo":{"total":)" + std::to_string(s.online.size()) + R"(,"online":)" + std::to_string(online) +
       R"(,"offline":)" + std::to_string(offline) + R"(,"pendentes":0},"dispositivos":[)";
  std::uniform_real_distribution<double> lat(0.2, 9.0);
  for (int d = 0; d < s.f.dispositivos; ++d) {
    if (d) r += ',';
    char mac[32];
    // The site's low byte goes first here, while the address below puts the high one first: device
    // 5 of site 300 is C056E32C0105 at 10.1.44.7.
    std::snprintf(mac, sizeof mac, "C056E3%02X%02X%02X", static_cast<unsigned>(indice % 256),
                  static_cast<unsigned>(indice / 256 % 256), static_cast<unsigned>(d));
    auto ip = "10." + std::to_string(indice / 256 % 256) + "." + std::to_string(indice % 256) + "." + std::to_string(d + 2);
    bool on = s.online[static_cast<std::size_t>(d)];
    const char* tipo = TIPOS[d % 8];
    r += R"({"chave":")" + std::string(mac) + R"(","ip":")" + ip + R"(","mac":")" + mac + R"(","nome":")" + tipo + " " +
         std::to_string(d + 1) + " - " + LUGARES[d % 8] + R"(","tipo":")" + tipo + R"(","local":")" + LUGARES[d % 8] +
         R"(","obs":"","fabricante":")" + FABRICANTES[d % 6] + R"(","modelo":"DS-2CD2143G2-I","grupo":"","grupo_nome":"",)";
    // std::to_string writes six decimals and the cut keeps three, as in 3.141. An offline device
    // has null and draws nothing from rng.
    r += R"("online":)" + std::string(on ? "true" : "false") + R"(,"latencia_ms":)" +
         (on ? std::to_string(lat(rng)).substr(0, 5) : std::string("null")) +
         R"(,"no_estado_ha_s":3600,"ultimo_ok":"03/01 09:59:00","disponibilidade_pct":99.5,"checagens":1440})";
  }
  for (int c = 0; c < s.f.canais; ++c) {
    r += ',';
    // Channel c has its state after those of all the devices.
    bool on = s.online[static_cast<std::size_t>(s.f.dispositivos + c)];
    auto n = std::to_string(c + 1);
    // The zero keeps two digits in the key: c = 0 gives CH01, c = 9 gives CH10. The J delimiter is
    // needed because the text itself holds a parenthesis followed by a quote, which would end a
    // plain raw string.
    r += R"({"chave":"NVR)" + std::to_string(indice) + "-CH" + (c < 9 ? "0" : "") + n + R"(","ip":"10.1.1.)" + n +
         R"(","mac":"","nome":"Canal )" + n + " (canal " + n + R"J()","tipo":"Câmera (canal do gravador)","grupo":"g1",)J";
    r += R"("grupo_nome":"Portaria","online":)" + std::string(on ? "true" : "false") +
         R"(,"latencia_ms":null,"no_estado_ha_s":600,"ultimo_ok":"03/01 09:59:00","disponibilidade_pct":98.0,"checagens":1440,"canal":)" +
         n + R"(,"gravador_ip":"10.1.1.250","mensagem":)" +
         (on ? std::string("null") : R"("Gravador 10.1.1.250: canal )" + n + R"( sem vídeo/desconectado")") + "}";
  }
  // Closes the device list. The inventory total below counts the devices plus five and leaves the
  // channels out: site 3 says 57.
  r += R"(],"versao":"9.3.0","config_aplicada":0,"agente_config":{"intervalo":60,"inventario_horas":24,"redes":"",)";
  r += R"("canais_nvr":true,"so_cftv":true,"auto_inventario":true},"inventario_total":)" +
       std::to_string(s.f.dispositivos + 5) + R"(,"disco":{"total":512000000000,"livre":200000000000}})";
  return r;
}

// Takes a copy, so sorting leaves the caller's samples in order. The index is p times the count,
// cut to a whole number and held to the last one: of 150 values, p99 is v[148] and p = 1.0 gives
// v[149], the largest. No samples give 0.
double percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size())));
  return v[i];
}

// Eight threads share out the sites; each site is created, given a code, and registered with it
// for its key. The file is written after the joins, in index order whatever order the threads
// finished in.
int preparar(int argc, char** argv) {
  auto url = opcao(argc, argv, "--banco");
  auto n = static_cast<std::size_t>(std::stoul(opcao(argc, argv, "--locais", "100")));
  auto arquivo = opcao(argc, argv, "--chaves", "chaves.txt");
  OpcoesArmazem o;
  o.pasta_documentos = std::filesystem::temp_directory_path();
  o.prefixo_chave = OSKEL_HUB_PREFIXO_CHAVE;
  Armazem a(Banco::abrir(url, 8), o);
  // Made before the threads start, as they issue the codes under this account. rodar logs in with
  // the same name and password, so the two places must change together.
  a.criar_conta("bench", "senha-do-bench");
  // Sized up front, with slot 0 for the large site, so each thread writes to its own elements
  // without a lock and nothing is moved under another.
  std::vector<std::string> chaves(n + 1);
  std::vector<std::int64_t> ids(n + 1);
  std::atomic<std::size_t> proximo{0};
  std::vector<std::thread> fios;
  for (int t = 0; t < 8; ++t)
    fios.emplace_back([&] {
      // The increment hands out the old value, so no two threads get the same number. With
      // --locais 100 they take 0 to 100, which makes 101 sites.
      for (std::size_t i; (i = proximo++) <= n;) {
        auto nome = i == 0 ? std::string("Condomínio Grande (300 equipamentos)") : "Condomínio " + std::to_string(i);
        ids[i] = a.criar_local({nome, "Rua " + std::to_string(i), "", "Síndico " + std::to_string(i)});
        auto c = a.emitir_codigo(ids[i], "bench");
        chaves[i] = a.registrar(c.codigo, "pc-" + std::to_string(i), "9.3.0", "").chave;
      }
    });
  for (auto& f : fios) f.join();
  std::ofstream out(arquivo);
  // The line's position is the site's index when rodar reads the file: reordering the lines would
  // change the forms and which site the dashboard opens. Id and key are split at blanks there.
  for (std::size_t i = 0; i <= n; ++i) out << ids[i] << " " << chaves[i] << "\n";
  std::cerr << "preparados " << n + 1 << " locais\n";
  return 0;
}

int tamanhos(int argc, char** argv) {
  auto b = Banco::abrir(opcao(argc, argv, "--banco"), 1);
  Json r = Json::object();
  b->leitura([&](Conexao& c) {
    if (c.dialeto() == Dialeto::postgresql) {
      // The PostgreSQL function counts a table's indexes and TOAST data with it.
      auto t = c.executar(
          "SELECT relname, pg_total_relation_size(relid) FROM pg_catalog.pg_statio_user_tables ORDER BY relname");
      for (const auto& l : t.linhas) r[l.texto(0)] = l.inteiro(1);
      r["_banco"] = c.executar("SELECT pg_database_size(current_database())").linhas.at(0).inteiro(0);
    } else {
      // dbstat exists only in an SQLite built with it. Without it the query fails, the sizes per
      // table are left out, and the total below is still given.
      try {
        // Each table with its indexes.
        auto t = c.executar(
            "SELECT COALESCE(m.tbl_name, s.name), SUM(s.pgsize) FROM dbstat s LEFT JOIN sqlite_master m ON m.name = s.name "
            "GROUP BY 1");
        // An index has its table as tbl_name in sqlite_master, so its pages add to that table's
        // sum; a name not listed there, such as sqlite_master's own, stands for itself.
        for (const auto& l : t.linhas) r[l.texto(0)] = l.inteiro(1);
      } catch (const ErroBanco&) {
      }
      // Pages times page size is the whole database, free pages included: 1000 pages of 4096 bytes
      // make 4,096,000.
      auto p = c.executar("PRAGMA page_count").linhas.at(0).inteiro(0);
      auto s = c.executar("PRAGMA page_size").linhas.at(0).inteiro(0);
      r["_banco"] = p * s;
    }
  });
  std::cout << r.dump() << "\n";
  return 0;
}

// One set per kind of request, times in milliseconds. Writers hold m; the report reads without it,
// once the threads have been joined.
struct Amostras {
  std::mutex m;
  std::vector<double> latencias, atrasos;
  std::map<int, std::size_t> status;
  std::size_t erros = 0;
  std::string ultimo_erro;
};

// The pushes follow a timetable fixed at the start, not the pace of the replies: a slow hub shows
// as delay and latency instead of quietly lowering the load asked for.
int rodar(int argc, char** argv) {
  auto hub = opcao(argc, argv, "--hub", "http://127.0.0.1:8080");
  auto duracao = std::chrono::seconds(std::stoi(opcao(argc, argv, "--duracao", "180")));
  auto periodo = std::chrono::milliseconds(static_cast<int>(1000 * std::stod(opcao(argc, argv, "--periodo", "60"))));
  int nfios = std::stoi(opcao(argc, argv, "--fios", "64"));
  double troca = std::stod(opcao(argc, argv, "--troca", "0.0005"));
  // Only the port is taken from the URL, as the host stays loopback. It must be written out:
  // without one the last colon is the scheme's, and stoi throws on what follows.
  auto porta_pos = hub.rfind(':');
  std::string host = "127.0.0.1";
  int porta = std::stoi(hub.substr(porta_pos + 1));

  std::vector<Site> sites;
  std::vector<std::int64_t> ids;
  {
    std::ifstream in(opcao(argc, argv, "--chaves", "chaves.txt"));
    std::int64_t id;
    std::string k;
    while (in >> id >> k) {
      ids.push_back(id);
      sites.push_back({k, {}, {}});
    }
  }
  // The index has to mean the same site as in preparar. Everything starts online.
  for (std::size_t i = 0; i < sites.size(); ++i) {
    sites[i].f = forma(i);
    sites[i].online.assign(static_cast<std::size_t>(sites[i].f.dispositivos + sites[i].f.canais), 1);
  }
  std::cerr << sites.size() << " locais, um envio a cada " << periodo.count() / 1000.0 << " s por " << duracao.count()
            << " s\n";

  Amostras envio, painel, lista;
  // A second ahead, so the threads are up before the first push is due.
  auto inicio = Relogio::now() + std::chrono::seconds(1);
  auto fim = inicio + duracao;
  std::atomic<std::size_t> enviados{0}, bytes{0};
  std::vector<std::thread> fios;
  for (int t = 0; t < nfios; ++t)
    fios.emplace_back([&, t] {
      // Seeded by the thread number, so runs with the same keys, --fios and --troca go through the
      // same draws.
      std::mt19937 rng(static_cast<unsigned>(t) * 7777u + 1);
      std::uniform_real_distribution<double> sorte(0, 1);
      for (int rodada = 0;; ++rodada) {
        // Thread t has sites t, t + nfios and so on: with 64 threads, thread 0 has sites 0 and 64.
        // A site belongs to one thread, which is why its states need no lock.
        for (std::size_t i = static_cast<std::size_t>(t); i < sites.size(); i += static_cast<std::size_t>(nfios)) {
          // With 100 sites and a period of 60 s, site 25 is due 15 s into each round, so at 135 s
          // in round 2.
          auto fase = std::chrono::duration_cast<Relogio::duration>(periodo * static_cast<double>(i) / static_cast<double>(sites.size()));
          auto devido = inicio + fase + rodada * std::chrono::duration_cast<Relogio::duration>(periodo);
          // Due times only grow along a thread's own sequence, so the first one past the end
          // finishes the thread.
          if (devido >= fim) return;
          // Returns at once when the time has passed, so a late thread catches up without skipping
          // pushes.
          std::this_thread::sleep_until(devido);
          auto& s = sites[i];
          // At 0.0005, the 300 devices of the large site change 0.15 times per push on average.
          for (auto& o : s.online)
            if (sorte(rng) < troca) o = !o;
          auto corpo = documento(s, i, rng);
          // The document is already made: its cost counts as delay, while the latency covers the
          // connection, the push and the reply.
          auto antes = Relogio::now();
          httplib::Client c(host, porta);
          c.set_keep_alive(false);
          c.set_connection_timeout(10);
          c.set_read_timeout(30);
          auto r = c.Post("/functions/v1/corvexa", {{"Authorization", "Bearer " + s.chave}}, corpo,
                          "application/json; charset=utf-8");
          auto depois = Relogio::now();
          enviados++;
          bytes += corpo.size();
          std::lock_guard lk(envio.m);
          envio.latencias.push_back(std::chrono::duration<double, std::milli>(depois - antes).count());
          // How far behind its time the push left. When this grows, the generator has too few
          // threads for the load and the rate asked for was not reached.
          envio.atrasos.push_back(std::chrono::duration<double, std::milli>(antes - devido).count());
          // No reply at all, such as a refused connection or a timeout. Its time was recorded
          // above like the others.
          if (!r) {
            envio.erros++;
            envio.ultimo_erro = httplib::to_string(r.error());
          } else {
            envio.status[r->status]++;
            if (r->status != 200) {
              envio.erros++;
              envio.ultimo_erro = r->body.substr(0, 200);
            }
          }
        }
      }
    });

  // The dashboard meanwhile: the 300-device site's page and the list, once a second.
  std::thread olhar([&] {
    httplib::Client c(host, porta);
    auto s = c.Get("/api/sessao");
    if (!s) return;
    // Only the name=value part goes back to the server; attributes such as Path come after the
    // first semicolon. The login needs this cookie together with the token from the same reply.
    auto pre = s->get_header_value("Set-Cookie");
    auto token = Json::parse(s->body, nullptr, false).value("csrf_login", std::string());
    auto login = c.Post("/api/login", {{"Cookie", pre.substr(0, pre.find(';'))}, {"X-CSRF-Token", token}},
                        R"({"usuario":"bench","senha":"senha-do-bench"})", "application/json");
    if (!login || login->status != 200) {
      std::cerr << "login no painel falhou\n";
      return;
    }
    auto ck = login->get_header_value("Set-Cookie");
    httplib::Headers sessao = {{"Cookie", ck.substr(0, ck.find(';'))}};
    // The first line of the key file is the large site.
    auto grande = "/api/locais/" + std::to_string(ids.front());
    // The large site's first push is due at inicio, its phase being 0; five seconds let it arrive
    // before its page is read.
    std::this_thread::sleep_until(inicio + std::chrono::seconds(5));
    while (Relogio::now() < fim) {
      auto t0 = Relogio::now();
      auto p = c.Get("/", sessao);
      auto d = c.Get(grande, sessao);
      auto t1 = Relogio::now();
      auto l = c.Get("/api/locais", sessao);
      auto t2 = Relogio::now();
      {
        std::lock_guard lk(painel.m);
        painel.latencias.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!p || !d || p->status != 200 || d->status != 200) painel.erros++;
        if (d && d->status == 200) {
          auto j = Json::parse(d->body, nullptr, false);
          // A reply of 200 with an incomplete device list is an error too.
          if (!j.is_object() || j["dispositivos"].size() != DISPOSITIVOS_GRANDE) painel.erros++;
        }
      }
      {
        std::lock_guard lk(lista.m);
        lista.latencias.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        if (!l || l->status != 200) lista.erros++;
      }
      // Counted from the start of the turn, so readings keep to one a second; a turn that took
      // longer is followed at once by the next.
      std::this_thread::sleep_until(t0 + std::chrono::seconds(1));
    }
  });
  for (auto& f : fios) f.join();
  olhar.join();
  auto segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();

  // Failed pushes are in here too, as each attempt records a latency.
  auto n = envio.latencias.size();
  std::cout << "envios: " << n << " em " << static_cast<int>(segundos) << " s (" << static_cast<int>(n / segundos)
            << "/s), " << (bytes / std::max<std::size_t>(1, n)) / 1024 << " KB em média\n";
  std::cout << "latência do envio: mediana " << percentil(envio.latencias, 0.5) << " ms, p99 "
            << percentil(envio.latencias, 0.99) << " ms, máx " << percentil(envio.latencias, 1.0) << " ms\n";
  std::cout << "atraso sobre o horário (p99): " << percentil(envio.atrasos, 0.99) << " ms\n";
  std::cout << "erros: " << envio.erros << (envio.erros ? " (último: " + envio.ultimo_erro + ")" : "") << "\n";
  std::cout << "painel do local de 300 equipamentos (página + dados): mediana " << percentil(painel.latencias, 0.5)
            << " ms, p99 " << percentil(painel.latencias, 0.99) << " ms, máx " << percentil(painel.latencias, 1.0)
            << " ms em " << painel.latencias.size() << " leituras, " << painel.erros << " erro(s)\n";
  std::cout << "lista de todos os locais: mediana " << percentil(lista.latencias, 0.5) << " ms, p99 "
            << percentil(lista.latencias, 0.99) << " ms\n";
  Json resumo = {{"envios", n},
                 {"por_segundo", n / segundos},
                 {"bytes_medio", bytes / std::max<std::size_t>(1, n)},
                 {"mediana_ms", percentil(envio.latencias, 0.5)},
                 {"p99_ms", percentil(envio.latencias, 0.99)},
                 {"erros", envio.erros},
                 {"painel_mediana_ms", percentil(painel.latencias, 0.5)},
                 {"painel_p99_ms", percentil(painel.latencias, 0.99)},
                 {"painel_max_ms", percentil(painel.latencias, 1.0)},
                 {"painel_erros", painel.erros},
                 {"lista_mediana_ms", percentil(lista.latencias, 0.5)}};
  std::cout << "RESUMO " << resumo.dump() << "\n";
  // Errors in the pushes or in the large site's page make the run fail.
  return envio.erros == 0 && painel.erros == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string acao = argc > 1 ? argv[1] : "";
  try {
    if (acao == "preparar") return preparar(argc, argv);
    if (acao == "rodar") return rodar(argc, argv);
    if (acao == "tamanhos") return tamanhos(argc, argv);
  } catch (const std::exception& e) {
    // Bad numbers on the command line end here as well, since stoi, stoul and stod throw.
    std::cerr << "ERRO: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "uso: bench_carga_hub preparar|rodar|tamanhos ...\n";
  return 2;
}
