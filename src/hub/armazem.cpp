/*
 * Keeps the hub's state in a SQL database, with writes in banco_->transacao() and reads in
 * banco_->leitura(). A site starts as a row and gets an installation code, which registrar()
 * exchanges for a key; local_da_chave() turns that key into the site id receber_envio() needs. A
 * push is compared with the stored states to make events, and its reply carries pending edits,
 * config and command back to the agent. Silent sites are found by marcar_sem_contato(), and alerts
 * go through tomar_alertas() and then concluir_alerta(). Session tokens, codes and site keys are
 * stored as hashes.
 */
#include "hub/armazem.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>

#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "hub/cripto.hpp"

namespace oskel::central {

namespace fs = std::filesystem;

// Whole seconds since the epoch. The columns ending in _em hold this unit, so expiry checks are
// plain integer comparisons.
Segundos agora_s() { return std::chrono::duration_cast<std::chrono::seconds>(tempo::agora().time_since_epoch()).count(); }

namespace {

// Values of eventos.alerta. An event starts at 0 or 1; tomar_alertas() moves 1 to 2, and
// concluir_alerta() moves it to 3, to 4, or back to 1 for another try. The partial index
// eventos_alerta names 1 and 2 literally, so renumbering these means changing the schema as well.
constexpr int ALERTA_NENHUM = 0, ALERTA_PENDENTE = 1, ALERTA_TOMADO = 2, ALERTA_ENVIADO = 3, ALERTA_DESISTIU = 4;
constexpr int TENTATIVAS_ALERTA = 5;
constexpr Segundos PRAZO_ALERTA_TOMADO = 300;  // a process that claimed an alert and died: another takes it then
constexpr std::size_t ALTERACOES_POR_RESPOSTA = 100;
constexpr std::size_t TAMANHO_CAMPO = 200, TAMANHO_OBSERVACAO = 1000;
constexpr std::size_t SENHA_MINIMA = 8;

std::string texto_de_instante(Segundos s) { return tempo::iso8601(std::chrono::system_clock::time_point(std::chrono::seconds(s))); }
// Day key of disponibilidade. local() compares it as text with >=, so the format has to sort in
// date order.
std::string dia_de(Segundos s) { return tempo::data_arquivo(std::chrono::system_clock::time_point(std::chrono::seconds(s))); }

// Falls back to padrao for NULL, empty or unparsable text, so a damaged column reads as if nothing
// were stored. The type of valid JSON is not checked: a caller that needs an object has to test
// for it.
Json json_ou(const std::optional<std::string>& texto, Json padrao) {
  if (!texto || texto->empty()) return padrao;
  auto j = ler_json_texto(*texto);
  return j ? std::move(*j) : padrao;
}

// The replace handler swaps invalid UTF-8 for the replacement character. The library's default
// would throw, and one bad byte in a device name would then fail a whole push.
std::string compacto(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json instante_ou_nulo(const std::optional<std::int64_t>& s) { return s ? Json(*s) : Json(); }

Bytes comprimir(const std::string& dados) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room. It then writes
  // the real length into tamanho, and the buffer is cut to that.
  uLongf tamanho = compressBound(static_cast<uLong>(dados.size()));
  std::string saida(tamanho, '\0');
  if (compress2(reinterpret_cast<Bytef*>(saida.data()), &tamanho, reinterpret_cast<const Bytef*>(dados.data()),
                static_cast<uLong>(dados.size()), 6) != Z_OK)
    throw ErroBanco("falha ao comprimir o envio");
  saida.resize(tamanho);
  return {std::move(saida)};
}

// tamanho must be at least the uncompressed length, because zlib does not grow the buffer and
// reports an error when it is full. receber_envio() stores that length beside the blob in
// envios.tamanho. Damaged data or too small a size gives nullopt.
std::optional<std::string> descomprimir(const std::string& dados, std::size_t tamanho) {
  std::string saida(tamanho, '\0');
  uLongf n = static_cast<uLongf>(tamanho);
  if (uncompress(reinterpret_cast<Bytef*>(saida.data()), &n, reinterpret_cast<const Bytef*>(dados.data()),
                 static_cast<uLong>(dados.size())) != Z_OK)
    return std::nullopt;
  saida.resize(n);
  return saida;
}

// The events that call the webhook: a device or channel gone, a site gone quiet.
bool alerta_do_tipo(std::string_view tipo) { return tipo == "offline" || tipo == "canal_perdido" || tipo == "sem_contato"; }

struct Evento {
  std::string tipo, chave, nome, ip, mensagem;
};

// Text for messages, falling back from nome to ip to chave. A nome "Porta" with an ip gives "Porta
// (ip)"; without a nome the ip stands alone instead of appearing twice.
std::string rotulo(const LinhaStatus& l) {
  auto nome = l.nome.empty() ? l.ip : l.nome;
  if (nome.empty()) nome = l.chave;
  return l.ip.empty() || nome == l.ip ? nome : nome + " (" + l.ip + ")";
}

// alerta_em starts at the event's own time, so a pending alert is due at once for tomar_alertas().
// With alerts off, or for a type such as "online", alerta stays 0 and the event is history only;
// switching alerts on later does not send it.
void inserir_evento(Conexao& c, std::int64_t local_id, Segundos em, const Evento& e, bool alertas) {
  int alerta = alertas && alerta_do_tipo(e.tipo) ? ALERTA_PENDENTE : ALERTA_NENHUM;
  c.executar(
      "INSERT INTO eventos (local_id, em, tipo, chave, nome, ip, mensagem, alerta, alerta_em) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {local_id, em, e.tipo, e.chave, e.nome, e.ip, e.mensagem, std::int64_t{alerta}, em});
}

// Used for row locks, which go to PostgreSQL only. The extra text is appended, so it has to be a
// clause that is valid at the very end of the statement.
std::string para_dialeto(Conexao& c, std::string_view sql_comum, std::string_view so_postgres) {
  return std::string(sql_comum) + (c.dialeto() == Dialeto::postgresql ? std::string(so_postgres) : std::string());
}

const std::set<std::string, std::less<>> CAMPOS_ALTERACAO = {"nome", "posicao", "observacao"};

}  // namespace

namespace detalhe {

// {ID}, {INT} and {BYTES} are placeholders to be replaced before the text can run as SQL. Queries
// below lean on details here: ON CONFLICT in contar_tentativa() and receber_envio() needs the
// matching primary keys, criar_conta() relies on the UNIQUE user name, and the partial indexes
// locais_prazo and eventos_alerta repeat conditions of marcar_sem_contato() and tomar_alertas().
// Deleting a site row cascades to its codes, events, pushes, edits and document rows, but not to
// the PDF files on disk.
const std::vector<std::string>& migracoes() {
  static const std::vector<std::string> m = {
      R"SQL(
CREATE TABLE contas (
  id {ID},
  usuario TEXT NOT NULL UNIQUE,
  hash_senha TEXT NOT NULL,
  criada_em {INT} NOT NULL
);
CREATE TABLE sessoes (
  token_hash TEXT PRIMARY KEY,
  conta_id {INT} NOT NULL REFERENCES contas (id) ON DELETE CASCADE,
  csrf TEXT NOT NULL,
  expira_em {INT} NOT NULL
);
CREATE INDEX sessoes_expira ON sessoes (expira_em);
CREATE TABLE tentativas (
  origem TEXT NOT NULL,
  tipo TEXT NOT NULL,
  janela {INT} NOT NULL,
  contagem {INT} NOT NULL,
  PRIMARY KEY (origem, tipo, janela)
);
CREATE TABLE locais (
  id {ID},
  nome TEXT NOT NULL,
  endereco TEXT NOT NULL DEFAULT '',
  cnpj TEXT NOT NULL DEFAULT '',
  cliente TEXT NOT NULL DEFAULT '',
  criado_em {INT} NOT NULL,
  chave_hash TEXT UNIQUE,
  registrado_em {INT},
  hostname TEXT NOT NULL DEFAULT '',
  versao_agente TEXT NOT NULL DEFAULT '',
  ultimo_envio_em {INT},
  intervalo_s {INT} NOT NULL DEFAULT 60,
  sem_contato {INT} NOT NULL DEFAULT 0,
  sem_contato_em {INT},
  status TEXT,
  estados TEXT,
  total {INT} NOT NULL DEFAULT 0,
  online {INT} NOT NULL DEFAULT 0,
  offline {INT} NOT NULL DEFAULT 0,
  config TEXT,
  config_versao {INT} NOT NULL DEFAULT 0,
  config_aplicada {INT} NOT NULL DEFAULT 0,
  comando TEXT,
  comando_em {INT},
  comando_por TEXT,
  comando_ok TEXT,
  comando_ok_em {INT},
  doc_atualizado_em {INT}
);
CREATE INDEX locais_prazo ON locais (sem_contato_em) WHERE sem_contato = 0;
CREATE TABLE codigos (
  codigo_hash TEXT PRIMARY KEY,
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  criado_em {INT} NOT NULL,
  expira_em {INT} NOT NULL,
  criado_por TEXT NOT NULL DEFAULT '',
  usado_em {INT},
  usado_por TEXT
);
CREATE INDEX codigos_local ON codigos (local_id);
CREATE TABLE eventos (
  id {ID},
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  em {INT} NOT NULL,
  tipo TEXT NOT NULL,
  chave TEXT NOT NULL DEFAULT '',
  nome TEXT NOT NULL DEFAULT '',
  ip TEXT NOT NULL DEFAULT '',
  mensagem TEXT NOT NULL DEFAULT '',
  alerta {INT} NOT NULL DEFAULT 0,
  alerta_tentativas {INT} NOT NULL DEFAULT 0,
  alerta_em {INT} NOT NULL DEFAULT 0
);
CREATE INDEX eventos_local ON eventos (local_id, id);
CREATE INDEX eventos_alerta ON eventos (alerta_em) WHERE alerta IN (1, 2);
CREATE TABLE disponibilidade (
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  dia TEXT NOT NULL,
  dados TEXT NOT NULL,
  PRIMARY KEY (local_id, dia)
);
CREATE TABLE envios (
  id {ID},
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  recebido_em {INT} NOT NULL,
  tamanho {INT} NOT NULL,
  corpo {BYTES} NOT NULL
);
CREATE INDEX envios_recebido ON envios (recebido_em);
CREATE INDEX envios_local ON envios (local_id, id);
CREATE TABLE alteracoes (
  id {ID},
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  chave TEXT NOT NULL,
  campos TEXT NOT NULL,
  criada_em {INT} NOT NULL,
  criada_por TEXT NOT NULL DEFAULT '',
  estado TEXT NOT NULL DEFAULT 'pendente',
  mensagem TEXT NOT NULL DEFAULT '',
  resolvida_em {INT}
);
CREATE INDEX alteracoes_local ON alteracoes (local_id, id);
CREATE TABLE documentos (
  id {ID},
  local_id {INT} NOT NULL REFERENCES locais (id) ON DELETE CASCADE,
  recebido_em {INT} NOT NULL,
  tamanho {INT} NOT NULL,
  arquivo TEXT NOT NULL,
  sha256 TEXT NOT NULL
);
CREATE INDEX documentos_local ON documentos (local_id, id);
)SQL",
  };
  return m;
}

// Edits the value in place, walking objects and arrays to any depth; a matching key goes with its
// whole subtree. "pwd" and "pass" must be the full key, while the other words may be a fragment:
// "Senha_NVR" goes, "passagem" stays.
void sem_senhas(Json& valor) {
  if (valor.is_object()) {
    for (auto it = valor.begin(); it != valor.end();) {
      auto nome = texto_util::minusculas(it.key());
      bool senha = texto_util::contem(nome, "senha") || texto_util::contem(nome, "password") ||
                   texto_util::contem(nome, "passwd") || nome == "pwd" || nome == "pass" ||
                   texto_util::contem(nome, "credenc");
      if (senha) {
        // erase returns the iterator after the removed item, so ++it belongs to the other branch
        // alone; advancing here too would skip a key.
        it = valor.erase(it);
      } else {
        sem_senhas(it.value());
        ++it;
      }
    }
  } else if (valor.is_array()) {
    for (auto& v : valor) sem_senhas(v);
  }
}

// Tested from the earliest stage on, since a site without a push has no time to compare. With an
// interval of 60 s, a push 180 s old still reads "online" and one 181 s old "sem contato".
// Intervals below 5 count as 5, which leaves 15 s.
std::string estado_local(bool registrado, std::optional<Segundos> ultimo_envio, Segundos intervalo, Segundos agora) {
  if (!registrado) return "aguardando instalação";
  if (!ultimo_envio) return "aguardando o primeiro envio";
  if (agora - *ultimo_envio > 3 * std::max<Segundos>(intervalo, 5)) return "sem contato";
  return "online";
}

}  // namespace detalhe

// Copies accepted keys into a new object, so the result holds known keys with a checked type. The
// first bad value or unknown key throws, and so does an empty object. No key is mandatory: a
// config with a single setting is valid.
Json validar_config(const Json& config) {
  if (!config.is_object() || config.empty()) throw ErroArmazem("Nenhuma configuração informada.");
  Json r = Json::object();
  auto inteiro_entre = [&](const std::string& chave, std::int64_t minimo, std::int64_t maximo, const std::string& nome) {
    auto v = inteiro(config, chave);
    if (!v || *v < minimo || *v > maximo)
      throw ErroArmazem(nome + " deve ser um número inteiro de " + std::to_string(minimo) + " a " + std::to_string(maximo) + ".");
    r[chave] = *v;
  };
  for (auto it = config.begin(); it != config.end(); ++it) {
    const auto& k = it.key();
    if (k == "intervalo") {
      inteiro_entre(k, 5, 86400, "O intervalo (segundos)");
    } else if (k == "inventario_horas") {
      inteiro_entre(k, 1, 8760, "O intervalo do inventário (horas)");
    } else if (k == "canais_nvr" || k == "so_cftv" || k == "auto_inventario") {
      if (!it->is_boolean()) throw ErroArmazem("O campo " + k + " deve ser verdadeiro ou falso.");
      r[k] = it->get<bool>();
    } else if (k == "redes") {
      if (!it->is_string()) throw ErroArmazem("As redes devem ser um texto (ex.: 192.168.1.0/24).");
      auto redes = texto_util::aparar(it->get<std::string>());
      if (redes.size() > 1000) throw ErroArmazem("O texto das redes é longo demais.");
      // The cast to unsigned char is required, as isalnum has undefined behaviour for negative
      // values, which bytes of accented letters have where char is signed. The loop checks
      // characters, not syntax, and an empty text passes.
      for (char c : redes)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("./,-: ").find(c) != std::string_view::npos))
          throw ErroArmazem("As redes aceitam só endereços, faixas e vírgulas (ex.: 192.168.1.0/24, 10.0.0.1-50).");
      r[k] = redes;
    } else {
      throw ErroArmazem("Configuração desconhecida: " + texto_util::cortar_utf8(k, 40) + ".");
    }
  }
  return r;
}

