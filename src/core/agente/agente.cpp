#include "core/agente/agente.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/agente/config_monitor.hpp"
#include "core/agente/hub.hpp"
#include "core/agente/inventario.hpp"
#include "core/saude/saude.hpp"
#include "core/agente/segredo.hpp"
#include "core/agente/servico.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/base/versao.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/monitoramento/monitor.hpp"
#include "core/monitoramento/remoto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::agente {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace detalhe {

void escrever_linha(const fs::path& arquivo, const std::string& linha) {
  plataforma::acrescentar(arquivo, linha + "\n", LIMITE_LOG);
}

std::optional<tempo::Instante> ler_iso8601(std::string_view s) {
  std::string t = texto_util::aparar(s);
  if (t.size() < 19 || (t[10] != 'T' && t[10] != ' ')) return std::nullopt;
  t[10] = 'T';
  std::tm tm{};
  std::istringstream in(t.substr(0, 19));
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  if (in.fail()) return std::nullopt;
  tm.tm_isdst = -1;
  std::time_t segundos = std::mktime(&tm);
  if (segundos == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(segundos);
}

bool falha_vai_ao_log(std::int64_t n) { return n == 1 || n == 5 || (n > 0 && n % 60 == 0); }

bool enviar_documento_agora(const Documento& d) {
  if (!d.mt || d.enviando || d.inventariando) return false;
  if (d.doc_mtime == d.mt && !d.hub_sem_documento) return false;
  return d.agora - d.ultima_tentativa > ESPERA_DOCUMENTO_S;
}

bool inventario_vencido(const Json& cfg, tempo::Instante agora) {
  auto em = ler_iso8601(texto(cfg, "inventario_em"));
  if (!em) return true;
  auto horas = std::max<std::int64_t>(1, config_monitor::numero_de(cfg, "inventario_horas", 24));
  return agora - *em > std::chrono::hours(horas);
}

std::vector<Dispositivo> alvos_do_projeto(const Json& projeto, bool so_cftv) {
  std::vector<Dispositivo> todos;
  if (projeto.contains("dispositivos") && projeto["dispositivos"].is_array())
    for (const auto& d : projeto["dispositivos"])
      if (d.is_object()) todos.push_back(d);
  if (!so_cftv) return todos;
  std::map<std::string, std::string> gravador_do_grupo;
  if (projeto.contains("grupos") && projeto["grupos"].is_array())
    for (const auto& g : projeto["grupos"])
      if (g.is_object()) gravador_do_grupo.emplace(texto(g, "id"), texto(g, "gravador"));
  std::vector<Dispositivo> r;
  for (auto& d : todos) {
    auto g = gravador_do_grupo.find(texto(d, "grupo"));
    bool gravador = !texto(d, "grupo").empty() && g != gravador_do_grupo.end() && !g->second.empty() &&
                    g->second == grupos::chave_disp(d);
    if (classifier::eh_cftv(texto(d, "tipo")) || gravador) r.push_back(std::move(d));
  }
  return r;
}

}  // namespace detalhe

