// Discovery of a network where every address is in use, thousands at once: no live host
// may be lost to replies arriving faster than the engine reads them, as root (raw ICMP and
// the packet socket) and without privileges (the system's ping and the neighbour table),
// on the local segment and behind a gateway (where the TCP connects join in).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/base/ipv4.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/scanner.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "suporte/rede_isolada.hpp"

namespace oskel::scanner {
namespace {

constexpr std::uint32_t BASE = (198u << 24) | (19u << 16);  // 198.19.0.0/20
constexpr int NOBODY = 65534;

// Every address from `de` to `ate` (inclusive) on the peer's vp1, with the prefix given.
bool enderecos_no_vizinho(const teste::Vizinho& v, std::uint32_t de, std::uint32_t ate, int prefixo,
                          const std::filesystem::path& pasta) {
  auto lote = pasta / "enderecos.ip";
  {
    std::ofstream out(lote);
    for (auto ip = de; ip <= ate; ++ip) out << "addr add " << ipv4::texto(ip) << "/" << prefixo << " dev vp1\n";
  }
  return v.dentro("ip -batch " + lote.string());
}

struct Caso {
  const char* nome;
  std::size_t paralelo;
  bool sem_privilegio;
};

// How many of the target's addresses the scan found alive, run by a child (as nobody when
// asked); -1 when the child failed, -2 when the scan warned of dropped replies.
int vivos_achados(const std::string& alvo, const Caso& c, const std::filesystem::path& pasta) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (c.sem_privilegio && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) ::_exit(255);
    historico::detalhe::usar_arquivo(pasta / ("historico-" + std::to_string(::getpid()) + ".json"));
    OpcoesVarredura op;
    op.sondar = false;
    op.fingerprint_completo = false;
    op.descoberta_max_workers = c.paralelo;
    auto r = varrer(alvo, op);
    for (const auto& aviso : r.avisos)
      if (aviso.starts_with("O sistema descartou")) ::_exit(254);
    std::size_t n = 0;
    for (const auto& d : r.dispositivos) n += flag(d, "vivo") ? 1 : 0;
    // Exit codes hold 8 bits: the count is written down instead.
    std::ofstream(pasta / ("vivos-" + std::to_string(::getpid()))) << n;
    ::_exit(0);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado)) return -1;
  if (WEXITSTATUS(estado) == 254) return -2;
  if (WEXITSTATUS(estado) != 0) return -1;
  std::ifstream in(pasta / ("vivos-" + std::to_string(pid)));
  int n = -1;
  in >> n;
  return n;
}

const Caso CASOS[] = {
    {"root, 4096 de cada vez", 4096, false},
    {"root, 120 de cada vez", 120, false},
    {"sem privilégio, 4096 de cada vez", 4096, true},
    {"sem privilégio, 120 de cada vez", 120, true},
};

// 4,093 hosts and the scanner itself fill the /20 on one bridge.
TEST(DescobertaLarga, UmaRede20CheiaNoSegmento) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::PastaTemporaria pasta;
    std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);
    teste::Vizinho v;
    if (!v.pronto() || !teste::criar_ponte("198.19.0.1/20")) return 10;
    if (!teste::ligar(v, 1, "02:00:00:00:20:02", "198.19.0.2/20")) return 11;
    if (!enderecos_no_vizinho(v, BASE + 3, BASE + 4094, 20, pasta.caminho())) return 12;
    int passo = 20;
    for (const auto& c : CASOS) {
      int n = vivos_achados("198.19.0.0/20", c, pasta.caminho());
      if (n != 4094) {
        std::fprintf(stderr, "%s: %d vivos de 4094\n", c.nome, n);
        return passo;
      }
      ++passo;
    }
    return 0;
  }));
}

// The same hosts behind a gateway: no neighbour entries to learn, so each address costs an
// echo and, when its reply is late, the TCP connects.
TEST(DescobertaLarga, UmaRede20CheiaAtrasDoRoteador) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::PastaTemporaria pasta;
    std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::all);
    teste::Vizinho v;
    if (!v.pronto() || !teste::criar_ponte("198.19.0.1/24")) return 10;
    if (!teste::ligar(v, 1, "02:00:00:00:20:02", "198.19.0.2/24")) return 11;
    if (!enderecos_no_vizinho(v, BASE + 256, BASE + 4094, 32, pasta.caminho())) return 12;
    if (!teste::comandos("ip route add 198.19.0.0/20 via 198.19.0.2")) return 13;
    int passo = 20;
    for (const auto& c : CASOS) {
      int n = vivos_achados("198.19.1.0-198.19.15.254", c, pasta.caminho());
      if (n != 3839) {
        std::fprintf(stderr, "%s: %d vivos de 3839\n", c.nome, n);
        return passo;
      }
      ++passo;
    }
    return 0;
  }));
}

}  // namespace
}  // namespace oskel::scanner
