// What the analysis modules cost on the largest inputs they accept: a 50 MB CSV, a list
// import at its limit, a comparison and the free addresses of a /16.
#include <benchmark/benchmark.h>

#include <random>

#include "core/analise/comparador.hpp"
#include "core/base/csv.hpp"
#include "core/analise/importer.hpp"
#include "core/analise/livres.hpp"
#include "core/analise/mesclador.hpp"

namespace {

using namespace oskel;

std::string ip_de(std::uint32_t n) {
  return "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
}

std::string mac_de(std::uint32_t n) {
  char buf[13];
  std::snprintf(buf, sizeof buf, "A41437%06X", n & 0xFFFFFF);
  return buf;
}

// A spreadsheet-like CSV of about 50 MB, quoted cells included.
const std::string& csv_grande() {
  static const std::string texto = [] {
    std::string s;
    for (std::uint32_t n = 0; s.size() < (50u << 20); ++n)
      s += ip_de(n) + ";\"Câmera " + std::to_string(n) + "; portão\";Portaria;" + mac_de(n) + ";80 554\r\n";
    return s;
  }();
  return texto;
}

void BM_csv_ler_50MB(benchmark::State& st) {
  const auto& texto = csv_grande();
  for (auto _ : st) {
    std::size_t celulas = 0;
    csv::percorrer(texto, ';', [&](csv::Linha& l) {
      celulas += l.size();
      return true;
    });
    benchmark::DoNotOptimize(celulas);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * texto.size()));
}
BENCHMARK(BM_csv_ler_50MB)->Unit(benchmark::kMillisecond);

void BM_csv_escrever_65536(benchmark::State& st) {
  std::vector<csv::Linha> linhas;
  for (std::uint32_t n = 0; n < 65536; ++n)
    linhas.push_back({ip_de(n), "Câmera \"" + std::to_string(n) + "\"", "=1+1", mac_de(n)});
  for (auto _ : st) benchmark::DoNotOptimize(csv::escrever(linhas));
}
BENCHMARK(BM_csv_escrever_65536)->Unit(benchmark::kMillisecond);

// The forgiving reader at its limit: 65536 lines of `arp -a`.
void BM_importar_arp_65536(benchmark::State& st) {
  std::string texto;
  for (std::uint32_t n = 0; n < importer::LIMITE_REGISTROS; ++n)
    texto += "? (" + ip_de(n) + ") at " + mac_de(n) + " [ether] on eth0\n";
  for (auto _ : st) benchmark::DoNotOptimize(importer::importar_texto(texto));
}
BENCHMARK(BM_importar_arp_65536)->Unit(benchmark::kMillisecond);

std::vector<Dispositivo> site(std::uint32_t n, std::uint32_t deslocamento) {
  std::vector<Dispositivo> r;
  for (std::uint32_t k = 0; k < n; ++k)
    r.push_back({{"ip", ip_de(k + deslocamento)},
                 {"mac", mac_de(k)},
                 {"apelido", "cam " + std::to_string(k)},
                 {"modelo", "VIP"},
                 {"portas", {80, 554}}});
  return r;
}

// Every device moved one address: the worst case for the comparison's rows.
void BM_comparar_65534(benchmark::State& st) {
  auto antes = site(65534, 1), agora = site(65534, 2);
  for (auto _ : st) {
    auto copia = agora;
    benchmark::DoNotOptimize(comparador::comparar(antes, copia));
  }
}
BENCHMARK(BM_comparar_65534)->Unit(benchmark::kMillisecond);

void BM_mesclar_65534(benchmark::State& st) {
  auto rede = site(65534, 1), arquivo = site(65534, 1);
  for (auto& d : arquivo) d["local"] = "Rack";
  for (auto _ : st) benchmark::DoNotOptimize(mesclador::comparar(arquivo, rede));
}
BENCHMARK(BM_mesclar_65534)->Unit(benchmark::kMillisecond);

void BM_livres_barra16(benchmark::State& st) {
  auto disp = site(2000, 1);
  for (auto _ : st) {
    auto l = livres::calcular("10.0.0.0/16", disp);
    benchmark::DoNotOptimize(livres::agrupar_em_blocos(l));
    benchmark::DoNotOptimize(livres::sugerir(l, 20));
  }
}
BENCHMARK(BM_livres_barra16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
