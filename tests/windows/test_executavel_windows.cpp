// oskel-scanner.exe run as a technician would on Windows (here under Wine): help, a bad
// target, a scan of the loopback as JSON, and where an installed copy keeps its data.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/agente/segredo.hpp"
#include "core/base/versao.hpp"
#include "plataforma/plataforma.hpp"
#include "windows/wine.hpp"

namespace oskel::plataforma {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;

// The program as a technician has it: a copy of build-windows/dist (with its DLLs and
// plugins), or the executable alone in a build without Qt, which needs nothing beside it.
void copiar_programa(const fs::path& pasta) {
#ifdef OSKEL_DIST
  fs::copy(caminho_utf8(OSKEL_DIST), pasta, fs::copy_options::recursive);
#else
  fs::create_directories(pasta);
  fs::copy_file(caminho_utf8(OSKEL_EXECUTAVEL), pasta / "oskel-scanner.exe");
#endif
}

std::wstring largo_para_teste(const std::string& utf8) { return std::filesystem::path(caminho_utf8(utf8)).wstring(); }

// One portable copy for the tests that only run it, removed when the suite ends.
const fs::path& executavel_comum() {
  static struct Copia {
    fs::path pasta = fs::temp_directory_path() / caminho_utf8("oskel comum " + std::to_string(id_processo()));
    Copia() {
      fs::remove_all(pasta);
      copiar_programa(pasta);
    }
    ~Copia() {
      std::error_code ec;
      fs::remove_all(pasta, ec);
    }
  } copia;
  static const fs::path exe = copia.pasta / "oskel-scanner.exe";
  return exe;
}

ResultadoProcesso scanner(std::vector<std::string> args, const fs::path& exe = executavel_comum()) {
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
    ::SetEnvironmentVariableW(nome.c_str(), antes ? std::filesystem::path(caminho_utf8(*antes)).c_str() : nullptr);
  }
};

TEST(ExecutavelWindows, AjudaEmPortugues) {
  auto r = scanner({"--ajuda"});
  ASSERT_TRUE(r.iniciou);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("--varrer"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("vírgulas"), std::string::npos) << r.saida;
}

// Typed in a console (no standard handle of its own, as cmd starts it), the windowed program
// writes to that console: the text shows in the console's own screen.
TEST(ExecutavelWindows, DigitadoNumConsoleEscreveNele) {
  HANDLE antes[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                    ::GetStdHandle(STD_ERROR_HANDLE)};
  ::FreeConsole();
  if (!::AllocConsole()) {
    if (teste::sob_wine()) GTEST_SKIP() << "o Wine não abre um console aqui (AllocConsole)";
    FAIL() << "AllocConsole falhou: " << ::GetLastError();
  }
  HANDLE tela = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  auto linha = largo_para_teste(linha_de_comando_windows({texto_utf8(executavel_comum()), "--ajuda"}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  DWORD codigo = 99;
  ::GetExitCodeProcess(pi.hProcess, &codigo);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(codigo, 0u);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(tela, &info)) << ::GetLastError();
  std::wstring texto(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
  DWORD lidos = 0;
  ::ReadConsoleOutputCharacterW(tela, texto.data(), static_cast<DWORD>(texto.size()), COORD{0, 0}, &lidos);
  ::CloseHandle(tela);
  ::FreeConsole();
  ::SetStdHandle(STD_INPUT_HANDLE, antes[0]);
  ::SetStdHandle(STD_OUTPUT_HANDLE, antes[1]);
  ::SetStdHandle(STD_ERROR_HANDLE, antes[2]);
  EXPECT_NE(texto.find(L"--varrer"), std::wstring::npos);
  // Under Wine, bytes written to a console come out in the ANSI code page, whatever
  // SetConsoleOutputCP says (checked: the parent setting it changes nothing).
  if (teste::sob_wine())
    std::cout << "[ sob Wine ] acentos no console não conferidos (o Wine ignora SetConsoleOutputCP)\n";
  else
    EXPECT_NE(texto.find(L"vírgulas"), std::wstring::npos) << "o texto chegou, mas não em UTF-8";
}

#ifdef OSKEL_DIST
// What Explorer shows of the executable and how Windows starts it: a windowed program (no
// console on a double click), its icon, its version information, and the manifest that asks
// for no elevation and declares per-monitor DPI awareness.
TEST(ExecutavelWindows, RecursosDoExecutavel) {
  auto exe = executavel_comum().wstring();
  HMODULE m = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(m) << ::GetLastError();
  auto base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(m) & ~ULONG_PTR{3});
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  HRSRC r = ::FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_TRUE(r);
  std::string manifesto(static_cast<const char*>(::LockResource(::LoadResource(m, r))), ::SizeofResource(m, r));
  EXPECT_NE(
      manifesto.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<"),
      std::string::npos)
      << manifesto;
  EXPECT_NE(manifesto.find("level=\"asInvoker\""), std::string::npos);
  ::FreeLibrary(m);

  EXPECT_EQ(::ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0), 1u) << "o ícone";

  DWORD alca = 0;
  std::vector<char> info(::GetFileVersionInfoSizeW(exe.c_str(), &alca));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  auto valor = [&](const wchar_t* nome) {
    wchar_t* texto = nullptr;
    UINT tamanho = 0;
    std::wstring chave = std::wstring(L"\\StringFileInfo\\041604B0\\") + nome;
    if (!::VerQueryValueW(info.data(), chave.c_str(), reinterpret_cast<void**>(&texto), &tamanho)) return std::string();
    return texto_utf8(std::filesystem::path(std::wstring(texto)));
  };
  EXPECT_EQ(valor(L"ProductName"), "Oskel Scanner");
  EXPECT_EQ(valor(L"CompanyName"), "Oskel");
  EXPECT_EQ(valor(L"ProductVersion"), std::string(versao::VERSAO));
  EXPECT_EQ(valor(L"OriginalFilename"), "oskel-scanner.exe");
}
#endif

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
  auto raiz = fs::temp_directory_path() / caminho_utf8("oskel-instalado-" + std::to_string(id_processo()));
  fs::remove_all(raiz);
  auto programas = raiz / caminho_utf8("Arquivos de Programas");
  auto instalado = programas / "Oskel Scanner";
  fs::create_directories(programas);
  copiar_programa(instalado);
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

