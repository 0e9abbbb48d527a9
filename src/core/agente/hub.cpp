#include "core/agente/hub.hpp"

#include <memory>
#include <mutex>

#include "core/agente/config_monitor.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/base/versao.hpp"
#include "core/monitoramento/cliente_http.hpp"
#include "plataforma/plataforma.hpp"

#ifndef OSKEL_HUB_FUNCOES
#define OSKEL_HUB_FUNCOES "https://hub.oskel.invalid/functions/v1"
#endif
#ifndef OSKEL_HUB_PREFIXO_CHAVE
#define OSKEL_HUB_PREFIXO_CHAVE "cxp_"
#endif

namespace oskel::hub {

namespace {

std::string sem_barra_final(std::string s) {
  s = texto_util::aparar(s);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string_view hub_funcoes() { return OSKEL_HUB_FUNCOES; }
std::string_view prefixo_chave() { return OSKEL_HUB_PREFIXO_CHAVE; }

std::string base_url() {
  auto env = plataforma::ambiente("OSKEL_HUB");
  if (env && !texto_util::aparar(*env).empty()) return sem_barra_final(*env);
  return sem_barra_final(std::string(hub_funcoes()));
}

std::string endpoint_registro(std::string_view base) {
  return sem_barra_final(std::string(base)) + "/corvexa-registro";
}
std::string endpoint_status(std::string_view base) { return sem_barra_final(std::string(base)) + "/corvexa"; }

std::string json_ascii(const Json& valor) { return valor.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string normalizar_codigo(std::string_view codigo) {
  std::string limpo;
  for (char c : codigo) {
    bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letra || (c >= '0' && c <= '9')) limpo += static_cast<char>(letra && c >= 'a' ? c - 'a' + 'A' : c);
  }
  if (limpo.size() != 12)
    throw ErroRegistro("O código tem 12 letras/números (ex.: " + std::string(EXEMPLO_CODIGO) + ").");
  return limpo.substr(0, 4) + "-" + limpo.substr(4, 4) + "-" + limpo.substr(8, 4);
}

namespace {

// The hub's identifiers may come as numbers; they are kept as text.
std::string identificador(const Json& j, std::string_view campo) {
  auto it = j.find(campo);
  if (it == j.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  return {};
}

// A key goes into a request header: printable ASCII only, so a reply cannot add headers.
bool chave_valida(std::string_view chave) {
  if (!texto_util::comeca_com(chave, prefixo_chave()) || chave.size() == prefixo_chave().size()) return false;
  for (char c : chave)
    if (c <= ' ' || c > '~') return false;
  return true;
}

Json postar_registro(const std::string& url, const Json& corpo) {
  cliente_http::Pedido p;
  p.metodo = "POST";
  p.url = url;
  p.corpo = json_ascii(corpo);
  p.cabecalhos = {"Content-Type: application/json"};
  p.user_agent = "CorvexaPro/" + std::string(versao::VERSAO);
  p.timeout = 20;
  p.limite_corpo = 1 << 20;
  auto r = cliente_http::executar(p);
  if (!r.respondeu)
    throw ErroRegistro("Sem conexão com o Oskel Hub (" + r.motivo + "). Verifique a internet deste PC.");
  if (r.status < 200 || r.status > 299) {
    auto j = Json::parse(texto_util::utf8_valido(r.corpo), nullptr, false);
    auto msg = j.is_object() ? texto_util::aparar(texto(j, "erro")) : std::string();
    throw ErroRegistro(msg.empty() ? "HTTP " + std::to_string(r.status) : msg);
  }
  if (texto_util::aparar(r.corpo).empty()) return Json::object();
  auto j = Json::parse(texto_util::utf8_valido(r.corpo), nullptr, false);
  if (!j.is_object()) throw ErroRegistro("Resposta inesperada do Oskel Hub.");
  return j;
}

}  // namespace

Json registrar(std::string_view codigo, std::string_view nome, std::string_view hub) {
  auto normalizado = normalizar_codigo(codigo);
  std::string base = hub.empty() ? base_url() : sem_barra_final(std::string(hub));
  std::string nome_limpo = texto_util::aparar(nome);
  Json corpo = {{"codigo", normalizado},
                {"hostname", plataforma::nome_do_computador()},
                {"versao", versao::VERSAO},
                {"nome", nome_limpo.empty() ? Json() : Json(nome_limpo)}};
  Json resposta = postar_registro(endpoint_registro(base), corpo);

  std::string chave = texto(resposta, "chave");
  if (!chave_valida(chave)) throw ErroRegistro("Resposta inesperada do Oskel Hub.");
  std::string nome_local = texto_util::aparar(texto(resposta, "nome"));
  if (nome_local.empty()) nome_local = nome_limpo;
  if (nome_local.empty()) nome_local = "Local";

  Json cfg = config_monitor::carregar();
  std::string projeto = texto(cfg, "projeto");
  if (projeto.empty()) projeto = nome_local;
  std::string url_envio = texto_util::aparar(texto(resposta, "url_envio"));
  config_monitor::salvar({{"nuvem_url", url_envio.empty() ? endpoint_status(base) : url_envio},
                          {"nuvem_token", chave},
                          {"hub_local_id", identificador(resposta, "local_id")},
                          {"hub_local_nome", nome_local},
                          {"hub_registrado_em", tempo::iso8601(tempo::agora())},
                          {"projeto", projeto},
                          {"auto_inventario", true},
                          {"ativo", true}});
  return {{"local_id", identificador(resposta, "local_id")},
          {"nome", nome_local},
          {"cliente", resposta.contains("cliente") ? resposta["cliente"] : Json()},
          {"projeto", projeto}};
}

void desconectar() {
  config_monitor::salvar({{"nuvem_url", ""},
                          {"nuvem_token", ""},
                          {"hub_local_id", ""},
                          {"hub_local_nome", ""},
                          {"hub_registrado_em", ""},
                          {"auto_inventario", false}});
}

}  // namespace oskel::hub
