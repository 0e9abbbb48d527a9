#include "core/agente/sync_hub.hpp"

#include <iostream>
#include <map>

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/monitoramento/cliente_http.hpp"

namespace oskel::sync_hub {

namespace {

constexpr int TENTATIVAS_SALVAR = 3;

bool id_inteiro(const Json& e) {
  auto it = e.find("id");
  return it != e.end() && (it->is_number_integer() || it->is_number_unsigned());
}

// What the hub sent, cleaned as a scanned text is: a newline in a name must not forge a line
// of agente.log, nor U+202E turn it around on screen.
std::string texto_campo(const Json& campos, std::string_view campo) {
  const auto& v = campos[std::string(campo)];
  const std::size_t maximo = campo == "observacao" ? MAX_OBSERVACAO : MAX_EDICAO;
  if (v.is_string()) return texto_util::limpar_texto(v.get<std::string>(), maximo);
  if (v.is_null()) return {};
  return texto_util::limpar_texto(v.dump(-1, ' ', false, Json::error_handler_t::replace), maximo);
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
      // A name typed on the hub is the technician's, no longer an automatic one.
      if (do_disp == "apelido" && (d.erase("apelido_automatico") + d.erase("apelido_origem"))) a.mudou = true;
    }
    if (!texto(d, "mac").empty() && !flag(d, "mac_aleatorio")) a.para_store.push_back(it->second);
    auto apelido = texto(d, "apelido");
    a.linhas.push_back("Oskel Hub: '" + texto(d, "ip") + "' agora é '" + (apelido.empty() ? texto(d, "ip") : apelido) +
                       "'.");
  }
  return a;
}

}  // namespace

std::vector<Json> lista_de(const Json& projeto, std::string_view campo) {
  std::vector<Json> r;
  auto it = projeto.is_object() ? projeto.find(campo) : projeto.end();
  if (projeto.is_object() && it != projeto.end() && it->is_array())
    for (const auto& e : *it) r.push_back(e);
  return r;
}

std::string chave_hub(const Dispositivo& d) { return texto_util::minusculas(dispositivo::chave_grupo(d)); }

bool alterar_projeto(std::string_view nome, const std::function<bool(projetos::Projeto&)>& alterar,
                     bool ilegivel_como_vazio) {
  for (int tentativa = 1;; ++tentativa) {
    projetos::Versao versao;
    projetos::Projeto p = Json::object();
    auto arquivo = projetos::caminho(nome);
    try {
      if (projetos::existe(nome) || !ilegivel_como_vazio) p = projetos::abrir(arquivo, &versao);
    } catch (const projetos::ErroProjeto&) {
      if (!ilegivel_como_vazio) throw;
      // What the technician typed may still be read by hand: kept aside, never overwritten.
      if (afastar_danificado(arquivo).empty()) throw;
      versao = projetos::versao_de(arquivo);
    }
    if (!alterar(p)) return false;
    try {
      projetos::salvar(nome, texto(p, "alvo"), lista_de(p, "dispositivos"), lista_de(p, "conflitos"),
                       p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object(),
                       lista_de(p, "grupos"), &versao);
      return true;
    } catch (const projetos::ErroProjetoAlterado&) {
      // Another program (the window) saved it meanwhile: change what it saved instead.
      if (tentativa == TENTATIVAS_SALVAR) throw;
    }
  }
}

ResultadoAlteracoes aplicar_alteracoes(std::string_view nome_projeto, const Json& alteracoes, Log log) {
  if (!log) log = [](const std::string& linha) { std::cout << linha << std::endl; };
  std::vector<Json> edicoes;
  if (alteracoes.is_array())
    for (const auto& e : alteracoes)
      if (e.is_object() && id_inteiro(e)) edicoes.push_back(e);
  if (edicoes.empty() || nome_projeto.empty() || !projetos::existe(nome_projeto)) return {};

  ResultadoAlteracoes r;
  Aplicacao a;
  alterar_projeto(nome_projeto, [&](projetos::Projeto& p) {
    r = {};
    a = aplicar(p, edicoes, r);
    p["dispositivos"] = Json(a.dispositivos);
    return a.mudou;
  });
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

std::string gerar_documento(std::string_view nome_projeto, const GeradorPdf& gerador) {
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
  return gerador(p.contains("cliente") && p["cliente"].is_object() ? p["cliente"] : Json::object(), dispositivos,
                 lista_de(p, "conflitos"));
}

std::string url_documento(std::string_view url_status) {
  auto u = texto_util::aparar(url_status);
  while (!u.empty() && u.back() == '/') u.pop_back();
  auto barra = u.rfind('/');
  if (barra == std::string::npos) return {};
  return u.substr(0, barra + 1) + "corvexa-doc";
}

ResultadoEnvio enviar_documento(const std::string& url, const std::string& token, std::string pdf,
                                std::chrono::milliseconds timeout, const std::string& autoridades) {
  if (auto motivo = cliente_http::recusa_para_chave(url)) return {false, *motivo};
  cliente_http::Pedido p;
  p.metodo = "POST";
  p.url = url;
  p.corpo = std::move(pdf);
  p.seguir_redirecionamentos = false;
  p.autoridades = autoridades;
  p.cabecalhos = {"Content-Type: application/pdf", "Authorization: Bearer " + token};
  p.user_agent = "OskelScanner/documento";
  p.timeout = std::chrono::duration<double>(timeout).count();
  p.limite_corpo = 64 * 1024;
  auto tamanho = p.corpo.size();
  auto r = cliente_http::executar(p);
  if (!r.respondeu) return {false, r.motivo};
  auto enviados = std::to_string(tamanho / 1024) + " KB enviados";
  if (r.status >= 200 && r.status <= 299) return {true, enviados};
  if (r.status >= 300 && r.status <= 399) return {false, cliente_http::recusa_redirecionamento(r.status)};
  if (r.status < 400) return {false, "HTTP " + std::to_string(r.status)};
  auto corpo = texto_util::aparar(texto_util::cortar_utf8(texto_util::utf8_valido(r.corpo), 200));
  return {false, texto_util::aparar("HTTP " + std::to_string(r.status) + " " + corpo)};
}

}  // namespace oskel::sync_hub
