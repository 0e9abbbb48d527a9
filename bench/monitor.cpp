// make bench: the live monitor and its local status server under load. bench/monitor.sh runs
// it inside a network namespace of its own holding 300 devices: 270 that answer (addresses
// on the namespace's loopback) and 30 that are silent (behind a link whose far end answers
// nothing), so every packet stays in the namespace.
//
//   bench_monitor passagens ROTULO   the time of one monitor pass over the 300 (three passes)
//   bench_monitor servidor           the local server with 1,000 concurrent clients (wrk, 10 s
//                                    on /status twice and on /health): requests per second,
//                                    errors, the server's resident memory before, during, after
//   bench_monitor porta80            holds port 80 of every address until it is ended
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/monitoramento/monitor.hpp"
#include "core/monitoramento/remoto.hpp"
#include "plataforma/plataforma.hpp"

using namespace oskel;
using namespace std::chrono_literals;

namespace {

constexpr int VIVOS = 270;
constexpr int MUDOS = 30;

std::string ip_vivo(int i) { return "10.98." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }
std::string ip_mudo(int i) { return "10.98.9." + std::to_string(10 + i); }

std::vector<Dispositivo> dispositivos() {
  std::vector<Dispositivo> r;
  for (int i = 0; i < VIVOS + MUDOS; ++i) {
    Dispositivo d = Json::object();
    d["ip"] = i < VIVOS ? ip_vivo(i) : ip_mudo(i - VIVOS);
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02X:%02X", i / 256, i % 256);
    d["mac"] = mac;
    d["apelido"] = "Câmera " + std::to_string(i + 1);
    d["tipo"] = "Câmera IP";
    d["local"] = "Bloco " + std::to_string(i % 8 + 1);
    d["portas"] = {80, 554};
    r.push_back(d);
  }
  return r;
}

long rss_kb() {
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  return 0;
}

long pico_kb() {
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind("VmHWM:", 0) == 0) return std::stol(linha.substr(6));
  return 0;
}

// Three passes; prints each and the online count of the last.
void medir_passes(const char* rotulo, monitor::Monitor& m) {
  std::vector<double> tempos;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    m.checar_todos();
    tempos.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  auto resumo = m.resumo();
  std::sort(tempos.begin(), tempos.end());
  std::printf("  %-48s %6.2f s (mín %.2f, máx %.2f)  %lld online, %lld offline, pico %.0f MB\n", rotulo, tempos[1],
              tempos[0], tempos[2], resumo["online"].get<long long>(), resumo["offline"].get<long long>(),
              pico_kb() / 1024.0);
  std::fflush(stdout);
}

// wrk against one route; prints its figures and the server's memory around it.
void carga(const remoto::Publicador& pub, const char* rota) {
  const std::string url = "http://127.0.0.1:" + std::to_string(pub.porta()) + rota;
  std::atomic<bool> fim{false};
  std::atomic<long> maximo{0};
  const long antes = rss_kb();
  std::thread amostras([&] {
    while (!fim) {
      maximo = std::max(maximo.load(), rss_kb());
      std::this_thread::sleep_for(100ms);
    }
  });
  auto r = plataforma::executar({"wrk", "-t4", "-c1000", "-d10s", "--timeout", "5s", url}, 60s);
  fim = true;
  amostras.join();
  std::this_thread::sleep_for(3s);  // idle keep-alive connections close, their threads end
  const long depois = rss_kb();
  std::smatch m;
  std::string rps = std::regex_search(r.saida, m, std::regex(R"(Requests/sec:\s*([0-9.]+))")) ? m[1].str() : "?";
  std::string total = std::regex_search(r.saida, m, std::regex(R"((\d+) requests in)")) ? m[1].str() : "?";
  std::string erros = std::regex_search(r.saida, m, std::regex(R"(Socket errors:[^\n]*)")) ? m[0].str() : "Socket errors: 0";
  std::string n2xx = std::regex_search(r.saida, m, std::regex(R"(Non-2xx or 3xx responses:\s*(\d+))")) ? m[1].str() : "0";
  std::string lat = std::regex_search(r.saida, m, std::regex(R"(Latency\s+(\S+)\s+(\S+)\s+(\S+))"))
                        ? "latência média " + m[1].str() + ", máx " + m[3].str()
                        : "";
  if (!r.iniciou) {
    std::printf("  %-10s indisponível: wrk não está instalado (scripts/dependencias.sh)\n", rota);
    return;
  }
  std::printf("  %-10s 1.000 clientes, 10 s: %s pedidos/s (%s pedidos), %s respostas não-2xx, %s; %s\n", rota,
              rps.c_str(), total.c_str(), n2xx.c_str(), erros.c_str(), lat.c_str());
  std::printf("  %-10s memória do servidor: antes %.1f MB, máximo durante %.1f MB, 3 s depois %.1f MB\n", "",
              antes / 1024.0, maximo / 1024.0, depois / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  plataforma::elevar_limite_descritores();
  const auto lista = dispositivos();
  if (modo == "passagens" && argc > 2) {
    monitor::Monitor m;
    m.definir_alvos(lista);
    medir_passes(argv[2], m);
    return 0;
  }
  if (modo == "porta80") {
    // Port 80 of every live address accepts: found by TCP once the echo had its second.
    remoto::Publicador porta80([] { return Json::object(); }, 80);
    porta80.iniciar_http();
    for (;;) std::this_thread::sleep_for(1h);  // until the script ends it
  }
  if (modo == "servidor") {
    monitor::Monitor m;
    m.definir_alvos(lista);
    m.checar_todos();
    std::printf("  documento de %zu bytes (%zu linhas)\n", json_para_texto(m.status_remoto()).size(), lista.size());
    remoto::Publicador pub([&m] { return m.status_remoto(); }, 0);
    pub.iniciar_http();
    carga(pub, "/status");
    carga(pub, "/status");  // again: the memory comes back to the same level
    carga(pub, "/health");
    pub.parar_http();
    return 0;
  }
  std::fprintf(stderr, "uso: bench_monitor passagens ROTULO | servidor | porta80 (por bench/monitor.sh)\n");
  return 2;
}