// The schema is brought up to date before any method can run, so the queries may assume their
// tables exist. If migrar() throws, no object is created.
Armazem::Armazem(std::unique_ptr<Banco> banco, OpcoesArmazem opcoes) : banco_(std::move(banco)), opcoes_(std::move(opcoes)) {
  versao_esquema_ = banco_->migrar(detalhe::migracoes());
}

Armazem::~Armazem() = default;

// ---- accounts and sessions --------------------------------------------------------------

std::int64_t Armazem::criar_conta(const std::string& usuario, const std::string& senha) {
  // The name is trimmed here and in autenticar(), so stray spaces neither make a second account
  // nor block a login. The password is used exactly as typed.
  auto nome = texto_util::aparar(usuario);
  if (nome.empty() || nome.size() > 100) throw ErroArmazem("Informe um nome de usuário de até 100 caracteres.");
  if (texto_util::tamanho_utf8(senha) < SENHA_MINIMA)
    throw ErroArmazem("A senha precisa de pelo menos " + std::to_string(SENHA_MINIMA) + " caracteres.");
  auto hash = cripto::hash_senha(senha);
  try {
    return banco_->transacao([&](Conexao& c) {
      return c.executar("INSERT INTO contas (usuario, hash_senha, criada_em) VALUES ($1, $2, $3) RETURNING id",
                        {nome, hash, agora_s()})
          .linhas.at(0)
          .inteiro(0);
    });
  } catch (const ErroDuplicado&) {
    // The UNIQUE constraint detects a taken name, not a query beforehand, so two simultaneous
    // requests for the same name cannot both succeed.
    throw ErroArmazem("Já existe uma conta com o usuário '" + nome + "'.");
  }
}

