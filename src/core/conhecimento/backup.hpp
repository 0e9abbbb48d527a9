#pragma once
// Everything the program keeps in its data folder in one ZIP file (".cxbackup"), to move
// the work to another computer or keep a safety copy, and its restore.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"

namespace oskel::backup {

inline constexpr std::string_view EXTENSAO = ".cxbackup";
inline constexpr std::string_view MANIFESTO = "manifesto.json";
inline constexpr std::string_view PASTA_PROJETOS = "projetos";
inline constexpr std::string_view ARQUIVOS_RAIZ[] = {"dispositivos.json", "historico.json", "empresa.json"};

class ErroBackup : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the backup (the extension is added when missing); returns the manifest's members
// plus `caminho`, the file written. Raises ErroBackup on failure.
Json exportar(const std::filesystem::path& destino);
// What a backup holds, without restoring it; built from the entry names when it has no
// manifest. Raises ErroBackup for a file that is not a backup.
Json ler_manifesto(const std::filesystem::path& origem);
// Restores into the data folder, file by file; entries that would land outside it are
// skipped. Refuses, before writing anything, a backup with an entry over the size limit or
// one that would leave the disk with less than the reserve free. Returns {restaurados,
// ignorados, total}. Raises ErroBackup. The identification store and the history read the
// restored files on their next use.
Json importar(const std::filesystem::path& origem, bool substituir = true);
// "CorvexaPro_backup_<yyyy-mm-dd>.cxbackup"
std::string nome_sugerido();

namespace detalhe {
// ler_manifesto, and the entry names a restore goes through, for an archive in memory.
Json ler_manifesto(std::string_view bytes);
std::vector<std::string> entradas(std::string_view bytes);
// Where the entry `nome` lands under `raiz`, or nothing when a restore must skip it.
std::optional<std::filesystem::path> destino_seguro(const std::filesystem::path& raiz, std::string_view nome);
// No stored file of ours comes near 1 GB; the reserve keeps the system usable after a restore.
struct Limites {
  std::uint64_t maximo_entrada = std::uint64_t{1} << 30;
  std::uint64_t reserva_disco = std::uint64_t{64} << 20;
};
void definir_limites(const Limites& limites);
}  // namespace detalhe

}  // namespace oskel::backup
