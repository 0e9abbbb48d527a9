#pragma once
// The one data folder the whole program writes under, decided once per process, and the
// program folder that read-only resources come from.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace oskel::paths {

inline constexpr std::string_view APP_NAME = "CorvexaPro";

// Folder of the running executable (cached).
std::filesystem::path pasta_programa();
// The data folder: portable or installed mode (cached).
std::filesystem::path pasta_dados();
// The data folder joined with the parts; the parent folder is created when missing
// (a failure there is ignored), the file itself is not.
std::filesystem::path caminho_dados(std::initializer_list<std::string_view> partes);
// The data folder, for the About text.
std::string onde_estou();
// A read-only resource such as "data/oui.dat.gz", under the program folder.
std::filesystem::path recurso(std::string_view relativo);

// Fix either folder for the rest of the process (tests, and runs that choose a folder).
void fixar_pasta_programa(const std::filesystem::path& pasta);
void fixar_pasta_dados(const std::filesystem::path& pasta);

}  // namespace oskel::paths
