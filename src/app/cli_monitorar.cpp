// oskel-scanner --monitorar ARQ: monitors the devices of a project or of a saved scan, as the
// window's monitor tab does, and prints a table per pass.
#include "app/cli_monitorar.hpp"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/tabela.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/monitoramento/monitor.hpp"
#include "core/monitoramento/remoto.hpp"

namespace oskel::app {

namespace {

constexpr int CODIGO_ENTRADA = 2;
constexpr int CODIGO_FALHA = 1;

// What the monitor needs from the file: devices, groups and their names, the site's name.
struct Site {
  std::vector<Dispositivo> dispositivos;
  std::vector<monitor::Grupo> grupos;
  std::map<std::string, std::string> nomes_grupos;
  std::string nome;
};

std::optional<Site> ler_site(const std::string& arquivo, std::string& erro) {
  auto j = ler_json(texto_util::caminho_do_texto(arquivo));
  if (!j) {
    erro = "não foi possível ler " + arquivo + " como JSON.";
    return std::nullopt;
  }
  if (!j->is_object() || !j->contains("dispositivos") || !(*j)["dispositivos"].is_array()) {
    erro = arquivo + " não é uma varredura (--json) nem um projeto do Oskel Scanner.";
    return std::nullopt;
  }
  Site s;
  for (const auto& d : (*j)["dispositivos"])
    if (d.is_object()) s.dispositivos.push_back(d);
  if (j->contains("grupos") && (*j)["grupos"].is_array())
    for (const auto& g : (*j)["grupos"])
      if (g.is_object()) {
        s.grupos.push_back(g);
        s.nomes_grupos[texto(g, "id")] = texto(g, "nome");
      }
  s.nome = texto(*j, "nome");
  return s;
}

std::string estado_texto(const Json& l) {
  if (!l["online"].is_boolean()) return "aguardando";
  return l["online"].get<bool>() ? "online" : "OFFLINE";
}

std::string latencia_texto(const Json& l) {
  auto ms = numero(l, "latencia_ms");
  if (!ms) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", *ms);
  return buf;
}

std::string disponibilidade_texto(const Json& l) {
  auto p = numero(l, "disponibilidade_pct");
  if (!p) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", *p);
  return texto_util::substituir_todos(buf, ".", ",");
}

std::vector<std::string> celulas(const Json& l, const std::string& recuo) {
  auto ha = inteiro(l, "no_estado_ha_s");
  return {recuo + texto(l, "nome"),      texto(l, "ip"),          estado_texto(l), latencia_texto(l),
          ha ? duracao_curta(*ha) : "—", disponibilidade_texto(l)};
}

// A channel row's recorder: its key up to "-CH".
std::string gravador_da_linha(const Json& l) {
  if (!l.contains("canal")) return {};
  const std::string chave = texto(l, "chave");
  auto pos = chave.rfind("-CH");
  return pos == std::string::npos ? std::string() : chave.substr(0, pos);
}

std::string resumo_texto(const Json& resumo) {
  return std::to_string(inteiro(resumo, "online").value_or(0)) + " online, " +
         std::to_string(inteiro(resumo, "offline").value_or(0)) + " offline, " +
         std::to_string(inteiro(resumo, "pendentes").value_or(0)) + " aguardando";
}

// Ctrl+C (and a termination request) through Asio, on a small thread of its own.
class Interrupcao {
 public:
  Interrupcao() : sinais_(io_, SIGINT, SIGTERM) {
    sinais_.async_wait([this](const asio::error_code& ec, int) {
      if (ec) return;
      {
        std::lock_guard l(m_);
        pedida_ = true;
      }
      cv_.notify_all();
    });
    fio_ = std::thread([this] { io_.run(); });
  }
  ~Interrupcao() {
    asio::error_code ec;
    sinais_.cancel(ec);
    io_.stop();
    fio_.join();
  }
  // Waits up to `d` or until Ctrl+C; true once Ctrl+C was pressed.
  bool esperar(std::chrono::milliseconds d) {
    std::unique_lock l(m_);
    cv_.wait_for(l, d, [this] { return pedida_; });
    return pedida_;
  }

