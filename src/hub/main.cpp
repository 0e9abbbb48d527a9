// oskel-hub: the hub a security company runs itself.
//
//   oskel-hub --config ARQ                          serves (until SIGTERM or SIGINT)
//   oskel-hub --config ARQ criar-conta USUARIO      a dashboard account (password from standard input)
//   oskel-hub --config ARQ codigo --local NOME      a new site and its installation code
//   oskel-hub --config ARQ codigo --local-id N      a code for a site that exists
//   oskel-hub --config ARQ locais [--json]          the sites and their state
//   oskel-hub --config ARQ migrar                   brings the database's schema up to date
//
// Exit codes: 0 done, 1 the hub failed while serving or a command was refused, 2 bad
// arguments or configuration.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/base/versao.hpp"
#include "hub/servidor_hub.hpp"
#include "plataforma/plataforma.hpp"

namespace {

using namespace oskel;
using namespace oskel::central;

// A signal handler may portably write little more than a variable of this type. 0 means that no
// signal has arrived yet.
volatile std::sig_atomic_t sinal_recebido = 0;
extern "C" void ao_sinal(int s) { sinal_recebido = s; }

// The mutex keeps lines from different threads whole. Output goes to standard error, leaving
// standard output to the results of the commands.
void registrar_linha(const std::string& linha) {
  static std::mutex m;
  std::lock_guard lk(m);
  std::cerr << tempo::data_hora_log(tempo::agora()) << "  " << linha << std::endl;
}

// Takes seconds since the epoch; a value that is not an integer, such as null, shows as "-".
std::string quando(const Json& v) {
  if (!v.is_number_integer()) return "-";
  return tempo::data_hora(std::chrono::system_clock::time_point(std::chrono::seconds(v.get<std::int64_t>())));
}

// Starts the hub, then keeps the main thread waiting until a signal arrives. The logged port is
// the one iniciar returns, not the configured one, and the database URL passes through
// url_sem_senha before it reaches the log.
int servir(const ConfigHub& cfg) {
  ServidorHub hub(cfg, registrar_linha);
  auto porta = hub.iniciar();
  std::string esquema = cfg.tls() ? "https" : "http";
  registrar_linha("Oskel Hub " + std::string(versao::VERSAO) + " ouvindo em " + esquema + "://" + cfg.endereco + ":" +
                  std::to_string(porta) + " (banco " + url_sem_senha(cfg.banco) + ", esquema v" +
                  std::to_string(hub.armazem().versao_esquema()) + ").");
  // Only a warning: the hub goes on serving. Setting "atras_de_proxy" silences it.
  if (!cfg.tls() && cfg.endereco != "127.0.0.1" && !cfg.atras_de_proxy)
    registrar_linha("Aviso: HTTP sem TLS fora do loopback. Use tls_certificado/tls_chave, ou um proxy HTTPS na frente "
                    "(\"atras_de_proxy\": true).");
  // Installed after the start, so a signal during iniciar still ends the process in the default
  // way. The handler only records the number; parar runs on this thread, outside signal context,
  // up to about 200 ms later.
  std::signal(SIGTERM, ao_sinal);
  std::signal(SIGINT, ao_sinal);
  while (!sinal_recebido) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  registrar_linha("Encerrando (sinal " + std::to_string(sinal_recebido) + ").");
  hub.parar();
  return 0;
}

// Shared by the commands, each of which runs alone and so needs a single connection. The
// configuration counts validity in hours and the store in seconds: 72 becomes 259200.
std::unique_ptr<Armazem> abrir_armazem(const ConfigHub& cfg) {
  OpcoesArmazem oa;
  oa.pasta_documentos = cfg.pasta_documentos;
  oa.prefixo_chave = OSKEL_HUB_PREFIXO_CHAVE;
  oa.validade_codigo_s = Segundos{cfg.validade_codigo_horas} * 3600;
  return std::make_unique<Armazem>(Banco::abrir(cfg.banco, 1), oa);
}

int criar_conta(const ConfigHub& cfg, const std::string& usuario) {
  // Opened before the prompt, so that a database problem shows before a password is typed.
  auto armazem = abrir_armazem(cfg);
  // The prompt appears only when preparar_terminal returns true, and on standard error, so piped
  // use keeps a clean standard output.
  if (plataforma::preparar_terminal(stdin)) std::cerr << "Senha para '" << usuario << "': " << std::flush;
  auto senha = plataforma::ler_linha_sem_eco();
  if (!senha) {
    std::cerr << "ERRO: nenhuma senha na entrada padrão.\n";
    return 1;
  }
  armazem->criar_conta(usuario, *senha);
  std::cout << "OK: conta '" << texto_util::aparar(usuario) << "' criada.\n";
  return 0;
}

// A local_id of 0 stands for a site still to be created from novo; main has already made sure that
// it then has a name.
int gerar_codigo(const ConfigHub& cfg, std::int64_t local_id, const DadosLocal& novo) {
  auto armazem = abrir_armazem(cfg);
  if (local_id == 0) local_id = armazem->criar_local(novo);
  auto c = armazem->emitir_codigo(local_id, "linha de comando");
  // The code goes alone to standard output, so a script can capture it; the explanation goes to
  // standard error.
  std::cout << c.codigo << "\n";
  std::cerr << "Código de instalação do local " << c.local_id << ", válido até " << quando(Json(c.expira_em))
            << ". No PC do local: oskel-scanner --registrar " << c.codigo << "\n";
  return 0;
}

// The table separates its columns with tabs, and the JSON form prints the store's answer whole. A
// site with no last delivery time shows "-" through quando.
int listar_locais(const ConfigHub& cfg, bool json) {
  auto armazem = abrir_armazem(cfg);
  auto r = armazem->locais();
  if (json) {
    std::cout << json_para_texto(r) << "\n";
    return 0;
  }
  std::cout << "ID\tESTADO\tONLINE\tOFFLINE\tÚLTIMO ENVIO\tNOME\n";
  for (const auto& l : r["locais"])
    std::cout << l["id"].get<std::int64_t>() << "\t" << texto(l, "estado") << "\t" << l["online"].get<std::int64_t>() << "\t"
              << l["offline"].get<std::int64_t>() << "\t" << quando(l["ultimo_envio_em"]) << "\t" << texto(l, "nome") << "\n";
  return 0;
}

}  // namespace

