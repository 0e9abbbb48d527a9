// The hub's storage, the same tests on SQLite and on PostgreSQL: registration by code, the
// site key kept as a hash, pushes turned into events and availability, acknowledgements,
// commands and settings on their way to the agent, documents, and the background work that
// several hub processes run at once on one database.
#include "hub/armazem.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "core/base/tempo.hpp"
#include "hub/cripto.hpp"
#include "hub/protocolo.hpp"
#include "hub/comum.hpp"

namespace oskel {
namespace {

using namespace central;
using namespace std::chrono_literals;

// A clock the test moves by hand.
class Relogio {
 public:
  // The installed function captures this, so the object must stay in place while it is in use. The
  // destructor swaps in an empty function before agora_ goes away.
  Relogio() {
    tempo::definir_relogio([this] { return agora_; });
  }
  ~Relogio() { tempo::definir_relogio({}); }
  void avancar(std::chrono::seconds s) { agora_ += s; }

 private:
  // A fixed start keeps day boundaries predictable: it falls at 20:26:40 UTC, so the two-hour step
  // in the retention test still ends on the same UTC day, which its figure for today relies on.
  tempo::Instante agora_ = std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000));
};

// The state is a Json and not a bool because it has three values: true, false, and null for a
// device whose state the agent does not know.
Json linha(const std::string& chave, Json online, const std::string& nome = "", const std::string& ip = "") {
  return {{"chave", chave}, {"ip", ip}, {"nome", nome}, {"online", online}};
}

Json canal(const std::string& chave, Json online, int n) {
  Json c = {{"chave", chave},          {"ip", "10.0.0.9"}, {"nome", "Portão (canal " + std::to_string(n) + ")"},
            {"online", online},        {"canal", n},       {"gravador_ip", "10.0.0.9"}};
  // A null state does not compare equal to false, so an unknown channel carries no message, just
  // as an online one does.
  if (online == false) c["mensagem"] = "Gravador 10.0.0.9: canal " + std::to_string(n) + " sem vídeo/desconectado";
  return c;
}

class Armazem_ : public teste::NosDoisBancos {
 protected:
  // Skipping here keeps the test body from running, so no test sees a null a. The options come
  // from a virtual call, which reaches a derived suite's override because SetUp runs after
  // construction.
  void SetUp() override {
    url_ = novo_url();
    if (url_.empty()) GTEST_SKIP() << "PostgreSQL indisponível";
    a = abrir(url_, opcoes());
  }
  virtual OpcoesArmazem opcoes() { return opcoes_padrao(); }

  struct LocalPronto {
    std::int64_t id;
    std::string chave;
  };
  // Takes a site through the whole registration: create, issue a code, redeem it for the key. The
  // check is an EXPECT because gtest's ASSERT macros need a function that returns void.
  LocalPronto registrado(const std::string& nome = "Condomínio Azul", Armazem* arm = nullptr) {
    auto& x = arm ? *arm : *a;
    auto id = x.criar_local({nome, "Rua A, 1", "12.345.678/0001-90", "Sra. Ana"});
    auto c = x.emitir_codigo(id, "teste");
    auto r = x.registrar(c.codigo, "pc-portaria", "9.3.0", "");
    EXPECT_EQ(r.situacao, SituacaoCodigo::aceito);
    return {id, r.chave};
  }
  // The body passes through validar_envio before it is stored, so the tests exercise both steps.
  // Availability and events depend on the order of these calls and on where the test's clock
  // stands.
  RespostaEnvio enviar(std::int64_t local, Json dispositivos, Json extra = Json::object(), Armazem* arm = nullptr) {
    Json corpo = {{"aplicacao", "Oskel Scanner"}, {"projeto", "P"}, {"intervalo_s", 20}, {"dispositivos", dispositivos},
                  {"versao", "9.3.0"},            {"config_aplicada", 0},
                  {"agente_config", {{"intervalo", 60}}}};
    // Keys in extra replace the defaults of the same name: {"config_aplicada", 7} overrides the 0
    // above, and a new key such as "comando_ok" is added.
    for (auto it = extra.begin(); it != extra.end(); ++it) corpo[it.key()] = it.value();
    return (arm ? *arm : *a).receber_envio(local, validar_envio(corpo));
  }
  std::vector<std::string> tipos_de_eventos(std::int64_t local) {
    std::vector<std::string> r;
    // The optional gets a name because, before C++23, a range-for does not keep a temporary alive
    // behind the reference that operator[] returns. The storage lists events newest first, so
    // inserting each at the front reverses them.
    auto l = a->local(local);
    for (const auto& e : (*l)["eventos"]) r.insert(r.begin(), texto(e, "tipo"));  // oldest first
    return r;
  }

