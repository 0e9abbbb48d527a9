/*
 * Pairs this computer with the hub and answers which hub, and which certificate authorities, later
 * calls should use. registrar drives the pairing: it normalises the code, stages an authorities
 * file if one was given, posts the request, has the reply checked by the functions in detalhe, and
 * then saves everything in one config_monitor::salvar. The state lives in those settings, not in
 * memory: base_url and autoridades read them again on every call, so a pairing saved by one
 * process is seen by another.
 */
#include "core/agente/hub.hpp"

#include <memory>
#include <mutex>

#include "core/agente/config_monitor.hpp"
#include "core/base/paths.hpp"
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
  // A variable holding only blanks counts as unset, and the choice falls through to the paired hub
  // and then to the build's.
  auto env = plataforma::ambiente("OSKEL_HUB");
  if (env && !texto_util::aparar(*env).empty()) return sem_barra_final(*env);
  auto pareado = sem_barra_final(texto(config_monitor::carregar(), "hub_url"));
  if (!pareado.empty()) return pareado;
  return sem_barra_final(std::string(hub_funcoes()));
}

std::string autoridades() {
  // hub_ca holds a file name, resolved inside the data folder at each call. When that file is
  // gone, or its state cannot be read (the error_code overload does not throw), the result is
  // empty, just as if no name were stored.
  auto nome = texto(config_monitor::carregar(), "hub_ca");
  if (nome.empty()) return {};
  auto arquivo = paths::caminho_dados({nome});
  std::error_code ec;
  return std::filesystem::is_regular_file(arquivo, ec) ? utf8_caminho(arquivo) : std::string();
}

std::string endpoint_registro(std::string_view base) {
  return sem_barra_final(std::string(base)) + "/corvexa-registro";
}
std::string endpoint_status(std::string_view base) { return sem_barra_final(std::string(base)) + "/corvexa"; }

