#include "core/varredura/oui_db.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "core/base/paths.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::oui_db {
namespace {

namespace fs = std::filesystem;

void gravar_gz(const fs::path& arquivo, const std::string& conteudo) {
  gzFile gz = ::gzopen(plataforma::texto_utf8(arquivo).c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ::gzwrite(gz, conteudo.data(), static_cast<unsigned>(conteudo.size()));
  ::gzclose(gz);
}

using Resposta = std::pair<std::string, std::string>;

// Tests that swap the process's base put the shipped one back, so whatever runs after
// them in the same process still sees the real registry.
struct RestauraBase {
  ~RestauraBase() { detalhe::carregar_de(paths::recurso("data/oui.dat.gz")); }
};

class BasePequena : public ::testing::Test {
 protected:
  void SetUp() override {
    auto arq = tmp.caminho() / "oui.dat.gz";
    gravar_gz(arq,
              "001BC5\tIEEE Registration Authority\n"
              "001BC5000\tConverging Systems Inc.\n"
              "100648\tIEEE Registration Authority\n"
              "1006480\tFLEXTRONICS TECHNOLOGIES (INDIA) PVT LTD\n"
              "00BC99\tHangzhou Hikvision Digital Technology Co.,Ltd.\n"
              "02AABB\tFabricante com bit local\n"
              "A41437\tNome antigo\n"
              "linha sem tabulação\n"
              "A41437\tTP-LINK TECHNOLOGIES CO.,LTD.\r\n"  // the later line wins; CR dropped
              "3C8CF8\tNome\tcom tabulação\n"
              "9C8ECD\t\n"
              "E4F14C\tBURG-WÄCHTER KG");  // last line without its line feed
    detalhe::carregar_de(arq);
  }
  RestauraBase restaura;
  teste::PastaTemporaria tmp;
};

TEST_F(BasePequena, PrefixoMaisEspecificoPrimeiro) {
  struct Caso {
    const char* mac;
    Resposta esperado;
  } casos[] = {
      {"001BC5000ABC", {"Converging Systems Inc.", "desconhecido"}},                   // MA-S inside an MA-L block
      {"001BC5999ABC", {"IEEE Registration Authority", "desconhecido"}},               // rest of that MA-L block
      {"1006480ABCDE", {"FLEXTRONICS TECHNOLOGIES (INDIA) PVT LTD", "desconhecido"}},  // MA-M
      {"1006480", {"FLEXTRONICS TECHNOLOGIES (INDIA) PVT LTD", "desconhecido"}},       // 7 digits: MA-M first
      {"1006481", {"IEEE Registration Authority", "desconhecido"}},                    // ... then MA-L
      {"00bc99", {"Hangzhou Hikvision Digital Technology Co.,Ltd.", "cftv"}},          // 6 digits, lower case
      {"00BC99123456", {"Hangzhou Hikvision Digital Technology Co.,Ltd.", "cftv"}},
      {"A4143712ABCD", {"TP-LINK TECHNOLOGIES CO.,LTD.", "rede"}},
      {"3C8CF8000000", {"Nome\tcom tabulação", "desconhecido"}},
      {"E4F14C000000", {"BURG-WÄCHTER KG", "desconhecido"}},
      {"9C8ECD000000", {"Desconhecido", "desconhecido"}},  // an empty name is no name
      {"00BC9", {"Desconhecido", "desconhecido"}},
      {"", {"Desconhecido", "desconhecido"}},
      {"02AABB000000", {"Fabricante com bit local", "desconhecido"}},  // a listed prefix wins over "random"
  };
  for (const auto& c : casos) EXPECT_EQ(fabricante(c.mac), c.esperado) << c.mac;
  EXPECT_EQ(total_fabricantes(), 10u);
}

TEST_F(BasePequena, MacAleatorio) {
  for (const char* mac : {"02CCDD000000", "16CCDD000000", "3ACCDD000000", "4ECCDD000000", "53CCDD000000",
                          "67CCDD000000", "7BCCDD000000", "8FCCDD000000", "aeccdd000000"}) {
    EXPECT_TRUE(eh_mac_aleatorio(mac)) << mac;
    EXPECT_EQ(fabricante(mac), (Resposta{"MAC aleatório (privacidade)", "mobile"})) << mac;
  }
  for (const char* mac : {"00CCDD000000", "01CCDD000000", "04CCDD000000", "08CCDD000000", "DCCCDD000000", "0", "",
                          "0G0000000000", "0:"}) {
    EXPECT_FALSE(eh_mac_aleatorio(mac)) << mac;
  }
  EXPECT_EQ(fabricante("00CCDD000000"), (Resposta{"Desconhecido", "desconhecido"}));
}

TEST(OuiCategoria, PrimeiraLinhaQueCasaVence) {
  struct Caso {
    const char* nome;
    const char* categoria;
  } casos[] = {
      {"Zhejiang Dahua Technology Co., Ltd.", "cftv"},
      {"TP-LINK TECHNOLOGIES CO.,LTD.", "rede"},
      {"Espressif Inc.", "automacao"},
      {"Hikvision Smart Home", "cftv"},           // "smart" of a later row does not override
      {"ACTi Corporation", "cftv"},               // "acti " with its blank
      {"Practical Instruments", "desconhecido"},  // "acti" without the blank does not count
      {"Space Systems", "rede"},                  // "pace" inside a longer word
      {"Dell Inc.", "computador"},
      {"Xiaomi Communications Co Ltd", "mobile"},
      {"Seiko Epson Corporation", "impressora"},
      {"Roku, Inc", "tv"},
      {"Synology Incorporated", "nas"},
      {"Yealink(Xiamen) Network Technology Co.,Ltd.", "voip"},
      {"Amazon Technologies Inc.", "iot"},
      {"WEG EQUIPAMENTOS ELETRICOS S.A.", "automacao"},
      {"Intelbras", "cftv"},
      {"", "desconhecido"},
      {"Fabricante Qualquer", "desconhecido"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(categoria_do_nome(c.nome), c.categoria) << c.nome;
    EXPECT_EQ(categoria_do_nome(c.nome), c.categoria) << c.nome << " (do cache)";
  }
  EXPECT_TRUE(eh_cftv("cftv"));
  EXPECT_FALSE(eh_cftv("rede"));
  EXPECT_FALSE(eh_cftv("CFTV"));
}

TEST(OuiArquivoRuim, AusenteOuDanificadoRespondeDesconhecido) {
  RestauraBase restaura;
  teste::PastaTemporaria tmp;
  std::string muitas;
  for (int i = 0; i < 20000; ++i) {
    char linha[32];
    std::snprintf(linha, sizeof linha, "%06X\tFabricante %d\n", i, i);
    muitas += linha;
  }
  auto inteiro = tmp.caminho() / "inteiro.gz";
  gravar_gz(inteiro, muitas);
  std::ifstream f(inteiro, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(f), {});

  auto cortado = tmp.caminho() / "cortado.gz";
  std::ofstream(cortado, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  detalhe::carregar_de(cortado);
  auto parcial = total_fabricantes();
  EXPECT_GT(parcial, 0u);  // what was read before the damage stays
  EXPECT_LT(parcial, 20000u);
  EXPECT_EQ(fabricante("000000AAAAAA").first, "Fabricante 0");

  auto texto_puro = tmp.caminho() / "texto.gz";
  std::ofstream(texto_puro, std::ios::binary) << "00BC99\tNão comprimido\n";
  auto lixo = tmp.caminho() / "lixo.gz";
  std::ofstream(lixo, std::ios::binary) << "\x1f\x8b\x08\x00 isto não é gzip de verdade";
  for (const auto& arq : {tmp.caminho() / "nao_existe.gz", texto_puro, lixo}) {
    detalhe::carregar_de(arq);
    EXPECT_EQ(total_fabricantes(), 0u) << arq;
    EXPECT_EQ(fabricante("00BC99123456"), (Resposta{"Desconhecido", "desconhecido"})) << arq;
    EXPECT_EQ(fabricante("02BC99123456").first, "MAC aleatório (privacidade)") << arq;
  }

  // Text that is not UTF-8 ends the reading; the lines before it stay.
  auto latin1 = tmp.caminho() / "latin1.gz";
  gravar_gz(latin1,
            "00BC99\tPrimeiro\n00BC9A\tW\xC4"
            "CHTER\n00BC9B\tDepois\n");
  detalhe::carregar_de(latin1);
  EXPECT_EQ(total_fabricantes(), 1u);
}

// The shipped base: the complete registry, loaded once however many threads ask at once.
TEST(OuiBaseDistribuida, RegistroCompletoCarregadoUmaVez) {
  paths::fixar_pasta_programa(OSKEL_FONTE);
  std::vector<std::thread> threads;
  std::vector<std::size_t> totais(16);
  std::vector<Resposta> respostas(16);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      respostas[i] = fabricante("001BC5000ABC");
      totais[i] = total_fabricantes();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 16; ++i) {
    EXPECT_GT(totais[i], 50000u);
    EXPECT_EQ(totais[i], totais[0]);
    EXPECT_EQ(respostas[i], (Resposta{"Converging Systems Inc.", "desconhecido"}));
  }
  EXPECT_EQ(fabricante("00BC99123456"), (Resposta{"Hangzhou Hikvision Digital Technology Co.,Ltd.", "cftv"}));
  EXPECT_EQ(fabricante("1006480ABCDE").first, "FLEXTRONICS TECHNOLOGIES (INDIA) PVT LTD");
  EXPECT_EQ(fabricante("004B12000000"), (Resposta{"Espressif Inc.", "automacao"}));
}

}  // namespace
}  // namespace oskel::oui_db
