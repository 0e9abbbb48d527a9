/*
 * Pins down the CSV reader and writer, first apart and then against each other. Reading goes
 * through percorrer, which hands rows to a callback until it returns false, or through ler, which
 * returns the rows together with a possible failure. Writing quotes a cell only where needed and
 * puts an apostrophe before one that a spreadsheet would run as a formula. A full round trip is
 * therefore escrever, sem_bom, ler, then desproteger on each cell. The random tests use fixed
 * seeds, so a failure repeats.
 */
#include "core/base/csv.hpp"

#include <gtest/gtest.h>

#include <random>

namespace oskel {
namespace {

using Linhas = std::vector<csv::Linha>;

TEST(CsvLeitura, AspasDelimitadoresEFinsDeLinha) {
  struct Caso {
    // A std::string, not a char pointer, so that a case can hold a NUL byte; that case passes its
    // length explicitly.
    std::string texto;
    char delim;
    Linhas esperado;
  };
  // CR, LF and CRLF each end a row, and blank lines give no row. A quote is special only at the
  // start of a cell: 5" keeps its mark, while "ab"c reads as abc. Inside quotes, delimiters and
  // line ends are plain content, and a doubled quote stands for one.
  const std::vector<Caso> casos = {
      {"a,b,c", ',', {{"a", "b", "c"}}},
      {"a;b\r\nc;d\r\n", ';', {{"a", "b"}, {"c", "d"}}},
      {"a\tb\nc\td", '\t', {{"a", "b"}, {"c", "d"}}},
      {"a;b\rc;d", ';', {{"a", "b"}, {"c", "d"}}},
      {"a,b;c", ';', {{"a,b", "c"}}},
      {"\"a;b\";c", ';', {{"a;b", "c"}}},
      {"\"diz \"\"oi\"\"\";x", ';', {{"diz \"oi\"", "x"}}},
      {"\"linha 1\r\nlinha 2\";x\r\ny;z", ';', {{"linha 1\r\nlinha 2", "x"}, {"y", "z"}}},
      {"a\n\n\r\n\nb", ';', {{"a"}, {"b"}}},
      {"a;;", ';', {{"a", "", ""}}},
      {"\"\";x", ';', {{"", "x"}}},
      {"5\" polegadas;x", ';', {{"5\" polegadas", "x"}}},
      {"\"ab\"c;d", ';', {{"abc", "d"}}},
      {"  ;  ", ';', {{"  ", "  "}}},
      {std::string("a\0b;c", 5), ';', {{std::string("a\0b", 3), "c"}}},
  };
  for (const auto& c : casos) {
    auto t = csv::ler(c.texto, c.delim);
    EXPECT_FALSE(t.falha) << c.texto;
    EXPECT_EQ(t.linhas, c.esperado) << c.texto;
  }
}

TEST(CsvLeitura, AspasSemFechamentoDizALinhaEGuardaOQueVeioAntes) {
  auto t = csv::ler("ip;nome\n10.0.0.1;ok\n10.0.0.2;\"Câmera\n10.0.0.3;x\n", ';');
  ASSERT_TRUE(t.falha);
  // The failure names the line where the quote opened, not the end of the text where the reader
  // ran out.
  EXPECT_EQ(t.falha->linha, 3u);
  EXPECT_EQ(t.falha->mensagem, "Aspas sem fechamento a partir da linha 3.");
  // The unfinished row is dropped whole, even its complete first cell 10.0.0.2.
  EXPECT_EQ(t.linhas, (Linhas{{"ip", "nome"}, {"10.0.0.1", "ok"}}));
}

TEST(CsvLeitura, DezMilColunasPassamMasUmaLinhaSemFimDeColunasNao) {
  std::string larga(9999, ';');
  auto t = csv::ler("x" + larga + "\n1;2", ';');
  ASSERT_FALSE(t.falha);
  ASSERT_EQ(t.linhas.size(), 2u);
  // 9999 delimiters separate 10000 cells, which is under the 16384 limit tested below.
  EXPECT_EQ(t.linhas[0].size(), 10000u);
  EXPECT_EQ(t.linhas[0][0], "x");

  // Five million empty cells would be hundreds of megabytes of strings: refused instead.
  auto ruim = csv::ler("a;b\n" + std::string(5'000'000, ';'), ';');
  ASSERT_TRUE(ruim.falha);
  EXPECT_EQ(ruim.falha->linha, 2u);
  EXPECT_EQ(ruim.falha->mensagem, "A linha 2 tem mais de 16384 colunas.");
  EXPECT_EQ(ruim.linhas.size(), 1u);
}

TEST(CsvLeitura, CallbackParaNoMeio) {
  int vistas = 0;
  // The callback returns true for "a" (1 < 2) and false for "b" (2 < 2), so "c" is never handed
  // over. Stopping early is not a failure.
  auto falha = csv::percorrer("a\nb\nc\nd", ',', [&](csv::Linha&) { return ++vistas < 2; });
  EXPECT_FALSE(falha);
  EXPECT_EQ(vistas, 2);
}

TEST(CsvLeitura, CinquentaMegabytesDeBytesAleatoriosTerminam) {
  std::mt19937 gerador(7);
  std::string lixo(50u << 20, '\0');
  for (auto& c : lixo) c = static_cast<char>(gerador() & 0xFF);
  std::size_t bytes = 0, linhas = 0;
  auto falha = csv::percorrer(lixo, ';', [&](csv::Linha& l) {
    ++linhas;
    for (auto& c : l) bytes += c.size();
    return true;
  });
  // Random bytes hold quotes, so the reading either ends at an unclosed one or reads it all;
  // either way every cell byte came from the input.
  EXPECT_LE(bytes, lixo.size());
  EXPECT_GT(linhas, 0u);
  if (falha) {
    // The column limit is not expected here: line ends are about twice as frequent as delimiters
    // in random bytes, so rows stay short.
    EXPECT_EQ(falha->mensagem.rfind("Aspas sem fechamento", 0), 0u);
  }
}

TEST(CsvEscrita, CamposSoEntreAspasQuandoPrecisam) {
  struct Caso {
    std::string valor, esperado;
  };
  // The default delimiter is the semicolon, so a comma needs no quotes. The apostrophe is added
  // before quoting and so ends up inside the quotes. '=1 gains a second apostrophe, so that
  // removing one gives the original back; 'normal cannot be mistaken for a protected formula and
  // stays.
  const std::vector<Caso> casos = {
      {"Câmera 01", "Câmera 01"},
      {"a,b", "a,b"},
      {"a;b", "\"a;b\""},
      {"diz \"oi\"", "\"diz \"\"oi\"\"\""},
      {"l1\nl2", "\"l1\nl2\""},
      {"l1\rl2", "\"l1\rl2\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+55 11", "'+55 11"},
      {"-", "'-"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"'=1", "''=1"},
      {"'normal", "'normal"},
      {"a=b", "a=b"},
      {"", ""},
      {"x\xFFy", "x\xEF\xBF\xBDy"},
  };
  for (const auto& c : casos) EXPECT_EQ(csv::escrever_campo(c.valor), c.esperado) << c.valor;
  EXPECT_EQ(csv::escrever_campo("=1", {.delimitador = ';', .proteger_formulas = false}), "=1");
  EXPECT_EQ(csv::escrever_campo("a,b", {.delimitador = ','}), "\"a,b\"");
}

TEST(CsvEscrita, DocumentoComBomECrLf) {
  auto doc = csv::escrever({{"IP", "Identificação"}, {"10.0.0.1", ""}, {""}});
  // A row holding a single empty cell is written as a pair of quotes. As a blank line it would be
  // skipped on reading and the row would be lost.
  EXPECT_EQ(doc, "\xEF\xBB\xBFIP;Identificação\r\n10.0.0.1;\r\n\"\"\r\n");
  EXPECT_EQ(csv::sem_bom(doc).substr(0, 2), "IP");
  EXPECT_EQ(csv::sem_bom("IP"), "IP");
  auto t = csv::ler(csv::sem_bom(doc), ';');
  EXPECT_EQ(t.linhas, (Linhas{{"IP", "Identificação"}, {"10.0.0.1", ""}, {""}}));
}

// Whatever a cell holds, writing it and reading it back gives it again.
TEST(CsvEscrita, IdaEVoltaDeCelulasAleatorias) {
  std::mt19937 gerador(11);
  // Mostly characters that need care: delimiters, quotes, line ends, formula starters and the
  // apostrophe. The ç is one entry, so its two bytes are never split.
  const std::vector<std::string> alfabeto = {"a", "b", ";", ",", "\t", "\"", "'",    "=",
                                             "+", "-", "@", " ", "\r", "\n", "\x01", "ç"};
  for (char delim : {';', ',', '\t'}) {
    for (int rodada = 0; rodada < 300; ++rodada) {
      Linhas linhas;
      int n_linhas = 1 + static_cast<int>(gerador() % 4);
      for (int l = 0; l < n_linhas; ++l) {
        csv::Linha linha;
        int n_celulas = 1 + static_cast<int>(gerador() % 5);
        for (int c = 0; c < n_celulas; ++c) {
          std::string cel;
          // Zero is a possible length, so empty cells and rows of one empty cell come up as well.
          int tam = static_cast<int>(gerador() % 6);
          for (int k = 0; k < tam; ++k) cel += alfabeto[gerador() % alfabeto.size()];
          linha.push_back(cel);
        }
        linhas.push_back(linha);
      }
      csv::OpcoesEscrita op{.delimitador = delim};
      auto doc = csv::escrever(linhas, op);
      auto t = csv::ler(csv::sem_bom(doc), delim);
      ASSERT_FALSE(t.falha) << doc;
      // ler leaves the protecting apostrophe in place, so each cell must lose it before the
      // comparison.
      for (auto& l : t.linhas)
        for (auto& c : l) c = csv::desproteger(c);
      // Invalid UTF-8 is the one thing the writer changes; the alphabet holds none.
      ASSERT_EQ(t.linhas, linhas) << doc;
    }
  }
}

}  // namespace
}  // namespace oskel