// The -1 keeps the output on one line, and the replace handler turns invalid UTF-8 into U+FFFD;
// the library's default handler would throw in the middle of a request.
std::string json_ascii(const Json& valor) { return valor.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string normalizar_codigo(std::string_view codigo) {
  std::string limpo;
  // Anything that is not an ASCII letter or digit is dropped wherever it stands, so "ab12
  // cd34.ef56" gives "AB12-CD34-EF56". The length is checked on what remains, which is why
  // separators typed differently, or left out, do no harm.
  for (char c : codigo) {
    bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Upper-case letters sort below 'a' in ASCII, so the second test picks out the lower-case ones
    // for conversion.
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
  // A missing field gives empty text, and so do a fraction, a boolean and null; the integer 42
  // becomes "42".
  if (it == j.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  return {};
}

// A key goes into a request header: printable ASCII only, so a reply cannot add headers.
bool chave_valida(std::string_view chave) {
  // The prefix alone is refused too: a key must have something after it.
  if (!texto_util::comeca_com(chave, prefixo_chave()) || chave.size() == prefixo_chave().size()) return false;
  // Bytes from 0x80 up fail whichever way the platform signs char: as negative values they are
  // below the space, as positive ones above '~'.
  for (char c : chave)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// Sends the request and passes the answer to ler_resposta_registro. Each failure on the way leaves
// as ErroRegistro, so registrar has no status to inspect.
Json postar_registro(const std::string& url, const Json& corpo, const std::string& autoridades) {
  cliente_http::Pedido p;
  p.metodo = "POST";
  p.url = url;
  p.autoridades = autoridades;
  p.corpo = json_ascii(corpo);
  p.cabecalhos = {"Content-Type: application/json"};
  p.user_agent = "CorvexaPro/" + std::string(versao::VERSAO);
  p.timeout = 20;
  p.limite_corpo = 1 << 20;
  p.seguir_redirecionamentos = false;
  // The code pairs the PC and the answer carries the site key: neither goes in clear.
  if (auto motivo = cliente_http::recusa_para_chave(url))
    throw ErroRegistro("Não foi possível registrar: " + *motivo + ".");
  auto r = cliente_http::executar(p);
  if (!r.respondeu)
    throw ErroRegistro("Sem conexão com o Oskel Hub (" + r.motivo + "). Verifique a internet deste PC.");
  // Since redirects are not followed, a 3xx arrives here as an ordinary answer. It is tested
  // before the general reader, which would report it merely as an HTTP status.
  if (r.status >= 300 && r.status <= 399)
    throw ErroRegistro("Não foi possível registrar: " + cliente_http::recusa_redirecionamento(r.status) + ".");
  return detalhe::ler_resposta_registro(r.status, r.corpo);
}

}  // namespace

namespace detalhe {

Json ler_resposta_registro(int status, std::string_view corpo) {
  // The depth-limited reader: the client's data of a reply nested without end would crash
  // the copy registrar returns.
  auto j = ler_json_texto(texto_util::utf8_valido(corpo));
  // The body is parsed before the status is looked at because a refusal may carry its explanation
  // in "erro". A 404 without a usable one is reported as "HTTP 404".
  if (status < 200 || status > 299) {
    auto msg = j && j->is_object() ? texto_util::aparar(texto(*j, "erro")) : std::string();
    throw ErroRegistro(msg.empty() ? "HTTP " + std::to_string(status) : msg);
  }
  // An empty body with a 2xx status is a valid empty object at this level; dados_do_registro then
  // refuses it for lacking a key.
  if (texto_util::aparar(corpo).empty()) return Json::object();
  if (!j || !j->is_object()) throw ErroRegistro("Resposta inesperada do Oskel Hub.");
  return std::move(*j);
}

// Checks the reply and fills in what it left out, without saving anything: a throw here leaves the
// stored pairing as it was.
Registro dados_do_registro(const Json& resposta, std::string_view nome_digitado, std::string_view base) {
  Registro r;
  r.chave = texto(resposta, "chave");
  if (!chave_valida(r.chave)) throw ErroRegistro("Resposta inesperada do Oskel Hub.");
  // The site's name is logged and shown: cleaned as any text from outside.
  r.nome = texto_util::limpar_texto(texto(resposta, "nome"), MAX_NOME_LOCAL);
  if (r.nome.empty()) r.nome = texto_util::limpar_texto(nome_digitado, MAX_NOME_LOCAL);
  if (r.nome.empty()) r.nome = "Local";
  r.local_id = identificador(resposta, "local_id");
  auto url_envio = texto_util::aparar(texto(resposta, "url_envio"));
  r.url_envio = url_envio.empty() ? endpoint_status(base) : url_envio;
  // The key goes to the push URL on every cycle: only over HTTPS, on the server that paired us.
  auto envio = cliente_http::destino_de(r.url_envio);
  auto registro = cliente_http::destino_de(std::string(base));
  if (!envio || !registro || envio->host != registro->host || cliente_http::recusa_para_chave(r.url_envio))
    throw ErroRegistro("Resposta inesperada do Oskel Hub: o endereço de envio (" + r.url_envio +
                       ") não é HTTPS no servidor do registro.");
  // operator[] on a const Json must not be given a missing key, hence the contains test; an absent
  // client becomes null.
  r.cliente = resposta.contains("cliente") ? resposta["cliente"] : Json();
  return r;
}

}  // namespace detalhe

// The order matters: whatever can fail locally with the code or the authorities file is tried
// before the request, and the settings are written only after the reply has passed every check.
Json registrar(std::string_view codigo, std::string_view nome, std::string_view hub, std::string_view autoridades_pem) {
  auto normalizado = normalizar_codigo(codigo);
  std::string base = hub.empty() ? base_url() : sem_barra_final(std::string(hub));
  std::string nome_limpo = texto_util::aparar(nome);
  Json corpo = {{"codigo", normalizado},
                {"hostname", plataforma::nome_do_computador()},
                {"versao", versao::VERSAO},
                {"nome", nome_limpo.empty() ? Json() : Json(nome_limpo)}};
  // The hub's authorities: those named now, copied beside the settings before anything is
  // sent (a folder that cannot take them costs no code); else, for the hub already paired
  // with, the ones stored; else the system's.
  Json cfg = config_monitor::carregar();
  // The new authorities wait under a ".novo" name, so a hub-ca.pem from an earlier pairing is
  // replaced only once the hub has accepted this one.
  const auto novas = paths::caminho_dados({std::string(ARQUIVO_AUTORIDADES) + ".novo"});
  std::string usar, guardar;
  if (!autoridades_pem.empty()) {
    auto lidas = plataforma::ler_arquivo(texto_util::caminho_do_texto(autoridades_pem), LIMITE_PEQUENO);
    if (lidas.estado != plataforma::EstadoArquivo::lido)
      throw ErroRegistro("Não foi possível ler as autoridades do Oskel Hub em " + std::string(autoridades_pem) + ".");
    if (lidas.bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw ErroRegistro(std::string(autoridades_pem) +
                         " não tem certificados em PEM (-----BEGIN CERTIFICATE-----) das autoridades do Oskel Hub.");
    if (!gravar_texto_atomico(novas, lidas.bytes))
      throw ErroRegistro("Não foi possível guardar as autoridades do Oskel Hub em " + utf8_caminho(novas) + ".");
    usar = utf8_caminho(novas);
    guardar = ARQUIVO_AUTORIDADES;
  } else if (sem_barra_final(texto(cfg, "hub_url")) == base) {
    usar = autoridades();
    guardar = usar.empty() ? std::string() : texto(cfg, "hub_ca");
  }
  detalhe::Registro r;
  try {
    r = detalhe::dados_do_registro(postar_registro(endpoint_registro(base), corpo, usar), nome_limpo, base);
  } catch (...) {
    // Catches failures of the request and of the reply checks alike, removes the staged copy and
    // passes the original exception on.
    plataforma::remover(novas);
    throw;
  }
  // If the rename fails, hub_ca is set to the ".novo" name instead, so autoridades() still finds
  // the file.
  if (!autoridades_pem.empty() && !plataforma::renomear(novas, paths::caminho_dados({ARQUIVO_AUTORIDADES})))
    guardar = std::string(ARQUIVO_AUTORIDADES) + ".novo";  // still there, under its first name

  // A project name already configured survives a new pairing; the site's name serves only when
  // there is none.
  std::string projeto = texto(cfg, "projeto");
  if (projeto.empty()) projeto = r.nome;
  auto salvo = config_monitor::salvar({{"nuvem_url", r.url_envio},
                                       {"nuvem_token", r.chave},
                                       {"hub_local_id", r.local_id},
                                       {"hub_local_nome", r.nome},
                                       {"hub_registrado_em", tempo::iso8601(tempo::agora())},
                                       {"hub_url", base},
                                       {"hub_ca", guardar},
                                       {"projeto", projeto},
                                       {"auto_inventario", true},
                                       {"ativo", true}});
  // Paired at the hub, but the key is not on this PC: the technician must know it now.
  if (!salvo.aviso.empty())
    throw ErroRegistro("O Oskel Hub aceitou o código, mas a chave do local não foi gravada: " + salvo.aviso +
                       " Gere um novo código no Oskel Hub e registre este PC de novo.");
  return {{"local_id", r.local_id}, {"nome", r.nome}, {"cliente", r.cliente}, {"projeto", projeto}};
}

// hub_url and hub_ca are not among the keys cleared, so base_url() goes on answering the same hub
// and a later pairing needs neither address nor authorities again.
void desconectar() {
  config_monitor::salvar({{"nuvem_url", ""},
                          {"nuvem_token", ""},
                          {"hub_local_id", ""},
                          {"hub_local_nome", ""},
                          {"hub_registrado_em", ""},
                          {"auto_inventario", false}});
}

}  // namespace oskel::hub
