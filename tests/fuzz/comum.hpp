#pragma once
// What every fuzz target shares: the input as text, the tree's resources, and the promises
// of the readers, checked on every input. A broken promise aborts, so libFuzzer keeps the
// input as it keeps a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"

namespace oskel::fuzz {

inline std::string_view como_texto(const std::uint8_t* dados, std::size_t n) {
  return {reinterpret_cast<const char*>(dados), n};
}

[[noreturn]] inline void quebrou(const char* promessa, const char* arquivo, int linha) {
  std::fprintf(stderr, "%s:%d: promessa quebrada: %s\n", arquivo, linha, promessa);
  std::fflush(stderr);
  std::abort();
}

#define OSKEL_PROMETE(condicao) \
  ((condicao) ? static_cast<void>(0) : ::oskel::fuzz::quebrou(#condicao, __FILE__, __LINE__))

// Valid UTF-8 throughout: a record that a strict dump refuses breaks every file written from it.
inline void promete_utf8(const Json& valor) {
  try {
    (void)valor.dump();
  } catch (const Json::exception&) {
    quebrou("texto UTF-8 válido", __FILE__, __LINE__);
  }
}

inline void promete_utf8(std::string_view s) { OSKEL_PROMETE(texto_util::eh_utf8_valido(s)); }
inline void promete_utf8(const char* s) { promete_utf8(std::string_view(s)); }
inline void promete_utf8(const std::string& s) { promete_utf8(std::string_view(s)); }

// At most `n` code points, and valid UTF-8.
inline void promete_curto(std::string_view s, std::size_t n) {
  promete_utf8(s);
  OSKEL_PROMETE(texto_util::tamanho_utf8(s) <= n);
}

// The pieces of an input that stands for several answers, split at the record separator
// (0x1E), at most `maximo` of them; the last one keeps the rest of the input.
inline std::vector<std::string_view> partes(std::string_view entrada, std::size_t maximo) {
  std::vector<std::string_view> r;
  while (r.size() + 1 < maximo) {
    auto fim = entrada.find('\x1e');
    if (fim == std::string_view::npos) break;
    r.push_back(entrada.substr(0, fim));
    entrada.remove_prefix(fim + 1);
  }
  r.push_back(entrada);
  return r;
}

}  // namespace oskel::fuzz

// Resources (the vendor base, the model rules) come from the source tree; the data folder is
// a temporary folder that no target is meant to write to.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  oskel::paths::fixar_pasta_programa(OSKEL_FONTE);
  oskel::paths::fixar_pasta_dados(std::filesystem::temp_directory_path() / "oskel-fuzz-dados");
  return 0;
}
