// The folders the data folder is decided by: Windows answers its own variables.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <shlobj.h>

#include <cwctype>

// objbase.h defines "interface" as a keyword of its own; Rota has a field of that name.
#undef interface
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;

std::optional<std::string> pasta_do_sistema(const std::string& variavel) {
  auto v = ambiente(variavel);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::filesystem::path pasta_pessoal() {
  if (auto casa = ambiente("USERPROFILE"); casa && !casa->empty()) return caminho_utf8(*casa);
  PWSTR caminho = nullptr;
  std::filesystem::path r;
  if (::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &caminho) == S_OK) r = std::filesystem::path(caminho);
  ::CoTaskMemFree(caminho);
  return r;
}

std::optional<std::filesystem::path> pasta_fontes_sistema() {
  PWSTR caminho = nullptr;
  std::optional<std::filesystem::path> r;
  if (::SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &caminho) == S_OK) r = std::filesystem::path(caminho);
  ::CoTaskMemFree(caminho);
  return r;
}

std::optional<std::filesystem::path> pasta_execucao_usuario() { return std::nullopt; }

std::string caminho_comparavel(const std::filesystem::path& caminho) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(caminho, ec);
  if (ec) abs = caminho;
  std::wstring w = abs.lexically_normal().make_preferred().wstring();
  // "C:\" keeps its separator: without it, it would name the current folder of C:.
  while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/') && !(w.size() == 3 && w[1] == L':')) w.pop_back();
  // NTFS ignores case as the system's own table does, not the C locale's.
  if (!w.empty()) ::CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
  return estreito(w);
}

}  // namespace oskel::plataforma