// A portable copy of the program in a folder of its own (its data folder), with a blank in
// the path as under "Arquivos de Programas".
struct CopiaPortatil {
  std::filesystem::path pasta, exe;
  explicit CopiaPortatil(const std::string& nome) {
    pasta = std::filesystem::temp_directory_path() / caminho_utf8(nome + " " + std::to_string(id_processo()));
    std::filesystem::remove_all(pasta);
    copiar_programa(pasta);
    exe = pasta / "oskel-scanner.exe";
  }
  ~CopiaPortatil() {
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
  std::string ler(const char* nome) const {
    std::ifstream f(pasta / nome, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// The task goes through schtasks with the XML of the portable code, as UTF-16 with its
// mark; --status sees it, --remover-servico deletes it, and a refusal is the system's text.
TEST(ExecutavelWindows, TarefaDoAgentePeloSchtasks) {
  CopiaPortatil copia("oskel tarefa");
  std::filesystem::copy_file(caminho_utf8(OSKEL_SCHTASKS_FALSO), copia.pasta / "schtasks.exe");

  auto status = scanner({"--status"}, copia.exe);
  ASSERT_EQ(status.codigo, 0) << status.erros;
  EXPECT_NE(status.saida.find("Tarefa agendada: não"), std::string::npos) << status.saida;

  auto r = scanner({"--instalar-servico"}, copia.exe);
  ASSERT_EQ(r.codigo, 0) << r.saida << r.erros;
  EXPECT_NE(r.saida.find("OK: tarefa 'CorvexaPro Agente' criada e iniciada."), std::string::npos) << r.saida;
  EXPECT_EQ(copia.ler("tarefa.xml"), utf16_com_bom(xml_tarefa({copia.exe, {"--agente"}})));
  auto chamadas = copia.ler("chamadas.txt");
  EXPECT_NE(chamadas.find("/Create | /TN | CorvexaPro Agente | /XML | "), std::string::npos) << chamadas;
  EXPECT_NE(chamadas.find("/Run | /TN | CorvexaPro Agente"), std::string::npos) << chamadas;
  EXPECT_NE(copia.ler("ultima-operacao.txt").find("criada e iniciada"), std::string::npos);

  status = scanner({"--status"}, copia.exe);
  EXPECT_NE(status.saida.find("Tarefa agendada: sim"), std::string::npos) << status.saida;

  r = scanner({"--remover-servico"}, copia.exe);
  EXPECT_EQ(r.codigo, 0) << r.saida;
  EXPECT_FALSE(std::filesystem::exists(copia.pasta / "tarefa.xml"));

  std::ofstream(copia.pasta / "recusar.txt") << "ERRO: Acesso negado.";
  r = scanner({"--instalar-servico"}, copia.exe);
  EXPECT_EQ(r.codigo, 3);
  EXPECT_NE(r.saida.find("ERRO ao criar a tarefa: ERRO: Acesso negado."), std::string::npos) << r.saida;
}

// The hub key ciphered by one process (DPAPI, machine scope) is read by another: --status
// counts the PC as registered; one byte changed and it reads as no key.
TEST(ExecutavelWindows, ChaveDoHubCifradaNaMaquinaLidaPorOutroProcesso) {
  CopiaPortatil copia("oskel segredo");
  auto cifrado = segredo::cifrar("ohk_chave-de-teste");
  ASSERT_EQ(cifrado.rfind("dpapi:", 0), 0u) << cifrado;
  auto gravar = [&](const std::string& token) {
    nlohmann::json cfg = {{"nuvem_url", "https://127.0.0.1:1/functions/v1/corvexa"},
                          {"nuvem_token", token},
                          {"hub_local_id", "local-9"},
                          {"hub_local_nome", "Condomínio Teste"}};
    std::ofstream(copia.pasta / "monitor_config.json", std::ios::binary) << cfg.dump(2);
  };
  gravar(cifrado);
  auto r = scanner({"--status"}, copia.exe);
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Registrado no Oskel Hub: sim — Condomínio Teste"), std::string::npos) << r.saida;
  EXPECT_EQ(r.saida.find("ohk_chave"), std::string::npos);

  // A byte of the cipher text's end (the blob's signature covers it).
  auto alterado = cifrado;
  auto pos = alterado.find_last_not_of('=') - 4;
  alterado[pos] = alterado[pos] == 'A' ? 'B' : 'A';
  gravar(alterado);
  r = scanner({"--status"}, copia.exe);
  EXPECT_NE(r.saida.find("Registrado no Oskel Hub: não"), std::string::npos) << r.saida;
}

}  // namespace
}  // namespace oskel::plataforma
