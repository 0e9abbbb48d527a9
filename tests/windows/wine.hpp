#pragma once
// Whether the tests run under Wine: its ntdll exports wine_get_version, Windows' does not.
// What Wine does not implement is skipped there only, never on a real Windows.
#include <windows.h>

namespace oskel::teste {

inline bool sob_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace oskel::teste
