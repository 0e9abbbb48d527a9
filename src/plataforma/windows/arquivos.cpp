// Access rights, the lock between processes, processes and the console on Windows.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <io.h>

#include <iostream>
#include <string>
#include <thread>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;

bool processo_existe(int id) {
  if (id <= 0) return false;
  Alca p(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
  if (!p) return ::GetLastError() == ERROR_ACCESS_DENIED;  // there, but another user's
  return ::WaitForSingleObject(p.h, 0) == WAIT_TIMEOUT;
}

// Files and folders inherit the ACLs of the profile folder (or of ProgramData): only the
// user, the administrators and the system reach a per-user folder already.
bool restringir_pasta(const std::filesystem::path&) { return true; }
bool preparar_pasta_compartilhada(const std::filesystem::path&, const std::string&, const std::string&) { return true; }

TravaArquivo TravaArquivo::obter(const std::filesystem::path& arquivo, std::chrono::milliseconds prazo) {
  HANDLE h = ::CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  auto limite = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    OVERLAPPED o{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &o))
      return TravaArquivo(reinterpret_cast<std::intptr_t>(h));
    if (std::chrono::steady_clock::now() >= limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::CloseHandle(h);
  return {};
}

TravaArquivo::TravaArquivo(TravaArquivo&& outra) noexcept : alca_(outra.alca_) { outra.alca_ = -1; }

TravaArquivo& TravaArquivo::operator=(TravaArquivo&& outra) noexcept {
  if (this != &outra) {
    soltar();
    alca_ = outra.alca_;
    outra.alca_ = -1;
  }
  return *this;
}

TravaArquivo::~TravaArquivo() { soltar(); }

void TravaArquivo::soltar() {
  if (alca_ == -1) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(alca_));  // closing the handle releases the lock
  alca_ = -1;
}

std::optional<int> largura_terminal(std::FILE* fluxo) {
  if (!fluxo) return std::nullopt;
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(fluxo)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return std::nullopt;
  return static_cast<int>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::optional<std::string> ler_linha_sem_eco() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD modo = 0;
  bool console = h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &modo);
  if (console) ::SetConsoleMode(h, modo & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string linha;
  bool leu = static_cast<bool>(std::getline(std::cin, linha));
  if (console) {
    ::SetConsoleMode(h, modo);
    std::cerr << std::endl;
  }
  if (!leu) return std::nullopt;
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

}  // namespace oskel::plataforma