std::int64_t Armazem::total_contas() {
  return banco_->leitura([](Conexao& c) { return c.executar("SELECT COUNT(*) FROM contas").linhas.at(0).inteiro(0); });
}

// The read ends before the password is checked, so the database is not held during that work. An
// unknown user and a wrong password both give nullopt. Failures are not counted here;
// contar_tentativa() does that separately.
std::optional<std::int64_t> Armazem::autenticar(const std::string& usuario, const std::string& senha) {
  auto linha = banco_->leitura([&](Conexao& c) {
    auto r = c.executar("SELECT id, hash_senha FROM contas WHERE usuario = $1", {texto_util::aparar(usuario)});
    return r.linhas.empty() ? std::optional<Linha>() : std::optional<Linha>(r.linhas[0]);
  });
  if (!linha) {
    // The same work as a real check, so the answer's time does not tell which names exist.
    static const std::string ficticio = cripto::hash_senha(cripto::token(16));
    cripto::conferir_senha(ficticio, senha);
    return std::nullopt;
  }
  if (!cripto::conferir_senha(linha->texto(1), senha)) return std::nullopt;
  return linha->inteiro(0);
}

// The table keeps the token's hash, so the returned value is the one copy of the token itself. The
// csrf value is stored as it is because sessao() has to give it back. The expiry is fixed at
// opening: sessao() does not extend it.
NovaSessao Armazem::abrir_sessao(std::int64_t conta_id) {
  NovaSessao s{cripto::token(), cripto::token()};
  banco_->transacao([&](Conexao& c) {
    c.executar("INSERT INTO sessoes (token_hash, conta_id, csrf, expira_em) VALUES ($1, $2, $3, $4)",
               {cripto::sha256_hex(s.token), conta_id, s.csrf, agora_s() + opcoes_.validade_sessao_s});
  });
  return s;
}

std::optional<Sessao> Armazem::sessao(const std::string& token) {
  // Turned away before any hashing or query. The limit of 200 must stay above the length
  // cripto::token() produces, or no session would be found.
  if (token.empty() || token.size() > 200) return std::nullopt;
  return banco_->leitura([&](Conexao& c) -> std::optional<Sessao> {
    auto r = c.executar(
        "SELECT s.conta_id, c.usuario, s.csrf FROM sessoes s JOIN contas c ON c.id = s.conta_id "
        "WHERE s.token_hash = $1 AND s.expira_em > $2",
        {cripto::sha256_hex(token), agora_s()});
    if (r.linhas.empty()) return std::nullopt;
    return Sessao{r.linhas[0].inteiro(0), r.linhas[0].texto(1), r.linhas[0].texto(2)};
  });
}

void Armazem::fechar_sessao(const std::string& token) {
  banco_->transacao(
      [&](Conexao& c) { c.executar("DELETE FROM sessoes WHERE token_hash = $1", {cripto::sha256_hex(token)}); });
}

// ---- tries ------------------------------------------------------------------------------

bool Armazem::bloqueado(const std::string& origem, const std::string& tipo) {
  // Time is cut into fixed windows by integer division: with a window of 900 s, seconds 900 to
  // 1799 are window 1, and at 1800 the count starts from zero. max() prevents a division by 0.
  // contar_tentativa() must compute the same number, or its counts would not be found here.
  auto janela = agora_s() / std::max<Segundos>(1, opcoes_.janela_tentativas_s);
  return banco_->leitura([&](Conexao& c) {
    auto r = c.executar("SELECT contagem FROM tentativas WHERE origem = $1 AND tipo = $2 AND janela = $3",
                        {origem, tipo, janela});
    return !r.linhas.empty() && r.linhas[0].inteiro(0) >= opcoes_.limite_tentativas;
  });
}

void Armazem::contar_tentativa(const std::string& origem, const std::string& tipo) {
  auto janela = agora_s() / std::max<Segundos>(1, opcoes_.janela_tentativas_s);
  banco_->transacao([&](Conexao& c) {
    // One statement inserts the first try or adds 1 to the existing row, so simultaneous tries are
    // not lost between a read and a write.
    c.executar(
        "INSERT INTO tentativas (origem, tipo, janela, contagem) VALUES ($1, $2, $3, 1) "
        "ON CONFLICT (origem, tipo, janela) DO UPDATE SET contagem = tentativas.contagem + 1",
        {origem, tipo, janela});
  });
}

// ---- sites ------------------------------------------------------------------------------

namespace {

// An empty name gets through: criar_local() accepts it and registrar() fills it in later, while
// alterar_local() refuses it. Lengths are checked after trimming.
DadosLocal limpos(const DadosLocal& d) {
  DadosLocal r{texto_util::aparar(d.nome), texto_util::aparar(d.endereco), texto_util::aparar(d.cnpj),
               texto_util::aparar(d.cliente)};
  for (auto* campo : {&r.nome, &r.endereco, &r.cnpj, &r.cliente})
    if (campo->size() > 300) throw ErroArmazem("Texto longo demais nos dados do local (até 300 caracteres).");
  return r;
}

}  // namespace

std::int64_t Armazem::criar_local(const DadosLocal& dados) {
  auto d = limpos(dados);
  return banco_->transacao([&](Conexao& c) {
    return c
        .executar(
            "INSERT INTO locais (nome, endereco, cnpj, cliente, criado_em) VALUES ($1, $2, $3, $4, $5) RETURNING id",
            {d.nome, d.endereco, d.cnpj, d.cliente, agora_s()})
        .linhas.at(0)
        .inteiro(0);
  });
}

void Armazem::alterar_local(std::int64_t id, const DadosLocal& dados) {
  auto d = limpos(dados);
  if (d.nome.empty()) throw ErroArmazem("O local precisa de um nome.");
  banco_->transacao([&](Conexao& c) {
    auto r = c.executar("UPDATE locais SET nome = $1, endereco = $2, cnpj = $3, cliente = $4 WHERE id = $5",
                        {d.nome, d.endereco, d.cnpj, d.cliente, id});
    if (r.afetadas == 0) throw ErroArmazem("Local não encontrado.");
  });
}

Json Armazem::locais(const std::string& filtro, std::size_t limite) {
  auto agora = agora_s();
  std::string padrao = "%";
  // Escapes the LIKE wildcards so that typed text is matched literally: "50%" becomes "%50\%%",
  // which finds names containing "50%". The backslash is escaped too, and the ESCAPE clause in the
  // query has to name that same character. An empty filter gives "%%", which matches every site.
  for (char ch : texto_util::minusculas(texto_util::aparar(filtro))) {
    if (ch == '%' || ch == '_' || ch == '\\') padrao += '\\';
    padrao += ch;
  }
  padrao += "%";
  return banco_->leitura([&](Conexao& c) {
    auto r = c.executar(
        "SELECT id, nome, cliente, endereco, CASE WHEN chave_hash IS NULL THEN 0 ELSE 1 END, ultimo_envio_em, intervalo_s, total, online, "
        "offline, versao_agente, hostname FROM locais "
        "WHERE LOWER(nome) LIKE $1 ESCAPE '\\' OR LOWER(cliente) LIKE $1 ESCAPE '\\' ORDER BY nome, id LIMIT $2",
        {padrao, static_cast<std::int64_t>(limite)});
    // Counts the whole table, whereas por_estado below covers just the rows that passed the filter
    // and the limit, so the two need not agree.
    auto total = c.executar("SELECT COUNT(*) FROM locais").linhas.at(0).inteiro(0);
    Json lista = Json::array();
    Json contagem = Json::object();
    for (const auto& l : r.linhas) {
      // The state is worked out at read time against one shared agora, so it is current even when
      // marcar_sem_contato() has not run yet.
      auto estado = detalhe::estado_local(l.inteiro(4) != 0, l.inteiro_opcional(5), l.inteiro(6), agora);
      contagem[estado] = contagem.value(estado, 0) + 1;
      lista.push_back({{"id", l.inteiro(0)},
                       {"nome", l.texto(1)},
                       {"cliente", l.texto(2)},
                       {"endereco", l.texto(3)},
                       {"estado", estado},
                       {"ultimo_envio_em", instante_ou_nulo(l.inteiro_opcional(5))},
                       {"intervalo_s", l.inteiro(6)},
                       {"total", l.inteiro(7)},
                       {"online", l.inteiro(8)},
                       {"offline", l.inteiro(9)},
                       {"versao_agente", l.texto(10)},
                       {"hostname", l.texto(11)}});
    }
    return Json{{"locais", lista}, {"total", total}, {"por_estado", contagem}, {"agora", agora}};
  });
}

