// oskel-scanner.exe run as a technician would on Windows (here under Wine): help, a bad
// target, a scan of the loopback as JSON, and where an installed copy keeps its data.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path EXECUTAVEL = caminho_utf8(OSKEL_EXECUTAVEL);

ResultadoProcesso scanner(std::vector<std::string> args, const std::filesystem::path& exe = EXECUTAVEL) {
  args.insert(args.begin(), texto_utf8(exe));
  return executar(args, 180s);
}

// Sets a variable for the children of this test, and puts it back when it ends.
struct Variavel {
  std::wstring nome;
  std::optional<std::string> antes;
  Variavel(const wchar_t* n, const std::filesystem::path& valor) : nome(n) {
    antes = ambiente(texto_utf8(std::filesystem::path(nome)));
    ::SetEnvironmentVariableW(nome.c_str(), valor.empty() ? nullptr : valor.c_str());
  }
  ~Variavel() {
    ::SetEnvironmentVariableW(nome.c_str(),
                              antes ? std::filesystem::path(caminho_utf8(*antes)).c_str() : nullptr);
  }
};

TEST(ExecutavelWindows, AjudaEmPortugues) {
  auto r = scanner({"--ajuda"});
  ASSERT_TRUE(r.iniciou);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("--varrer"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("vírgulas"), std::string::npos) << r.saida;
}

TEST(ExecutavelWindows, AlvoInvalidoSaiComDois) {
  auto r = scanner({"--varrer", "300.1.2.3"});
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.erros.find("Não entendi: 300.1.2.3"), std::string::npos) << r.erros;
}

TEST(ExecutavelWindows, VarreduraDoLoopbackEmJson) {
  auto r = scanner({"--varrer", "127.0.0.1", "--modo", "rapido", "--json", "-"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto j = nlohmann::json::parse(r.saida, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.saida;
  EXPECT_EQ(j["alvo"], "127.0.0.1");
  EXPECT_TRUE(j["dispositivos"].is_array());
  EXPECT_TRUE(j["conflitos"].is_array());
}

// A copy under the program-files folder writes to PROGRAMDATA\CorvexaPro; with no
// PROGRAMDATA, to LOCALAPPDATA\CorvexaPro. The scan's network history shows where.
TEST(ExecutavelWindows, PastaDeDadosDeUmaCopiaInstalada) {
  namespace fs = std::filesystem;
  auto raiz = fs::temp_directory_path() / caminho_utf8("oskel-instalado-" + std::to_string(id_processo()));
  fs::remove_all(raiz);
  auto programas = raiz / caminho_utf8("Arquivos de Programas");
  auto instalado = programas / "Oskel Scanner";
  fs::create_directories(instalado);
  fs::copy_file(EXECUTAVEL, instalado / "oskel-scanner.exe");
  Variavel pf(L"ProgramFiles", programas), x86(L"ProgramFiles(x86)", {}), w64(L"ProgramW6432", {});
  struct Caso {
    fs::path programdata, localappdata, esperado;
  } casos[] = {
      {raiz / caminho_utf8("Dados da Máquina"), raiz / "Local", raiz / caminho_utf8("Dados da Máquina") / "CorvexaPro"},
      {{}, raiz / "Local", raiz / "Local" / "CorvexaPro"},
  };
  for (const auto& c : casos) {
    if (!c.programdata.empty()) fs::create_directories(c.programdata);
    fs::create_directories(c.localappdata);
    Variavel pd(L"PROGRAMDATA", c.programdata), la(L"LOCALAPPDATA", c.localappdata);
    auto r = scanner({"--varrer", "127.0.0.1", "--modo", "rapido"}, instalado / "oskel-scanner.exe");
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_TRUE(fs::exists(c.esperado / "historico.json")) << texto_utf8(c.esperado);
    EXPECT_FALSE(fs::exists(instalado / "historico.json"));
  }
  fs::remove_all(raiz);
}

}  // namespace
}  // namespace oskel::plataforma
