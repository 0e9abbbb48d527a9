#pragma once
// Everything that differs between operating systems, and nothing else.
// Linux implementation in linux/, Windows in windows/; portable helpers (output
// parsers, texts the Windows build writes) beside this header, so they stay tested.
#include <cstdio>
#include <filesystem>
#include <string>

namespace oskel::plataforma {

// ---- process and files ------------------------------------------------------

int id_processo();
// Pushes a written file to the disk before it is renamed over its target.
bool gravar_no_disco(std::FILE* arquivo);

}  // namespace oskel::plataforma