  // Members are destroyed in reverse order, so the storage closes while the test clock is still
  // installed, and the base class removes the temporary folder after both.
  Relogio relogio;
  std::string url_;
  std::unique_ptr<Armazem> a;
};

TEST_P(Armazem_, CodigoValeUmaVezEAChaveSoComoHash) {
  auto id = a->criar_local({"Condomínio Azul", "", "", ""});
  auto c = a->emitir_codigo(id, "ana");
  // The code is issued already in its normal form, so normalizing it must change nothing.
  EXPECT_TRUE(cripto::normalizar_codigo(c.codigo) == c.codigo) << c.codigo;

  auto r = a->registrar(c.codigo, "pc-portaria", "9.3.0", "nome digitado");
  ASSERT_EQ(r.situacao, SituacaoCodigo::aceito);
  EXPECT_EQ(r.local_id, id);
  EXPECT_EQ(r.nome, "Condomínio Azul");  // the dashboard's name wins over the typed one
  EXPECT_TRUE(texto_util::comeca_com(r.chave, OSKEL_HUB_PREFIXO_CHAVE)) << r.chave;
  EXPECT_GE(r.chave.size(), 40u);
  EXPECT_EQ(a->local_da_chave(r.chave), id);
  EXPECT_EQ(a->local_da_chave(r.chave + "x"), std::nullopt);
  // A spent code and one that never existed are told apart, so a used code must leave a trace in
  // the database.
  EXPECT_EQ(a->registrar(c.codigo, "outro-pc", "9.3.0", "").situacao, SituacaoCodigo::usado);
  EXPECT_EQ(a->registrar("ZZZZ-ZZZZ-ZZZZ", "pc", "9.3.0", "").situacao, SituacaoCodigo::desconhecido);

  // Neither the key nor the code is anywhere in the database.
  a->banco().leitura([&](Conexao& cx) {
    // The stored value is the SHA-256 of the whole key, prefix included, in hexadecimal.
    auto l = cx.executar("SELECT chave_hash FROM locais WHERE id = $1", {id});
    EXPECT_EQ(l.linhas.at(0).texto(0), cripto::sha256_hex(r.chave));
    // Reads every column of both tables as text and searches for a substring, so a secret embedded
    // in a longer value would be found as well.
    for (const auto& tabela : {"locais", "codigos"}) {
      auto tudo = cx.executar(std::string("SELECT * FROM ") + tabela);
      for (const auto& linha : tudo.linhas)
        for (std::size_t i = 0; i < linha.tamanho(); ++i) {
          EXPECT_EQ(linha.texto(i).find(r.chave), std::string::npos) << tabela;
          EXPECT_EQ(linha.texto(i).find(c.codigo), std::string::npos) << tabela;
        }
    }
  });

  // A new code for the site (a new PC): the old key stops working.
  auto c2 = a->emitir_codigo(id, "ana");
  // The old key is tested once the new code has been redeemed. Whether issuing the code alone
  // would already end it is not pinned down here.
  auto r2 = a->registrar(c2.codigo, "pc-novo", "9.3.0", "");
  ASSERT_EQ(r2.situacao, SituacaoCodigo::aceito);
  EXPECT_EQ(a->local_da_chave(r.chave), std::nullopt);
  EXPECT_EQ(a->local_da_chave(r2.chave), id);
}

// One second past 72 hours a code is refused as expired. The second old code is tried after a
// newer one was redeemed, and it must still report expired and not used. The site was created
// without a name, so the typed one is taken.
TEST_P(Armazem_, CodigoExpiraESemNomeUsaODigitado) {
  auto id = a->criar_local({"", "", "", ""});
  auto c = a->emitir_codigo(id, "ana");
  auto d = a->emitir_codigo(id, "ana");
  relogio.avancar(72h + 1s);
  EXPECT_EQ(a->registrar(c.codigo, "pc", "9.3.0", "").situacao, SituacaoCodigo::expirado);
  auto novo = a->emitir_codigo(id, "ana");
  auto r = a->registrar(novo.codigo, "pc-guarita", "9.3.0", "Guarita Norte");
  ASSERT_EQ(r.situacao, SituacaoCodigo::aceito);
  EXPECT_EQ(r.nome, "Guarita Norte");
  EXPECT_EQ(a->registrar(d.codigo, "pc", "9.3.0", "").situacao, SituacaoCodigo::expirado);
}

