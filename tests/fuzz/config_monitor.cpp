// The agent's configuration file (monitor_config.json), as the agent reads it every cycle:
// whatever the file holds it loads with every default present, each setting reads as the
// agent reads it, and saving what was loaded writes a file that loads the same again.
#include "comum.hpp"
#include "core/agente/config_monitor.hpp"
#include "core/agente/segredo.hpp"

using namespace oskel;

namespace {

void promete_carregada(const Json& cfg) {
  OSKEL_PROMETE(cfg.is_object());
  fuzz::promete_utf8(cfg);
  for (const auto& [chave, valor] : config_monitor::padrao().items()) {
    OSKEL_PROMETE(cfg.contains(chave));
    (void)config_monitor::numero_de(cfg, chave, 0);
    (void)config_monitor::flag_de(cfg, chave, false);
  }
  OSKEL_PROMETE(cfg["nuvem_token"].is_string());
  auto resumo = config_monitor::resumo_para_hub(cfg);
  OSKEL_PROMETE(resumo.size() == config_monitor::CHAVES_REMOTAS.size());
  (void)config_monitor::registrado_no_hub(cfg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  static const bool preparado = [] {
    fuzz::pasta_dados_propria();
    segredo::definir_log([](const std::string&) {});
    return true;
  }();
  (void)preparado;
  fuzz::limpar_pasta_propria();
  auto entrada = fuzz::como_texto(dados, n);

  // A stored token in any form reads as valid text, or as nothing.
  fuzz::promete_utf8(segredo::decifrar(texto_util::utf8_valido(entrada)));

  fuzz::escrever(config_monitor::caminho(), entrada);
  auto cfg = config_monitor::carregar();
  promete_carregada(cfg);

  // The window saves what it loaded: the file it writes loads as the same settings.
  try {
    config_monitor::salvar(cfg);
  } catch (const std::exception&) {
    OSKEL_PROMETE(!"uma configuração lida é gravada de novo");
  }
  OSKEL_PROMETE(config_monitor::carregar() == cfg);
  return 0;
}
