// The scan driver run on the simulated site: every device, MAC, port list, `vivo`,
// `latencia_ms`, conflict and offline entry against the site description.
#if __has_include("core/varredura/scanner.hpp")
#include "core/varredura/scanner.hpp"

#include <filesystem>
#include <set>

#include "core/base/paths.hpp"
#include "core/conhecimento/historico.hpp"
#include "integracao/sitio.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

std::string juntar_erros(const std::vector<std::string>& erros) {
  std::string r;
  for (const auto& e : erros) r += "\n  " + e;
  return r;
}

Json como_json(const std::vector<Dispositivo>& v) {
  Json r = Json::array();
  for (const auto& d : v) r.push_back(d);
  return r;
}

// One data folder for the whole process, holding the history the description gives: the
// scans below run in this order against it.
class VarreduraDoSitio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Sitio* s = Sitio::atual();
    if (!s) return;
    pasta_ = new PastaTemporaria;
    paths::fixar_pasta_dados(pasta_->caminho());
    ASSERT_TRUE(gravar_json(pasta_->caminho() / "historico.json", s->historico_inicial()));
    historico::detalhe::usar_arquivo(pasta_->caminho() / "historico.json");
    historico::descartar();
  }
  static void TearDownTestSuite() {
    delete pasta_;
    pasta_ = nullptr;
  }
  static inline PastaTemporaria* pasta_ = nullptr;
  static inline std::set<std::string> registrados_;  // keys the first scan recorded
};

TEST_F(VarreduraDoSitio, PrimeiraVarreduraVeCadaDispositivoComoEle) {
  OSKEL_SITIO_OU_PULAR(sitio);
  scanner::OpcoesVarredura op;
  op.fingerprint_completo = false;
  auto r = scanner::varrer(sitio.alvo(), op);
  std::string erros = juntar_erros(conferir(sitio, como_json(r.dispositivos), como_json(r.conflitos)));
  EXPECT_TRUE(erros.empty()) << erros;
  for (const auto& d : r.dispositivos)
    if (!flag(d, "offline")) registrados_.insert(texto(d, "mac").empty() ? "IP:" + texto(d, "ip") : texto(d, "mac"));
}

// A device that leaves between two scans is not alive in the second. Once the scanner
// forgot its neighbour entry it comes back from the history as an offline entry; with the
// cable pulled a moment ago the table still holds its MAC as the last scan left it, but no
// answer came during this scan: no find of it either, the same offline entry.
TEST_F(VarreduraDoSitio, DispositivoQueSaiNaoEstaVivo) {
  OSKEL_SITIO_OU_PULAR(sitio);
  ASSERT_FALSE(registrados_.empty()) << "depende da primeira varredura";
  for (bool esquecer : {true, false}) {
    SCOPED_TRACE(esquecer ? "entrada esquecida" : "entrada antiga na tabela");
    const std::string saiu = "cam-intelbras-1";
    ASSERT_TRUE(vizinho_lembrado(sitio.dispositivo(saiu).ip));
    Desligado fora(sitio, saiu, esquecer);
    if (!esquecer) {
      ASSERT_TRUE(vizinho_lembrado(sitio.dispositivo(saiu).ip)) << "a entrada sumiu antes da varredura";
    }

    scanner::OpcoesVarredura op;
    op.fingerprint_completo = false;
    op.sondar = false;
    auto r = scanner::varrer(sitio.alvo(), op);
    OpcoesConferencia c;
    c.sondou_portas = false;
    c.desligados = {saiu};
    c.ja_registrados = registrados_;
    std::string erros = juntar_erros(conferir(sitio, como_json(r.dispositivos), como_json(r.conflitos), c));
    EXPECT_TRUE(erros.empty()) << erros;
  }
}

// A scan of part of the network reports missing only the remembered devices whose last
// address lies in it: the rest of the network was not looked at, so it is not offline.
TEST_F(VarreduraDoSitio, VarreduraParcialSoDaPorFaltaDoQueOlhou) {
  OSKEL_SITIO_OU_PULAR(sitio);
  ASSERT_FALSE(registrados_.empty()) << "depende da primeira varredura";
  const std::string base = sitio.rede().substr(0, sitio.rede().rfind('.') + 1);
  struct Caso {
    std::string alvo;
    std::vector<std::string> offline;  // remembered, last seen there, gone
  };
  // .33 is a remembered camera that is gone; the router (.1) and .200 are outside.
  for (const Caso& c : {Caso{base + "30-40", {base + "33"}}, Caso{base + "10", {}}}) {
    SCOPED_TRACE(c.alvo);
    scanner::OpcoesVarredura op;
    op.fingerprint_completo = false;
    op.sondar = false;
    auto r = scanner::varrer(c.alvo, op);
    auto hosts = scanner::faixa_de_hosts(c.alvo);
    std::set<std::string> dentro(hosts.begin(), hosts.end());
    std::vector<std::string> offline;
    for (const auto& d : r.dispositivos) {
      if (flag(d, "offline")) offline.push_back(texto(d, "ip"));
      EXPECT_TRUE(dentro.count(texto(d, "ip")))
          << texto(d, "ip") << (flag(d, "offline") ? " offline" : "") << " fora do alvo";
    }
    EXPECT_EQ(offline, c.offline);
    EXPECT_FALSE(r.dispositivos.empty());
  }
}

// Devices beyond a VPN: the route to them has no gateway, but the link resolves no
// neighbours, so the TCP connect is what finds the one that drops ICMP.
TEST_F(VarreduraDoSitio, AtrasDeUmTunelQuemNaoRespondeAoPingVemPelaPortaTcp) {
  OSKEL_SITIO_OU_PULAR(sitio);
  ASSERT_FALSE(sitio.remotos().empty()) << "o sítio não tem dispositivos atrás de túnel";
  scanner::OpcoesVarredura op;
  op.fingerprint_completo = false;
  auto r = scanner::varrer(alvo_remotos(sitio), op);
  std::string erros = juntar_erros(conferir_remotos(sitio, como_json(r.dispositivos), portas_conhecidas()));
  EXPECT_TRUE(erros.empty()) << erros;
  EXPECT_TRUE(r.conflitos.empty());
}

}  // namespace
}  // namespace oskel::teste
#endif