TEST_P(Armazem_, EnvioViraEventosEDisponibilidade) {
  auto l = registrado();
  // The first push has nothing to be compared with, so it makes no events. The same goes for aa02
  // later, when its state first becomes known.
  auto r = enviar(l.id, {linha("aa01", true, "Cam 1", "10.0.0.1"), linha("aa02", nullptr), canal("nvr-ch01", true, 1)});
  EXPECT_TRUE(r.avisos.empty());
  enviar(l.id, {linha("aa01", false, "Cam 1", "10.0.0.1"), linha("aa02", true), canal("nvr-ch01", false, 1)});
  // The agent restarted: unknown states make no events and keep the last known one.
  enviar(l.id, {linha("aa01", nullptr, "Cam 1", "10.0.0.1"), linha("aa02", nullptr), canal("nvr-ch01", nullptr, 1)});
  // After the unknown round this offline is compared with the last known state, also offline, so
  // it adds no second event. It does count as a check in the availability.
  enviar(l.id, {linha("aa01", false, "Cam 1", "10.0.0.1"), linha("aa02", true), canal("nvr-ch01", false, 1)});
  enviar(l.id, {linha("aa01", true, "Cam 1", "10.0.0.1"), linha("aa02", true), canal("nvr-ch01", true, 1)});

  // Within one push the events follow the order of the lines, the device before the channel.
  EXPECT_EQ(tipos_de_eventos(l.id), (std::vector<std::string>{"offline", "canal_perdido", "online", "canal_voltou"}));
  auto local = *a->local(l.id);
  EXPECT_EQ(local["estado"], "online");
  // The summary counts channels along with devices, two plus one, although the site lists them
  // separately below.
  EXPECT_EQ(local["resumo"]["total"], 3);
  EXPECT_EQ(local["resumo"]["online"], 3);
  auto evento_canal = local["eventos"][2];
  EXPECT_EQ(evento_canal["mensagem"], "Gravador 10.0.0.9: canal 1 sem vídeo/desconectado");
  EXPECT_EQ(local["eventos"][3]["mensagem"], "Cam 1 (10.0.0.1) parou de responder.");
  ASSERT_EQ(local["dispositivos"].size(), 2u);
  ASSERT_EQ(local["canais"].size(), 1u);
  // aa01: online, offline, (unknown), offline, online → 2 of 4 known checks.
  EXPECT_EQ(local["dispositivos"][0]["disponibilidade_hoje"], 50.0);
  EXPECT_EQ(local["dispositivos"][1]["disponibilidade_hoje"], 100.0);
  EXPECT_EQ(local["canais"][0]["disponibilidade_hoje"], 50.0);

  // The next day counts on its own; the week adds both.
  relogio.avancar(24h);
  // For aa01 the first day had 2 online of 4 known checks and this one has 0 of 1, so today gives
  // 0 and the week 2 of 5, or 40%.
  enviar(l.id, {linha("aa01", false, "Cam 1", "10.0.0.1"), linha("aa02", true)});
  local = *a->local(l.id);
  EXPECT_EQ(local["dispositivos"][0]["disponibilidade_hoje"], 0.0);
  EXPECT_EQ(local["dispositivos"][0]["disponibilidade_7d"], 40.0);
}

