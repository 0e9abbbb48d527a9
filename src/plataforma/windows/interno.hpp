#pragma once
// What the Windows files share: UTF-8 inside the program, UTF-16 at every system call.
// winsock2 before windows.h, which would bring the old winsock otherwise.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace oskel::plataforma::windows {

std::wstring largo(std::string_view utf8);
std::string estreito(std::wstring_view utf16);
// Output of a console program: UTF-8 when it already is, else read in the OEM code page
// that console programs write in (cp850 on a Brazilian Windows).
std::string texto_de_console(std::string_view bytes);
// The last error of a call as its number, for messages.
std::string codigo_erro(DWORD codigo);

// Closes a handle once, whatever path leaves the function.
struct Alca {
  HANDLE h = nullptr;
  Alca() = default;
  explicit Alca(HANDLE a) : h(a == INVALID_HANDLE_VALUE ? nullptr : a) {}
  Alca(const Alca&) = delete;
  Alca& operator=(const Alca&) = delete;
  ~Alca() { fechar(); }
  void fechar() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

}  // namespace oskel::plataforma::windows
