// The command-line scan where the machine is less kind: a narrow terminal, a copy without its
// resources, a home folder it may not write to, what a killed run left behind, and several
// scans sharing one data folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::Executavel;

std::size_t caracteres(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(l);
  }
  return r;
}

std::size_t ocorrencias(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

class Terminal : public teste::Executavel {
 protected:
  // The scan with its output on a terminal of that width (script gives it one).
  plataforma::ResultadoProcesso no_terminal(int colunas) {
    std::string comando = "'" + exe.string() + "' --varrer 127.0.0.1 --modo completo 2>/dev/null";
    return plataforma::executar(
        {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (tmp.caminho() / "casa").string(),
         "COLUMNS=" + std::to_string(colunas), "TERM=dumb", "script", "-qec", comando, "/dev/null"},
        60s);
  }
};

TEST_F(Terminal, TabelaCabeNaLarguraDoTerminalENoArquivoVaiInteira) {
  for (int colunas : {80, 120}) {
    auto r = no_terminal(colunas);
    ASSERT_EQ(r.codigo, 0) << r.saida;
    auto ls = linhas(r.saida);
    auto cabecalho = std::find_if(ls.begin(), ls.end(), [](const std::string& l) { return l.starts_with("IP "); });
    ASSERT_NE(cabecalho, ls.end()) << r.saida;
    for (auto it = cabecalho; it != ls.end() && !it->empty(); ++it)
      EXPECT_LE(caracteres(*it), static_cast<std::size_t>(colunas)) << colunas << ": " << *it;
    // The least useful go first; the address, the name and the type stay.
    for (const char* fica : {"IP", "Identificação", "Tipo"}) EXPECT_NE(cabecalho->find(fica), std::string::npos);
    EXPECT_EQ(cabecalho->find("Web"), std::string::npos) << *cabecalho;
    EXPECT_NE(r.saida.find("127.0.0.1"), std::string::npos);
  }
  // To a pipe: every column, whatever COLUMNS says.
  auto r = rodar({"--varrer", "127.0.0.1", "--modo", "completo"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto cab = linhas(r.saida).at(0);
  for (const char* todas : {"MAC", "Conf.", "Fabricante", "Nome", "Modelo", "Latência", "Web", "Portas"})
    EXPECT_NE(cab.find(todas), std::string::npos) << todas << ": " << cab;
  EXPECT_GT(caracteres(cab), 180u);
}

TEST_F(Executavel, SemAPastaDeRecursosAvisaUmaVez) {
  fs::remove(programa() / "data");
  auto r = rodar({"--varrer", "127.0.0.1-2", "--modo", "rapido"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ(ocorrencias(r.erros, "pasta de recursos do programa não foi encontrada"), 1u) << r.erros;
  EXPECT_NE(r.erros.find("\"Desconhecido\""), std::string::npos) << r.erros;
}

TEST_F(Executavel, SobrasDeUmaGravacaoInterrompidaSaemNaPartida) {
  std::ofstream(programa() / "portable.txt") << "";
  // A write killed midway, by a process that no longer runs.
  auto morto = plataforma::executar({"sh", "-c", "echo $$"}, 5s).saida;
  morto.pop_back();
  auto sobra = programa() / ("historico.json.tmp" + morto + "-0");
  std::ofstream(sobra) << "{\"192.168.1.0/24\": {";
  auto r = rodar({"--varrer", "127.0.0.1", "--modo", "rapido"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_FALSE(fs::exists(sobra));
  EXPECT_TRUE(ler_json(programa() / "historico.json"));
}

TEST_F(Executavel, VarreduraSimultaneasNaoPerdemRedesDoHistorico) {
  std::ofstream(programa() / "portable.txt") << "";
  constexpr int N = 6;
  std::vector<std::future<plataforma::ResultadoProcesso>> varreduras;
  for (int k = 1; k <= N; ++k)
    varreduras.push_back(std::async(std::launch::async, [this, k] {
      return rodar({"--varrer", "127.0." + std::to_string(k) + ".1", "--modo", "rapido"}, 60s);
    }));
  for (auto& v : varreduras) EXPECT_EQ(v.get().codigo, 0);
  auto historico = ler_json(programa() / "historico.json");
  ASSERT_TRUE(historico);
  for (int k = 1; k <= N; ++k) EXPECT_TRUE(historico->contains("127.0." + std::to_string(k) + ".0/24")) << k;
}

TEST_F(Executavel, SemRootEComUmaCasaQueNaoSeGravaAVarreduraRoda) {
  if (::geteuid() != 0) GTEST_SKIP() << "precisa do root para rodar como outro usuário";
  // Executable by anyone, in a folder that only root may write to.
  fs::permissions(exe, fs::perms::others_exec | fs::perms::others_read | fs::perms::group_exec | fs::perms::group_read,
                  fs::perm_options::add);
  auto r = plataforma::executar(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin", "HOME=/root",
       exe.string(), "--varrer", "127.0.0.1", "--modo", "rapido"},
      60s);
  ASSERT_FALSE(r.expirou);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("127.0.0.1"), std::string::npos) << r.saida;
  const std::string marca = "os dados desta execução ficam em ";
  auto onde = r.erros.find(marca);
  ASSERT_NE(onde, std::string::npos) << r.erros;
  // The run's own temporary folder, removed here.
  auto inicio = onde + marca.size();
  auto pasta = r.erros.substr(inicio, r.erros.find(' ', inicio) - inicio);
  EXPECT_TRUE(pasta.starts_with(fs::temp_directory_path().string())) << pasta;
  std::error_code ec;
  if (pasta.find("CorvexaPro-") != std::string::npos) fs::remove_all(pasta, ec);
}

}  // namespace
}  // namespace oskel
