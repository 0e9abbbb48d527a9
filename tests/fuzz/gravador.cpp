// Recorder CGI answers (Intelbras and Dahua key=value text): the map, its indexed keys and
// the channel list built from the six answers canais() reads (separated by 0x1E, in the
// order titles, states, cameras, remote inputs, video inputs, video loss).
#include <algorithm>

#include "comum.hpp"
#include "core/monitoramento/intelbras.hpp"

using namespace oskel;
namespace ib = intelbras;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto mapa = ib::detalhe::kv(entrada);
  for (const auto& [k, v] : mapa) {
    OSKEL_PROMETE(k == texto_util::aparar(k) && v == texto_util::aparar(v));
    OSKEL_PROMETE(k.find_first_of("\r\n=") == std::string::npos && v.find_first_of("\r\n") == std::string::npos);
  }
  for (auto prefixo : {"table.ChannelTitle", "states", "camera", "channels"})
    for (const auto& [indice, campos] : ib::detalhe::indices(mapa, prefixo)) {
      OSKEL_PROMETE(indice >= 0);
      for (const auto& [resto, valor] : campos) OSKEL_PROMETE(!resto.empty());
    }

  // Each path answers with its piece of the input, decoded as pedir() decodes a body.
  static const std::string_view CAMINHOS[] = {ib::caminhos::TITULOS,          ib::caminhos::ESTADOS,
                                              ib::caminhos::CAMERAS,          ib::caminhos::ENTRADAS_REMOTAS,
                                              ib::caminhos::ENTRADAS_VIDEO,   ib::caminhos::PERDA_VIDEO};
  auto partes = fuzz::partes(entrada, 6);
  partes.resize(6);
  auto ler = [&](std::string_view caminho) {
    auto i = std::find(std::begin(CAMINHOS), std::end(CAMINHOS), caminho) - std::begin(CAMINHOS);
    OSKEL_PROMETE(i < 6);
    return ib::detalhe::resposta_opcional(texto_util::utf8_valido(partes[i]));
  };
  std::vector<Json> canais;
  try {
    canais = ib::detalhe::canais_de(ler);
  } catch (const ib::ErroGravador& e) {
    OSKEL_PROMETE(std::string_view(e.what()) == ib::ERRO_SEM_CANAIS);
    return 0;
  }
  // At most one row per channel, by channel number, 1 to 1024.
  OSKEL_PROMETE(!canais.empty() && canais.size() <= 1024);
  long long anterior = 0;
  for (const auto& c : canais) {
    auto canal = inteiro(c, "canal");
    OSKEL_PROMETE(canal && *canal >= 1 && *canal <= 1024 && *canal >= anterior);
    anterior = *canal;
    OSKEL_PROMETE(!texto(c, "nome").empty());
    OSKEL_PROMETE(c["online"].is_boolean() || c["online"].is_null());
    fuzz::promete_utf8(c);
  }
  return 0;
}
