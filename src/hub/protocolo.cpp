#include "hub/protocolo.hpp"

#include <charconv>

#include "core/base/texto.hpp"
#include "hub/cripto.hpp"

namespace oskel::central {

namespace {

constexpr std::string_view EXEMPLO_CODIGO = "AB12-CD34-EF56";
constexpr std::size_t TAMANHO_TEXTO_LINHA = 2000;

Resposta texto_simples(int status, const std::string& texto) {
  return Resposta{status, "text/plain; charset=utf-8", texto, nullptr, {}};
}

std::string megabytes(std::size_t bytes) {
  if (bytes < (1u << 20)) return std::to_string(bytes / 1024) + " KB";
  auto mb = bytes >> 20;
  auto resto = (bytes % (1u << 20)) * 10 / (1u << 20);
  return std::to_string(mb) + (resto ? "," + std::to_string(resto) : "") + " MB";
}

std::string chave_do_pedido(const Pedido& p) {
  auto a = texto_util::aparar(p.cabecalho("authorization"));
  if (!texto_util::comeca_com_sem_caixa(a, "bearer ")) return {};
  return texto_util::aparar(a.substr(7));
}

std::optional<std::string> texto_ou_nulo(const Json& linha, std::string_view campo, const std::string& chave) {
  auto it = linha.find(campo);
  if (it == linha.end() || it->is_null()) return std::string();
  if (!it->is_string())
    throw ErroEnvio("O campo '" + std::string(campo) + "' do equipamento '" + texto_util::cortar_utf8(chave, 60) +
                    "' deve ser um texto.");
  return texto_util::cortar_utf8(it->get<std::string>(), TAMANHO_TEXTO_LINHA);
}

std::optional<std::int64_t> id_de_texto(const std::string& s) {
  std::int64_t v = 0;
  auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (erro != std::errc() || fim != s.data() + s.size()) return std::nullopt;
  return v;
}

bool eh_inteiro(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

}  // namespace

Resposta erro_json(int status, const std::string& texto) {
  return Resposta{status, "application/json; charset=utf-8", Json{{"erro", texto}}.dump(), nullptr, {}};
}

std::string origem_de(const Pedido& p, bool atras_de_proxy) {
  if (atras_de_proxy) {
    auto xff = p.cabecalho("x-forwarded-for");
    if (!xff.empty()) {
      auto partes = texto_util::dividir(xff, ',');
      auto ultimo = texto_util::aparar(partes.back());
      if (!ultimo.empty() && ultimo.size() <= 64) return ultimo;
    }
  }
  return p.origem;
}

EnvioValido validar_envio(Json corpo) {
  if (!corpo.is_object()) throw ErroEnvio("O status deve ser um objeto JSON.");
  detalhe::sem_senhas(corpo);
  EnvioValido e;

  if (auto it = corpo.find("dispositivos"); it != corpo.end() && !it->is_null()) {
    if (!it->is_array()) throw ErroEnvio("O campo 'dispositivos' deve ser uma lista.");
    for (const auto& d : *it) {
      if (!d.is_object()) throw ErroEnvio("Cada item de 'dispositivos' deve ser um objeto.");
      auto ck = d.find("chave");
      if (ck == d.end() || !ck->is_string() || texto_util::aparar(ck->get<std::string>()).empty())
        throw ErroEnvio("Há um equipamento sem 'chave' em 'dispositivos'.");
      LinhaStatus l;
      l.chave = texto_util::minusculas(texto_util::aparar(ck->get<std::string>()));
      if (l.chave.size() > 200) throw ErroEnvio("Chave de equipamento longa demais.");
      auto on = d.find("online");
      if (on != d.end() && !on->is_null()) {
        if (!on->is_boolean()) throw ErroEnvio("O campo 'online' do equipamento '" + texto_util::cortar_utf8(l.chave, 60) + "' deve ser verdadeiro, falso ou nulo.");
        l.online = on->get<bool>();
      }
      l.nome = *texto_ou_nulo(d, "nome", l.chave);
      l.ip = *texto_ou_nulo(d, "ip", l.chave);
      l.mensagem = *texto_ou_nulo(d, "mensagem", l.chave);
      l.canal = d.contains("canal") && d.contains("gravador_ip");
      e.linhas.push_back(std::move(l));
    }
  }

  if (auto it = corpo.find("alteracoes_ok"); it != corpo.end() && !it->is_null()) {
    if (!it->is_array()) throw ErroEnvio("O campo 'alteracoes_ok' deve ser uma lista de números.");
    for (const auto& id : *it) {
      if (!eh_inteiro(id)) throw ErroEnvio("O campo 'alteracoes_ok' deve ser uma lista de números inteiros.");
      if (id.is_number_unsigned() && id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw ErroEnvio("Número de alteração fora do intervalo.");
      e.alteracoes_ok.push_back(id.get<std::int64_t>());
    }
  }
  if (auto it = corpo.find("alteracoes_erro"); it != corpo.end() && !it->is_null()) {
    if (!it->is_object()) throw ErroEnvio("O campo 'alteracoes_erro' deve ser um objeto.");
    for (auto m = it->begin(); m != it->end(); ++m) {
      auto id = id_de_texto(m.key());
      if (!id) throw ErroEnvio("Chave de 'alteracoes_erro' que não é um número: '" + texto_util::cortar_utf8(m.key(), 30) + "'.");
      e.alteracoes_erro[*id] = m->is_string() ? texto_util::cortar_utf8(m->get<std::string>(), 500) : m->dump();
    }
  }
  if (auto it = corpo.find("comando_ok"); it != corpo.end() && !it->is_null()) {
    if (!it->is_string()) throw ErroEnvio("O campo 'comando_ok' deve ser um texto.");
    e.comando_ok = it->get<std::string>();
  }
  if (auto it = corpo.find("config_aplicada"); it != corpo.end() && !it->is_null()) {
    if (!eh_inteiro(*it) || (it->is_number_integer() && it->get<std::int64_t>() < 0) ||
        (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
      throw ErroEnvio("O campo 'config_aplicada' deve ser um número inteiro.");
    e.config_aplicada = it->get<std::int64_t>();
  }
  if (auto it = corpo.find("versao"); it != corpo.end() && it->is_string())
    e.versao = texto_util::cortar_utf8(it->get<std::string>(), 50);
  // The push's period: the agent's loop interval, else the monitor's.
  if (auto it = corpo.find("agente_config"); it != corpo.end() && it->is_object())
    e.intervalo = inteiro(*it, "intervalo");
  if (!e.intervalo) e.intervalo = inteiro(corpo, "intervalo_s");
  e.documento = std::move(corpo);
  return e;
}

Protocolo::Protocolo(Armazem& armazem, OpcoesProtocolo opcoes) : armazem_(armazem), opcoes_(std::move(opcoes)) {}

bool Protocolo::eh_rota(std::string_view caminho) {
  return caminho == ROTA_REGISTRO || caminho == ROTA_STATUS || caminho == ROTA_DOCUMENTO;
}

std::variant<Resposta, std::size_t> Protocolo::triagem(const Pedido& p) {
  bool doc = p.caminho == ROTA_DOCUMENTO;
  if (p.metodo != "POST") {
    auto r = doc ? texto_simples(405, "use POST") : erro_json(405, "Use POST.");
    r.cabecalhos.emplace_back("Allow", "POST");
    return r;
  }
  if (p.caminho == ROTA_REGISTRO) return opcoes_.limite_registro;
  // The key before the body: a wrong one never gets to send its megabytes.
  if (!armazem_.local_da_chave(chave_do_pedido(p)))
    return doc ? texto_simples(401, "chave do local inválida") : erro_json(401, "Chave do local inválida.");
  auto limite = doc ? opcoes_.limite_documento : opcoes_.limite_envio;
  auto declarado = p.cabecalho("content-length");
  std::size_t tamanho = 0;
  if (!declarado.empty() && std::from_chars(declarado.data(), declarado.data() + declarado.size(), tamanho).ec == std::errc() &&
      tamanho > limite) {
    auto texto = (doc ? "Documento grande demais (limite de " : "Status grande demais (limite de ") + megabytes(limite) + ").";
    return doc ? texto_simples(413, texto) : erro_json(413, texto);
  }
  return limite;
}

Resposta Protocolo::tratar(const Pedido& p) {
  bool doc = p.caminho == ROTA_DOCUMENTO;
  if (p.metodo != "POST") {
    auto r = doc ? texto_simples(405, "use POST") : erro_json(405, "Use POST.");
    r.cabecalhos.emplace_back("Allow", "POST");
    return r;
  }
  // The server holds bodies to the triage's limit; this covers a caller without one.
  auto limite = p.caminho == ROTA_REGISTRO ? opcoes_.limite_registro : doc ? opcoes_.limite_documento : opcoes_.limite_envio;
  if (p.corpo.size() > limite) {
    auto texto = std::string(doc ? "Documento" : p.caminho == ROTA_REGISTRO ? "Pedido" : "Status") +
                 " grande demais (limite de " + megabytes(limite) + ").";
    return doc ? texto_simples(413, texto) : erro_json(413, texto);
  }
  if (p.caminho == ROTA_REGISTRO) return registro(p);
  if (p.caminho == ROTA_STATUS) return status(p);
  return documento(p);
}

Resposta Protocolo::registro(const Pedido& p) {
  auto origem = origem_de(p, opcoes_.atras_de_proxy);
  if (armazem_.bloqueado(origem, "codigo")) {
    auto r = erro_json(429, "Muitas tentativas de código a partir deste endereço. Aguarde alguns minutos e tente de novo.");
    r.cabecalhos.emplace_back("Retry-After", std::to_string(armazem_.opcoes().janela_tentativas_s));
    return r;
  }
  auto j = ler_json_texto(p.corpo);
  if (!j || !j->is_object()) return erro_json(400, "O pedido de registro deve ser um objeto JSON.");
  auto codigo_texto = texto(*j, "codigo");
  auto codigo = cripto::normalizar_codigo(codigo_texto);
  if (!codigo) {
    armazem_.contar_tentativa(origem, "codigo");
    return erro_json(400, "O código tem 12 letras/números (ex.: " + std::string(EXEMPLO_CODIGO) + ").");
  }
  auto hostname = texto_util::cortar_utf8(texto_util::aparar(texto(*j, "hostname")), 100);
  auto versao = texto_util::cortar_utf8(texto_util::aparar(texto(*j, "versao")), 50);
  auto nome = texto_util::cortar_utf8(texto_util::aparar(texto(*j, "nome")), 200);
  auto reg = armazem_.registrar(*codigo, hostname, versao, nome);
  switch (reg.situacao) {
    case SituacaoCodigo::aceito:
      break;
    case SituacaoCodigo::desconhecido:
      armazem_.contar_tentativa(origem, "codigo");
      return erro_json(404, "Código de instalação não encontrado. Confira o código ou gere outro no Oskel Hub.");
    case SituacaoCodigo::usado:
      armazem_.contar_tentativa(origem, "codigo");
      return erro_json(410, "Este código de instalação já foi usado. Gere outro no Oskel Hub.");
    case SituacaoCodigo::expirado:
      armazem_.contar_tentativa(origem, "codigo");
      return erro_json(410, "Este código de instalação expirou. Gere outro no Oskel Hub.");
  }
  Json r = {{"chave", reg.chave}, {"nome", reg.nome}, {"local_id", std::to_string(reg.local_id)}, {"cliente", reg.cliente}};
  auto base = texto_util::aparar(opcoes_.url_publica);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!base.empty()) r["url_envio"] = base + std::string(ROTA_STATUS);
  return Resposta{200, "application/json; charset=utf-8", r.dump(-1, ' ', false, Json::error_handler_t::replace), nullptr,
                  {{"Cache-Control", "no-store"}}};
}

Resposta Protocolo::status(const Pedido& p) {
  auto local = armazem_.local_da_chave(chave_do_pedido(p));
  if (!local) return erro_json(401, "Chave do local inválida.");
  auto j = ler_json_texto(p.corpo);
  if (!j) return erro_json(400, "O corpo não é um JSON válido.");
  EnvioValido envio;
  try {
    envio = validar_envio(std::move(*j));
  } catch (const ErroEnvio& e) {
    return erro_json(400, e.what());
  }
  if (envio.linhas.size() > opcoes_.maximo_dispositivos)
    return erro_json(413, "Equipamentos demais num status (limite de " + std::to_string(opcoes_.maximo_dispositivos) + ").");
  auto r = armazem_.receber_envio(*local, envio);
  Json corpo = {{"ok", true}, {"hub", std::move(r.hub)}};
  if (!r.avisos.empty()) corpo["avisos"] = r.avisos;
  return Resposta{200, "application/json; charset=utf-8", corpo.dump(-1, ' ', false, Json::error_handler_t::replace),
                  nullptr, {}};
}

Resposta Protocolo::documento(const Pedido& p) {
  auto local = armazem_.local_da_chave(chave_do_pedido(p));
  if (!local) return texto_simples(401, "chave do local inválida");
  if (!texto_util::comeca_com(p.corpo, "%PDF-")) return texto_simples(400, "o corpo não é um PDF");
  auto id = armazem_.guardar_documento(*local, p.corpo);
  return Resposta{200, "application/json; charset=utf-8", Json{{"ok", true}, {"id", id}}.dump(), nullptr, {}};
}

}  // namespace oskel::central
