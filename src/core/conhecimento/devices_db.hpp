#pragma once
// Layer conhecimento: what survives a scan — the identification store (this file), the
// network history, projects and their report archive, recorder groups and the full backup.
// It may use base, rede and identificacao (the stored type is checked by the classifier).
//
// What the technician typed about each device (name, place, notes, corrected type or model,
// login, fixed address), keyed by MAC so it survives address changes and rescans.
// One file, dispositivos.json in the data folder, kept in memory and rewritten whole on
// every change, owner-only since it holds logins. Other processes write it too: each save
// re-reads it under a lock between processes and puts this process's changes on top.
// Nothing here throws: a bad file loads as empty and is moved aside (kept as
// dispositivos.json.corrompido-AAAAMMDD-HHMMSS) before the first save over it; a failed
// save is false and the change stays in memory for the next one.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::devices_db {

inline constexpr std::string_view NOME_ARQUIVO = "dispositivos.json";

// dispositivos.json in the data folder.
std::filesystem::path caminho_arquivo();

// The eight editable members, each the stored text or empty text.
Json obter(std::string_view mac);

// A member left as std::nullopt is not touched; a given one is trimmed and stored
// (`apelido`, `local`, `obs` keep an empty text; the others are removed when empty).
struct Campos {
  std::optional<std::string> apelido;
  std::optional<std::string> local;
  std::optional<std::string> obs;
  std::optional<std::string> ip_definido_manual;
  std::optional<std::string> tipo_manual;
  std::optional<std::string> modelo_manual;
  std::optional<std::string> usuario;
  std::optional<std::string> senha;
};
// False at once for an empty MAC; otherwise the success of the save.
bool definir(std::string_view mac, const Campos& campos);

// Copies the stored data onto each record by its MAC; a corrected type wins over the
// classifier (confidence 100).
std::vector<Dispositivo>& aplicar(std::vector<Dispositivo>& dispositivos);

std::size_t total();
// The technician's own types: stored corrected types that are not standard, sorted.
std::vector<std::string> tipos_personalizados();
bool salvar();

// Forgets the in-memory copy (and the resolved path): the next operation reads the file
// again. The window calls it after restoring a backup.
void descartar();

namespace detalhe {
// Uses this file instead of the data folder's (an empty path returns to it); drops the
// in-memory copy.
void usar_arquivo(const std::filesystem::path& arquivo);
// aplicar and tipos_personalizados over a loaded store.
std::vector<Dispositivo>& aplicar_de(const Json& dados, std::vector<Dispositivo>& dispositivos);
std::vector<std::string> tipos_de(const Json& dados);
}  // namespace detalhe

}  // namespace oskel::devices_db
