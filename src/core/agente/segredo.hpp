#pragma once
// The hub key as it may be written to a file on this computer: bound to the machine
// (Windows: DPAPI at machine scope; Linux: AES-256-GCM under a machine key in the data folder,
// readable by the agent and the technicians' group), so a copy of the file taken elsewhere
// reveals nothing.
//
// Stored forms: "" (no secret), "dpapi:" + Base64 of the machine-bound blob, "b64:" +
// Base64 of the UTF-8 text (older copies; always read, never written), anything else a
// secret kept in clear by older versions (read as it is, written ciphered at the next save).
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace oskel::segredo {

inline constexpr std::string_view PREFIXO_DPAPI = "dpapi:";
inline constexpr std::string_view PREFIXO_B64 = "b64:";
// Mixed into every protection; the same in every build and version, or values written by
// one could not be read by another.
inline constexpr std::string_view ENTROPIA = "CorvexaPro-Hub-2024!";
inline constexpr std::string_view DESCRICAO = "CorvexaPro";

// The machine key could not be had: the secret is not written at all rather than in clear.
class ErroSegredo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stored form of a text; empty for empty text. Throws ErroSegredo when this machine
// cannot protect it.
std::string cifrar(std::string_view texto);
// The secret of a stored value; empty text when it is empty or cannot be deciphered here
// (another computer, an altered value, broken Base64, not UTF-8), which is logged. Never
// throws.
std::string decifrar(std::string_view valor);
// The same, but nothing when it cannot be deciphered here: a caller that must not write
// over a value it could not read tells the two apart.
std::optional<std::string> tentar_decifrar(std::string_view valor);
// Whether a stored value is already in the form cifrar writes (or empty).
bool ja_cifrado(std::string_view valor);

// Where decifrar reports a value it could not read (default: standard error). The line
// never holds the value.
using Log = std::function<void(const std::string&)>;
void definir_log(Log log);
// One line to that same place.
void relatar(const std::string& linha);

namespace detalhe {
std::string base64(std::string_view bytes);
// Standard alphabet with padding; nothing for anything else.
std::optional<std::string> de_base64(std::string_view texto);
}  // namespace detalhe

}  // namespace oskel::segredo