TEST_P(Armazem_, AlteracoesVaoAteOAgenteConfirmar) {
  auto l = registrado();
  auto outro = registrado("Outro local");
  enviar(l.id, {linha("aa01", true, "Cam 1", "10.0.0.1"), linha("10.0.0.2", true), canal("nvr-ch01", true, 1)});
  enviar(outro.id, {linha("bb01", true)});
  EXPECT_THROW(a->criar_alteracao(l.id, "naoexiste", {{"nome", "X"}}, "ana"), ErroArmazem);
  EXPECT_THROW(a->criar_alteracao(l.id, "nvr-ch01", {{"nome", "X"}}, "ana"), ErroArmazem);  // channels are the recorder's
  EXPECT_THROW(a->criar_alteracao(l.id, "aa01", {{"senha", "X"}}, "ana"), ErroArmazem);
  // The key is given in capitals on purpose: it must find the device pushed as "aa01", and the
  // agent must receive it in that form.
  auto e1 = a->criar_alteracao(l.id, "AA01", {{"nome", "Câmera da guarita"}, {"posicao", "Guarita"}}, "ana");
  auto e2 = a->criar_alteracao(l.id, "10.0.0.2", {{"observacao", "trocar fonte"}}, "ana");
  auto alheia = a->criar_alteracao(outro.id, "bb01", {{"nome", "Y"}}, "ana");

  auto r = enviar(l.id, {linha("aa01", true)});
  ASSERT_EQ(r.hub["alteracoes"].size(), 2u);
  EXPECT_EQ(r.hub["alteracoes"][0]["id"], e1);
  EXPECT_TRUE(r.hub["alteracoes"][0]["id"].is_number_integer());
  EXPECT_EQ(r.hub["alteracoes"][0]["chave"], "aa01");
  EXPECT_EQ(r.hub["alteracoes"][0]["campos"], (Json{{"nome", "Câmera da guarita"}, {"posicao", "Guarita"}}));
  EXPECT_EQ((*a->local(l.id))["dispositivos"][0]["alteracao_pendente"]["id"], e1);

  // Handled by the agent, one refused; another site's id and an unknown one change nothing.
  r = enviar(l.id, {linha("aa01", true)},
             {{"alteracoes_ok", {e1, e2, alheia, 99999}},
              {"alteracoes_erro", {{std::to_string(e2), "equipamento não está no projeto deste PC"}}}});
  // The e2 change is in both lists, and the error wins over the confirmation. Errors are keyed by
  // the id as text, since JSON object keys are strings.
  EXPECT_TRUE(r.hub["alteracoes"].empty());
  // Two of the four confirmed ids, alheia and 99999, match no change of this site, which accounts
  // for the two notes.
  EXPECT_EQ(r.avisos.size(), 2u);
  auto lista = (*a->local(l.id))["alteracoes"];
  std::map<std::int64_t, Json> por_id;
  for (const auto& x : lista) por_id[x["id"].get<std::int64_t>()] = x;
  EXPECT_EQ(por_id[e1]["estado"], "aplicada");
  EXPECT_EQ(por_id[e2]["estado"], "recusada");
  EXPECT_EQ(por_id[e2]["mensagem"], "equipamento não está no projeto deste PC");
  EXPECT_EQ((*a->local(outro.id))["alteracoes"][0]["estado"], "pendente");
  // The other site's change is still waiting after the foreign confirmation, so its own agent gets
  // it on its next push.
  EXPECT_EQ(enviar(outro.id, {linha("bb01", true)}).hub["alteracoes"].size(), 1u);
}

TEST_P(Armazem_, ComandoConfiguracaoEDadosNaResposta) {
  auto l = registrado();
  auto r = enviar(l.id, {});
  EXPECT_FALSE(r.hub.contains("comando"));
  EXPECT_FALSE(r.hub.contains("config"));
  // The key must be there even without a document: null tells the agent that there is none, and it
  // turns into a string once one is stored.
  EXPECT_TRUE(r.hub.contains("doc_atualizado_em"));
  EXPECT_TRUE(r.hub["doc_atualizado_em"].is_null());
  EXPECT_EQ(r.hub["local"], (Json{{"nome", "Condomínio Azul"}, {"endereco", "Rua A, 1"}, {"cnpj", "12.345.678/0001-90"},
                                  {"cliente", "Sra. Ana"}}));

  a->pedir_comando(l.id, "inventario", "ana");
  EXPECT_THROW(a->pedir_comando(l.id, "formatar", "ana"), ErroArmazem);
  // The command is repeated in each answer until the agent confirms that same name, so an answer
  // lost on the way does not lose the command.
  EXPECT_EQ(enviar(l.id, {}).hub["comando"], "inventario");
  EXPECT_EQ(enviar(l.id, {}, {{"comando_ok", "reiniciar"}}).hub["comando"], "inventario");  // not the one asked
  EXPECT_FALSE(enviar(l.id, {}, {{"comando_ok", "inventario"}}).hub.contains("comando"));
  EXPECT_EQ((*a->local(l.id))["comando"]["ultimo_ok"], "inventario");

  // Refused in turn: an interval that is too short, a network list with more than networks in it,
  // and an unknown setting. None of them uses up a version, as the first accepted change still
  // gets 1.
  EXPECT_THROW(a->definir_config(l.id, {{"intervalo", 2}}), ErroArmazem);
  EXPECT_THROW(a->definir_config(l.id, {{"redes", "10.0.0.0/24; rm -rf"}}), ErroArmazem);
  EXPECT_THROW(a->definir_config(l.id, {{"desconhecida", 1}}), ErroArmazem);
  EXPECT_EQ(a->definir_config(l.id, {{"intervalo", 30}, {"redes", "10.0.0.0/24"}, {"so_cftv", false}}), 1);
  r = enviar(l.id, {});
  EXPECT_EQ(r.hub["config"], (Json{{"intervalo", 30}, {"redes", "10.0.0.0/24"}, {"so_cftv", false}}));
  EXPECT_EQ(r.hub["config_versao"], 1);
  // A PC that applied version 7 elsewhere gets 8 next, not 2 (it would ignore that).
  enviar(l.id, {}, {{"config_aplicada", 7}});
  // The next version is one above the larger of the hub's own 1 and the 7 the agent reported. The
  // applied version stays at 7 until a push reports another.
  EXPECT_EQ(a->definir_config(l.id, {{"intervalo", 45}}), 8);
  auto cfg = (*a->local(l.id))["config"];
  EXPECT_EQ(cfg["versao"], 8);
  EXPECT_EQ(cfg["aplicada"], 7);

  a->guardar_documento(l.id, "%PDF-1.4 um");
  EXPECT_TRUE(enviar(l.id, {}).hub["doc_atualizado_em"].is_string());
}