std::optional<Json> Armazem::local(std::int64_t id) {
  auto agora = agora_s();
  return banco_->leitura([&](Conexao& c) -> std::optional<Json> {
    // Columns are read below by position, up to criado_em at 23, so a new column belongs at the
    // end; in the middle it would shift the later numbers.
    auto r = c.executar(
        "SELECT nome, endereco, cnpj, cliente, CASE WHEN chave_hash IS NULL THEN 0 ELSE 1 END, registrado_em, hostname, versao_agente, "
        "ultimo_envio_em, intervalo_s, status, total, online, offline, config, config_versao, config_aplicada, "
        "comando, comando_em, comando_por, comando_ok, comando_ok_em, doc_atualizado_em, criado_em "
        "FROM locais WHERE id = $1",
        {id});
    if (r.linhas.empty()) return std::nullopt;
    const auto& l = r.linhas[0];
    Json status = json_ou(l.opcional(10), Json::object());

    // Availability: today, and the last seven days put together.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> hoje, semana;
    auto dia_hoje = dia_de(agora);
    // Six days back plus today make seven days. A row maps device keys to [samples, online
    // samples], as receber_envio() writes them.
    auto dias = c.executar("SELECT dia, dados FROM disponibilidade WHERE local_id = $1 AND dia >= $2",
                           {id, dia_de(agora - 6 * 86400)});
    for (const auto& d : dias.linhas) {
      auto dados = json_ou(d.opcional(1), Json::object());
      if (!dados.is_object()) continue;
      for (auto it = dados.begin(); it != dados.end(); ++it) {
        if (!it->is_array() || it->size() != 2) continue;
        auto amostras = (*it)[0].is_number_integer() ? (*it)[0].get<std::int64_t>() : 0;
        auto certos = (*it)[1].is_number_integer() ? (*it)[1].get<std::int64_t>() : 0;
        auto& s = semana[it.key()];
        s.first += amostras;
        s.second += certos;
        if (d.texto(0) == dia_hoje) hoje[it.key()] = {amostras, certos};
      }
    }
    // Percentage with one decimal: 1430 good samples of 1440 give 1000 * 1430 / 1440 = 993.06,
    // rounded to 993, then 99.3. No samples give null rather than 0, which also avoids dividing by
    // zero.
    auto pct = [](const std::map<std::string, std::pair<std::int64_t, std::int64_t>>& m, const std::string& k) -> Json {
      auto it = m.find(k);
      if (it == m.end() || it->second.first == 0) return nullptr;
      return std::round(1000.0 * static_cast<double>(it->second.second) / static_cast<double>(it->second.first)) / 10.0;
    };

    // The devices of the last push, with the edits not yet acknowledged.
    auto alteracoes = c.executar(
        "SELECT id, chave, campos, criada_em, criada_por, estado, mensagem, resolvida_em FROM alteracoes "
        "WHERE local_id = $1 AND (estado = 'pendente' OR id IN (SELECT id FROM alteracoes WHERE local_id = $1 "
        "ORDER BY id DESC LIMIT 30)) ORDER BY id DESC",
        {id});
    Json lista_alteracoes = Json::array();
    // The query returns every pending edit, however old, plus the latest 30 in any state. emplace
    // keeps the first entry for a key, so a device shows its latest pending edit while older ones
    // stay in the list.
    std::map<std::string, Json> pendente_por_chave;
    for (const auto& a : alteracoes.linhas) {
      Json j = {{"id", a.inteiro(0)},
                {"chave", a.texto(1)},
                {"campos", json_ou(a.opcional(2), Json::object())},
                {"criada_em", a.inteiro(3)},
                {"criada_por", a.texto(4)},
                {"estado", a.texto(5)},
                {"mensagem", a.texto(6)},
                {"resolvida_em", instante_ou_nulo(a.inteiro_opcional(7))}};
      if (a.texto(5) == "pendente") pendente_por_chave.emplace(a.texto(1), j);  // the newest first
      lista_alteracoes.push_back(std::move(j));
    }

    Json dispositivos = Json::array(), canais = Json::array();
    if (status.contains("dispositivos") && status["dispositivos"].is_array())
      for (const auto& d : status["dispositivos"]) {
        if (!d.is_object()) continue;
        // Lowered because criar_alteracao() stores its keys in lower case; a key with capitals
        // would otherwise miss its pending edit.
        auto chave = texto_util::minusculas(texto(d, "chave"));
        Json linha = d;
        linha["chave"] = chave;
        linha["disponibilidade_hoje"] = pct(hoje, chave);
        linha["disponibilidade_7d"] = pct(semana, chave);
        // Having both fields marks a recorder channel. Channels carry no alteracao_pendente, in
        // line with criar_alteracao() refusing them.
        bool canal = d.contains("canal") && d.contains("gravador_ip");
        if (canal) {
          canais.push_back(std::move(linha));
        } else {
          auto p = pendente_por_chave.find(chave);
          linha["alteracao_pendente"] = p == pendente_por_chave.end() ? Json() : p->second;
          dispositivos.push_back(std::move(linha));
        }
      }

    auto eventos = c.executar(
        "SELECT id, em, tipo, chave, nome, ip, mensagem FROM eventos WHERE local_id = $1 ORDER BY id DESC LIMIT 50", {id});
    Json lista_eventos = Json::array();
    for (const auto& e : eventos.linhas)
      lista_eventos.push_back({{"id", e.inteiro(0)},
                               {"em", e.inteiro(1)},
                               {"tipo", e.texto(2)},
                               {"chave", e.texto(3)},
                               {"nome", e.texto(4)},
                               {"ip", e.texto(5)},
                               {"mensagem", e.texto(6)}});

    auto docs = c.executar(
        "SELECT id, recebido_em, tamanho FROM documentos WHERE local_id = $1 ORDER BY id DESC LIMIT 20", {id});
    Json lista_docs = Json::array();
    for (const auto& d : docs.linhas)
      lista_docs.push_back({{"id", d.inteiro(0)}, {"recebido_em", d.inteiro(1)}, {"tamanho", d.inteiro(2)}});

    bool registrado = l.inteiro(4) != 0;
    Json resultado = {
        {"id", id},
        {"nome", l.texto(0)},
        {"endereco", l.texto(1)},
        {"cnpj", l.texto(2)},
        {"cliente", l.texto(3)},
        {"estado", detalhe::estado_local(registrado, l.inteiro_opcional(8), l.inteiro(9), agora)},
        {"registrado", registrado},
        {"registrado_em", instante_ou_nulo(l.inteiro_opcional(5))},
        {"hostname", l.texto(6)},
        {"versao_agente", l.texto(7)},
        {"ultimo_envio_em", instante_ou_nulo(l.inteiro_opcional(8))},
        {"intervalo_s", l.inteiro(9)},
        {"criado_em", l.inteiro(23)},
        {"resumo", {{"total", l.inteiro(11)}, {"online", l.inteiro(12)}, {"offline", l.inteiro(13)}}},
        {"projeto", texto(status, "projeto")},
        {"gerado_em", texto(status, "gerado_em")},
        {"inventario_total", status.contains("inventario_total") ? status["inventario_total"] : Json()},
        {"disco", status.contains("disco") ? status["disco"] : Json()},
        {"dispositivos", dispositivos},
        {"canais", canais},
        {"eventos", lista_eventos},
        {"alteracoes", lista_alteracoes},
        {"config",
         {{"valores", json_ou(l.opcional(14), Json::object())},
          {"versao", l.inteiro(15)},
          {"aplicada", l.inteiro(16)},
          {"agente", status.contains("agente_config") ? status["agente_config"] : Json()}}},
        {"comando",
         {{"pendente", l.opcional(17) ? Json(l.texto(17)) : Json()},
          {"pedido_em", instante_ou_nulo(l.inteiro_opcional(18))},
          {"pedido_por", l.texto(19)},
          {"ultimo_ok", l.opcional(20) ? Json(l.texto(20)) : Json()},
          {"ultimo_ok_em", instante_ou_nulo(l.inteiro_opcional(21))}}},
        {"doc_atualizado_em", instante_ou_nulo(l.inteiro_opcional(22))},
        {"documentos", lista_docs},
        {"agora", agora},
    };
    return resultado;
  });
}

