#include "core/agente/sync_hub.hpp"

#include <iostream>
#include <map>

#include "core/agente/hub.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/projetos.hpp"

namespace oskel::sync_hub {

namespace {

constexpr int TENTATIVAS_SALVAR = 3;

std::vector<Json> lista_de(const Json& p, std::string_view campo) {
  std::vector<Json> r;
  auto it = p.find(campo);
  if (it != p.end() && it->is_array())
    for (const auto& e : *it) r.push_back(e);
  return r;
}

bool id_inteiro(const Json& e) {
  auto it = e.find("id");
  return it != e.end() && (it->is_number_integer() || it->is_number_unsigned());
}

std::string texto_campo(const Json& campos, std::string_view campo) {
  const auto& v = campos[std::string(campo)];
  if (v.is_string()) return texto_util::aparar(v.get<std::string>());
  if (v.is_null()) return {};
  return texto_util::aparar(v.dump());
}

struct Aplicacao {
  std::vector<Dispositivo> dispositivos;
  std::vector<std::string> linhas;      // logged once the edits are saved
  std::vector<std::size_t> para_store;  // devices whose identification goes to the store
  bool mudou = false;
};

// One pass of the edits over a freshly opened project.
Aplicacao aplicar(const projetos::Projeto& p, const std::vector<Json>& edicoes, ResultadoAlteracoes& r) {
  Aplicacao a;
  a.dispositivos = lista_de(p, "dispositivos");
  std::map<std::string, std::size_t> indice;
  for (std::size_t i = 0; i < a.dispositivos.size(); ++i) indice.emplace(chave_hub(a.dispositivos[i]), i);
  for (std::size_t i = 0; i < a.dispositivos.size(); ++i) {
    auto ip = texto_util::minusculas(texto(a.dispositivos[i], "ip"));
    if (!ip.empty()) indice.emplace(ip, i);
  }
  indice.erase("");
  for (const auto& e : edicoes) {
    auto id = e["id"].get<std::int64_t>();
    r.tratados.push_back(id);
    auto it = indice.find(texto_util::minusculas(texto(e, "chave")));
    if (it == indice.end()) {
      r.erros[std::to_string(id)] = SEM_EQUIPAMENTO;
      continue;
    }
    auto& d = a.dispositivos[it->second];
    const Json campos = e.contains("campos") && e["campos"].is_object() ? e["campos"] : Json::object();
    for (auto [do_hub, do_disp] : CAMPOS_HUB) {
      if (!campos.contains(do_hub)) continue;
      auto novo = texto_campo(campos, do_hub);
      if (novo != texto(d, do_disp)) {
        d[std::string(do_disp)] = novo;
        a.mudou = true;
      }
    }
    if (!texto(d, "mac").empty() && !flag(d, "mac_aleatorio")) a.para_store.push_back(it->second);
    auto apelido = texto(d, "apelido");
    a.linhas.push_back("Oskel Hub: '" + texto(d, "ip") + "' agora é '" + (apelido.empty() ? texto(d, "ip") : apelido) +
                       "'.");
  }
  return a;
}

}  // namespace

std::string chave_hub(const Dispositivo& d) { return texto_util::minusculas(dispositivo::chave_grupo(d)); }

ResultadoAlteracoes aplicar_alteracoes(std::string_view nome_projeto, const Json& alteracoes, Log log) {
  if (!log) log = [](const std::string& linha) { std::cout << linha << std::endl; };
  std::vector<Json> edicoes;
  if (alteracoes.is_array())
    for (const auto& e : alteracoes)
      if (e.is_object() && id_inteiro(e)) edicoes.push_back(e);
  if (edicoes.empty() || nome_projeto.empty() || !projetos::existe(nome_projeto)) return {};

  for (int tentativa = 1;; ++tentativa) {
    projetos::Versao versao;
    auto p = projetos::abrir(projetos::caminho(nome_projeto), &versao);
    ResultadoAlteracoes r;
    auto a = aplicar(p, edicoes, r);
    if (a.mudou) {
      try {
        projetos::salvar(nome_projeto, texto(p, "alvo"), a.dispositivos, lista_de(p, "conflitos"),
                         p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object(),
                         lista_de(p, "grupos"), &versao);
      } catch (const projetos::ErroProjetoAlterado&) {
        // The window saved meanwhile: apply the edits to what it saved.
        if (tentativa < TENTATIVAS_SALVAR) continue;
        throw;
      }
    }
    for (auto i : a.para_store) {
      const auto& d = a.dispositivos[i];
      devices_db::Campos c;
      c.apelido = texto(d, "apelido");
      c.local = texto(d, "local");
      c.obs = texto(d, "obs_disp");
      devices_db::definir(texto(d, "mac"), c);
    }
    for (const auto& linha : a.linhas) log(linha);
    return r;
  }
}

std::filesystem::path gerar_documento(std::string_view nome_projeto, const std::filesystem::path& caminho_saida,
                                      const GeradorPdf& gerador) {
  if (!gerador)
    throw ErroDocumento(
        "esta versão do programa foi compilada sem o gerador de PDF; a documentação não pode ser gerada");
  auto p = projetos::abrir(projetos::caminho(nome_projeto));
  // The hub's copy goes to whoever the site shares it with: the logins never leave here.
  auto dispositivos = lista_de(p, "dispositivos");
  for (auto& d : dispositivos) {
    d.erase("usuario");
    d.erase("senha");
  }
  gerador(caminho_saida, p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object(),
          dispositivos, lista_de(p, "conflitos"));
  return caminho_saida;
}

std::string url_documento(std::string_view url_status) {
  auto u = texto_util::aparar(url_status);
  while (!u.empty() && u.back() == '/') u.pop_back();
  auto barra = u.rfind('/');
  if (barra == std::string::npos) return {};
  return u.substr(0, barra + 1) + "corvexa-doc";
}

ResultadoEnvio enviar_documento(const std::string& url, const std::string& token,
                                const std::filesystem::path& caminho_pdf, std::chrono::milliseconds timeout) {
  auto pdf = ler_texto(caminho_pdf);
  if (!pdf) throw ErroDocumento("não foi possível ler " + utf8_caminho(caminho_pdf));
  auto r = hub::postar(
      url, *pdf,
      {"Content-Type: application/pdf", "User-Agent: OskelScanner/documento", "Authorization: Bearer " + token},
      timeout, 64 * 1024);
  if (!r.respondeu) return {false, r.erro};
  auto enviados = std::to_string(pdf->size() / 1024) + " KB enviados";
  if (r.status >= 200 && r.status <= 299) return {true, enviados};
  if (r.status < 400) return {false, enviados};
  auto corpo = texto_util::aparar(texto_util::cortar_utf8(texto_util::utf8_valido(r.corpo), 200));
  return {false, texto_util::aparar("HTTP " + std::to_string(r.status) + " " + corpo)};
}

std::filesystem::path caminho_temporario() { return paths::caminho_dados({NOME_TEMPORARIO}); }

}  // namespace oskel::sync_hub
