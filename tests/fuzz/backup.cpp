// Backup archives (.cxbackup, a ZIP file): the manifest read as the restore dialog reads it,
// and every entry name checked as a restore checks it before writing anything.
#include "comum.hpp"
#include "core/conhecimento/backup.hpp"

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// An accepted name lands strictly inside the data folder.
void promete_dentro(std::string_view nome) {
  static const fs::path RAIZ = fs::path("/dados/oskel");
  auto destino = backup::detalhe::destino_seguro(RAIZ, nome);
  if (!destino) return;
  auto relativo = destino->lexically_normal().lexically_relative(RAIZ);
  OSKEL_PROMETE(!relativo.empty() && relativo != ".");
  OSKEL_PROMETE(*relativo.begin() != ".." && relativo.is_relative());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto bytes = fuzz::como_texto(dados, n);
  promete_dentro(bytes);
  try {
    auto m = backup::detalhe::ler_manifesto(bytes);
    OSKEL_PROMETE(m.is_object());
  } catch (const backup::ErroBackup& e) {
    fuzz::promete_utf8(e.what());
  }
  try {
    for (const auto& nome : backup::detalhe::entradas(bytes)) promete_dentro(nome);
  } catch (const backup::ErroBackup&) {
  }
  return 0;
}
