#include "core/agente/inventario.hpp"

#include <algorithm>
#include <iostream>
#include <map>

#include "core/agente/config_monitor.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/saude/saude.hpp"
#include "core/varredura/pos_varredura.hpp"

namespace oskel::inventario {

namespace {

Log ou_padrao(Log log) {
  if (log) return log;
  return [](const std::string& linha) { std::cout << linha << std::endl; };
}

}  // namespace

const std::vector<int>& portas() {
  static const std::vector<int> p = [] {
    std::vector<int> r(scanner::PORTAS_RAPIDAS.begin(), scanner::PORTAS_RAPIDAS.end());
    for (int extra : {1900, 5060, 5357, 8899, 8000, 37777, 34567, 554})
      if (std::find(r.begin(), r.end(), extra) == r.end()) r.push_back(extra);
    return r;
  }();
  return p;
}

std::string redes_alvo(const Json& cfg) {
  auto redes = texto_util::aparar(texto(cfg, "redes"));
  if (!redes.empty()) return redes;
  return scanner::meu_ip_e_faixa().second;
}

Varredura varrer(const std::string& alvo, scanner::Cancelar cancelar, Log log) {
  log = ou_padrao(std::move(log));
  log("Inventário: varrendo " + alvo + "…");
  scanner::OpcoesVarredura op;
  op.sondar = true;
  op.fingerprint_completo = true;
  op.portas = portas();
  op.cancelar = std::move(cancelar);
  op.timeout_porta = 0.5;
  op.descoberta_timeout_ping = 800;
  op.descoberta_timeout_tcp = 0.45;
  op.descoberta_max_workers = 90;
  op.descoberta_repasses = 1;
  auto r = scanner::varrer(alvo, op);
  pos_varredura::preparar(r.dispositivos, /*nome_automatico=*/true);
  return {std::move(r.dispositivos), std::move(r.conflitos)};
}

std::vector<Dispositivo> mesclar(std::vector<Dispositivo> antigos, const std::vector<Dispositivo>& novos,
                                 const juncao::Olhado& olhado) {
  return juncao::mesclar(std::move(antigos), novos, olhado);
}

Json atualizar_projeto(std::string_view nome, const Json& cfg, scanner::Cancelar cancelar, Log log) {
  log = ou_padrao(std::move(log));
  auto alvo = redes_alvo(cfg);
  // Networks configured as part of the site say nothing of the devices outside them.
  const auto olhado = juncao::olhado_por(alvo);
  auto v = varrer(alvo, cancelar, log);
  // A scan cut short saw only part of the site: it must not mark the rest offline.
  if (cancelar && cancelar()) throw ErroInventario("Inventário interrompido.");
  auto respondendo = std::count_if(v.dispositivos.begin(), v.dispositivos.end(),
                                   [](const Dispositivo& d) { return !flag(d, "offline"); });
  // The scan takes minutes: the merge goes over the project as it is when the scan ends,
  // and again if the window saves it in the meantime, so no edit of the technician is lost.
  // The site's health when the configuration asks for it: over the scan merged with the
  // project as it is now (the technician's names and logins), kept per device key.
  std::map<std::string, Json> saude_por_chave;
  const bool com_saude = config_monitor::flag_de(cfg, "saude_inventario", false);
  if (com_saude) {
    std::vector<Dispositivo> atuais;
    try {
      if (projetos::existe(nome)) atuais = sync_hub::lista_de(projetos::abrir(projetos::caminho(nome)), "dispositivos");
    } catch (const std::exception&) {
    }
    auto copia = mesclar(std::move(atuais), v.dispositivos, olhado);
    saude::Opcoes so;
    so.no_alvo = olhado;
    so.cancelar = cancelar;
    auto r = saude::verificar(copia, so);
    if (r.interrompida) throw ErroInventario("Inventário interrompido.");
    for (const auto& d : copia)
      if (d.contains("saude")) saude_por_chave[dispositivo::chave_grupo(d)] = d["saude"];
    log("Inventário: " + saude::resumo(r));
  }
  std::size_t total = 0;
  sync_hub::alterar_projeto(
      nome,
      [&](Json& p) {
        auto dispositivos = mesclar(sync_hub::lista_de(p, "dispositivos"), v.dispositivos, olhado);
        // The health is this check's alone: an older one's findings would read as current.
        if (com_saude)
          for (auto& d : dispositivos) {
            if (auto it = saude_por_chave.find(dispositivo::chave_grupo(d)); it != saude_por_chave.end())
              d["saude"] = it->second;
            else if (d.is_object())
              d.erase("saude");
          }
        total = dispositivos.size();
        Json cliente = p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object();
        auto nome_hub = texto(cfg, "hub_local_nome");
        if (!nome_hub.empty() && texto(cliente, "nome").empty()) cliente["nome"] = nome_hub;
        if (texto(p, "alvo").empty()) p["alvo"] = alvo;
        p["dispositivos"] = Json(dispositivos);
        p["conflitos"] = Json(v.conflitos);
        p["cliente"] = cliente;
        return true;
      },
      /*ilegivel_como_vazio=*/true);
  log("Inventário: " + std::to_string(respondendo) + " equipamento(s) respondendo, " + std::to_string(total) +
      " no projeto '" + std::string(nome) + "'.");
  return projetos::abrir(projetos::caminho(nome));
}

}  // namespace oskel::inventario
