#include "core/agente/config_monitor.hpp"

#include <cmath>
#include <mutex>

#include "core/agente/segredo.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"

namespace oskel::config_monitor {

namespace {

// One process's saves, one after another (other processes wait on the file's lock).
std::mutex trava_salvar;

void sobrepor(Json& base, const Json& por_cima) {
  if (!por_cima.is_object()) return;
  for (auto it = por_cima.begin(); it != por_cima.end(); ++it) base[it.key()] = it.value();
}

// The defaults with the file's object over them, its token deciphered.
Json com_padroes(const std::optional<Json>& arquivo) {
  Json cfg = padrao();
  if (arquivo && arquivo->is_object()) sobrepor(cfg, *arquivo);
  cfg["nuvem_token"] = segredo::decifrar(texto(cfg, "nuvem_token"));
  return cfg;
}

}  // namespace

const Json& padrao() {
  static const Json p = {
      {"projeto", ""},
      {"intervalo", 60},
      {"so_cftv", true},
      {"nuvem_url", ""},
      {"nuvem_token", ""},
      {"http_ativo", false},
      {"http_porta", 8787},
      {"ativo", false},
      {"canais_nvr", true},
      {"hub_local_id", ""},
      {"hub_local_nome", ""},
      {"hub_registrado_em", ""},
      {"hub_url", ""},  // the hub paired with (its functions base URL)
      {"hub_ca", ""},   // its authorities, a PEM file in the data folder; empty: the system's
      {"auto_inventario", false},
      {"inventario_horas", 24},
      // Each inventory also checks the site's health (recorders, video, clocks): off by default,
      // as it logs into the devices with the stored logins.
      {"saude_inventario", false},
      {"redes", ""},
      {"config_aplicada", 0},
  };
  return p;
}

std::filesystem::path caminho() { return paths::caminho_dados({NOME_ARQUIVO}); }

Json carregar() {
  try {
    return com_padroes(ler_json(caminho(), LIMITE_PEQUENO));
  } catch (const std::exception&) {
    return padrao();
  }
}

Salvo salvar(const Json& cfg) {
  std::lock_guard lk(trava_salvar);
  Salvo r;
  r.arquivo = caminho();
  // Read and written under the file's lock: the window and the agent saving at once each
  // keep the other's keys. Owner-only: it holds the hub key, if ciphered.
  bool ok = gravar_mesclando(
      r.arquivo, Json::value_t::object,
      [&](std::optional<Json> no_disco) {
        r.aviso.clear();
        Json completo = padrao();
        if (no_disco && no_disco->is_object()) sobrepor(completo, *no_disco);
        const std::string guardado = texto(completo, "nuvem_token");
        sobrepor(completo, cfg);
        std::string token = guardado;  // what stays unless there is a new key to store
        std::optional<std::string> novo;
        if (auto it = cfg.find("nuvem_token"); cfg.is_object() && it != cfg.end() && it->is_string()) {
          const auto dado = it->get<std::string>();
          auto lido = segredo::tentar_decifrar(guardado);
          // Empty from a process that could not read the stored key is no request to erase it;
          // an older copy's form is ciphered now.
          if (lido ? *lido != dado || !segredo::ja_cifrado(guardado) : !dado.empty()) novo = dado;
        } else if (!segredo::ja_cifrado(guardado)) {
          novo = segredo::tentar_decifrar(guardado);  // an older copy's form, ciphered now
        }
        if (novo) {
          try {
            token = segredo::cifrar(*novo);
          } catch (const segredo::ErroSegredo& e) {
            r.aviso =
                std::string(e.what()) + " O restante da configuração foi gravado; a chave guardada antes foi mantida.";
          }
        }
        completo["nuvem_token"] = token;
        return completo;
      },
      Acesso::privado, std::chrono::seconds(15), LIMITE_PEQUENO);
  if (!ok) throw ErroConfig("Não foi possível gravar a configuração do agente em " + utf8_caminho(r.arquivo) + ".");
  if (!r.aviso.empty()) segredo::relatar(r.aviso);
  return r;
}

Json aplicar_remota(const Json& config, std::int64_t versao) {
  Json parcial = Json::object();
  if (config.is_object())
    for (auto chave : CHAVES_REMOTAS)
      if (auto it = config.find(chave); it != config.end()) parcial[std::string(chave)] = *it;
  parcial["config_aplicada"] = versao;
  salvar(parcial);
  return parcial;
}

Json resumo_para_hub(const Json& cfg) {
  Json r = Json::object();
  for (auto chave : CHAVES_REMOTAS) {
    auto it = cfg.is_object() ? cfg.find(chave) : cfg.end();
    r[std::string(chave)] = (cfg.is_object() && it != cfg.end()) ? *it : Json();
  }
  return r;
}

bool registrado_no_hub(const Json& cfg) {
  Json c = (cfg.is_object() && !cfg.empty()) ? cfg : carregar();
  return !texto(c, "hub_local_id").empty() && !texto(c, "nuvem_token").empty() && !texto(c, "nuvem_url").empty();
}

std::int64_t numero_de(const Json& cfg, std::string_view chave, std::int64_t padrao_) {
  if (!cfg.is_object()) return padrao_;
  auto it = cfg.find(chave);
  if (it == cfg.end() || it->is_null() || it->is_boolean()) return padrao_;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX));
  double d = 0;
  if (it->is_number_float()) {
    d = it->get<double>();
  } else if (it->is_string()) {
    auto s = texto_util::aparar(it->get<std::string>());
    try {
      std::size_t usados = 0;
      d = std::stod(s, &usados);
      if (usados != s.size()) return padrao_;
    } catch (const std::exception&) {
      return padrao_;
    }
  } else {
    return padrao_;
  }
  if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return padrao_;
  return static_cast<std::int64_t>(std::trunc(d));
}

bool flag_de(const Json& cfg, std::string_view chave, bool padrao_) {
  if (!cfg.is_object()) return padrao_;
  auto it = cfg.find(chave);
  return (it != cfg.end() && it->is_boolean()) ? it->get<bool>() : padrao_;
}

}  // namespace oskel::config_monitor