// ---- installation codes -----------------------------------------------------------------

CodigoEmitido Armazem::emitir_codigo(std::int64_t local_id, const std::string& criado_por) {
  // The code in clear exists in the returned value alone; the table keeps its hash, so a lost code
  // is replaced by issuing another. Earlier codes of the same site are not cancelled.
  CodigoEmitido e{cripto::novo_codigo(), local_id, agora_s() + opcoes_.validade_codigo_s};
  banco_->transacao([&](Conexao& c) {
    if (c.executar("SELECT id FROM locais WHERE id = $1", {local_id}).linhas.empty())
      throw ErroArmazem("Local não encontrado.");
    c.executar(
        "INSERT INTO codigos (codigo_hash, local_id, criado_em, expira_em, criado_por) VALUES ($1, $2, $3, $4, $5)",
        {cripto::sha256_hex(e.codigo), local_id, agora_s(), e.expira_em, criado_por});
  });
  return e;
}

Json Armazem::codigos() {
  auto agora = agora_s();
  return banco_->leitura([&](Conexao& c) {
    auto r = c.executar(
        "SELECT k.local_id, l.nome, k.criado_em, k.expira_em, k.criado_por, k.usado_em, k.usado_por FROM codigos k "
        "JOIN locais l ON l.id = k.local_id WHERE k.expira_em > $1 OR k.usado_em > $1 ORDER BY k.criado_em DESC LIMIT 200",
        {agora - 7 * 86400});
    Json lista = Json::array();
    for (const auto& l : r.linhas) {
      // Use is tested before expiry, as in registrar(): a code used in time and past its date by
      // now still reads "usado".
      std::string situacao = !l.nulo(5) ? "usado" : (l.inteiro(3) <= agora ? "expirado" : "válido");
      lista.push_back({{"local_id", l.inteiro(0)},
                       {"local", l.texto(1)},
                       {"criado_em", l.inteiro(2)},
                       {"expira_em", l.inteiro(3)},
                       {"criado_por", l.texto(4)},
                       {"usado_em", instante_ou_nulo(l.inteiro_opcional(5))},
                       {"usado_por", l.texto(6)},
                       {"situacao", situacao}});
    }
    return lista;
  });
}

// Exchanges a code for a site key in one transaction, so that spending the code and storing the
// key go together. Refusals come back as a situacao, not as exceptions, and an unknown code leaves
// Registro at its defaults. The code is hashed exactly as given, so any tidying of typed input has
// to come earlier.
Registro Armazem::registrar(const std::string& codigo, const std::string& hostname, const std::string& versao,
                            const std::string& nome_digitado) {
  auto agora = agora_s();
  return banco_->transacao([&](Conexao& c) {
    Registro reg;
    auto hash = cripto::sha256_hex(codigo);
    // On PostgreSQL the row lock makes a second request with the same code wait and then see
    // usado_em filled.
    auto r = c.executar(para_dialeto(c, "SELECT local_id, expira_em, usado_em FROM codigos WHERE codigo_hash = $1",
                                     " FOR UPDATE"),
                        {hash});
    if (r.linhas.empty()) return reg;
    if (!r.linhas[0].nulo(2)) {
      reg.situacao = SituacaoCodigo::usado;
      return reg;
    }
    if (r.linhas[0].inteiro(1) <= agora) {
      reg.situacao = SituacaoCodigo::expirado;
      return reg;
    }
    reg.local_id = r.linhas[0].inteiro(0);
    // Repeats the usado_em IS NULL test inside the write, so a code is spent once even where the
    // read took no lock. A count other than 1 means another request was first.
    auto usado = c.executar("UPDATE codigos SET usado_em = $1, usado_por = $2 WHERE codigo_hash = $3 AND usado_em IS NULL",
                            {agora, hostname, hash});
    if (usado.afetadas != 1) {
      reg.situacao = SituacaoCodigo::usado;
      return reg;
    }
    auto l = c.executar("SELECT nome, endereco, cnpj, cliente FROM locais WHERE id = $1", {reg.local_id});
    if (l.linhas.empty()) return Registro{};
    reg.nome = l.linhas[0].texto(0);
    // The name on record wins, then the typed one, then the hostname, then "Local", so a site does
    // not leave here nameless.
    if (reg.nome.empty()) reg.nome = texto_util::aparar(nome_digitado);
    if (reg.nome.empty()) reg.nome = hostname.empty() ? "Local" : hostname;
    // The database receives the hash alone, so this reply is the one chance to hand the key over.
    // Overwriting chave_hash also cuts off the PC registered before, whose key no longer matches.
    reg.chave = cripto::nova_chave_local(opcoes_.prefixo_chave);
    // A new PC for the site: its status starts over; events, availability, edits and
    // documents stay with the site.
    c.executar(
        "UPDATE locais SET chave_hash = $1, registrado_em = $2, hostname = $3, versao_agente = $4, nome = $5, "
        "ultimo_envio_em = NULL, sem_contato = 0, sem_contato_em = NULL, status = NULL, estados = NULL, total = 0, "
        "online = 0, offline = 0, config_aplicada = 0 WHERE id = $6",
        {cripto::sha256_hex(reg.chave), agora, hostname, versao, reg.nome, reg.local_id});
    reg.cliente = {{"nome", l.linhas[0].texto(0).empty() ? reg.nome : l.linhas[0].texto(0)},
                   {"endereco", l.linhas[0].texto(1)},
                   {"cnpj", l.linhas[0].texto(2)},
                   {"contato", l.linhas[0].texto(3)}};
    reg.situacao = SituacaoCodigo::aceito;
    return reg;
  });
}

// ---- the agent's calls ------------------------------------------------------------------

std::optional<std::int64_t> Armazem::local_da_chave(const std::string& chave) {
  // A wrong prefix or an overlong key is rejected without touching the database. Changing
  // prefixo_chave therefore shuts out sites registered under the old prefix until they register
  // again.
  if (!texto_util::comeca_com(chave, opcoes_.prefixo_chave) || chave.size() > 200) return std::nullopt;
  return banco_->leitura([&](Conexao& c) -> std::optional<std::int64_t> {
    auto r = c.executar("SELECT id FROM locais WHERE chave_hash = $1", {cripto::sha256_hex(chave)});
    if (r.linhas.empty()) return std::nullopt;
    return r.linhas[0].inteiro(0);
  });
}