 private:
  asio::io_context io_;
  asio::signal_set sinais_;
  std::thread fio_;
  std::mutex m_;
  std::condition_variable cv_;
  bool pedida_ = false;
};

}  // namespace

std::string duracao_curta(long long s) {
  if (s < 1) return "agora";
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min";
  auto dois = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (s < 86400) return std::to_string(s / 3600) + " h " + dois(s % 3600 / 60) + " min";
  return std::to_string(s / 86400) + " d " + std::to_string(s % 86400 / 3600) + " h";
}

std::string tabela_monitor(const std::vector<Json>& linhas) {
  std::vector<std::vector<std::string>> corpo;
  std::map<std::string, std::vector<const Json*>> canais;
  std::set<std::string> chaves;
  for (const auto& l : linhas)
    if (!l.contains("canal")) chaves.insert(texto(l, "chave"));
  for (const auto& l : linhas) {
    auto g = gravador_da_linha(l);
    if (!g.empty() && chaves.count(g)) canais[g].push_back(&l);
  }
  for (const auto& l : linhas) {
    auto g = gravador_da_linha(l);
    if (!g.empty() && chaves.count(g)) continue;  // printed under its recorder
    corpo.push_back(celulas(l, g.empty() ? "" : "  "));
    auto it = canais.find(texto(l, "chave"));
    if (it != canais.end() && !l.contains("canal"))
      for (const Json* c : it->second) corpo.push_back(celulas(*c, "  └ "));
  }
  return tabela_texto({"Nome", "IP", "Estado", "Latência", "No estado há", "Disponib."}, corpo);
}

int cli_monitorar(const OpcoesMonitorar& op) {
  std::string erro;
  auto site = ler_site(op.arquivo, erro);
  if (!site) {
    std::cerr << "ERRO: " << erro << "\n";
    return CODIGO_ENTRADA;
  }
  if (op.intervalo < monitor::INTERVALO_MINIMO)
    std::cerr << "Intervalo ajustado para " << monitor::INTERVALO_MINIMO << " s, o mínimo.\n";

  monitor::Monitor m(op.intervalo);
  m.definir_projeto(site->nome);
  m.definir_alvos(site->dispositivos, site->nomes_grupos, site->grupos);
  if (m.total_alvos() == 0) {
    std::cerr << "ERRO: " << op.arquivo << " não tem nenhum dispositivo com endereço IP para monitorar.\n";
    return CODIGO_ENTRADA;
  }
  std::optional<std::filesystem::path> status_arquivo;
  if (op.status_arquivo) status_arquivo = texto_util::caminho_do_texto(*op.status_arquivo);
  remoto::Publicador pub([&m] { return m.status_remoto(); }, op.http.value_or(remoto::PORTA_PADRAO), status_arquivo);
  if (op.http) {
    try {
      pub.iniciar_http();
    } catch (const remoto::ErroPublicacao& e) {
      std::cerr << "ERRO: não foi possível publicar: " << e.what() << ".\n";
      return CODIGO_FALHA;
    }
    std::cerr << "Publicando em http://0.0.0.0:" << pub.porta() << "/status (e /health)\n";
  }

  Interrupcao ctrl_c;
  const bool json_na_saida = op.json && *op.json == "-";
  const bool com_gravadores = !m.gravadores_status().empty();
  std::cerr << "Monitorando " << m.total_alvos() << " dispositivo(s) a cada " << m.intervalo()
            << " s; Ctrl+C para parar.\n";
  m.iniciar();
  bool interrompido = false;
  Json ultimo;  // the document of the last pass shown
  for (std::uint64_t passe = 1; !op.vezes || passe <= static_cast<std::uint64_t>(*op.vezes); ++passe) {
    // The first table waits for the first round of the recorders too, so it shows the channels.
    while (!(interrompido = ctrl_c.esperar(std::chrono::milliseconds(100))) &&
           (m.passes() < passe || (passe == 1 && com_gravadores && m.rodadas_gravadores() == 0))) {
    }
    if (interrompido) break;
    Json doc = m.status_remoto();
    ultimo = doc;
    pub.escrever_arquivo();
    if (json_na_saida) {
      std::cerr << "Passagem " << passe << ": " << resumo_texto(doc["resumo"]) << "\n";
      continue;
    }
    std::vector<Json> linhas;
    for (const auto& l : doc["dispositivos"]) linhas.push_back(l);
    std::cout << "\nPassagem " << passe << " — " << texto(doc, "gerado_em") << " — " << resumo_texto(doc["resumo"])
              << "\n"
              << tabela_monitor(linhas);
    for (const auto& g : m.gravadores_status())
      if (!texto(g, "erro").empty())
        std::cout << "Gravador " << texto(g, "gravador") << " (" << texto(g, "ip") << "): " << texto(g, "erro") << "\n";
    std::cout << std::flush;
  }
  m.parar();
  if (interrompido) std::cerr << "\nMonitoramento interrompido.\n";
  pub.parar_http();
  pub.escrever_arquivo();  // the file says monitoring stopped

  if (op.json) {
    const Json doc = ultimo.is_null() ? m.status_remoto() : ultimo;
    if (json_na_saida) {
      std::cout << json_para_texto(doc) << "\n";
    } else if (!gravar_json(texto_util::caminho_do_texto(*op.json), doc)) {
      std::cerr << "ERRO: não foi possível gravar " << *op.json << ".\n";
      return CODIGO_FALHA;
    }
  }
  return 0;
}

}  // namespace oskel::app