namespace {

std::string texto_json(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

void sobrepor(Json& base, const Json& por_cima) {
  if (!por_cima.is_object()) return;
  for (auto it = por_cima.begin(); it != por_cima.end(); ++it) base[it.key()] = it.value();
}

double agora_segundos() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<double> mtime_projeto(std::string_view nome) {
  if (nome.empty()) return std::nullopt;
  std::error_code ec;
  auto t = fs::last_write_time(projetos::caminho(nome), ec);
  if (ec) return std::nullopt;
  auto sistema = fs::file_time_type::clock::to_sys(t);
  return std::chrono::duration<double>(sistema.time_since_epoch()).count();
}

int inteiro_limitado(std::int64_t v, int minimo, int maximo) {
  return static_cast<int>(std::clamp<std::int64_t>(v, minimo, maximo));
}

// What the main loop shares with the inventory and document threads.
struct Estado {
  Log log;
  std::string nome;
  std::shared_ptr<monitor::Monitor> monitor;
  sync_hub::GeradorPdf gerador;

  std::mutex m;  // everything below that is not atomic
  Json cfg;      // the working copy
  std::optional<std::int64_t> total_inventario;
  std::optional<std::string> comando_ok;
  std::vector<std::int64_t> alteracoes_ok;
  Json alteracoes_erro = Json::object();
  double doc_tentativa = 0;
  std::optional<double> mtime;

  Json saude;  // the site's health from the project, when the inventory checks it (null otherwise)

  // The status document with the agent's own additions of the site (its health).
  Json com_saude(Json documento) {
    std::lock_guard lk(m);
    if (!saude.is_null() && documento.is_object()) documento["saude"] = saude;
    return documento;
  }

  std::atomic<bool> inventariando{false};
  std::atomic<bool> doc_enviando{false};
  std::atomic<bool> parando{false};
};

using EstadoPtr = std::shared_ptr<Estado>;

std::optional<Json> abrir_projeto(Estado& e) {
  if (e.nome.empty() || !projetos::existe(e.nome)) return std::nullopt;
  try {
    return projetos::abrir(projetos::caminho(e.nome));
  } catch (const std::exception& erro) {
    e.log("Não foi possível abrir o projeto '" + e.nome + "': " + erro.what());
    return std::nullopt;
  }
}

void aplicar_projeto(Estado& e, const Json& p) {
  bool so_cftv;
  {
    std::lock_guard lk(e.m);
    e.mtime = mtime_projeto(e.nome);
    so_cftv = config_monitor::flag_de(e.cfg, "so_cftv", true);
  }
  std::vector<Json> lista_grupos;
  std::map<std::string, std::string> nomes;
  if (p.contains("grupos") && p["grupos"].is_array())
    for (const auto& g : p["grupos"])
      if (g.is_object()) {
        lista_grupos.push_back(g);
        nomes[texto(g, "id")] = texto(g, "nome");
      }
  e.monitor->definir_alvos(detalhe::alvos_do_projeto(p, so_cftv), nomes, lista_grupos);
  auto total = p.contains("dispositivos") && p["dispositivos"].is_array() ? p["dispositivos"].size() : 0;
  Json saude;
  {
    std::lock_guard lk(e.m);
    if (config_monitor::flag_de(e.cfg, "saude_inventario", false))
      saude = saude::documento_dos_dispositivos(sync_hub::lista_de(p, "dispositivos"));
  }
  {
    std::lock_guard lk(e.m);
    e.total_inventario = static_cast<std::int64_t>(total);
    e.saude = std::move(saude);
  }
  e.log("Monitorando " + std::to_string(e.monitor->total_alvos()) + " equipamento(s) de '" + e.nome + "' a cada " +
        std::to_string(e.monitor->intervalo()) + "s (" + std::to_string(e.monitor->gravadores_status().size()) +
        " gravador(es) com canais).");
}

// The caller has set `inventariando`; it is cleared here whatever happens.
void inventariar(const EstadoPtr& e) {
  try {
    Json cfg;
    {
      std::lock_guard lk(e->m);
      cfg = e->cfg;
    }
    auto p = inventario::atualizar_projeto(
        e->nome, cfg, [e] { return e->parando.load(); }, e->log);
    auto em = tempo::iso8601(tempo::agora());
    config_monitor::salvar({{"inventario_em", em}, {"projeto", e->nome}});
    {
      std::lock_guard lk(e->m);
      e->cfg["inventario_em"] = em;
    }
    aplicar_projeto(*e, p);
  } catch (const std::exception& erro) {
    e->log(std::string("Inventário falhou: ") + erro.what());
  }
  e->inventariando = false;
}

void enviar_documento(const EstadoPtr& e, const std::string& url, const std::string& token, const std::string& ca,
                      double mt) {
  try {
    auto pdf = sync_hub::gerar_documento(e->nome, e->gerador);
    auto r = sync_hub::enviar_documento(sync_hub::url_documento(url), token, std::move(pdf), std::chrono::seconds(60), ca);
    if (r.aceito) {
      {
        std::lock_guard lk(e->m);
        e->cfg["doc_mtime"] = mt;
      }
      config_monitor::salvar({{"doc_mtime", mt}});
      e->log("Documentação (PDF) enviada ao Oskel Hub: " + r.mensagem + ".");
    } else {
      e->log("Documentação não enviada ao Oskel Hub: " + r.mensagem);
    }
  } catch (const std::exception& erro) {
    e->log(std::string("Falha ao gerar/enviar a documentação: ") + erro.what());
  }
  e->doc_enviando = false;
}

// The main loop and what it owns.
class Laco {
 public:
  Laco(EstadoPtr e, remoto::Publicador& pub, std::function<bool()> interromper)
      : e_(std::move(e)), pub_(pub), interromper_(std::move(interromper)) {}
  ~Laco() { encerrar_trabalhos(); }

  void rodar() {
    while (!interrompido()) {
      if (!ciclo()) break;
      dormir();
    }
  }

  // Starts an inventory unless one is starting or running; true when it started.
  bool iniciar_inventario() {
    if (e_->inventariando.exchange(true)) return false;
    if (fio_inventario_.joinable()) fio_inventario_.join();
    fio_inventario_ = std::thread([e = e_] { inventariar(e); });
    return true;
  }

 private:
  bool interrompido() const { return interromper_ && interromper_(); }

  // One cycle; false when the agent is to stop.
  bool ciclo() {
    auto novo = config_monitor::carregar();
    if (!config_monitor::flag_de(novo, "ativo", false)) {
      e_->log("Agente desativado na configuração. Encerrando.");
      return false;
    }
    Json cfg;
    {
      std::lock_guard lk(e_->m);
      sobrepor(e_->cfg, novo);
      cfg = e_->cfg;
    }
    e_->monitor->definir_canais_nvr(config_monitor::flag_de(cfg, "canais_nvr", true));
    trocar_enviador(cfg);
    recarregar_projeto();
    if (config_monitor::flag_de(cfg, "auto_inventario", false) && !e_->inventariando &&
        detalhe::inventario_vencido(cfg, tempo::agora()))
      iniciar_inventario();
    pub_.escrever_arquivo();
    registrar_gravadores();
    if (nuvem_) empurrar();
    return true;
  }

  void trocar_enviador(const Json& cfg) {
    std::pair<std::string, std::string> par{texto(cfg, "nuvem_url"), texto(cfg, "nuvem_token")};
    if (par_ && *par_ == par) return;
    par_ = par;
    nuvem_.reset();
    if (texto_util::aparar(par.first).empty()) return;
    nuvem_ = std::make_unique<remoto::EnviadorNuvem>(par.first, par.second);
    // The hub paired with may have authorities of its own (a company's hub).
    nuvem_->confiar_em(hub::autoridades());
    auto local = texto(cfg, "hub_local_nome");
    e_->log("Envio para a nuvem: " + par.first + (local.empty() ? "" : " (local '" + local + "')"));
  }

  void recarregar_projeto() {
    if (e_->inventariando) return;
    auto mt = mtime_projeto(e_->nome);
    std::optional<double> anterior;
    {
      std::lock_guard lk(e_->m);
      anterior = e_->mtime;
    }
    if (!mt || mt == anterior) return;
    if (auto p = abrir_projeto(*e_)) {
      e_->log("Projeto alterado no programa: recarregando nomes e equipamentos.");
      aplicar_projeto(*e_, *p);
    } else {
      std::lock_guard lk(e_->m);
      e_->mtime = mt;  // a broken file is not retried every cycle
    }
  }

  void registrar_gravadores() {
    for (const auto& g : e_->monitor->gravadores_status()) {
      auto ip = texto(g, "ip");
      auto erro = texto(g, "erro");
      auto& anterior = erro_gravador_[ip];
      if (erro == anterior) continue;
      anterior = erro;
      e_->log("Gravador " + texto(g, "gravador") + " (" + ip +
              "): " + (erro.empty() ? "canais OK (" + texto_json(g.value("canais", Json(0))) + ")" : erro));
    }
  }

  Json corpo_do_envio(std::vector<std::int64_t>& ids) {
    Json corpo = e_->com_saude(e_->monitor->status_remoto());
    {
      std::lock_guard lk(e_->m);
      corpo["versao"] = versao::VERSAO;
      corpo["config_aplicada"] = config_monitor::numero_de(e_->cfg, "config_aplicada", 0);
      corpo["agente_config"] = config_monitor::resumo_para_hub(e_->cfg);
      if (e_->comando_ok) corpo["comando_ok"] = *e_->comando_ok;
      if (e_->total_inventario) corpo["inventario_total"] = *e_->total_inventario;
      if (!e_->alteracoes_ok.empty()) {
        corpo["alteracoes_ok"] = e_->alteracoes_ok;
        corpo["alteracoes_erro"] = e_->alteracoes_erro;
        ids = e_->alteracoes_ok;
      }
    }
    std::error_code ec;
    auto espaco = fs::space(paths::pasta_dados(), ec);
    if (!ec) corpo["disco"] = {{"total", espaco.capacity}, {"livre", espaco.available}};
    return corpo;
  }

  void empurrar() {
    std::vector<std::int64_t> enviados;
    Json corpo = corpo_do_envio(enviados);
    if (!nuvem_->enviar(corpo)) {
      ++falhas_;
      if (detalhe::falha_vai_ao_log(falhas_))
        e_->log("Falha ao enviar para a nuvem (" + std::to_string(falhas_) + "x): " + nuvem_->ultimo_erro());
      return;
    }
    if (falhas_) {
      e_->log("Nuvem: envio voltou a funcionar após " + std::to_string(falhas_) + " falha(s).");
      falhas_ = 0;
    }
    {
      std::lock_guard lk(e_->m);
      e_->comando_ok.reset();
      for (auto id : enviados) {
        std::erase(e_->alteracoes_ok, id);
        e_->alteracoes_erro.erase(std::to_string(id));
      }
    }
    Json hub = nuvem_->resposta_hub();
    aplicar_edicoes(hub);
    talvez_enviar_documento(hub);
    RespostaTratada t;
    {
      std::lock_guard lk(e_->m);
      t = tratar_resposta_hub(hub, e_->cfg, e_->nome, e_->log);
    }
    if (t.comando == "inventario") {
      if (iniciar_inventario()) e_->log("Oskel Hub pediu: varrer a rede agora.");
      std::lock_guard lk(e_->m);
      e_->comando_ok = "inventario";
    } else if (t.comando == "reiniciar") {
      reiniciar(corpo);
    }
    if (t.intervalo_mudou) {
      std::lock_guard lk(e_->m);
      e_->monitor->definir_intervalo(inteiro_limitado(config_monitor::numero_de(e_->cfg, "intervalo", 60), 5, 86400));
    }
  }

  void aplicar_edicoes(const Json& hub) {
    if (!hub.contains("alteracoes") || !hub["alteracoes"].is_array()) return;
    Json novas = Json::array();
    {
      std::lock_guard lk(e_->m);
      std::set<std::int64_t> pendentes(e_->alteracoes_ok.begin(), e_->alteracoes_ok.end());
      for (const auto& a : hub["alteracoes"]) {
        if (!a.is_object()) continue;
        auto id = inteiro(a, "id");
        if (id && pendentes.count(*id)) continue;
        novas.push_back(a);
      }
    }
    if (novas.empty() || e_->inventariando) return;
    try {
      auto r = sync_hub::aplicar_alteracoes(e_->nome, novas, e_->log);
      std::lock_guard lk(e_->m);
      e_->alteracoes_ok.insert(e_->alteracoes_ok.end(), r.tratados.begin(), r.tratados.end());
      sobrepor(e_->alteracoes_erro, r.erros);
    } catch (const std::exception& erro) {
      e_->log(std::string("Não foi possível aplicar as edições do Oskel Hub: ") + erro.what());
    }
  }

  void talvez_enviar_documento(const Json& hub) {
    bool falta = false;
    if (auto it = hub.find("doc_atualizado_em"); it != hub.end())
      falta = it->is_null() || (it->is_string() && it->get<std::string>().empty());
    std::optional<double> mt;
    {
      std::lock_guard lk(e_->m);
      mt = e_->mtime;
      detalhe::Documento d{mt,
                           numero(e_->cfg, "doc_mtime"),
                           falta,
                           e_->doc_enviando,
                           e_->inventariando,
                           agora_segundos(),
                           e_->doc_tentativa};
      if (!detalhe::enviar_documento_agora(d)) return;
      e_->doc_enviando = true;
      e_->doc_tentativa = d.agora;
    }
    if (fio_documento_.joinable()) fio_documento_.join();
    fio_documento_ = std::thread(
        [e = e_, url = nuvem_->url(), token = nuvem_->token(), ca = nuvem_->autoridades(), m = *mt] {
          enviar_documento(e, url, token, ca, m);
        });
  }

  void reiniciar(Json corpo) {
    e_->log("Oskel Hub pediu: reiniciar o agente.");
    corpo["comando_ok"] = "reiniciar";
    nuvem_->enviar(corpo);
    if (servico::tarefa_instalada()) {
      e_->monitor->parar();
      pub_.parar_http();
      std::cout.flush();
      // The service starts a fresh agent after a failure: this is one on purpose.
      std::_Exit(1);
    }
    if constexpr (plataforma::EH_WINDOWS)
      e_->log("Sem tarefa do Windows: reinício ignorado (o agente seguiria parado).");
    else
      e_->log("Sem serviço do sistema: reinício ignorado (o agente seguiria parado).");
  }

  void dormir() {
    std::int64_t intervalo;
    {
      std::lock_guard lk(e_->m);
      intervalo = std::max<std::int64_t>(5, config_monitor::numero_de(e_->cfg, "intervalo", 60));
    }
    auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(std::min<std::int64_t>(intervalo, 86400));
    while (std::chrono::steady_clock::now() < fim && !interrompido()) std::this_thread::sleep_for(100ms);
  }

  // The workers stop at their next look (the inventory's scan is cancelled) and are waited
  // for a while; one that still hangs (a slow upload) is left to the process's end.
  void encerrar_trabalhos() {
    e_->parando = true;
    auto limite = std::chrono::steady_clock::now() + 20s;
    while ((e_->inventariando || e_->doc_enviando) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(50ms);
    for (auto* fio : {&fio_inventario_, &fio_documento_}) {
      if (!fio->joinable()) continue;
      bool ocupado = fio == &fio_inventario_ ? e_->inventariando.load() : e_->doc_enviando.load();
      if (ocupado)
        fio->detach();
      else
        fio->join();
    }
  }

  EstadoPtr e_;
  remoto::Publicador& pub_;
  std::function<bool()> interromper_;
  std::unique_ptr<remoto::EnviadorNuvem> nuvem_;
  std::optional<std::pair<std::string, std::string>> par_;
  std::map<std::string, std::string> erro_gravador_;
  std::int64_t falhas_ = 0;
  std::thread fio_inventario_, fio_documento_;
};

Log log_do_agente(const Log& destino) {
  auto trava = std::make_shared<std::mutex>();
  if (destino)
    return [trava, destino](const std::string& msg) {
      std::lock_guard lk(*trava);
      try {
        destino(msg);
      } catch (...) {
      }
    };
  return [trava](const std::string& msg) {
    auto linha = tempo::data_hora_log(tempo::agora()) + "  " + msg;
    std::lock_guard lk(*trava);
    try {
      detalhe::escrever_linha(paths::caminho_dados({ARQUIVO_LOG}), linha);
      std::cout << linha << std::endl;
    } catch (...) {
    }
  };
}

}  // namespace

RespostaTratada tratar_resposta_hub(const Json& hub, Json& cfg, std::string_view nome_projeto, const Log& log) {
  RespostaTratada r;
  if (!hub.is_object() || hub.empty()) return r;

  auto versao = config_monitor::numero_de(hub, "config_versao", 0);
  const Json* config = hub.contains("config") && hub["config"].is_object() ? &hub["config"] : nullptr;
  if (config && !config->empty() && versao > config_monitor::numero_de(cfg, "config_aplicada", 0)) {
    auto antes = config_monitor::numero_de(cfg, "intervalo", 60);
    try {
      auto aplicado = config_monitor::aplicar_remota(*config, versao);
      sobrepor(cfg, aplicado);
      r.intervalo_mudou = config_monitor::numero_de(cfg, "intervalo", 60) != antes;
      std::string itens;
      for (auto it = aplicado.begin(); it != aplicado.end(); ++it) {
        if (it.key() == "config_aplicada") continue;
        itens += (itens.empty() ? "" : ", ") + it.key() + "=" +
                 it.value().dump(-1, ' ', true, Json::error_handler_t::replace);
      }
      log("Configuração do Oskel Hub aplicada (versão " + std::to_string(versao) + "): " + itens);
    } catch (const std::exception& erro) {
      log(std::string("Não foi possível aplicar a configuração do Oskel Hub: ") + erro.what());
    }
  }

  const Json* local = hub.contains("local") && hub["local"].is_object() ? &hub["local"] : nullptr;
  if (local && !local->empty() && !nome_projeto.empty() && projetos::existe(nome_projeto)) {
    try {
      bool copiou = sync_hub::alterar_projeto(nome_projeto, [&](Json& p) {
        Json cliente = p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object();
        bool mudou = false;
        for (auto [do_cliente, do_hub] : {std::pair{"nome", "nome"}, std::pair{"endereco", "endereco"},
                                          std::pair{"cnpj_cliente", "cnpj"}, std::pair{"contato", "cliente"}}) {
          auto valor = texto_util::limpar_texto(texto(*local, do_hub), sync_hub::MAX_EDICAO);
          if (valor.empty() || !texto_util::aparar(texto(cliente, do_cliente)).empty()) continue;
          cliente[do_cliente] = valor;
          mudou = true;
        }
        p["cliente"] = cliente;
        return mudou;
      });
      if (copiou) log("Dados do cliente (Oskel Hub) copiados para o relatório do projeto.");
    } catch (const std::exception& erro) {
      log(std::string("Não foi possível atualizar os dados do cliente: ") + erro.what());
    }
  }

  auto comando = texto(hub, "comando");
  if (comando == "inventario" || comando == "reiniciar") r.comando = comando;
  return r;
}

int rodar_agente(const Opcoes& opcoes) {
  auto e = std::make_shared<Estado>();
  e->log = log_do_agente(opcoes.log);
  e->gerador = opcoes.gerador_pdf;
  // A hub key this PC cannot read is said in the agent's log.
  segredo::definir_log(e->log);
  struct Desfazer {
    ~Desfazer() { segredo::definir_log({}); }
  } desfazer;

  if (plataforma::segurar_instancia_unica(std::string(MUTEX), paths::caminho_dados({ARQUIVO_TRAVA})) ==
      plataforma::EstadoTrava::ocupada) {
    e->log("Já existe um agente rodando neste PC. Encerrando esta cópia.");
    return 0;
  }
  e->cfg = config_monitor::carregar();
  if (!config_monitor::flag_de(e->cfg, "ativo", false)) {
    e->log("Agente desligado na configuração. Nada a fazer.");
    return 0;
  }
  e->log("Oskel Scanner " + std::string(versao::VERSAO) + " — agente iniciando (dados em " +
         utf8_caminho(paths::pasta_dados()) + ").");
  e->nome = texto(e->cfg, "projeto");
  if (e->nome.empty()) e->nome = texto(e->cfg, "hub_local_nome");
  e->monitor = std::make_shared<monitor::Monitor>(
      inteiro_limitado(config_monitor::numero_de(e->cfg, "intervalo", 60), 5, 86400));
  e->monitor->definir_projeto(e->nome);
  e->monitor->definir_canais_nvr(config_monitor::flag_de(e->cfg, "canais_nvr", true));

  if (auto p = abrir_projeto(*e)) {
    aplicar_projeto(*e, *p);
  } else if (config_monitor::flag_de(e->cfg, "auto_inventario", false) && !e->nome.empty()) {
    e->log("Projeto ainda não existe: fazendo o primeiro inventário da rede…");
    e->inventariando = true;
    inventariar(e);
  } else {
    e->log(
        "Nenhum projeto para monitorar. Abra o programa e salve um projeto, ou registre este PC no Oskel Hub com um "
        "código de instalação.");
    return 0;
  }
  e->monitor->iniciar();

  auto porta = config_monitor::numero_de(e->cfg, "http_porta", remoto::PORTA_PADRAO);
  if (porta < 1 || porta > 65535) porta = remoto::PORTA_PADRAO;
  remoto::Publicador pub([e] { return e->com_saude(e->monitor->status_remoto()); }, static_cast<int>(porta),
                         paths::caminho_dados({ARQUIVO_STATUS}));
  if (config_monitor::flag_de(e->cfg, "http_ativo", false)) {
    try {
      pub.iniciar_http();
      e->log("HTTP local em :" + std::to_string(pub.porta()) + "/status");
    } catch (const std::exception& erro) {
      e->log(std::string("HTTP local não pôde subir: ") + erro.what());
    }
  }
  {
    Laco laco(e, pub, opcoes.interromper);
    laco.rodar();
    e->monitor->parar();
    pub.parar_http();
  }
  e->log("Agente encerrado.");
  return 0;
}

}  // namespace oskel::agente
