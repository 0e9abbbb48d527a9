// The hub's reply to a status push as the agent acts on it: the edits to devices' names,
// places and notes applied to the project and the identification store, then the remote
// settings and the client's data. Each input starts from the same project and settings.
#include <set>

#include "comum.hpp"
#include "core/agente/agente.hpp"
#include "core/agente/config_monitor.hpp"
#include "core/agente/segredo.hpp"
#include "core/agente/sync_hub.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/monitoramento/remoto.hpp"

using namespace oskel;

namespace {

constexpr std::string_view PROJETO = "Loja Centro";

const std::vector<Dispositivo>& dispositivos_iniciais() {
  static const std::vector<Dispositivo> d = {
      {{"ip", "10.0.0.10"}, {"mac", "AA:BB:CC:00:00:10"}, {"tipo", "Câmera IP"}, {"apelido", "Portaria"}},
      {{"ip", "10.0.0.11"}, {"mac", "AA:BB:CC:00:00:11"}, {"tipo", "Câmera IP"}, {"local", "Garagem"}},
      {{"ip", "10.0.0.20"}, {"tipo", "NVR"}, {"obs_disp", "rack 1"}},
  };
  return d;
}

const Json& cliente_inicial() {
  static const Json c = {{"nome", "Loja Centro"}, {"endereco", ""}};
  return c;
}

void preparar() {
  projetos::salvar(PROJETO, "10.0.0.0/24", dispositivos_iniciais(), {}, cliente_inicial());
  fuzz::escrever(config_monitor::caminho(), json_para_texto(config_monitor::padrao()));
}

void promete_campos(const Dispositivo& d) {
  for (auto [do_hub, do_disp] : sync_hub::CAMPOS_HUB) {
    if (!d.contains(do_disp)) continue;
    OSKEL_PROMETE(d[std::string(do_disp)].is_string());
    auto v = texto(d, do_disp);
    fuzz::promete_utf8(v);
    OSKEL_PROMETE(v == texto_util::aparar(v));
  }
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
  preparar();
  auto nada = [](const std::string& linha) { fuzz::promete_utf8(linha); };

  auto hub = remoto::detalhe::hub_da_resposta(remoto::detalhe::ler_resposta(fuzz::como_texto(dados, n)));
  Json edicoes = Json::array();
  std::multiset<std::int64_t> ids;
  if (hub.contains("alteracoes") && hub["alteracoes"].is_array())
    for (const auto& e : hub["alteracoes"]) {
      if (!e.is_object()) continue;
      edicoes.push_back(e);
      if (auto it = e.find("id"); it != e.end() && (it->is_number_integer() || it->is_number_unsigned()))
        ids.insert(it->get<std::int64_t>());
    }

  try {
    auto r = sync_hub::aplicar_alteracoes(PROJETO, edicoes, nada);
    // Every edit with an id is acknowledged, each once; an error only for one of them.
    OSKEL_PROMETE(std::multiset<std::int64_t>(r.tratados.begin(), r.tratados.end()) == ids);
    for (const auto& [id, erro] : r.erros.items()) {
      OSKEL_PROMETE(ids.count(std::stoll(id)) > 0);
      OSKEL_PROMETE(erro == sync_hub::SEM_EQUIPAMENTO);
    }
  } catch (const projetos::ErroProjeto&) {
    OSKEL_PROMETE(!"o projeto abre e grava");
  }
  auto p = projetos::abrir(projetos::caminho(PROJETO));
  auto depois = sync_hub::lista_de(p, "dispositivos");
  OSKEL_PROMETE(depois.size() == dispositivos_iniciais().size());
  for (std::size_t i = 0; i < depois.size(); ++i) {
    OSKEL_PROMETE(texto(depois[i], "ip") == texto(dispositivos_iniciais()[i], "ip"));
    promete_campos(depois[i]);
  }

  // Remote settings and the client's data; the settings still load, the client's filled
  // fields stay as the technician wrote them.
  auto cfg = config_monitor::carregar();
  auto t = agente::tratar_resposta_hub(hub, cfg, PROJETO, nada);
  OSKEL_PROMETE(!t.comando || *t.comando == "inventario" || *t.comando == "reiniciar");
  fuzz::promete_utf8(cfg);
  auto lida = config_monitor::carregar();
  for (auto chave : config_monitor::CHAVES_REMOTAS) OSKEL_PROMETE(lida[std::string(chave)] == cfg[std::string(chave)]);
  auto cliente = projetos::abrir(projetos::caminho(PROJETO))["cliente"];
  OSKEL_PROMETE(texto(cliente, "nome") == "Loja Centro");
  fuzz::promete_utf8(cliente);
  return 0;
}
