#pragma once
// The folder a file lies in, reached as guardados.cpp reaches it: under the data folder,
// walked from its descriptor without following any link. Shared by the Linux files that
// open stored files themselves (locks, the machine key).
#include <filesystem>
#include <optional>
#include <string>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma::guardados {

struct Pasta {
  int fd = -1;
  bool propria = false;
  bool sob_raiz = false;  // walked from the data folder: no link is followed there
  std::string nome;       // the file's own name inside it
  Pasta() = default;
  Pasta(Pasta&& outra) noexcept;
  Pasta& operator=(Pasta&&) = delete;
  Pasta(const Pasta&) = delete;
  ~Pasta();
  // The folder hands its group to new files (the shared data folder).
  bool compartilhada() const;
  // Sticky: only a file's owner (or the folder's) may rename or delete it.
  bool fixa() const;
};

// The folder of `arquivo` (its missing folders created when `criar`); nothing, with errno,
// when a part is missing, is a link under the data folder, or is no folder.
std::optional<Pasta> pasta_de(const std::filesystem::path& arquivo, bool criar, Direitos direitos);
// The folder itself, with `nome` as the name to open inside it.
std::optional<Pasta> pasta_do_caminho(const std::filesystem::path& pasta, bool criar, Direitos direitos,
                                      std::string nome);
// Sixteen hexadecimal digits from the kernel's random source.
std::string aleatorio_hex();
// The file `p.nome` opened for reading without blocking (and, under the data folder,
// without following a link), with these further flags.
int abrir_leitura(const Pasta& p, int flags_extra);

}  // namespace oskel::plataforma::guardados