TEST_P(Armazem_, SenhaDeEquipamentoNuncaGuardada) {
  auto l = registrado();
  Json d = linha("aa01", true, "NVR", "10.0.0.5");
  d["senha"] = "admin123";
  d["usuario"] = "admin";
  // The secrets sit at different depths, under a capitalized name and under a longer name that
  // merely contains "senha", so a filter matching only the exact top-level key would fail.
  d["extra"] = {{"Password", "segredo-1"}, {"outros", {{"camera_senha", "segredo-2"}}}};
  enviar(l.id, {d}, {{"credenciais", {{"admin", "segredo-3"}}}});
  auto local = a->local(l.id)->dump();
  auto brutos = Json(a->envios_brutos(l.id)).dump();
  // Proves that the push was stored at all; without this, the searches below would also pass on an
  // empty list.
  ASSERT_NE(brutos.find("aa01"), std::string::npos);
  for (const auto& segredo : {"admin123", "segredo-1", "segredo-2", "segredo-3"}) {
    EXPECT_EQ(local.find(segredo), std::string::npos) << segredo;
    EXPECT_EQ(brutos.find(segredo), std::string::npos) << segredo;
  }
  // On SQLite the bytes on disk are searched too. Dropping the 7 characters of "sqlite:" leaves
  // the path, and the -wal file is read as well because recent writes may not have reached the
  // main file yet.
  if (!postgres()) {
    std::ifstream f(url_.substr(7), std::ios::binary);
    std::string arquivo((std::istreambuf_iterator<char>(f)), {});
    std::ifstream w(url_.substr(7) + "-wal", std::ios::binary);
    arquivo.append((std::istreambuf_iterator<char>(w)), {});
    EXPECT_EQ(arquivo.find("admin123"), std::string::npos);
  }
}

TEST_P(Armazem_, DocumentosPorLocalComDataELimite) {
  auto o = opcoes_padrao();
  o.documentos_por_local = 2;
  // Opens the same database again with the new limit, replacing the storage made by SetUp.
  a = abrir(url_, o);
  auto l = registrado();
  EXPECT_EQ(a->documento(l.id), std::nullopt);
  auto d1 = a->guardar_documento(l.id, "%PDF-1.4 primeiro");
  relogio.avancar(10s);
  auto d2 = a->guardar_documento(l.id, "%PDF-1.4 segundo");
  // The clock does not move between the second and the third document, so their times are equal
  // and the latest cannot be chosen by time alone.
  auto d3 = a->guardar_documento(l.id, "%PDF-1.4 terceiro");
  auto ultimo = a->documento(l.id);
  ASSERT_TRUE(ultimo);
  EXPECT_EQ(ultimo->id, d3);
  EXPECT_EQ(ler_texto(ultimo->arquivo), "%PDF-1.4 terceiro");
  EXPECT_EQ(ler_texto(a->documento(l.id, d2)->arquivo), "%PDF-1.4 segundo");
  EXPECT_EQ(a->documento(l.id, d1), std::nullopt);  // past the limit: row and file gone
  std::size_t arquivos = 0;
  // Counts the files on disk, because a lookup by id would not notice a file left behind after its
  // row was removed.
  for (const auto& e : std::filesystem::directory_iterator(tmp.caminho() / "documentos" / std::to_string(l.id))) {
    (void)e;
    ++arquivos;
  }
  EXPECT_EQ(arquivos, 2u);
  auto outro = registrado("Outro");
  EXPECT_EQ(a->documento(outro.id, d3), std::nullopt);  // another site's document
}