// Handles one push in a single transaction: reads the old state, derives events and availability,
// settles acknowledgements, stores the push and builds the reply. Acknowledgements must be settled
// before pendentes is read, or edits just confirmed would go out again.
RespostaEnvio Armazem::receber_envio(std::int64_t local_id, const EnvioValido& envio) {
  auto agora = agora_s();
  auto dia = dia_de(agora);
  // Serialised and compressed before the transaction opens, which keeps the lock on the site row
  // short.
  auto bruto = compacto(envio.documento);
  auto comprimido = comprimir(bruto);
  return banco_->transacao([&](Conexao& c) {
    RespostaEnvio resposta;
    // The lock makes concurrent pushes of one site take turns; otherwise both could count from the
    // same old availability and lose a sample. PostgreSQL refuses a lock on the nullable side of a
    // LEFT JOIN, hence OF l.
    auto r = c.executar(
        para_dialeto(c,
                     "SELECT l.estados, l.sem_contato, l.comando, l.nome, l.config, l.config_versao, l.endereco, "
                     "l.cnpj, l.cliente, l.doc_atualizado_em, d.dados, l.intervalo_s FROM locais l "
                     "LEFT JOIN disponibilidade d ON d.local_id = l.id AND d.dia = $2 WHERE l.id = $1",
                     " FOR UPDATE OF l"),
        {local_id, dia});
    if (r.linhas.empty()) throw ErroArmazem("Local não encontrado.");
    const auto& l = r.linhas[0];

    // Events: each device's last known state against this push. An unknown state (a check
    // not yet made) keeps the last known one, so an agent's restart makes no events.
    Json antigos = json_ou(l.opcional(0), Json::object());
    // Built from nothing, so a device missing from this push loses its stored state without an
    // event and counts as unknown when it returns. An entry is [state, channel flag], the state
    // being 1, 0 or null.
    Json estados = Json::object();
    Json disponibilidade = json_ou(l.opcional(10), Json::object());
    if (!disponibilidade.is_object()) disponibilidade = Json::object();
    std::vector<Evento> eventos;
    std::int64_t online = 0, offline = 0;
    for (const auto& linha : envio.linhas) {
      Json anterior = antigos.is_object() && antigos.contains(linha.chave) && antigos[linha.chave].is_array() &&
                              !antigos[linha.chave].empty()
                          ? antigos[linha.chave][0]
                          : Json();
      Json agora_estado = linha.online ? Json(*linha.online ? 1 : 0) : anterior;
      estados[linha.chave] = Json::array({agora_estado, linha.canal ? 1 : 0});
      // A device with an unknown state counts in neither online nor offline and adds no sample, so
      // total can exceed the sum of the two.
      if (!linha.online) continue;
      (*linha.online ? online : offline)++;
      bool era_online = anterior.is_number_integer() && anterior.get<std::int64_t>() == 1;
      bool era_offline = anterior.is_number_integer() && anterior.get<std::int64_t>() == 0;
      // A missing earlier state is not offline, so a device first seen offline raises an event,
      // while one first seen online raises none. A device that stays offline raises one event, not
      // one per push.
      if (!*linha.online && !era_offline) {
        Evento e{linha.canal ? "canal_perdido" : "offline", linha.chave, linha.nome, linha.ip, ""};
        e.mensagem = linha.canal ? (linha.mensagem.empty() ? rotulo(linha) + ": canal sem vídeo/desconectado" : linha.mensagem)
                                 : rotulo(linha) + " parou de responder.";
        (void)era_online;
        eventos.push_back(std::move(e));
      } else if (*linha.online && era_offline) {
        eventos.push_back({linha.canal ? "canal_voltou" : "online", linha.chave, linha.nome, linha.ip,
                           rotulo(linha) + (linha.canal ? ": canal voltou." : " voltou a responder.")});
      }
      // Indexing a missing key creates a null, which fails the shape test below and so starts from
      // 0 and 0. From [10, 9], an offline sample gives [11, 9] and an online one [11, 10].
      auto& contagem = disponibilidade[linha.chave];
      std::int64_t amostras = 0, certos = 0;
      if (contagem.is_array() && contagem.size() == 2 && contagem[0].is_number_integer() && contagem[1].is_number_integer()) {
        amostras = contagem[0].get<std::int64_t>();
        certos = contagem[1].get<std::int64_t>();
      }
      contagem = Json::array({amostras + 1, certos + (*linha.online ? 1 : 0)});
    }
    // l still holds the flag from before this push; the UPDATE below clears it.
    if (l.inteiro(1) != 0) eventos.push_back({"contato_voltou", "", "", "", "O local voltou a enviar o status."});

    // Acknowledgements: only this site's pending edits; an id the hub does not know for
    // this site changes nothing and is said in the reply.
    for (auto id : envio.alteracoes_ok) {
      auto a = c.executar("SELECT estado FROM alteracoes WHERE id = $1 AND local_id = $2", {id, local_id});
      if (a.linhas.empty()) {
        resposta.avisos.push_back("alteração " + std::to_string(id) + " desconhecida neste local: ignorada");
        continue;
      }
      if (a.linhas[0].texto(0) != "pendente") continue;  // acknowledged before
      // Errors are looked up just for ids listed in alteracoes_ok: an entry turns the result into
      // "recusada" with its message. An id missing from alteracoes_ok stays pending even if it has
      // an error.
      auto erro = envio.alteracoes_erro.find(id);
      c.executar("UPDATE alteracoes SET estado = $1, mensagem = $2, resolvida_em = $3 WHERE id = $4",
                 {std::string(erro == envio.alteracoes_erro.end() ? "aplicada" : "recusada"),
                  erro == envio.alteracoes_erro.end() ? std::string() : erro->second, agora, id});
    }

    std::optional<std::string> comando = l.opcional(2);
    // The command counts as done when the agent names the same one; confirming a different command
    // leaves the pending one in place.
    bool comando_feito = comando && envio.comando_ok && *envio.comando_ok == *comando;
    auto intervalo = envio.intervalo.value_or(l.inteiro(11));
    // The deadline stored below is three times this value: 60 gives 180 s. A pushed 0 becomes 5
    // and gives 15 s, not a deadline that passes at once. A push without an interval keeps the
    // stored one.
    intervalo = std::clamp<std::int64_t>(intervalo, 5, 86400);

    c.executar(
        "INSERT INTO disponibilidade (local_id, dia, dados) VALUES ($1, $2, $3) "
        "ON CONFLICT (local_id, dia) DO UPDATE SET dados = excluded.dados",
        {local_id, dia, compacto(disponibilidade)});
    c.executar("INSERT INTO envios (local_id, recebido_em, tamanho, corpo) VALUES ($1, $2, $3, $4)",
               {local_id, agora, static_cast<std::int64_t>(bruto.size()), comprimido});
    Json documento = envio.documento;
    // An empty version, or -1 for config_aplicada, stands for a push that did not say, and the
    // CASE then keeps the stored value. The CASTs give PostgreSQL a definite parameter type.
    // sem_contato_em is the moment after which marcar_sem_contato() reports the site.
    c.executar(
        "UPDATE locais SET status = $1, estados = $2, ultimo_envio_em = $3, intervalo_s = $4, sem_contato = 0, "
        "sem_contato_em = $5, total = $6, online = $7, offline = $8, "
        "versao_agente = CASE WHEN CAST($9 AS TEXT) = '' THEN versao_agente ELSE CAST($9 AS TEXT) END, "
        "config_aplicada = CASE WHEN CAST($10 AS BIGINT) < 0 THEN config_aplicada ELSE CAST($10 AS BIGINT) END "
        "WHERE id = $11",
        {compacto(documento), compacto(estados), agora, intervalo, agora + 3 * intervalo,
         static_cast<std::int64_t>(envio.linhas.size()), online, offline, envio.versao,
         envio.config_aplicada.value_or(-1), local_id});
    if (comando_feito)
      c.executar(
          "UPDATE locais SET comando = NULL, comando_ok = $1, comando_ok_em = $2 WHERE id = $3 AND comando = $1",
          {*comando, agora, local_id});
    for (const auto& e : eventos) inserir_evento(c, local_id, agora, e, opcoes_.alertas);

    // The reply.
    Json hub = Json::object();
    Json lista = Json::array();
    // Oldest first, so edits to one device leave in the order they were made. Unacknowledged ones
    // are repeated in later replies, and any beyond the limit wait for earlier ones to be settled.
    auto pendentes = c.executar(
        "SELECT id, chave, campos FROM alteracoes WHERE local_id = $1 AND estado = 'pendente' ORDER BY id LIMIT $2",
        {local_id, static_cast<std::int64_t>(ALTERACOES_POR_RESPOSTA)});
    for (const auto& p : pendentes.linhas)
      lista.push_back({{"id", p.inteiro(0)}, {"chave", p.texto(1)}, {"campos", json_ou(p.opcional(2), Json::object())}});
    hub["alteracoes"] = lista;
    hub["doc_atualizado_em"] = l.nulo(9) ? Json() : Json(texto_de_instante(l.inteiro(9)));
    // Version 0 means no config was set. From 1 on the config goes out with every reply, whether
    // the agent has applied it or not.
    if (l.inteiro(5) > 0) {
      hub["config"] = json_ou(l.opcional(4), Json::object());
      hub["config_versao"] = l.inteiro(5);
    }
    Json dados = {{"nome", l.texto(3)}, {"endereco", l.texto(6)}, {"cnpj", l.texto(7)}, {"cliente", l.texto(8)}};
    hub["local"] = dados;
    if (comando && !comando_feito) hub["comando"] = *comando;
    resposta.hub = std::move(hub);
    return resposta;
  });
}

