// The scan driver run on the simulated site: every device, MAC, port list, `vivo`,
// `latencia_ms`, conflict and offline entry against the site description.
#if __has_include("core/varredura/scanner.hpp")
#include "core/varredura/scanner.hpp"

#include <filesystem>
#include <set>

#include "core/conhecimento/historico.hpp"
#include "core/base/paths.hpp"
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

// A device that leaves between two scans comes back from the history as an offline entry.
TEST_F(VarreduraDoSitio, DispositivoQueSaiVoltaComoOffline) {
  OSKEL_SITIO_OU_PULAR(sitio);
  ASSERT_FALSE(registrados_.empty()) << "depende da primeira varredura";
  const std::string saiu = "cam-intelbras-1";
  sitio.desligar(saiu);
  struct Religar {
    const Sitio& s;
    std::string id;
    ~Religar() { s.religar(id); }
  } religar{sitio, saiu};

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

}  // namespace
}  // namespace oskel::teste
#endif