TEST_P(Armazem_, SessoesContasETentativas) {
  EXPECT_EQ(a->total_contas(), 0);
  EXPECT_THROW(a->criar_conta("ana", "curta"), ErroArmazem);
  auto id = a->criar_conta("ana", "senha-longa-1");
  // Surrounding spaces do not make a new user name: " ana " collides with "ana".
  EXPECT_THROW(a->criar_conta(" ana ", "outra-senha-1"), ErroArmazem);
  EXPECT_EQ(a->autenticar("ana", "senha-longa-1"), id);
  EXPECT_EQ(a->autenticar("ana", "senha-errada"), std::nullopt);
  EXPECT_EQ(a->autenticar("bia", "senha-longa-1"), std::nullopt);
  a->banco().leitura([&](Conexao& c) {
    auto h = c.executar("SELECT hash_senha FROM contas").linhas.at(0).texto(0);
    EXPECT_TRUE(texto_util::comeca_com(h, "$argon2id$")) << h;
    EXPECT_EQ(h.find("senha-longa-1"), std::string::npos);
  });

  auto s = a->abrir_sessao(id);
  auto lida = a->sessao(s.token);
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->usuario, "ana");
  EXPECT_EQ(lida->csrf, s.csrf);
  // The CSRF token must not open the session, even though both belong to it.
  EXPECT_EQ(a->sessao(s.csrf), std::nullopt);
  relogio.avancar(13h);
  EXPECT_EQ(a->sessao(s.token), std::nullopt);
  auto s2 = a->abrir_sessao(id);
  a->fechar_sessao(s2.token);
  EXPECT_EQ(a->sessao(s2.token), std::nullopt);

  // Nine attempts are still allowed and the tenth blocks. The count is kept per origin and per
  // kind, so another address, or a login from this one, is unaffected. Sixteen minutes later the
  // block is over.
  for (int i = 0; i < 9; ++i) a->contar_tentativa("198.51.100.7", "codigo");
  EXPECT_FALSE(a->bloqueado("198.51.100.7", "codigo"));
  a->contar_tentativa("198.51.100.7", "codigo");
  EXPECT_TRUE(a->bloqueado("198.51.100.7", "codigo"));
  EXPECT_FALSE(a->bloqueado("198.51.100.8", "codigo"));
  EXPECT_FALSE(a->bloqueado("198.51.100.7", "login"));
  relogio.avancar(16min);
  EXPECT_FALSE(a->bloqueado("198.51.100.7", "codigo"));
}

TEST_P(Armazem_, RetencaoApagaEnviosBrutosEGuardaOResto) {
  auto o = opcoes_padrao();
  o.retencao_envios_s = 3600;
  a = abrir(url_, o);
  auto l = registrado();
  enviar(l.id, {linha("aa01", true)});
  enviar(l.id, {linha("aa01", false)});
  relogio.avancar(2h);
  enviar(l.id, {linha("aa01", true)});
  // With one hour of retention, the two pushes from two hours ago go and the latest stays. Events
  // and availability are kept apart from the raw pushes: 2 online of 3 checks still gives 66.7.
  a->limpar();
  EXPECT_EQ(a->envios_brutos(l.id).size(), 1u);
  EXPECT_EQ(tipos_de_eventos(l.id), (std::vector<std::string>{"offline", "online"}));
  EXPECT_EQ((*a->local(l.id))["dispositivos"][0]["disponibilidade_hoje"], 66.7);
}

// Several hub processes on one database: each event is made and alerted once.
class DoisProcessos : public Armazem_ {
 protected:
  // SetUp calls this for the first process and the tests call it again for the second, so both run
  // with alerts on.
  OpcoesArmazem opcoes() override {
    auto o = opcoes_padrao();
    o.alertas = true;
    return o;
  }
};

