#pragma once
// Readers that treat a missing or null field as its empty value, and the one
// writer every JSON store goes through.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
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

// Reads a JSON file; nothing when it is missing or cannot be parsed.
std::optional<Json> ler_json(const std::filesystem::path& arquivo);
// The same for JSON text already in memory.
std::optional<Json> ler_json_texto(std::string_view conteudo);
// Writes beside the target and renames over it, so a crash never leaves half a file.
bool gravar_json(const std::filesystem::path& arquivo, const Json& valor);
bool gravar_texto_atomico(const std::filesystem::path& arquivo, std::string_view conteudo);
// Whole file as bytes; nothing when it cannot be read.
std::optional<std::string> ler_texto(const std::filesystem::path& arquivo);

// Paths from and to UTF-8 text (on Windows a plain std::string would be the ANSI code page).
std::filesystem::path caminho_utf8(std::string_view texto);
std::string utf8_caminho(const std::filesystem::path& caminho);

}  // namespace oskel
