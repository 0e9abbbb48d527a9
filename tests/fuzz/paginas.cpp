// The model probe: up to ten pages (raw HTTP answers, separated by 0x1E) searched for the
// device's model and kind.
#include "comum.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  std::vector<fingerprint::RespostaHttp> respostas;
  for (auto p : fuzz::partes(fuzz::como_texto(dados, n), fingerprint::ENDPOINTS_MODELO.size()))
    respostas.push_back(fingerprint::detalhe::ler_resposta_http(p));
  auto r = fingerprint::detalhe::modelo_das_paginas(respostas);
  fuzz::promete_utf8(r);
  for (const auto& [chave, valor] : r.items()) {
    OSKEL_PROMETE(chave == "modelo" || chave == "tipo_modelo" || chave == "desc_modelo");
    OSKEL_PROMETE(valor.is_string());
  }
  return 0;
}
