#pragma once
// Readers that treat a missing or null field as its empty value, and the one
// writer every JSON store goes through.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

using Json = nlohmann::ordered_json;

// Text of a field; numbers and booleans are not converted (empty text).
std::string texto(const Json& obj, std::string_view campo);
// True only for a boolean true (a missing field, null or any other type is false).
bool flag(const Json& obj, std::string_view campo);
// An integer field (integral or a whole floating value); nothing otherwise.
std::optional<std::int64_t> inteiro(const Json& obj, std::string_view campo);
// A number field, integral or fractional.
std::optional<double> numero(const Json& obj, std::string_view campo);
// A list of texts; other elements are skipped.
std::vector<std::string> lista_texto(const Json& obj, std::string_view campo);
// The port list of a record: integers 1-65535, as stored.
std::vector<int> portas(const Json& obj);
// True when the field is absent or null.
bool ausente(const Json& obj, std::string_view campo);

// UTF-8, two-space indent, non-ASCII as itself. Invalid UTF-8 is replaced, never thrown.
std::string json_para_texto(const Json& valor);

// Nesting deeper than this is refused by every reader: walking such a value (copying,
// comparing, writing it) would exhaust the stack. Our own files nest a handful of levels.
inline constexpr int PROFUNDIDADE_MAXIMA = 64;

// Reads a JSON file; nothing when it is missing, cannot be parsed or nests deeper than
// PROFUNDIDADE_MAXIMA.
std::optional<Json> ler_json(const std::filesystem::path& arquivo);
// The same for JSON text already in memory.
std::optional<Json> ler_json_texto(std::string_view conteudo);

// What a stored file held when it was read.
enum class Situacao {
  ausente,     // no file: an empty store
  valido,      // `valor` holds it
  danificado,  // there, but not JSON, too deeply nested, or not of the expected type
  ilegivel,    // there, but it could not be read
};
struct LeituraJson {
  Situacao situacao = Situacao::ausente;
  Json valor;
};
// A stored file read with its situation; `tipo`, when given, is what the top level must be.
LeituraJson ler_json_guardado(const std::filesystem::path& arquivo, Json::value_t tipo = Json::value_t::discarded);
// Keeps a file that could not be read as NOME.corrompido-AAAAMMDD-HHMMSS beside it, so the
// save that follows never overwrites what the technician typed, and says so in one line.
// Returns the new name; empty when it could not be moved (the caller must not save then).
std::filesystem::path afastar_danificado(const std::filesystem::path& arquivo);

// What a file looked like when it was last read or written: a change by another process
// shows as a different stamp.
struct Carimbo {
  bool existe = false;
  std::filesystem::file_time_type mtime{};
  std::uintmax_t tamanho = 0;
  bool operator==(const Carimbo&) const = default;
};
Carimbo carimbo_de(const std::filesystem::path& arquivo);

// Who may read a written file. `comum` keeps the rights of the file it replaces (a new file
// gets the system's default); `privado` is for files that hold credentials (owner only).
enum class Acesso { comum, privado };

// Writes beside the target and renames over it, so a crash never leaves half a file.
bool gravar_json(const std::filesystem::path& arquivo, const Json& valor, Acesso acesso = Acesso::comum);
bool gravar_texto_atomico(const std::filesystem::path& arquivo, std::string_view conteudo,
                          Acesso acesso = Acesso::comum);
// The same with the content made in pieces: `produzir` hands each one to the writer it gets
// (which says whether it was written) and says whether it went to the end; a large file
// never sits whole in memory.
using Escritor = std::function<bool(std::string_view)>;
bool gravar_texto_atomico(const std::filesystem::path& arquivo, const std::function<bool(const Escritor&)>& produzir,
                          Acesso acesso = Acesso::comum);
// Whole file as bytes; nothing when it cannot be read (a folder cannot).
std::optional<std::string> ler_texto(const std::filesystem::path& arquivo);

// A store that other processes (the window, the agent, a second scan) write too: holding the
// exclusive lock of ARQUIVO.trava, reads what the file holds now, hands it to `mesclar` to
// put this process's changes on top (nothing when the file is missing, or was damaged and
// has just been moved aside), and writes what `mesclar` returns. False, with the file as it
// was, when the lock does not come within `prazo`, the damaged file cannot be moved aside
// or the write fails.
using Mesclador = std::function<Json(std::optional<Json> no_disco)>;
bool gravar_mesclando(const std::filesystem::path& arquivo, Json::value_t tipo, const Mesclador& mesclar,
                      Acesso acesso = Acesso::comum, std::chrono::milliseconds prazo = std::chrono::seconds(15));
// The same for a store that keeps what it merged (its in-memory copy): `mesclar` returns a
// reference to that copy, which outlives the call, so a large store is not copied to be written.
using MescladorGuardado = std::function<const Json&(std::optional<Json> no_disco)>;
bool gravar_mesclando_guardado(const std::filesystem::path& arquivo, Json::value_t tipo,
                               const MescladorGuardado& mesclar, Acesso acesso = Acesso::comum,
                               std::chrono::milliseconds prazo = std::chrono::seconds(15));

// Paths from and to UTF-8 text (on Windows a plain std::string would be the ANSI code page).
std::filesystem::path caminho_utf8(std::string_view texto);
std::string utf8_caminho(const std::filesystem::path& caminho);

}  // namespace oskel