TEST_P(DoisProcessos, SemContatoEAlertasUmaVezSo) {
  auto b = abrir(url_, opcoes());
  auto l = registrado();
  enviar(l.id, {linha("aa01", true, "Cam 1", "10.0.0.1")});
  enviar(l.id, {linha("aa01", false, "Cam 1", "10.0.0.1")}, {}, b.get());  // the next push reaches the other process

  // Three intervals (60 s) without a push.
  relogio.avancar(179s);
  // The limit follows the agent's configured 60 s and not the 20 s in intervalo_s: 179 s is still
  // within three intervals, 181 s is past them.
  EXPECT_EQ(a->marcar_sem_contato() + b->marcar_sem_contato(), 0);
  EXPECT_EQ((*a->local(l.id))["estado"], "online");
  relogio.avancar(2s);
  // The state is already "sem contato" before either process has marked it, so it is worked out
  // from the time when read and does not wait for the event.
  EXPECT_EQ((*b->local(l.id))["estado"], "sem contato");
  // Whichever process marks first makes the event and the later calls find nothing to do, so the
  // sum is 1 in any order.
  EXPECT_EQ(a->marcar_sem_contato() + b->marcar_sem_contato() + a->marcar_sem_contato(), 1);

  // How the two alerts are split between the processes is left open, so the test joins both lists
  // and checks them as a set.
  auto x = a->tomar_alertas(10);
  auto y = b->tomar_alertas(10);
  ASSERT_EQ(x.size() + y.size(), 2u);  // the camera offline, the site without contact
  auto todos = x;
  todos.insert(todos.end(), y.begin(), y.end());
  std::set<std::string> eventos;
  for (const auto& al : todos) eventos.insert(texto(al.corpo, "evento"));
  EXPECT_EQ(eventos, (std::set<std::string>{"offline", "sem_contato"}));
  for (const auto& al : todos) {
    EXPECT_EQ(al.corpo["local"]["nome"], "Condomínio Azul");
    if (al.corpo["evento"] == "offline") {
      EXPECT_EQ(al.corpo["dispositivo"]["ip"], "10.0.0.1");
    }
  }
  // One delivered, one failed: only the failed comes back, after its wait.
  const auto& falhou = todos[0];
  // Either process may conclude an alert, whichever one took it, because its state lives in the
  // shared database. The last argument is the attempt number, which comes back below as
  // tentativas.
  a->concluir_alerta(falhou.id, false, 1);
  b->concluir_alerta(todos[1].id, true, 1);
  EXPECT_TRUE(a->tomar_alertas(10).empty());
  relogio.avancar(61s);
  auto de_novo = b->tomar_alertas(10);
  ASSERT_EQ(de_novo.size(), 1u);
  EXPECT_EQ(de_novo[0].id, falhou.id);
  EXPECT_EQ(de_novo[0].tentativas, 1);
  EXPECT_TRUE(a->tomar_alertas(10).empty());

  // Back: one "contato_voltou", and the site is online again.
  enviar(l.id, {linha("aa01", false, "Cam 1", "10.0.0.1")}, {}, b.get());
  // The device was already offline before contact was lost, so the push that restores contact adds
  // no second "offline".
  EXPECT_EQ(tipos_de_eventos(l.id), (std::vector<std::string>{"offline", "sem_contato", "contato_voltou"}));
  EXPECT_EQ((*a->local(l.id))["estado"], "online");
}

// Four threads send 15 pushes each, half of them through each process. The test clock is not moved
// while they run, so the threads only read it.
TEST_P(DoisProcessos, EnviosAoMesmoTempoNaoPerdemNada) {
  auto b = abrir(url_, opcoes());
  auto l = registrado();
  std::vector<std::thread> fios;
  std::atomic<int> falhas{0};
  for (int t = 0; t < 4; ++t)
    fios.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        try {
          enviar(l.id, {linha("aa01", (i + t) % 2 == 0)}, {}, t % 2 ? b.get() : a.get());
        } catch (const std::exception&) {
          // An exception leaving a thread's function would end the whole test program, so failures
          // are counted here and checked after the join.
          ++falhas;
        }
      }
    });
  for (auto& f : fios) f.join();
  EXPECT_EQ(falhas, 0);
  // Asks for up to 100, so the 60 is the number of pushes stored and not the limit of the query.
  EXPECT_EQ(a->envios_brutos(l.id, 100).size(), 60u);
  auto local = *a->local(l.id);
  EXPECT_EQ(local["dispositivos"].size(), 1u);
  EXPECT_EQ(local["dispositivos"][0]["disponibilidade_hoje"].is_number(), true);
}

INSTANTIATE_TEST_SUITE_P(Bancos, Armazem_, ::testing::Values("sqlite", "postgresql"), teste::nome_do_banco);
// A derived suite inherits the fixture but not its tests, so it needs its own instantiation to run
// on both databases.
INSTANTIATE_TEST_SUITE_P(Bancos, DoisProcessos, ::testing::Values("sqlite", "postgresql"), teste::nome_do_banco);

