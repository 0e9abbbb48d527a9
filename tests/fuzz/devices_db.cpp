// The identification store (dispositivos.json): loaded from the bytes, then copied onto the
// records of a scan by MAC and asked for the technician's own types.
#include "comum.hpp"
#include "core/conhecimento/devices_db.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto lido = ler_json_texto(fuzz::como_texto(dados, n));
  const Json loja = lido && lido->is_object() ? std::move(*lido) : Json::object();

  // One record per stored key (a few at most), plus one the store does not know.
  std::vector<Dispositivo> registros;
  for (const auto& [mac, valor] : loja.items()) {
    if (registros.size() == 16) break;
    registros.push_back({{"ip", "192.0.2.1"}, {"mac", mac}, {"tipo", "Câmera IP"}});
  }
  registros.push_back({{"ip", "192.0.2.2"}, {"mac", "00:00:5E:00:53:01"}});
  devices_db::detalhe::aplicar_de(loja, registros);
  for (const auto& d : registros) {
    for (auto campo : {"apelido", "local", "obs_disp", "usuario", "senha"}) OSKEL_PROMETE(d[campo].is_string());
    fuzz::promete_utf8(d);
  }
  for (const auto& t : devices_db::detalhe::tipos_de(loja)) OSKEL_PROMETE(!t.empty());
  return 0;
}
