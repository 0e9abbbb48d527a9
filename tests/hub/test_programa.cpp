// oskel-hub run as a company runs it: the administration commands, serving over TLS (as the
// unprivileged user nobody when the test runs as root) with the agent's faults answered on
// the wire, ending on SIGTERM, and two hub processes on one PostgreSQL database sharing
// sessions, edits and alerts.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "core/base/json_util.hpp"
#include "core/base/texto.hpp"
#include "hub/comum.hpp"
#include "hub/config_hub.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One oskel-hub process in the background, its log in a file.
class HubRodando {
 public:
  // Starts the hub and waits up to 200 x 50 ms, or 10 seconds, for its listening line. If that
  // line does not come, porta stays 0, which the tests check before they connect.
  HubRodando(const fs::path& config, const fs::path& log, std::vector<std::string> prefixo) : log_(log) {
    auto pid = log.string() + ".pid";
    // The shell writes its own pid and then calls exec, which keeps the pid, so the file ends up
    // naming the hub itself. The shell also opens the log before the prefix changes user, so the
    // hub needs no write access to that folder. The last "sh" fills $0, and what follows becomes
    // "$@".
    std::vector<std::string> argv = {"sh", "-c", "echo $$ > '" + pid + "'; exec \"$@\" 2> '" + log.string() + "'", "sh"};
    argv.insert(argv.end(), prefixo.begin(), prefixo.end());
    argv.insert(argv.end(), {OSKEL_HUB_EXE, "--config", config.string()});
    // executar returns when the process has ended, so it needs a thread of its own. argv is
    // captured by copy because the constructor's variable is gone long before that.
    fio_ = std::thread([this, argv] { resultado_ = plataforma::executar(argv, std::chrono::minutes(10)); });
    std::smatch m;
    std::regex ouvindo(R"(ouvindo em (https?)://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 200; ++i) {
      auto texto = ler_texto(log).value_or("");
      // The match holds iterators into texto, so it has to be read inside this round of the loop.
      if (std::regex_search(texto, m, ouvindo)) {
        porta = std::stoi(m[2]);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    // A missing pid file gives 0, and parar() then sends no signal.
    pid_ = std::stoi(ler_texto(pid).value_or("0"));
  }
  ~HubRodando() { parar(); }
  // Can be called more than once: after the first join the thread is no longer joinable, and the
  // stored exit code is returned again. The destructor relies on this, because destroying a
  // joinable std::thread would terminate the test program.
  int parar() {
    if (fio_.joinable()) {
      // kill with pid 0 would signal the test's own process group, hence the guard.
      if (pid_ > 0) ::kill(pid_, SIGTERM);
      // The thread writes resultado_, so the exit code may be read only after the join.
      fio_.join();
    }
    return resultado_.codigo;
  }
  std::string log() const { return ler_texto(log_).value_or(""); }

  int porta = 0;

 private:
  fs::path log_;
  int pid_ = 0;
  std::thread fio_;
  plataforma::ResultadoProcesso resultado_;
};

class Programa : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = tmp.caminho() / "hub";
    fs::create_directories(pasta);
    // Execute permission lets the user nobody pass through the temporary folder to reach pasta,
    // without being able to list it.
    fs::permissions(tmp.caminho(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  // The command as the hub's own user (nobody when the test runs as root).
  std::vector<std::string> como_hub() {
    // An empty prefix leaves the command running as the current user.
    if (::geteuid() != 0) return {};
    // Ownership is set again on each call, because the test may have written new files as root
    // since the last one. Configuration and certificate therefore have to exist before this runs.
    plataforma::executar({"chown", "-R", "65534:65534", pasta.string()}, 10s);
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  fs::path config(Json c, const std::string& nome = "hub.json") {
    auto arquivo = pasta / nome;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // hub process reads it.
    std::ofstream(arquivo) << c.dump();
    return arquivo;
  }
  // Runs one command to its end, with entrada as its standard input when it is not empty. As with
  // the log, the shell opens the input file before the user changes, so it can stay outside pasta.
  plataforma::ResultadoProcesso hub(const fs::path& cfg, std::vector<std::string> args, const std::string& entrada = "") {
    std::vector<std::string> argv = como_hub();
    std::string redirecao;
    if (!entrada.empty()) {
      std::ofstream(tmp.caminho() / "entrada") << entrada;
      redirecao = " < '" + (tmp.caminho() / "entrada").string() + "'";
    }
    std::vector<std::string> completo = {"sh", "-c", "exec \"$@\"" + redirecao, "sh"};
    completo.insert(completo.end(), argv.begin(), argv.end());
    completo.insert(completo.end(), {OSKEL_HUB_EXE, "--config", cfg.string()});
    completo.insert(completo.end(), args.begin(), args.end());
    return plataforma::executar(completo, 60s);
  }
  void certificado() {
    auto r = plataforma::executar({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                   "-nodes", "-keyout", (pasta / "chave.pem").string(), "-out", (pasta / "cert.pem").string(),
                                   "-days", "2", "-subj", "/CN=Oskel Hub de teste", "-addext",
                                   "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE"},
                                  30s);
    ASSERT_EQ(r.codigo, 0) << r.erros;
  }

  teste::PastaTemporaria tmp;
  fs::path pasta;
};

TEST_F(Programa, ComandosDeAdministracao) {
  auto sem = hub(pasta / "nao-existe.json", {});
  // Exit code 2 marks a bad configuration or command line; 1, further down, marks a valid command
  // that was refused.
  EXPECT_EQ(sem.codigo, 2);
  EXPECT_NE(sem.erros.find("Arquivo de configuração não encontrado"), std::string::npos) << sem.erros;
  // The port is a string here: it is rejected with a message, not converted to a number.
  auto errada = hub(config({{"porta", "8080"}}, "errada.json"), {});
  EXPECT_EQ(errada.codigo, 2);
  EXPECT_NE(errada.erros.find("'porta' deve ser um número inteiro"), std::string::npos) << errada.erros;
  EXPECT_EQ(hub(config({{"desconhecida", 1}}, "errada2.json"), {}).codigo, 2);

  auto cfg = config({{"banco", "sqlite:hub.db"}, {"pasta_documentos", "docs"}});
  // The password comes through standard input, which keeps it out of the process's argument list.
  auto conta = hub(cfg, {"criar-conta", "admin"}, "uma-senha-boa\n");
  EXPECT_EQ(conta.codigo, 0) << conta.saida << conta.erros;
  EXPECT_EQ(conta.saida, "OK: conta 'admin' criada.\n");
  auto de_novo = hub(cfg, {"criar-conta", "admin"}, "uma-senha-boa\n");
  EXPECT_EQ(de_novo.codigo, 1);
  EXPECT_NE(de_novo.erros.find("Já existe uma conta com o usuário 'admin'."), std::string::npos);
  EXPECT_EQ(hub(cfg, {"criar-conta", "bia"}, "curta\n").codigo, 1);

  auto codigo = hub(cfg, {"codigo", "--local", "Condomínio Azul", "--cliente", "Sra. Ana"});
  ASSERT_EQ(codigo.codigo, 0) << codigo.erros;
  // Standard output holds just the code and a newline, so a script can capture it, while the
  // instructions go to standard error. The code is three groups of four characters, without the
  // digits 0 and 1.
  EXPECT_TRUE(std::regex_match(codigo.saida, std::regex("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}\n"))) << codigo.saida;
  EXPECT_NE(codigo.erros.find("oskel-scanner --registrar"), std::string::npos);
  EXPECT_EQ(hub(cfg, {"codigo", "--local-id", "1"}).codigo, 0);
  EXPECT_EQ(hub(cfg, {"codigo", "--local-id", "99"}).codigo, 1);
  // Neither a site name nor an id is given, so this is a usage error and not a failed lookup.
  EXPECT_EQ(hub(cfg, {"codigo"}).codigo, 2);

  auto lista = hub(cfg, {"locais", "--json"});
  ASSERT_EQ(lista.codigo, 0);
  auto j = ler_json_texto(lista.saida);
  ASSERT_TRUE(j) << lista.saida;
  // Still one site: the second code was issued for site 1 and did not create another.
  ASSERT_EQ((*j)["locais"].size(), 1u);
  EXPECT_EQ((*j)["locais"][0]["nome"], "Condomínio Azul");
  EXPECT_EQ((*j)["locais"][0]["estado"], "aguardando instalação");
  auto tabela = hub(cfg, {"locais"});
  EXPECT_NE(tabela.saida.find("aguardando instalação\t0\t0\t-\tCondomínio Azul"), std::string::npos) << tabela.saida;
  // The earlier commands have already created the schema, so migrating again must succeed and
  // report the same version.
  EXPECT_EQ(hub(cfg, {"migrar"}).saida, "OK: esquema na versão 1.\n");
}

TEST(ConfiguracaoEmpacotada, LidaComoOPacoteAInstala) {
  // The hub refuses unknown keys and wrong types, so reading the packaged file from the source
  // tree also shows that each of its keys is still accepted.
  auto c = central::ler_config(fs::path(OSKEL_FONTE) / "packaging/oskel-hub.json");
  EXPECT_TRUE(c.tls());
  EXPECT_EQ(c.banco, "sqlite:/var/lib/oskel-hub/hub.db");
  EXPECT_EQ(c.pasta_documentos, "/var/lib/oskel-hub/documentos");
  auto unidade = ler_texto(fs::path(OSKEL_FONTE) / "packaging/oskel-hub.service").value_or("");
  EXPECT_NE(unidade.find("ExecStart=/usr/bin/oskel-hub --config /etc/oskel-hub/hub.json"), std::string::npos);
}

TEST_F(Programa, ServeTlsERespondeAsFalhasSemGuardarNada) {
  certificado();
  // The relative names resolve against the configuration's folder, which is why the database is
  // later read from pasta. The 1 MB limit keeps the oversized upload small.
  auto cfg = config({{"endereco", "127.0.0.1"},
                     {"porta", 0},
                     {"tls_certificado", "cert.pem"},
                     {"tls_chave", "chave.pem"},
                     {"banco", "sqlite:hub.db"},
                     {"pasta_documentos", "docs"},
                     {"limite_envio_mb", 1}});
  // The command ends its output with a newline, which has to go before the code is sent as JSON.
  auto codigo = texto_util::aparar(hub(cfg, {"codigo", "--local", "Condomínio Azul"}).saida);
  hub(cfg, {"criar-conta", "admin"}, "uma-senha-boa\n");
  HubRodando h(cfg, tmp.caminho() / "hub.log", como_hub());
  ASSERT_GT(h.porta, 0) << h.log();

  httplib::SSLClient c("127.0.0.1", h.porta);
  // The self-signed certificate is its own authority, so verification stays on with this file as
  // the trust root.
  c.set_ca_cert_path((pasta / "cert.pem").string().c_str());
  c.enable_server_certificate_verification(true);
  auto reg = c.Post("/functions/v1/corvexa-registro", Json{{"codigo", codigo}, {"hostname", "pc"}}.dump(), "application/json");
  ASSERT_TRUE(reg) << httplib::to_string(reg.error());
  ASSERT_EQ(reg->status, 200) << reg->body;
  std::string chave = Json::parse(reg->body)["chave"];
  // A code works once: it was used just above, so the second registration gets 410.
  EXPECT_EQ(c.Post("/functions/v1/corvexa-registro", Json{{"codigo", codigo}}.dump(), "application/json")->status, 410);

  httplib::Headers certo = {{"Authorization", "Bearer " + chave}};
  // One extra character makes the key unknown, while the rest of the request stays well formed.
  httplib::Headers errado = {{"Authorization", "Bearer " + chave + "0"}};
  EXPECT_EQ(c.Post("/functions/v1/corvexa", errado, "{}", "application/json")->status, 401);
  auto mal = c.Post("/functions/v1/corvexa", certo, "{\"dispositivos\": [", "application/json");
  EXPECT_EQ(mal->status, 400);
  EXPECT_EQ(Json::parse(mal->body)["erro"], "O corpo não é um JSON válido.");
  // Past the limit: refused on its announced size, before the body is read.
  auto grande = c.Post("/functions/v1/corvexa", certo, std::string(3 << 20, ' '), "application/json");
  // 3 << 20 is 3,145,728 bytes against a limit of 1 MB. The server may close the connection while
  // the client is still sending, in which case there is no response to check. The log line checked
  // after the shutdown proves the 413 either way.
  if (grande) {
    EXPECT_EQ(grande->status, 413);
  }
  // A new client, since the refused upload may have left the first connection unusable.
  httplib::SSLClient c2("127.0.0.1", h.porta);
  c2.set_ca_cert_path((pasta / "cert.pem").string().c_str());
  c2.enable_server_certificate_verification(true);
  // The senha field is there so that the end of the test can look for "admin123" in the log and
  // the database.
  auto bom = c2.Post("/functions/v1/corvexa", certo,
                     R"({"dispositivos": [{"chave": "AA01", "ip": "10.0.0.1", "online": true, "senha": "admin123"}]})",
                     "application/json");
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->status, 200) << bom->body;
  // With nothing pending, the agent still gets an empty array and not a missing field.
  EXPECT_EQ(Json::parse(bom->body)["hub"]["alteracoes"], Json::array());
  auto doc = c2.Post("/functions/v1/corvexa-doc", certo, "%PDF-1.4 x", "application/pdf");
  EXPECT_EQ(doc->status, 200);
  // The content type is right, so the refusal comes from the bytes, which do not start as a PDF.
  EXPECT_EQ(c2.Post("/functions/v1/corvexa-doc", certo, "não é pdf", "application/pdf")->status, 400);
  EXPECT_EQ(c2.Get("/nada")->status, 404);

  // A login, to see the cookie stays out of the log.
  auto s = c2.Get("/api/sessao");
  std::string pre = s->get_header_value("Set-Cookie");
  pre = pre.substr(0, pre.find(';'));
  auto login = c2.Post("/api/login",
                       {{"Cookie", pre}, {"X-CSRF-Token", Json::parse(s->body)["csrf_login"].get<std::string>()}},
                       Json{{"usuario", "admin"}, {"senha", "uma-senha-boa"}}.dump(), "application/json");
  ASSERT_EQ(login->status, 200) << login->body;
  auto cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos);
  // Takes the value between the first '=' and the first ';', because the log must be searched for
  // the bare token and not for the whole header.
  auto token = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);

  // Stopping comes first so that the log is complete when it is read. SIGTERM must lead to a
  // normal exit with code 0.
  EXPECT_EQ(h.parar(), 0);
  auto log = h.log();
  EXPECT_NE(log.find("POST /functions/v1/corvexa 401 (antes do corpo)"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /functions/v1/corvexa 413 (antes do corpo)"), std::string::npos) << log;
  EXPECT_NE(log.find("Encerrando (sinal 15)."), std::string::npos) << log;
  for (const auto& segredo : {chave, token, std::string("uma-senha-boa"), std::string("admin123"), codigo})
    EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
  // SQLite can keep recent writes in the -wal file, so both are searched. That file may be gone
  // after a clean close, and then counts as empty.
  auto banco = ler_texto(pasta / "hub.db").value_or("") + ler_texto(pasta / "hub.db-wal").value_or("");
  EXPECT_EQ(banco.find("admin123"), std::string::npos);
  // The agent's key was accepted on several calls, yet its plain text must not be in the database.
  EXPECT_EQ(banco.find(chave), std::string::npos);
}

TEST_F(Programa, DoisProcessosNoMesmoPostgres) {
  auto& pg = teste::PostgresTemporario::global();
  if (!pg.disponivel()) {
    // On the CI machine a missing PostgreSQL fails the test, so it cannot go unnoticed there;
    // elsewhere it is skipped.
    if (teste::em_ci_hub()) FAIL() << pg.motivo();
    GTEST_SKIP() << pg.motivo();
  }
  // The webhook: every alert POSTed here, counted.
  httplib::Server webhook;
  // The webhook's handler runs on the server's threads while the test reads the list, so both
  // sides take this lock.
  std::mutex m;
  std::vector<Json> alertas;
  webhook.Post("/alerta", [&](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard lk(m);
    // With exceptions off, a malformed body becomes a discarded value and is still counted as an
    // alert.
    alertas.push_back(Json::parse(q.body, nullptr, false));
    r.status = 204;
  });
  // Binding comes before the thread starts, because the port has to be known when the hub's
  // configuration is written.
  int porta_webhook = webhook.bind_to_any_port("127.0.0.1");
  std::thread fio_webhook([&] { webhook.listen_after_bind(); });

  auto url = pg.novo_banco();
  Json base = {{"endereco", "127.0.0.1"}, {"porta", 0}, {"banco", url}, {"pasta_documentos", "docs"},
               {"webhook_url", "http://127.0.0.1:" + std::to_string(porta_webhook) + "/alerta"}};
  auto cfg = config(base);
  hub(cfg, {"criar-conta", "admin"}, "uma-senha-boa\n");
  auto codigo = texto_util::aparar(hub(cfg, {"codigo", "--local", "Condomínio Azul"}).saida);
  // Both processes can share one configuration, because port 0 gives each its own port.
  HubRodando a(cfg, tmp.caminho() / "a.log", como_hub());
  HubRodando b(cfg, tmp.caminho() / "b.log", como_hub());
  ASSERT_GT(a.porta, 0) << a.log();
  ASSERT_GT(b.porta, 0) << b.log();
  httplib::Client ca("127.0.0.1", a.porta), cb("127.0.0.1", b.porta);

  // Three processes meet in the database here: the command line issued the code, b redeems it, and
  // a accepts the resulting key in the first push.
  auto reg = cb.Post("/functions/v1/corvexa-registro", Json{{"codigo", codigo}}.dump(), "application/json");
  ASSERT_EQ(reg->status, 200) << reg->body;
  httplib::Headers chave = {{"Authorization", "Bearer " + Json::parse(reg->body)["chave"].get<std::string>()}};
  auto empurrar = [&](httplib::Client& c, bool online) {
    auto r = c.Post("/functions/v1/corvexa", chave,
                    Json{{"dispositivos", Json::array({{{"chave", "aa01"}, {"ip", "10.0.0.1"}, {"nome", "Cam 1"}, {"online", online}}})}}
                        .dump(),
                    "application/json");
    EXPECT_EQ(r->status, 200) << r->body;
    return Json::parse(r->body);
  };
  // The change is seen only if b compares its push with the state that a stored, since b itself
  // never saw the camera online.
  empurrar(ca, true);
  empurrar(cb, false);  // the camera went offline: one event, one alert, whichever process sends it

  // Logged in on one process, the session serves on the other.
  auto s = ca.Get("/api/sessao");
  auto pre = s->get_header_value("Set-Cookie");
  auto login = ca.Post("/api/login",
                       {{"Cookie", pre.substr(0, pre.find(';'))},
                        {"X-CSRF-Token", Json::parse(s->body)["csrf_login"].get<std::string>()}},
                       Json{{"usuario", "admin"}, {"senha", "uma-senha-boa"}}.dump(), "application/json");
  ASSERT_EQ(login->status, 200);
  auto cookie = login->get_header_value("Set-Cookie");
  // The login's reply brings a new token, csrf, which replaces csrf_login for the calls that
  // follow.
  httplib::Headers sessao = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                             {"X-CSRF-Token", Json::parse(login->body)["csrf"].get<std::string>()}};
  auto edicao = cb.Post("/api/locais/1/alteracoes", sessao, Json{{"chave", "aa01"}, {"campos", {{"nome", "Guarita"}}}}.dump(),
                        "application/json");
  ASSERT_EQ(edicao->status, 201) << edicao->body;
  // The edit was filed through b and must come back in a's reply, so pending edits cannot live in
  // one process's memory.
  auto r = empurrar(ca, false);
  ASSERT_EQ(r["hub"]["alteracoes"].size(), 1u);
  EXPECT_EQ(r["hub"]["alteracoes"][0]["campos"]["nome"], "Guarita");

  // Alerts are sent in the background, so the test polls for up to 20 seconds and goes on as soon
  // as one arrives.
  auto fim = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < fim) {
    {
      // The inner block releases the lock before the sleep; otherwise the webhook could not add
      // the alert being waited for.
      std::lock_guard lk(m);
      if (!alertas.empty()) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(5s);  // both processes look again: nobody sends it twice
  {
    std::lock_guard lk(m);
    // Exactly one: a second entry would mean that both processes had sent the same event.
    ASSERT_EQ(alertas.size(), 1u);
    EXPECT_EQ(alertas[0]["evento"], "offline");
    EXPECT_EQ(alertas[0]["local"]["nome"], "Condomínio Azul");
    EXPECT_EQ(alertas[0]["dispositivo"]["ip"], "10.0.0.1");
    EXPECT_EQ(alertas[0]["mensagem"], "Cam 1 (10.0.0.1) parou de responder.");
  }
  // The hubs stop before the webhook, so an alert still on its way has somewhere to go.
  // webhook.stop() then makes listen_after_bind return, without which the join would wait forever.
  EXPECT_EQ(a.parar(), 0);
  EXPECT_EQ(b.parar(), 0);
  webhook.stop();
  fio_webhook.join();
}

}  // namespace
}  // namespace oskel
