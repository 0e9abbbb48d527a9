// The hub's answer to a registration by installation code: the first two bytes choose the
// HTTP status, the rest is the body. An accepted answer gives a key that can go into a
// request header as it is and a name the project can take; a refused one a message for the
// technician.
#include <algorithm>

#include "comum.hpp"
#include "core/agente/hub.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n < 2) return 0;
  int status = 100 + (dados[0] << 8 | dados[1]) % 500;
  auto corpo = fuzz::como_texto(dados + 2, n - 2);
  Json resposta;
  try {
    resposta = hub::detalhe::ler_resposta_registro(status, corpo);
  } catch (const hub::ErroRegistro& e) {
    fuzz::promete_utf8(e.what());
    OSKEL_PROMETE(*e.what() != '\0');
    return 0;
  }
  OSKEL_PROMETE(status >= 200 && status <= 299 && resposta.is_object());
  fuzz::promete_utf8(resposta);
  try {
    auto r = hub::detalhe::dados_do_registro(resposta, " Portaria ", "https://hub.example/functions/v1");
    OSKEL_PROMETE(texto_util::comeca_com(r.chave, hub::prefixo_chave()) && r.chave.size() > hub::prefixo_chave().size());
    OSKEL_PROMETE(std::none_of(r.chave.begin(), r.chave.end(), [](char c) { return c <= ' ' || c > '~'; }));
    OSKEL_PROMETE(!r.nome.empty() && r.nome == texto_util::aparar(r.nome));
    OSKEL_PROMETE(!r.url_envio.empty());
    for (const auto& s : {r.chave, r.url_envio, r.local_id, r.nome}) fuzz::promete_utf8(s);
    fuzz::promete_utf8(r.cliente);
    // What registrar returns and saves is written as JSON for the window and the file.
    (void)hub::json_ascii({{"local_id", r.local_id}, {"nome", r.nome}, {"cliente", r.cliente}});
  } catch (const hub::ErroRegistro& e) {
    fuzz::promete_utf8(e.what());
  }
  return 0;
}
