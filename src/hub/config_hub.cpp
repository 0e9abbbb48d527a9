/*
 * Turns a JSON file into a checked ConfigHub, starting from the struct's defaults and replacing
 * only the keys that are present. Each value passes through a small converter that checks its
 * kind, and its range for numbers, and the first problem ends the reading with an ErroConfigHub.
 * Rules that span several keys and the resolution of relative paths come after the loop, because
 * keys may appear in any order.
 */
#include "hub/config_hub.hpp"

#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"
#include "hub/banco.hpp"

namespace oskel::central {

namespace fs = std::filesystem;

namespace {

// An empty path stays empty. Joined to the folder it would become the folder itself, and tls()
// would then report a certificate that was not configured.
fs::path junto(const fs::path& pasta, const fs::path& p) { return p.empty() || p.is_absolute() ? p : pasta / p; }

}  // namespace

ConfigHub ler_config(const fs::path& arquivo) {
  // The status separates a missing file from one that exists but cannot be used, so that each gets
  // its own message.
  auto leitura = ler_json_guardado(arquivo, Json::value_t::object);
  if (leitura.situacao == Situacao::ausente) throw ErroConfigHub("Arquivo de configuração não encontrado: " + utf8_caminho(arquivo));
  if (leitura.situacao != Situacao::valido)
    throw ErroConfigHub("Arquivo de configuração ilegível ou que não é um objeto JSON: " + utf8_caminho(arquivo));
  const auto& j = leitura.valor;
  ConfigHub c;
  // Made absolute first: for a bare "hub.json" parent_path() would be empty, and the paths below
  // would depend on the working directory at the time of use.
  auto pasta = fs::absolute(arquivo).parent_path();

  // Builds the exception without throwing it; the throw stays at the point of use.
  auto erro_tipo = [&](const std::string& chave, const std::string& tipo) {
    return ErroConfigHub("Na configuração, '" + chave + "' deve ser " + tipo + ".");
  };
  auto texto_de = [&](const std::string& chave, const Json& v) {
    if (!v.is_string()) throw erro_tipo(chave, "um texto");
    return v.get<std::string>();
  };
  // The range is checked in 64 bits, before narrowing to int: 4294967376 would narrow to 80 but is
  // refused as a port. Fractional numbers are refused too, even 80.0.
  auto inteiro_de = [&](const std::string& chave, const Json& v, int minimo, int maximo) {
    if (!(v.is_number_integer() || v.is_number_unsigned()) || v.get<std::int64_t>() < minimo || v.get<std::int64_t>() > maximo)
      throw erro_tipo(chave, "um número inteiro de " + std::to_string(minimo) + " a " + std::to_string(maximo));
    return static_cast<int>(v.get<std::int64_t>());
  };
  auto flag_de = [&](const std::string& chave, const Json& v) {
    if (!v.is_boolean()) throw erro_tipo(chave, "true ou false");
    return v.get<bool>();
  };

  // An unknown key is an error, so a misspelled setting does not silently leave its default in
  // force. A new setting needs a branch here as well as a field in ConfigHub.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& k = it.key();
    const auto& v = it.value();
    if (k == "endereco") c.endereco = texto_de(k, v);
    else if (k == "porta") c.porta = inteiro_de(k, v, 0, 65535);
    else if (k == "tls_certificado") c.tls_certificado = caminho_utf8(texto_de(k, v));
    else if (k == "tls_chave") c.tls_chave = caminho_utf8(texto_de(k, v));
    else if (k == "banco") c.banco = texto_de(k, v);
    else if (k == "pasta_documentos") c.pasta_documentos = caminho_utf8(texto_de(k, v));
    else if (k == "url_publica") c.url_publica = texto_de(k, v);
    else if (k == "atras_de_proxy") c.atras_de_proxy = flag_de(k, v);
    else if (k == "cookie_seguro") c.cookie_seguro = flag_de(k, v);
    else if (k == "webhook_url") c.webhook_url = texto_de(k, v);
    else if (k == "retencao_envios_horas") c.retencao_envios_horas = inteiro_de(k, v, 1, 24 * 365);
    else if (k == "validade_codigo_horas") c.validade_codigo_horas = inteiro_de(k, v, 1, 24 * 30);
    else if (k == "limite_envio_mb") c.limite_envio_mb = inteiro_de(k, v, 1, 256);
    else if (k == "limite_documento_mb") c.limite_documento_mb = inteiro_de(k, v, 1, 1024);
    else if (k == "documentos_por_local") c.documentos_por_local = inteiro_de(k, v, 1, 1000);
    else if (k == "limite_tentativas") c.limite_tentativas = inteiro_de(k, v, 1, 10000);
    else if (k == "janela_tentativas_min") c.janela_tentativas_min = inteiro_de(k, v, 1, 24 * 60);
    else if (k == "fios") c.fios = inteiro_de(k, v, 1, 256);
    else if (k == "conexoes_banco") c.conexoes_banco = inteiro_de(k, v, 1, 256);
    else if (k == "conexoes") c.conexoes = static_cast<unsigned>(inteiro_de(k, v, 16, 1000000));
    else if (!texto_util::comeca_com(k, "_"))  // "_comentario" and the like
      throw ErroConfigHub("Chave desconhecida na configuração: '" + k + "'.");
  }
  // Equal emptiness means both or neither; a certificate alone or a key alone is refused.
  if (c.tls_certificado.empty() != c.tls_chave.empty())
    throw ErroConfigHub("Para HTTPS informe 'tls_certificado' e 'tls_chave' juntos (ou nenhum, para HTTP atrás de um proxy).");
  c.tls_certificado = junto(pasta, c.tls_certificado);
  c.tls_chave = junto(pasta, c.tls_chave);
  c.pasta_documentos = junto(pasta, c.pasta_documentos);
  auto destino = interpretar_url(c.banco);  // a bad URL is refused here, before anything opens
  // Rewritten with a full path, so later openings do not depend on the working directory: with the
  // file in /etc/oskel-hub and alvo "hub.db" it becomes "sqlite:/etc/oskel-hub/hub.db". Other
  // databases keep the URL as written.
  if (destino.dialeto == Dialeto::sqlite) c.banco = "sqlite:" + utf8_caminho(junto(pasta, caminho_utf8(destino.alvo)));
  return c;
}

}  // namespace oskel::central
