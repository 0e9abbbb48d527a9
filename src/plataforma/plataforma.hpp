#pragma once
// Everything that differs between operating systems, and nothing else.
// Linux implementation in linux/, Windows in windows/; portable helpers (output
// parsers, texts the Windows build writes) beside this header, so they stay tested.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel::plataforma {

// ---- process and files ------------------------------------------------------

int id_processo();
// Absolute path of the running executable.
std::filesystem::path executavel();
// An environment variable; nothing when it is unset.
std::optional<std::string> ambiente(const std::string& nome);

struct ResultadoProcesso {
  bool iniciou = false;  // the program could be started at all
  bool expirou = false;  // killed after the time limit
  int codigo = -1;       // exit code when it ended by itself (128 + signal when a signal ended it)
  std::string saida;     // standard output as captured
  std::string erros;     // standard error as captured
};
// Runs a program (argv[0] searched in PATH) with no console window and no shell: each
// argument reaches it as it is. Standard input is empty; standard output and error are
// captured. After `prazo` the program and everything it started are killed. Never leaves
// a zombie; safe to call from many threads at once.
ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo);
// Pushes a written file to the disk before it is renamed over its target.
bool gravar_no_disco(std::FILE* arquivo);

// ---- system folders ----------------------------------------------------------

// The folders that decide where the data go, asked by their Windows variable names:
// ProgramFiles, ProgramFiles(x86), ProgramW6432 (program-files folders), PROGRAMDATA
// (machine-wide data), LOCALAPPDATA and APPDATA (per-user data). Windows answers the
// variables themselves; Linux answers their equivalents (see linux/pastas.cpp). Any other
// name is read from the environment. Nothing when the folder is not known.
std::optional<std::string> pasta_do_sistema(const std::string& variavel);
// The user's home folder; empty when it cannot be found.
std::filesystem::path pasta_pessoal();
// A path in the form two paths are compared in: absolute, normalised, without a final
// separator, and lower case where the file system ignores case (Windows).
std::string caminho_comparavel(const std::filesystem::path& caminho);

}  // namespace oskel::plataforma
