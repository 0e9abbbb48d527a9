// Stored files that other processes and hostile hands may have touched: nesting too deep to
// walk, damaged stores moved aside before anything overwrites them, owner-only files, saves
// that put this process's changes on top of what the disk holds.
#include "core/base/json_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/tempo.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;

std::string aninhado(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }

void escrever(const fs::path& p, const std::string& conteudo) { std::ofstream(p, std::ios::binary) << conteudo; }

fs::perms direitos(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(LeitoresJson, AninhamentoFundoDemaisNaoEhLido) {
  EXPECT_TRUE(ler_json_texto(aninhado(PROFUNDIDADE_MAXIMA)));
  EXPECT_FALSE(ler_json_texto(aninhado(PROFUNDIDADE_MAXIMA + 1)));
  // Brackets inside texts are no nesting.
  EXPECT_TRUE(ler_json_texto("{\"a\": \"" + std::string(100000, '[') + "\"}"));
  // An escaped quote does not end the text early.
  EXPECT_TRUE(ler_json_texto(R"({"a": "\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"));

  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "historico.json";
  escrever(arq, "{\"10.0.0.0/24\": {\"X\": " + aninhado(100000) + "}}");
  EXPECT_EQ(ler_json(arq), std::nullopt);
  EXPECT_EQ(ler_json_guardado(arq, Json::value_t::object).situacao, Situacao::danificado);
}

TEST(LeitoresJson, SituacaoDoArquivoGuardado) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "d.json";
  EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::ausente);
  for (const char* ruim : {"{ quebrado", "", "\xEF\xBB\xBF{"}) {
    escrever(arq, ruim);
    EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::danificado) << ruim;
  }
  escrever(arq, "[1, 2]");
  EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::valido);
  EXPECT_EQ(ler_json_guardado(arq, Json::value_t::object).situacao, Situacao::danificado);
  // A folder cannot be read as a file.
  EXPECT_EQ(ler_texto(pasta.caminho()), std::nullopt);
}

class GravarMesclando : public ::testing::Test {
 protected:
  void SetUp() override {
    tempo::definir_relogio([] { return *tempo::ler_data_hora("05/03/2025 14:07"); });
  }
  void TearDown() override { tempo::definir_relogio({}); }

  // Saves {"meu": 1} over what the disk holds; `visto` gets what the merge was given.
  bool salvar(std::optional<Json>& visto) {
    return gravar_mesclando(arq, Json::value_t::object, [&](std::optional<Json> no_disco) {
      visto = no_disco;
      Json r = no_disco ? *no_disco : Json::object();
      r["meu"] = 1;
      return r;
    });
  }

  teste::PastaTemporaria pasta;
  fs::path arq = pasta.caminho() / "dispositivos.json";
};

TEST_F(GravarMesclando, ArquivoDanificadoEhGuardadoAntesDaPrimeiraGravacao) {
  const std::string danificado = "{\"AABBCCDDEEFF\": {\"apelido\": \"Portão\"";  // cut short
  escrever(arq, danificado);
  teste::AvisosCapturados avisos;
  std::optional<Json> visto = Json::object();
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(visto, std::nullopt);
  auto guardado = pasta.caminho() / "dispositivos.json.corrompido-20250305-140700";
  EXPECT_EQ(ler_texto(guardado), danificado);
  EXPECT_EQ(ler_json(arq), (Json{{"meu", 1}}));
  ASSERT_EQ(avisos.linhas().size(), 1u);
  EXPECT_NE(avisos.linhas()[0].find("dispositivos.json.corrompido-20250305-140700"), std::string::npos);

  // The new file is good: the next save builds on it and moves nothing.
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(visto, (Json{{"meu", 1}}));
  EXPECT_EQ(avisos.linhas().size(), 1u);
  // A second damage in the same second keeps the first copy.
  escrever(arq, "[1]");
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(ler_texto(guardado), danificado);
  EXPECT_EQ(ler_texto(pasta.caminho() / "dispositivos.json.corrompido-20250305-140700-2"), "[1]");
}

TEST_F(GravarMesclando, PastaNoLugarDoArquivoFalhaSemMexerNela) {
  fs::create_directories(arq / "dentro");
  std::optional<Json> visto;
  EXPECT_FALSE(salvar(visto));
  EXPECT_TRUE(fs::is_directory(arq / "dentro"));
}

TEST(Acesso, CredenciaisSoParaODonoEODireitoFicaNaRegravacao) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  teste::PastaTemporaria pasta;
  auto segredo = pasta.caminho() / "dispositivos.json";
  ASSERT_TRUE(gravar_texto_atomico(segredo, "{}", Acesso::privado));
  EXPECT_EQ(direitos(segredo), fs::perms::owner_read | fs::perms::owner_write);
  // A file an older version left readable by everyone is closed on its next save.
  fs::permissions(segredo,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(gravar_json(segredo, Json::object(), Acesso::privado));
  EXPECT_EQ(direitos(segredo), fs::perms::owner_read | fs::perms::owner_write);

  // An ordinary file keeps whatever the technician gave it.
  auto comum = pasta.caminho() / "historico.json";
  ASSERT_TRUE(gravar_json(comum, Json::object()));
  fs::permissions(comum, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(gravar_json(comum, Json{{"a", 1}}));
  EXPECT_EQ(direitos(comum), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(gravar_mesclando(comum, Json::value_t::object, [](std::optional<Json> j) { return *j; }));
  EXPECT_EQ(direitos(comum), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace oskel
