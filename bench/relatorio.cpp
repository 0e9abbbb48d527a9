// Time and memory of the site report: the document model alone, and the whole PDF (model,
// layout, drawing, writing) for sites of 300 and 1,000 devices. Target: 1,000 devices in
// under 5 s and 300 MB. And one 200,000-character field, laid out in milliseconds.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "../tests/suporte/amostra_site.hpp"
#include "core/documentacao/report.hpp"
#include "plataforma/plataforma.hpp"
#ifdef OSKEL_COM_GUI
#include "pdf/pdf.hpp"
#endif

namespace {

using namespace oskel;

double pico_memoria_mb() {
  return static_cast<double>(oskel::plataforma::pico_memoria()) / (1024.0 * 1024.0);
}

std::vector<livres::Bloco> blocos() {
  std::vector<livres::Bloco> r;
  for (int k = 0; k < 20; ++k) {
    auto ip = "10.1.1." + std::to_string(k * 4 + 1);
    r.push_back({ip, ip, 1, "alta", ip});
  }
  return r;
}

const report::Cliente CLIENTE = {{"empresa", "Segurança Tec"}, {"nome", "Condomínio Portal do Sol"}};

void BM_Modelo(benchmark::State& estado) {
  auto devs = teste::amostra_site(static_cast<int>(estado.range(0)), 4);
  for (auto _ : estado) benchmark::DoNotOptimize(report::montar_documento(CLIENTE, devs, {}, blocos(), true));
  estado.counters["pico_MB"] = pico_memoria_mb();
}

#ifdef OSKEL_COM_GUI
void BM_PdfCompleto(benchmark::State& estado) {
  auto devs = teste::amostra_site(static_cast<int>(estado.range(0)), 4);
  auto arq = std::filesystem::temp_directory_path() / "oskel-bench-relatorio.pdf";
  pdf::garantir_aplicacao();
  for (auto _ : estado) pdf::gerar_pdf(arq, CLIENTE, devs, {}, blocos(), true);
  estado.counters["bytes_pdf"] = static_cast<double>(std::filesystem::file_size(arq));
  estado.counters["pico_MB"] = pico_memoria_mb();
  std::filesystem::remove(arq);
}

BENCHMARK(BM_PdfCompleto)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One unbroken field of 200,000 characters (a hand-edited file) in the client's data and in a
// device's: its layout must not grow with the square of its length (it took 6 to 8 s).
void BM_CampoEnorme(benchmark::State& estado) {
  const std::string enorme(static_cast<std::size_t>(estado.range(0)), 'x');
  auto devs = teste::amostra_site(10);
  devs[0]["ip"] = enorme;
  report::Cliente cliente = CLIENTE;
  cliente["tecnico"] = enorme;
  cliente["obs"] = enorme;
  auto arq = std::filesystem::temp_directory_path() / "oskel-bench-campo.pdf";
  pdf::garantir_aplicacao();
  for (auto _ : estado) pdf::gerar_pdf(arq, cliente, devs, {}, {}, false);
  estado.counters["pico_MB"] = pico_memoria_mb();
  std::filesystem::remove(arq);
}

BENCHMARK(BM_CampoEnorme)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
BENCHMARK(BM_Modelo)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