// Parses the arguments, reads the configuration, then runs one command or, without any, serves.
// The stages have separate try blocks because their exit codes differ: bad arguments or
// configuration give 2, an exception from a command or from serving gives 1.
int main(int argc, char** argv) {
  CLI::App app{"Oskel Hub: o painel dos locais monitorados pelo agente do Oskel Scanner."};
  app.set_version_flag("--versao", std::string(versao::VERSAO));
  std::string arquivo;
  app.add_option("--config", arquivo, "Arquivo de configuração (JSON)")->required();
  // At most one command; zero is allowed because serving has no command name.
  app.require_subcommand(0, 1);

  auto* conta = app.add_subcommand("criar-conta", "Cria uma conta do painel (senha pela entrada padrão)");
  std::string usuario;
  conta->add_option("usuario", usuario, "Nome de usuário")->required();

  auto* codigo = app.add_subcommand("codigo", "Gera um código de instalação");
  std::int64_t local_id = 0;
  DadosLocal novo;
  auto* op_id = codigo->add_option("--local-id", local_id, "Local que já existe");
  auto* op_nome = codigo->add_option("--local", novo.nome, "Nome de um local novo");
  // A code is for an existing site or for a new one, so the two options exclude each other, and
  // the details below are accepted only together with a new site's name.
  op_id->excludes(op_nome);
  codigo->add_option("--endereco", novo.endereco, "Endereço do local novo")->needs(op_nome);
  codigo->add_option("--cnpj", novo.cnpj, "CNPJ do cliente do local novo")->needs(op_nome);
  codigo->add_option("--cliente", novo.cliente, "Cliente (contato) do local novo")->needs(op_nome);

  auto* locais = app.add_subcommand("locais", "Lista os locais e seu estado");
  bool json = false;
  locais->add_flag("--json", json, "Saída em JSON");

  auto* migrar = app.add_subcommand("migrar", "Atualiza o esquema do banco e sai");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports help and version through this exception. app.exit prints the text and
    // returns 0 for those; its various error codes are reduced to 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  ConfigHub cfg;
  try {
    cfg = ler_config(arquivo);
  } catch (const std::exception& e) {
    std::cerr << "ERRO: " << e.what() << "\n";
    return 2;
  }
  try {
    if (*conta) return criar_conta(cfg, usuario);
    if (*codigo) {
      // Catches what the parser cannot: neither option given, an id of 0, or a name of blanks
      // only, which trims to nothing.
      if (local_id == 0 && texto_util::aparar(novo.nome).empty()) {
        std::cerr << "ERRO: informe --local NOME (um local novo) ou --local-id N.\n";
        return 2;
      }
      return gerar_codigo(cfg, local_id, novo);
    }
    if (*locais) return listar_locais(cfg, json);
    if (*migrar) {
      // Opening the store is the whole of this command's work besides printing the version.
      auto a = abrir_armazem(cfg);
      std::cout << "OK: esquema na versão " << a->versao_esquema() << ".\n";
      return 0;
    }
    return servir(cfg);
  } catch (const std::exception& e) {
    std::cerr << "ERRO: " << e.what() << "\n";
    return 1;
  }
}
