// Project files: opened with their defaults, their recorder groups organised as the window
// shows them, and written back as a save would write them, which must open again.
#include "comum.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/conhecimento/projetos.hpp"

using namespace oskel;

namespace {

std::vector<Json> lista(const Json& p, const char* campo) {
  std::vector<Json> r;
  if (auto it = p.find(campo); it != p.end() && it->is_array()) r.assign(it->begin(), it->end());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  projetos::Projeto p;
  try {
    p = projetos::detalhe::interpretar(fuzz::como_texto(dados, n), "fuzz.json");
  } catch (const projetos::ErroProjeto& e) {
    fuzz::promete_utf8(e.what());
    return 0;
  }
  OSKEL_PROMETE(p.is_object() && p.contains("grupos"));
  auto dispositivos = lista(p, "dispositivos");
  for (const auto& d : dispositivos) OSKEL_PROMETE(d.is_object() && d["portas"].is_array());
  auto grupos = lista(p, "grupos");
  auto blocos = grupos::organizar(grupos, dispositivos);
  for (const auto& b : blocos) OSKEL_PROMETE(b.total >= static_cast<int>(b.cameras.size()));

  projetos::Projeto salvo = p;
  salvo["dispositivos"] = Json::array();
  for (const auto& d : dispositivos) salvo["dispositivos"].push_back(dispositivo::para_arquivo(d));
  salvo["grupos"] = grupos;
  auto texto_salvo = json_para_texto(salvo);
  try {
    projetos::detalhe::interpretar(texto_salvo, "fuzz.json");
  } catch (const projetos::ErroProjeto&) {
    OSKEL_PROMETE(!"um projeto salvo abre de novo");
  }
  return 0;
}
