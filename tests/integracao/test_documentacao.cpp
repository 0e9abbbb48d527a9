// The site's documentation from a real scan: --varrer with --pdf and --csv, run as a user would
// from the scanner's namespace, against what the site holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/base/csv.hpp"
#include "core/base/json_util.hpp"
#include "core/base/mac_utils.hpp"
#include "integracao/sitio.hpp"
#include "suporte/executavel.hpp"
#include "suporte/poppler.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;

class DocumentacaoDoSitio : public teste::Executavel {};

TEST_F(DocumentacaoDoSitio, VarreduraEscrevePdfECsvComTodoOSitio) {
  OSKEL_SITIO_OU_PULAR(sitio);
  // Portable: the data folder is the program's, holding the site's history.
  std::ofstream(programa() / "portable.txt") << "";
  ASSERT_TRUE(gravar_json(programa() / "historico.json", sitio.historico_inicial()));
  auto pdf = tmp.caminho() / "rede.pdf";
  auto csv = tmp.caminho() / "dispositivos_rede.csv";
  auto r = rodar({"--varrer", sitio.alvo(), "--modo", "rapido", "--pdf", pdf.string(), "--csv", csv.string()},
                 std::chrono::minutes(3));
  ASSERT_EQ(r.codigo, 0) << r.erros;

  auto pagina = teste::texto_pdf(pdf);
  ASSERT_FALSE(pagina.empty());
  for (const auto& e : sitio.enderecos()) EXPECT_NE(pagina.find(e.ip), std::string::npos) << e.ip << " fora do PDF";
  for (const auto& c : sitio.conflitos_esperados()) {
    EXPECT_NE(pagina.find(texto(c, "tipo")), std::string::npos) << texto(c, "tipo");
    for (const auto& m : lista_texto(c, "macs"))
      EXPECT_NE(pagina.find(texto(mac_utils::formatos(m), "colon")), std::string::npos) << m << " fora dos conflitos";
  }
  // The devices the history remembers and the scan did not find.
  EXPECT_NE(pagina.find("(OFFLINE)"), std::string::npos);
  EXPECT_NE(pagina.find("Visto: "), std::string::npos);
  EXPECT_NE(pagina.find("Endereços disponíveis"), std::string::npos);
  EXPECT_EQ(pagina.find("Acessos dos equipamentos"), std::string::npos);

  auto conteudo = ler_texto(csv);
  ASSERT_TRUE(conteudo);
  auto tabela = csv::ler(csv::sem_bom(*conteudo), ';');
  ASSERT_FALSE(tabela.falha);
  std::set<std::string> ips;
  for (const auto& linha : tabela.linhas) {
    EXPECT_EQ(linha.size(), 17u);
    if (!linha.empty()) ips.insert(linha[0]);
  }
  for (const auto& e : sitio.enderecos()) EXPECT_TRUE(ips.count(e.ip)) << e.ip << " fora do CSV";
}

}  // namespace
}  // namespace oskel
