// Process start, rights, the single-instance mutex, DPAPI, memory and disk figures, the
// console and the default handler of Windows.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <io.h>
#include <malloc.h>
#include <objbase.h>
#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>

// objbase.h defines "interface" as a keyword of its own; Rota has a field of that name.
#undef interface
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;

int id_processo() { return static_cast<int>(::GetCurrentProcessId()); }

std::string id_usuario() {
  HANDLE t = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &t)) return {};
  Alca token(t);
  DWORD tamanho = 0;
  ::GetTokenInformation(token.h, TokenUser, nullptr, 0, &tamanho);
  std::vector<char> buf(tamanho);
  if (tamanho == 0 || !::GetTokenInformation(token.h, TokenUser, buf.data(), tamanho, &tamanho)) return {};
  LPWSTR texto = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &texto)) return {};
  std::string r = estreito(texto);
  ::LocalFree(texto);
  return r;
}

std::tm tempo_local(std::time_t instante) {
  std::tm tm{};
  ::localtime_s(&tm, &instante);
  return tm;
}

bool preparar_terminal(std::FILE* fluxo) {
  if (!fluxo) return false;
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(fluxo)));
  DWORD modo = 0;
  // A console answers GetConsoleMode; a file, a pipe and NUL do not.
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &modo)) return false;
  return (modo & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         ::SetConsoleMode(h, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
}

void devolver_memoria_livre() { ::_heapmin(); }

void ao_bifurcar(void (*)(), void (*)()) {}

std::size_t pico_memoria() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof c)) return 0;
  return c.PeakWorkingSetSize;
}

std::optional<std::uintmax_t> espaco_livre(const std::filesystem::path& pasta) {
  ULARGE_INTEGER livre{}, total{}, total_livre{};
  if (!::GetDiskFreeSpaceExW(pasta.c_str(), &livre, &total, &total_livre)) return std::nullopt;
  return livre.QuadPart;
}

std::FILE* abrir_arquivo(const std::filesystem::path& caminho, const char* modo) {
  return ::_wfopen(caminho.c_str(), largo(modo).c_str());
}

bool iniciar_destacado(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  auto linha = largo(linha_de_comando_windows(argv));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No window, detached from our console, no handle inherited: 0x08000008.
  if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi))
    return false;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

namespace {

// The shell may hand the verb to COM objects; each thread that asks needs COM.
void preparar_com() {
  thread_local bool feito = false;
  if (feito) return;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  feito = true;
}

bool shell(const wchar_t* verbo, const std::wstring& arquivo, const std::wstring& parametros, int mostrar) {
  preparar_com();
  auto r = ::ShellExecuteW(nullptr, verbo, arquivo.c_str(), parametros.empty() ? nullptr : parametros.c_str(), nullptr,
                           mostrar);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

}  // namespace

bool abrir_com_padrao(const std::string& alvo) {
  return !alvo.empty() && shell(L"open", largo(alvo), L"", SW_SHOWNORMAL);
}

bool eh_admin() { return ::IsUserAnAdmin() != FALSE; }

bool pedir_elevacao(const std::vector<std::string>& argumentos) {
  auto exe = executavel();
  if (exe.empty()) return false;
  return shell(L"runas", exe.wstring(), largo(linha_de_comando_windows(argumentos, true)), SW_HIDE);
}

EstadoTrava segurar_instancia_unica(const std::string& nome, const std::filesystem::path&) {
  HANDLE m = ::CreateMutexW(nullptr, TRUE, largo(nome).c_str());
  // Another process's mutex that we may not open (the system account's) exists all the same.
  if (!m) return ::GetLastError() == ERROR_ACCESS_DENIED ? EstadoTrava::ocupada : EstadoTrava::falhou;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(m);
    return EstadoTrava::ocupada;
  }
  return EstadoTrava::obtida;  // the handle stays open, and the name ours, until the process ends
}

namespace {

DATA_BLOB blob(std::string_view v) {
  return DATA_BLOB{static_cast<DWORD>(v.size()), reinterpret_cast<BYTE*>(const_cast<char*>(v.data()))};
}

std::string copiar_e_liberar(DATA_BLOB& saida) {
  std::string r(reinterpret_cast<const char*>(saida.pbData), saida.cbData);
  ::LocalFree(saida.pbData);
  return r;
}

std::string falha_dpapi() { return "DPAPI falhou (erro " + codigo_erro(::GetLastError()) + ")"; }

}  // namespace

std::optional<std::string> proteger_na_maquina(std::string_view dados, std::string_view entropia,
                                               const std::string& descricao, std::string* erro,
                                               const std::filesystem::path&) {
  DATA_BLOB entrada = blob(dados), ent = blob(entropia), saida{};
  auto desc = largo(descricao);
  if (!::CryptProtectData(&entrada, desc.c_str(), &ent, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &saida)) {
    if (erro) *erro = falha_dpapi();
    return std::nullopt;
  }
  return copiar_e_liberar(saida);
}

std::optional<std::string> desproteger_na_maquina(std::string_view protegido, std::string_view entropia,
                                                  std::string* erro, const std::filesystem::path&) {
  DATA_BLOB entrada = blob(protegido), ent = blob(entropia), saida{};
  if (!::CryptUnprotectData(&entrada, nullptr, &ent, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida)) {
    if (erro) *erro = falha_dpapi();
    return std::nullopt;
  }
  return copiar_e_liberar(saida);
}

namespace detalhe {
void fixar_id_maquina(std::optional<std::string>) {}  // DPAPI binds to the machine itself
}  // namespace detalhe

}  // namespace oskel::plataforma
