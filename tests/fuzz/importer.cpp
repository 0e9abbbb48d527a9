// Device lists from elsewhere: the bytes of a pasted text or file through every reader
// (the forgiving one, the column reader, the unknown-shape reader), every delimiter and
// encoding they detect, and the conflicts found in what they read.
#include "comum.hpp"
#include "core/analise/importer.hpp"
#include "core/base/mac_utils.hpp"

using namespace oskel;

namespace {

void promete_registros(const std::vector<Dispositivo>& registros, bool leitor_livre) {
  OSKEL_PROMETE(registros.size() <= importer::LIMITE_REGISTROS);
  for (const auto& d : registros) {
    OSKEL_PROMETE(d.is_object());
    fuzz::promete_utf8(d);
    // A MAC comes out canonical: twelve upper-case hexadecimal digits.
    auto mac = texto(d, "mac");
    OSKEL_PROMETE(mac.empty() || mac_utils::limpar(mac) == mac);
    if (leitor_livre) OSKEL_PROMETE(!texto(d, "ip").empty() || !mac.empty());
  }
  auto c = importer::detectar_conflitos(registros);
  for (const auto& ip : c.ips) OSKEL_PROMETE(ip.macs.size() > 1);
  for (const auto& mac : c.macs) OSKEL_PROMETE(mac.ips.size() > 1);
}

void promete_leitura(const importer::Leitura& l) {
  if (!l.erro.empty()) {
    fuzz::promete_utf8(l.erro);
    OSKEL_PROMETE(l.registros.empty());
  }
  promete_registros(l.registros, !l.por_colunas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto bruto = fuzz::como_texto(dados, n);
  auto texto_lido = importer::detalhe::texto_de_bytes(bruto);
  fuzz::promete_utf8(texto_lido);
  try {
    promete_registros(importer::importar_texto(texto_lido, "fuzz"), true);
  } catch (const importer::ErroImportacao& e) {
    fuzz::promete_utf8(e.what());
  }
  promete_leitura(importer::detalhe::ler_bytes(bruto, "fuzz.csv", false));
  promete_leitura(importer::detalhe::ler_bytes(bruto, "fuzz.txt", true));
  return 0;
}
