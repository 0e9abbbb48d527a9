#pragma once
// Regular expressions with Unicode semantics: `\w`, `\d`, `\s` and `\b` cover every alphabet
// ("ç" is a word character), matching ignores case, and text that is not valid UTF-8 is still
// searched (invalid bytes never match a letter). A compiled pattern is immutable and may be
// shared by any number of threads.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::regex {

struct Casamento {
  std::size_t inicio = 0;
  std::size_t fim = 0;
  // grupos[0] is the whole match; a group that took no part is empty text.
  std::vector<std::string> grupos;
};

class Padrao {
 public:
  // Throws std::invalid_argument with PCRE2's message when the pattern does not compile.
  explicit Padrao(std::string_view padrao, bool ignorar_caixa = true);

  // The first match starting at byte `desde` or later.
  std::optional<Casamento> buscar(std::string_view texto, std::size_t desde = 0) const;
  bool encontra(std::string_view texto) const { return buscar(texto).has_value(); }
  // Every non-overlapping match replaced by `por` (taken literally).
  std::string substituir(std::string_view texto, std::string_view por) const;

 private:
  struct Compilado;
  std::shared_ptr<const Compilado> c_;
};

}  // namespace oskel::regex
