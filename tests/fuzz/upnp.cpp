// UPnP device descriptions (the XML behind an SSDP location) and D-Link's HNAP answers, and
// the product codes read in what they say.
#include "comum.hpp"
#include "core/identificacao/codigo_produto.hpp"
#include "core/identificacao/evidencias.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto r = fingerprint::detalhe::ler_upnp(fuzz::como_texto(dados, n));
  fuzz::promete_utf8(r);
  OSKEL_PROMETE(r.size() == 7);
  Json evidencias = Json::array();
  for (auto chave : {"fabricante", "modelo", "descricao", "nome", "serial", "numero_modelo", "tipo_upnp"}) {
    OSKEL_PROMETE(r.contains(chave) && r[chave].is_string());
    OSKEL_PROMETE(texto(r, chave) == texto_util::aparar(texto(r, chave)));
    // A code read in a text is part of it (a D-Link revision aside), never longer.
    const auto codigo = codigo_produto::extrair(texto(r, chave));
    OSKEL_PROMETE(codigo.size() <= texto(r, chave).size());
    (void)codigo_produto::eh_modelo(texto(r, chave));
    evidencias.push_back({{"tecnica", "upnp"}, {"campo", chave}, {"valor", texto(r, chave)}});
  }
  auto hnap = fingerprint::detalhe::ler_hnap(fuzz::como_texto(dados, n));
  fuzz::promete_utf8(hnap);
  for (auto& [campo, valor] : hnap.items()) {
    OSKEL_PROMETE(valor.is_string() && texto(hnap, campo).size() <= 120);
    evidencias.push_back({{"tecnica", "hnap"}, {"campo", campo}, {"valor", texto(hnap, campo)}});
  }
  // What comes after the rules, over all of it: a model only from what was said.
  Dispositivo d = {{"modelo", texto(r, "modelo")}, {"evidencias", evidencias}};
  evidencias::concluir_modelo(d);
  fuzz::promete_utf8(d);
  (void)evidencias::classificar(d);
  return 0;
}
