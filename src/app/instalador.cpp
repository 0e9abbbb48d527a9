#include "app/instalador.hpp"

#include <iostream>

#include "core/agente/config_monitor.hpp"
#include "core/agente/hub.hpp"
#include "core/agente/servico.hpp"
#include "core/base/paths.hpp"
#include "core/base/versao.hpp"

namespace oskel::app {

namespace {

constexpr int OK = 0, ERRO_REGISTRO = 2, ERRO_TAREFA = 3, ERRO_REMOCAO = 4;

}  // namespace

// A data folder that cannot be written changes nothing else.
void registro_cli(const std::string& texto) {
  std::cout << texto << std::endl;
  try {
    gravar_texto_atomico(paths::caminho_dados({"ultima-operacao.txt"}), texto + "\n");
  } catch (...) {
  }
}

int cli_registrar(const OpcoesRegistro& op) {
  try {
    auto r = hub::registrar(op.codigo, op.nome, op.hub, op.hub_ca);
    registro_cli("OK: registrado no Oskel Hub como '" + texto(r, "nome") + "' (projeto '" + texto(r, "projeto") +
                 "').");
  } catch (const std::exception& e) {
    registro_cli(std::string("ERRO: ") + e.what());
    return ERRO_REGISTRO;
  }
  return op.instalar_servico ? cli_instalar_servico() : OK;
}

int cli_instalar_servico() {
  try {
    auto nome = servico::instalar_tarefa();
    std::string erro;
    if (servico::iniciar_agora(&erro)) {
      registro_cli("OK: tarefa '" + nome + "' criada e iniciada.");
    } else {
      registro_cli("OK: tarefa '" + nome + "' criada; não foi possível iniciá-la agora (" + erro + ").");
    }
    return OK;
  } catch (const std::exception& e) {
    registro_cli(std::string("ERRO ao criar a tarefa: ") + e.what());
    return ERRO_TAREFA;
  }
}

int cli_remover_servico() {
  servico::remover_atalho();
  if (servico::remover_tarefa()) {
    registro_cli("OK: agente removido.");
    return OK;
  }
  registro_cli("ERRO: não foi possível remover a tarefa.");
  return ERRO_REMOCAO;
}

int cli_status() {
  auto cfg = config_monitor::carregar();
  auto projeto = texto(cfg, "projeto");
  std::string texto_status = "Oskel Scanner " + std::string(versao::VERSAO) + "\n";
  texto_status += "Dados: " + utf8_caminho(paths::pasta_dados()) + "\n";
  texto_status += config_monitor::registrado_no_hub(cfg)
                      ? "Registrado no Oskel Hub: sim — " + texto(cfg, "hub_local_nome") + "\n"
                      : std::string("Registrado no Oskel Hub: não\n");
  texto_status += std::string("Tarefa agendada: ") + (servico::tarefa_instalada() ? "sim" : "não") + "\n";
  texto_status += "Projeto: " + (projeto.empty() ? std::string("-") : projeto) + "\n";
  texto_status += std::string("Agente ativo: ") + (flag(cfg, "ativo") ? "True" : "False");
  registro_cli(texto_status);
  return OK;
}

}  // namespace oskel::app
