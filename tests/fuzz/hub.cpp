// The hub's reply to a status push: read as the sender keeps it, and its `hub` object (the
// edits, settings and commands the hub sends back) taken out as the agent takes it.
#include "comum.hpp"
#include "core/monitoramento/remoto.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto resposta = remoto::detalhe::ler_resposta(fuzz::como_texto(dados, n));
  if (resposta) fuzz::promete_utf8(*resposta);
  auto hub = remoto::detalhe::hub_da_resposta(resposta);
  OSKEL_PROMETE(hub.is_object());
  // What the agent does with it: every member read and the object copied and written back.
  for (const auto& [chave, valor] : hub.items()) fuzz::promete_utf8(chave);
  OSKEL_PROMETE(ler_json_texto(json_para_texto(hub)) == hub);
  return 0;
}
