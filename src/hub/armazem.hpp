#pragma once
// Everything the hub keeps, on either database (banco.hpp): accounts and sessions, sites
// with their key hashes, installation codes, each site's current status, the events and
// daily availability made from the pushes, the raw pushes for a while, the edits, settings
// and commands on their way to a site, and the site's documents (files in a folder, listed
// here). No state lives only in a process's memory: any number of hub processes may serve
// one PostgreSQL database.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_util.hpp"
#include "hub/banco.hpp"

namespace oskel::central {

// Seconds since the epoch: how every time is stored.
using Segundos = std::int64_t;
Segundos agora_s();

// A refusal with a ready Portuguese message (a name already taken, a site that does not exist).
class ErroArmazem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpcoesArmazem {
  std::filesystem::path pasta_documentos;
  std::string prefixo_chave = "cxp_";
  Segundos validade_codigo_s = 72 * 3600;
  int limite_tentativas = 10;           // codes (and logins) tried per source address per window
  Segundos janela_tentativas_s = 900;
  Segundos retencao_envios_s = 24 * 3600;  // raw pushes
  Segundos validade_sessao_s = 12 * 3600;
  int documentos_por_local = 20;
  bool alertas = false;  // a webhook is set: new events of the alerting kinds wait to be sent
};

struct Sessao {
  std::int64_t conta_id = 0;
  std::string usuario;
  std::string csrf;
};

struct NovaSessao {
  std::string token, csrf;
};

struct DadosLocal {
  std::string nome, endereco, cnpj, cliente;
};

struct CodigoEmitido {
  std::string codigo;  // shown once; only its hash is kept
  std::int64_t local_id = 0;
  Segundos expira_em = 0;
};

enum class SituacaoCodigo { aceito, desconhecido, usado, expirado };

struct Registro {
  SituacaoCodigo situacao = SituacaoCodigo::desconhecido;
  std::string chave;  // the new site key, in clear only here
  std::int64_t local_id = 0;
  std::string nome;
  Json cliente;
};

// One status row of a push as the hub keeps it (the rest of the row stays in the document).
struct LinhaStatus {
  std::string chave;  // lower case
  std::string nome, ip, mensagem;
  std::optional<bool> online;
  bool canal = false;  // a recorder's channel row
};

// A push that passed validation (protocolo.cpp), ready to store.
struct EnvioValido {
  Json documento;  // the status document, without the acknowledgements and with no password anywhere
  std::vector<LinhaStatus> linhas;
  std::vector<std::int64_t> alteracoes_ok;
  std::map<std::int64_t, std::string> alteracoes_erro;
  std::optional<std::string> comando_ok;
  std::optional<std::int64_t> config_aplicada;
  std::optional<std::int64_t> intervalo;
  std::string versao;
};

struct RespostaEnvio {
  Json hub;                         // the reply's "hub" object
  std::vector<std::string> avisos;  // acknowledgements the hub could not match
};

struct Documento {
  std::int64_t id = 0;
  Segundos recebido_em = 0;
  std::int64_t tamanho = 0;
  std::filesystem::path arquivo;
  std::string nome_local;
};

struct Alerta {
  std::int64_t id = 0;
  Json corpo;  // what the webhook receives
  int tentativas = 0;
};

// The six remote settings the dashboard may send, checked; ErroArmazem otherwise.
Json validar_config(const Json& config);

class Armazem {
 public:
  // Brings the schema up to date (ErroBanco when it cannot).
  Armazem(std::unique_ptr<Banco> banco, OpcoesArmazem opcoes);
  ~Armazem();

  Banco& banco() { return *banco_; }
  const OpcoesArmazem& opcoes() const { return opcoes_; }
  int versao_esquema() const { return versao_esquema_; }

  // ---- accounts and sessions -------------------------------------------------------
  // ErroArmazem when the name is taken or the password too short.
  std::int64_t criar_conta(const std::string& usuario, const std::string& senha);
  std::int64_t total_contas();
  // The account id when the password matches.
  std::optional<std::int64_t> autenticar(const std::string& usuario, const std::string& senha);
  NovaSessao abrir_sessao(std::int64_t conta_id);
  std::optional<Sessao> sessao(const std::string& token);
  void fechar_sessao(const std::string& token);

  // ---- tries per source address (codes, logins) ------------------------------------
  bool bloqueado(const std::string& origem, const std::string& tipo);
  void contar_tentativa(const std::string& origem, const std::string& tipo);

  // ---- sites ------------------------------------------------------------------------
  std::int64_t criar_local(const DadosLocal& dados);
  void alterar_local(std::int64_t id, const DadosLocal& dados);  // ErroArmazem when unknown
  // Every site with its state, for the list (newest push first within each state).
  Json locais(const std::string& filtro = "", std::size_t limite = 1000);
  // One site with everything the site page shows; nothing when unknown.
  std::optional<Json> local(std::int64_t id);

  // ---- installation codes -----------------------------------------------------------
  CodigoEmitido emitir_codigo(std::int64_t local_id, const std::string& criado_por);
  Json codigos();  // the codes not yet used and not long expired, without the codes themselves
  // Takes the code (once), issues the site's new key (the old one stops working).
  Registro registrar(const std::string& codigo, const std::string& hostname, const std::string& versao,
                     const std::string& nome_digitado);

  // ---- the agent's calls ------------------------------------------------------------
  std::optional<std::int64_t> local_da_chave(const std::string& chave);
  RespostaEnvio receber_envio(std::int64_t local_id, const EnvioValido& envio);
  // Keeps the PDF; returns its id.
  std::int64_t guardar_documento(std::int64_t local_id, const std::string& pdf);
  // The newest document, or the one of that id; nothing when the site has none.
  std::optional<Documento> documento(std::int64_t local_id, std::optional<std::int64_t> id = std::nullopt);

  // ---- what the dashboard sends to a site -------------------------------------------
  // `campos` holds any of nome, posicao, observacao; ErroArmazem for an unknown device.
  std::int64_t criar_alteracao(std::int64_t local_id, const std::string& chave, const Json& campos,
                               const std::string& por);
  void pedir_comando(std::int64_t local_id, const std::string& comando, const std::string& por);
  // Returns the new version.
  std::int64_t definir_config(std::int64_t local_id, const Json& config);

  // ---- background work (every process may run it at once) ---------------------------
  // Marks the sites with no push for three intervals; returns how many were newly marked.
  int marcar_sem_contato();
  // Claims up to `n` alerts waiting to be sent (no other process gets them).
  std::vector<Alerta> tomar_alertas(std::size_t n);
  void concluir_alerta(std::int64_t id, bool enviado, int tentativas);
  // Raw pushes past their time, expired sessions, old tries and codes.
  void limpar();

  // The raw pushes kept for a site, newest first (decompressed), for support.
  std::vector<Json> envios_brutos(std::int64_t local_id, std::size_t limite = 10);

 private:
  std::unique_ptr<Banco> banco_;
  OpcoesArmazem opcoes_;
  int versao_esquema_ = 0;
};

namespace detalhe {
// The schema's migrations, oldest first.
const std::vector<std::string>& migracoes();
// Removes every member whose name says it holds a password, at any depth.
void sem_senhas(Json& valor);
// The site's state from its last push and interval.
std::string estado_local(bool registrado, std::optional<Segundos> ultimo_envio, Segundos intervalo, Segundos agora);
}  // namespace detalhe

}  // namespace oskel::central