// The file is written before its row, and a failed transaction removes it again. Files of dropped
// rows are deleted after the transaction has returned, so a rollback cannot leave a row whose file
// is already gone.
std::int64_t Armazem::guardar_documento(std::int64_t local_id, const std::string& pdf) {
  auto pasta = opcoes_.pasta_documentos / std::to_string(local_id);
  std::error_code ec;
  fs::create_directories(pasta, ec);
  auto nome = std::to_string(agora_s()) + "-" + cripto::token(9) + ".pdf";
  auto arquivo = pasta / nome;
  if (!gravar_texto_atomico(arquivo, pdf))
    throw ErroArmazem("Não foi possível gravar o documento em " + utf8_caminho(pasta) + ".");
  std::vector<std::string> apagar;
  try {
    auto id = banco_->transacao([&](Conexao& c) {
      // Starts the list afresh, should transacao() run this function more than once.
      apagar.clear();
      if (c.executar("SELECT id FROM locais WHERE id = $1", {local_id}).linhas.empty())
        throw ErroArmazem("Local não encontrado.");
      auto agora = agora_s();
      auto novo = c.executar(
                       "INSERT INTO documentos (local_id, recebido_em, tamanho, arquivo, sha256) "
                       "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                       {local_id, agora, static_cast<std::int64_t>(pdf.size()), nome, cripto::sha256_hex(pdf)})
                      .linhas.at(0)
                      .inteiro(0);
      c.executar("UPDATE locais SET doc_atualizado_em = $1 WHERE id = $2", {agora, local_id});
      auto antigos = c.executar("SELECT id, arquivo FROM documentos WHERE local_id = $1 ORDER BY id DESC", {local_id});
      // Rows come newest first, so the front is kept: with a limit of 3 and 5 rows, indexes 3 and
      // 4 go, the two oldest. max() keeps the document just added even with a limit of 0.
      for (std::size_t i = static_cast<std::size_t>(std::max(1, opcoes_.documentos_por_local)); i < antigos.linhas.size(); ++i) {
        c.executar("DELETE FROM documentos WHERE id = $1", {antigos.linhas[i].inteiro(0)});
        apagar.push_back(antigos.linhas[i].texto(1));
      }
      return novo;
    });
    // A failed removal is ignored and leaves an orphan file. Names with a slash or ".." are passed
    // over, since they could point outside the site's folder.
    for (const auto& a : apagar)
      if (a.find('/') == std::string::npos && a.find("..") == std::string::npos) fs::remove(pasta / a, ec);
    return id;
  } catch (...) {
    fs::remove(arquivo, ec);
    throw;
  }
}

// Without an id this gives the newest document. With one, local_id must still match, so another
// site's document is not found. The path is returned without checking that the file is still on
// disk.
std::optional<Documento> Armazem::documento(std::int64_t local_id, std::optional<std::int64_t> id) {
  return banco_->leitura([&](Conexao& c) -> std::optional<Documento> {
    std::string sql =
        "SELECT d.id, d.recebido_em, d.tamanho, d.arquivo, l.nome FROM documentos d JOIN locais l ON l.id = d.local_id "
        "WHERE d.local_id = $1";
    std::vector<Valor> p{local_id};
    if (id) {
      sql += " AND d.id = $2";
      p.push_back(*id);
    }
    auto r = c.executar(sql + " ORDER BY d.id DESC LIMIT 1", p);
    if (r.linhas.empty()) return std::nullopt;
    const auto& l = r.linhas[0];
    auto arquivo = l.texto(3);
    if (arquivo.empty() || arquivo.find('/') != std::string::npos || arquivo.find("..") != std::string::npos)
      return std::nullopt;
    return Documento{l.inteiro(0), l.inteiro(1), l.inteiro(2),
                     opcoes_.pasta_documentos / std::to_string(local_id) / arquivo, l.texto(4)};
  });
}

// ---- what the dashboard sends -----------------------------------------------------------

std::int64_t Armazem::criar_alteracao(std::int64_t local_id, const std::string& chave, const Json& campos,
                                      const std::string& por) {
  // Stores an edit as pending; it reaches the agent in the reply to a push and is settled by
  // receber_envio(). Several edits for one device may wait side by side under their own ids.
  auto k = texto_util::minusculas(texto_util::aparar(chave));
  if (!campos.is_object() || campos.empty()) throw ErroArmazem("Nada a alterar.");
  Json limpos = Json::object();
  for (auto it = campos.begin(); it != campos.end(); ++it) {
    if (!CAMPOS_ALTERACAO.count(it.key())) throw ErroArmazem("Campo que não se altera pelo hub: " + texto_util::cortar_utf8(it.key(), 40) + ".");
    if (!it->is_string() && !it->is_null()) throw ErroArmazem("O campo " + it.key() + " deve ser um texto.");
    // null and blank text both become an empty string, which is stored and sent as the new value.
    // A field left out of campos is not sent.
    auto v = it->is_string() ? texto_util::aparar(it->get<std::string>()) : std::string();
    auto limite = it.key() == "observacao" ? TAMANHO_OBSERVACAO : TAMANHO_CAMPO;
    if (texto_util::tamanho_utf8(v) > limite)
      throw ErroArmazem("O campo " + it.key() + " aceita até " + std::to_string(limite) + " caracteres.");
    limpos[it.key()] = v;
  }
  return banco_->transacao([&](Conexao& c) {
    auto r = c.executar("SELECT estados FROM locais WHERE id = $1", {local_id});
    if (r.linhas.empty()) throw ErroArmazem("Local não encontrado.");
    // estados lists the devices of the last push. A key that is missing, or whose second value is
    // 1 (a channel), is refused, so a site that has not pushed since registering accepts no edits.
    auto estados = json_ou(r.linhas[0].opcional(0), Json::object());
    if (!estados.is_object() || !estados.contains(k) || !estados[k].is_array() || estados[k].size() < 2 ||
        estados[k][1] == 1)
      throw ErroArmazem("Equipamento não encontrado no último status deste local.");
    return c
        .executar(
            "INSERT INTO alteracoes (local_id, chave, campos, criada_em, criada_por) VALUES ($1, $2, $3, $4, $5) "
            "RETURNING id",
            {local_id, k, compacto(limpos), agora_s(), por})
        .linhas.at(0)
        .inteiro(0);
  });
}

// A site has one command slot: a new request replaces one still waiting. The command goes out in
// replies to pushes until receber_envio() sees it confirmed.
void Armazem::pedir_comando(std::int64_t local_id, const std::string& comando, const std::string& por) {
  if (comando != "inventario" && comando != "reiniciar") throw ErroArmazem("Comando desconhecido.");
  banco_->transacao([&](Conexao& c) {
    auto r = c.executar("UPDATE locais SET comando = $1, comando_em = $2, comando_por = $3 WHERE id = $4",
                        {comando, agora_s(), por, local_id});
    if (r.afetadas == 0) throw ErroArmazem("Local não encontrado.");
  });
}

// Replaces the whole stored config; settings left out are not merged in from the old one. The new
// version exceeds both numbers on record: with 2 set and 5 reported as applied, the result is 6.
std::int64_t Armazem::definir_config(std::int64_t local_id, const Json& config) {
  auto valores = validar_config(config);
  return banco_->transacao([&](Conexao& c) {
    auto r = c.executar("SELECT config_versao, config_aplicada FROM locais WHERE id = $1", {local_id});
    if (r.linhas.empty()) throw ErroArmazem("Local não encontrado.");
    // Past what the agent says it applied, too: a PC paired before may hold a higher version.
    auto versao = std::max(r.linhas[0].inteiro(0), r.linhas[0].inteiro(1)) + 1;
    c.executar("UPDATE locais SET config = $1, config_versao = $2 WHERE id = $3", {compacto(valores), versao, local_id});
    return versao;
  });
}

// ---- background work --------------------------------------------------------------------

int Armazem::marcar_sem_contato() {
  // The UPDATE finds and marks overdue sites in one step, and RETURNING hands back just those
  // rows. As sem_contato = 0 is part of the filter, one silence raises one event until a push or a
  // new registration clears the flag.
  auto agora = agora_s();
  return banco_->transacao([&](Conexao& c) {
    auto r = c.executar(
        "UPDATE locais SET sem_contato = 1 WHERE sem_contato = 0 AND sem_contato_em IS NOT NULL AND sem_contato_em < $1 "
        "AND chave_hash IS NOT NULL RETURNING id, intervalo_s",
        {agora});
    for (const auto& l : r.linhas) {
      // An interval of 60 s gives 3 * 60 / 60 = 3 minutes; 5 s gives 15 / 60 = 0, which is raised
      // to 1.
      auto minutos = std::max<std::int64_t>(1, 3 * l.inteiro(1) / 60);
      inserir_evento(c, l.inteiro(0), agora,
                     {"sem_contato", "", "", "",
                      "Nenhum status recebido há mais de " + std::to_string(minutos) + " min (três intervalos)."},
                     opcoes_.alertas);
    }
    return static_cast<int>(r.linhas.size());
  });
}

// Claims up to n due alerts by setting them to ALERTA_TOMADO and moving alerta_em 300 s ahead. The
// caller sends them and reports the outcome through concluir_alerta(). Without that report the
// claim lapses and the alert is handed out again, so a receiver may see the same id twice.
std::vector<Alerta> Armazem::tomar_alertas(std::size_t n) {
  auto agora = agora_s();
  return banco_->transacao([&](Conexao& c) {
    // The conditions stand twice: the subquery chooses rows, and PostgreSQL checks the outer test
    // again after waiting for another process's lock, so a row claimed in the meantime is dropped.
    auto r = c.executar(
        "UPDATE eventos SET alerta = $1, alerta_em = $2 WHERE id IN (SELECT id FROM eventos WHERE alerta IN ($3, $1) "
        "AND alerta_em <= $4 ORDER BY id LIMIT $5) AND alerta IN ($3, $1) AND alerta_em <= $4 "
        "RETURNING id, local_id, em, tipo, chave, nome, ip, mensagem, alerta_tentativas",
        {std::int64_t{ALERTA_TOMADO}, agora + PRAZO_ALERTA_TOMADO, std::int64_t{ALERTA_PENDENTE}, agora,
         static_cast<std::int64_t>(n)});
    std::vector<Alerta> lista;
    for (const auto& l : r.linhas) {
      auto local = c.executar("SELECT nome, cliente FROM locais WHERE id = $1", {l.inteiro(1)});
      Json corpo = {{"evento", l.texto(3)},
                    {"id", l.inteiro(0)},
                    {"em", texto_de_instante(l.inteiro(2))},
                    {"local", {{"id", l.inteiro(1)},
                               {"nome", local.linhas.empty() ? "" : local.linhas[0].texto(0)},
                               {"cliente", local.linhas.empty() ? "" : local.linhas[0].texto(1)}}},
                    {"mensagem", l.texto(7)}};
      if (!l.texto(4).empty()) corpo["dispositivo"] = {{"chave", l.texto(4)}, {"nome", l.texto(5)}, {"ip", l.texto(6)}};
      lista.push_back({l.inteiro(0), std::move(corpo), static_cast<int>(l.inteiro(8))});
    }
    // RETURNING promises no order, even though the subquery sorts; this restores oldest first.
    std::sort(lista.begin(), lista.end(), [](const Alerta& a, const Alerta& b) { return a.id < b.id; });
    return lista;
  });
}

// Settles a claimed alert, taking the number of tries from the caller. After a failure the wait
// doubles: tentativas 1 gives 30 << 1 = 60 s, then 120, 240 and 480 for 4, and 5 gives up for
// good. Going back to ALERTA_PENDENTE with a later alerta_em is what hides the alert until then.
void Armazem::concluir_alerta(std::int64_t id, bool enviado, int tentativas) {
  auto agora = agora_s();
  banco_->transacao([&](Conexao& c) {
    if (enviado) {
      c.executar("UPDATE eventos SET alerta = $1, alerta_tentativas = $2 WHERE id = $3",
                 {std::int64_t{ALERTA_ENVIADO}, std::int64_t{tentativas}, id});
    } else if (tentativas >= TENTATIVAS_ALERTA) {
      c.executar("UPDATE eventos SET alerta = $1, alerta_tentativas = $2 WHERE id = $3",
                 {std::int64_t{ALERTA_DESISTIU}, std::int64_t{tentativas}, id});
    } else {
      c.executar("UPDATE eventos SET alerta = $1, alerta_tentativas = $2, alerta_em = $3 WHERE id = $4",
                 {std::int64_t{ALERTA_PENDENTE}, std::int64_t{tentativas}, agora + (Segundos{30} << tentativas), id});
    }
  });
}

void Armazem::limpar() {
  auto agora = agora_s();
  // Raw pushes in batches, so no transaction holds a lock for long.
  for (;;) {
    auto apagados = banco_->transacao([&](Conexao& c) {
      return c
          .executar("DELETE FROM envios WHERE id IN (SELECT id FROM envios WHERE recebido_em < $1 ORDER BY id LIMIT 5000)",
                    {agora - opcoes_.retencao_envios_s})
          .afetadas;
    });
    // A batch below 5000 means no old push was left, so 12000 rows take rounds of 5000, 5000 and
    // 2000.
    if (apagados < 5000) break;
  }
  banco_->transacao([&](Conexao& c) {
    c.executar("DELETE FROM sessoes WHERE expira_em <= $1", {agora});
    // Keeps the current and the previous window: during window 100, rows below 99 go. bloqueado()
    // reads just the current one.
    c.executar("DELETE FROM tentativas WHERE janela < $1", {agora / std::max<Segundos>(1, opcoes_.janela_tentativas_s) - 1});
    // A used code goes once both its expiry and its use are more than 30 days past.
    c.executar("DELETE FROM codigos WHERE expira_em < $1 AND (usado_em IS NULL OR usado_em < $1)", {agora - 30 * 86400});
  });
}

// Newest first. A push that cannot be unpacked or parsed is still listed, with a null corpo, so
// one damaged row does not hide the rest. A negative stored size is read as 0.
std::vector<Json> Armazem::envios_brutos(std::int64_t local_id, std::size_t limite) {
  return banco_->leitura([&](Conexao& c) {
    auto r = c.executar("SELECT recebido_em, tamanho, corpo FROM envios WHERE local_id = $1 ORDER BY id DESC LIMIT $2",
                        {local_id, static_cast<std::int64_t>(limite)});
    std::vector<Json> lista;
    for (const auto& l : r.linhas) {
      auto texto_bruto = descomprimir(l.texto(2), static_cast<std::size_t>(std::max<std::int64_t>(0, l.inteiro(1))));
      auto j = texto_bruto ? ler_json_texto(*texto_bruto) : std::nullopt;
      lista.push_back({{"recebido_em", l.inteiro(0)}, {"corpo", j ? *j : Json()}});
    }
    return lista;
  });
}

}  // namespace oskel::central
