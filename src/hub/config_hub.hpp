#pragma once
// The hub's configuration file (JSON), e.g. /etc/oskel-hub/hub.json:
//
//   {"endereco": "0.0.0.0", "porta": 8443,
//    "tls_certificado": "/etc/oskel-hub/cert.pem", "tls_chave": "/etc/oskel-hub/chave.pem",
//    "banco": "sqlite:/var/lib/oskel-hub/hub.db",
//    "pasta_documentos": "/var/lib/oskel-hub/documentos"}
//
// Without a certificate the hub speaks plain HTTP, for a reverse proxy in front of it
// ("atras_de_proxy": true). Relative paths are taken from the file's own folder.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace oskel::central {

class ErroConfigHub : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ConfigHub {
  std::string endereco = "127.0.0.1";
  int porta = 8080;
  std::filesystem::path tls_certificado, tls_chave;
  std::string banco = "sqlite:hub.db";
  std::filesystem::path pasta_documentos = "documentos";
  std::string url_publica;
  bool atras_de_proxy = false;
  std::optional<bool> cookie_seguro;
  std::string webhook_url;
  int retencao_envios_horas = 24;
  int validade_codigo_horas = 72;
  int limite_envio_mb = 8;
  int limite_documento_mb = 32;
  int documentos_por_local = 20;
  int limite_tentativas = 10;
  int janela_tentativas_min = 15;
  int fios = 8;
  int conexoes_banco = 8;
  unsigned conexoes = 4096;

  bool tls() const { return !tls_certificado.empty(); }
};

// ErroConfigHub with the reason when the file cannot be read, is not a JSON object, holds
// an unknown key or a value of the wrong kind.
ConfigHub ler_config(const std::filesystem::path& arquivo);

}  // namespace oskel::central