TEST(Banco, EsquemaMaisNovoQueOProgramaERecusado) {
  teste::PastaTemporaria tmp;
  auto url = "sqlite:" + (tmp.caminho() / "h.db").string();
  {
    // The schema version is the number of migrations applied. The inner scope closes this handle,
    // so the next one has to read the version from the file.
    auto b = Banco::abrir(url);
    EXPECT_EQ(b->migrar({"CREATE TABLE a (x INTEGER)", "CREATE TABLE b (y INTEGER)"}), 2);
    EXPECT_EQ(b->migrar({"CREATE TABLE a (x INTEGER)", "CREATE TABLE b (y INTEGER)"}), 2);  // nothing to do
  }
  auto b = Banco::abrir(url);
  // A program that knows one migration meets a database that already has two, and must refuse it.
  EXPECT_THROW(b->migrar({"CREATE TABLE a (x INTEGER)"}), ErroBanco);
  // A migration that fails leaves the schema where it was.
  EXPECT_THROW(b->migrar({"x", "y", "CREATE TABLE c (z INTEGER); CREATE TABLE c (z INTEGER)"}), ErroBanco);
  // "x" and "y" are not valid SQL, which shows that steps already applied are skipped and not run
  // again. The third step failed at its second CREATE, and the first was undone with it: the
  // version is still 2 and table c does not exist.
  EXPECT_EQ(b->migrar({"x", "y"}), 2);
  b->leitura([](Conexao& c) {
    EXPECT_TRUE(c.executar("SELECT name FROM sqlite_master WHERE name = 'c'").linhas.empty());
  });
}

TEST(Banco, UrlsEMarcadores) {
  EXPECT_EQ(interpretar_url("sqlite:/var/lib/h.db").alvo, "/var/lib/h.db");
  EXPECT_EQ(interpretar_url("sqlite:///var/lib/h.db").alvo, "/var/lib/h.db");
  EXPECT_EQ(interpretar_url("/var/lib/h.db").dialeto, Dialeto::sqlite);
  EXPECT_EQ(interpretar_url("postgresql://hub@db/hub").dialeto, Dialeto::postgresql);
  EXPECT_THROW(interpretar_url("mysql://x"), ErroBanco);
  // The password is masked both in the user part and in the query string, and the rest of the URL
  // stays as it was.
  EXPECT_EQ(url_sem_senha("postgresql://hub:s3gredo@db:5432/hub"), "postgresql://hub:***@db:5432/hub");
  EXPECT_EQ(url_sem_senha("postgresql://db/hub?user=hub&password=s3gredo&x=1"), "postgresql://db/hub?user=hub&password=***&x=1");
  // Placeholders are rewritten with their whole number, so $10 does not become ?1 followed by 0,
  // and a $2 inside quotes is left alone as text.
  EXPECT_EQ(central::detalhe::marcadores_sqlite("SELECT $1, '$2', $10"), "SELECT ?1, '$2', ?10");
}

TEST(Cripto, CodigosESenhas) {
  std::set<std::string> vistos;
  for (int i = 0; i < 200; ++i) {
    auto c = cripto::novo_codigo();
    ASSERT_EQ(c.size(), 14u);
    EXPECT_EQ(cripto::normalizar_codigo(c), c);
    EXPECT_EQ(c.find_first_of("01IO"), std::string::npos) << c;
    vistos.insert(c);
  }
  EXPECT_EQ(vistos.size(), 200u);
  // Spaces and hyphens are dropped, letters raised and the groups rebuilt, so a loosely typed code
  // still matches. Exactly 12 characters must remain: 11 or 13 give no code.
  EXPECT_EQ(cripto::normalizar_codigo(" ab12 cd34-ef56 "), "AB12-CD34-EF56");
  EXPECT_EQ(cripto::normalizar_codigo("AB12-CD34-EF5"), std::nullopt);
  EXPECT_EQ(cripto::normalizar_codigo("AB12-CD34-EF567"), std::nullopt);
  auto h = cripto::hash_senha("correta horse");
  EXPECT_TRUE(cripto::conferir_senha(h, "correta horse"));
  EXPECT_FALSE(cripto::conferir_senha(h, "correta horsE"));
  EXPECT_NE(cripto::hash_senha("correta horse"), h);  // salted
}

}  // namespace
}  // namespace oskel
