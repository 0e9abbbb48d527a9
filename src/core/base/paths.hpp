#pragma once
// The one data folder the whole program writes under, decided once per process, and the
// program folder that read-only resources come from.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::paths {

inline constexpr std::string_view APP_NAME = "CorvexaPro";
// Linux: the group that shares the machine-wide data folder (/var/lib/CorvexaPro) between
// the agent (its own system user, plataforma::USUARIO_AGENTE, of this group) and the
// technicians' window. See README.md.
inline constexpr std::string_view GRUPO_DADOS = "corvexapro";

// Folder of the running executable (cached).
std::filesystem::path pasta_programa();
// The data folder: portable or installed mode (cached).
std::filesystem::path pasta_dados();
// The data folder joined with the parts; the parent folder is created when missing
// (a failure there is ignored), the file itself is not. The result never leaves the data
// folder: roots and ".." inside the parts are dropped.
std::filesystem::path caminho_dados(std::initializer_list<std::string_view> partes);
// The data folder, for the About text.
std::string onde_estou();
// A read-only resource such as "data/oui.dat.gz", under the program folder (or, for a copy
// installed as <prefixo>/bin/oskel-scanner, under <prefixo>/share/oskel-scanner). A missing
// resource is reported once (see avisos.hpp).
std::filesystem::path recurso(std::string_view relativo);
// The same resource when it is there (a file or a folder); nothing, and no warning, when not.
std::optional<std::filesystem::path> recurso_se_houver(std::string_view relativo);

// True when the resources are there; otherwise warns once (without the vendor base every
// vendor reads "Desconhecido"). Front ends call it before a scan.
bool conferir_recursos();

// Fix either folder for the rest of the process (tests, and runs that choose a folder).
void fixar_pasta_programa(const std::filesystem::path& pasta);
void fixar_pasta_dados(const std::filesystem::path& pasta);

namespace detalhe {

// The platform's folders by their Windows names (plataforma::pasta_do_sistema), or a
// stand-in that a test controls.
using Variavel = std::function<std::optional<std::string>(const std::string&)>;

// Creates ".escrita_teste.tmp" exclusively (whatever is found there in its place, a link
// among them, is removed first, never followed), writes "ok", closes and deletes it; true
// only when every step worked. Nothing is left behind.
bool pode_gravar(const std::filesystem::path& pasta);
// The folder lies under one of the program-files folders (the folder itself does not).
bool dentro_de_programas(const std::filesystem::path& pasta, const Variavel& variavel);
// Copies the old per-user folder LOCALAPPDATA/CorvexaPro into `destino` once: only while
// `destino` is empty; the old folder is left as it was; a failure stops it silently.
void migrar_appdata_antigo(const std::filesystem::path& destino, const Variavel& variavel);
// PROGRAMDATA/CorvexaPro, when the variable is set.
// (The machine-wide data folder: on Linux /var/lib/CorvexaPro, under OSKEL_RAIZ_SISTEMA when set.)
std::optional<std::filesystem::path> pasta_maquina(const Variavel& variavel);
// The data folder for a program folder: portable (the program folder itself) or installed
// (the machine-wide folder, else the per-user one, else ~/CorvexaPro, each created for its
// owner only). When none of these can be made, a fresh folder of this run under the system's
// temporary folder, with a warning; never throws.
std::filesystem::path decidir(const std::filesystem::path& programa, const Variavel& variavel,
                              const std::filesystem::path& pessoal);
// Run as root (the installer, a sudo run) on the machine-wide folder: hands it to the agent's
// user and `grupo` so that the window of a technician in that group shares it. False when it
// is not that folder, the process is not root, or it failed (with a warning).
bool preparar_se_compartilhada(const std::filesystem::path& dados, const Variavel& variavel, const std::string& grupo,
                               const std::string& usuario);
// Removes what killed writes left in the data folder and its projects (temporary files of
// processes that no longer run), and finishes a rewrite in place that one of them left
// halfway (its complete copy is put in place). Called once per process, when the folder is
// decided.
void limpar_sobras(const std::filesystem::path& dados);

}  // namespace detalhe
}  // namespace oskel::paths
