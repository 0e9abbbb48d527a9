// UTF-8 and UTF-16 at the boundary with the system, and the program's own arguments.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <shellapi.h>

// objbase.h defines "interface" as a keyword of its own; Rota has a field of that name.
#undef interface
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace windows {

std::wstring largo(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring r(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
  return r;
}

std::string estreito(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string r(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), r.data(), n, nullptr, nullptr);
  return r;
}

std::string texto_de_console(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) > 0)
    return std::string(bytes);
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return estreito(w);
}

std::string codigo_erro(DWORD codigo) { return std::to_string(codigo); }

}  // namespace windows

using namespace windows;

void iniciar_processo() {
  // Our messages are UTF-8; a console reads them so only when told.
  ::SetConsoleOutputCP(CP_UTF8);
  // Sockets of the platform layer are opened before any Asio object exists.
  WSADATA dados;
  ::WSAStartup(MAKEWORD(2, 2), &dados);
}

namespace {

// A standard handle that already leads somewhere: a file, a pipe, a console.
bool tem_destino(DWORD qual) {
  HANDLE h = ::GetStdHandle(qual);
  return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void usar_console_do_pai() {
  if (::GetConsoleWindow()) return;  // a console of its own already
  bool saida = tem_destino(STD_OUTPUT_HANDLE), erros = tem_destino(STD_ERROR_HANDLE);
  if (saida && erros) return;
  // Started from Explorer or by the Task Scheduler there is no such console: nothing to join.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  ::SetConsoleOutputCP(CP_UTF8);
  // The C streams carry std::cout and std::cerr (synchronised with stdio).
  if (!saida) std::freopen("CONOUT$", "w", stdout);
  if (!erros) std::freopen("CONOUT$", "w", stderr);
}

std::vector<std::string> argumentos_do_processo(int argc, char** argv) {
  int n = 0;
  LPWSTR* largos = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!largos) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> r;
  for (int i = 1; i < n; ++i) r.push_back(estreito(largos[i]));
  ::LocalFree(largos);
  return r;
}

}  // namespace oskel::plataforma
