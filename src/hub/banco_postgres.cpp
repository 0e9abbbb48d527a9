// PostgreSQL through libpq: statements prepared once per connection, parameters as text
// (bytes in binary), a lost connection reopened at the next use.
#include <libpq-fe.h>

#include <map>

#include "hub/banco.hpp"

namespace oskel::central::detalhe {

namespace {

constexpr unsigned OID_BYTEA = 17;

// Accepts either case, so 'b' and 'B' both give 11; a character that is not a hex digit gives -1.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// BYTEA in text form: "\x" and two hex digits per byte.
std::string de_hex(const char* p, std::size_t n) {
  // Text without the prefix comes back as it is. Otherwise the loop starts after the prefix and
  // turns each pair into one byte: \x4a6b has n = 6, reserves two bytes and yields 74 and 107, the
  // text "Jk".
  std::string r;
  if (n < 2 || p[0] != '\\' || p[1] != 'x') return std::string(p, n);
  r.reserve((n - 2) / 2);
  for (std::size_t i = 2; i + 1 < n; i += 2) r += static_cast<char>(hex(p[i]) * 16 + hex(p[i + 1]));
  return r;
}

// Holds one libpq connection and the names of the statements prepared on it. Those names exist
// only within one server session, so pg_ and preparados_ must be renewed together, as reconectar
// does. After a failed reopening pg_ is null; PQstatus reports a null handle as bad, so the next
// use tries again.
class ConexaoPostgres final : public Conexao {
 public:
  explicit ConexaoPostgres(std::string conexao) : conexao_(std::move(conexao)) { conectar(); }
  ~ConexaoPostgres() override {
    if (pg_) PQfinish(pg_);
  }

  Dialeto dialeto() const override { return Dialeto::postgresql; }

  // Values travel apart from the SQL text, so a parameter is not parsed as SQL. The connection is
  // checked first because reconectar empties preparados_, and nome refers to an entry of that map.
  Resultado executar(std::string_view sql, const std::vector<Valor>& parametros) override {
    if (PQstatus(pg_) != CONNECTION_OK) reconectar();
    const std::string& nome = preparar(sql, parametros);
    // Sized up front and not grown afterwards: valores keeps pointers into these strings, and a
    // reallocation would leave them dangling.
    std::vector<std::string> textos(parametros.size());
    std::vector<const char*> valores(parametros.size(), nullptr);
    std::vector<int> tamanhos(parametros.size(), 0), formatos(parametros.size(), 0);
    for (std::size_t i = 0; i < parametros.size(); ++i) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
              // The entry in valores stays nullptr, which libpq sends as SQL NULL. An empty string
              // still gets a pointer, with length 0, so the two remain distinct.
              return;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              textos[i] = std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
              textos[i] = std::to_string(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
              textos[i] = v;
            } else {
              textos[i] = v.dados;
              // In binary format libpq goes by the length in tamanhos, so the bytes may contain
              // zeros; a text parameter ends at its first zero.
              formatos[i] = 1;
            }
            valores[i] = textos[i].c_str();
            tamanhos[i] = static_cast<int>(textos[i].size());
          },
          parametros[i]);
    }
    PGresult* res = PQexecPrepared(pg_, nome.c_str(), static_cast<int>(parametros.size()), valores.data(),
                                   tamanhos.data(), formatos.data(), 0);
    return ler(res);
  }

  // Bypasses the prepared statements, so the text may hold several statements separated by
  // semicolons. The copy supplies the ending zero that PQexec needs and a string_view may lack.
  void executar_script(std::string_view sql) override {
    if (PQstatus(pg_) != CONNECTION_OK) reconectar();
    std::string s(sql);
    ler(PQexec(pg_, s.c_str()));
  }

  void comecar(bool) override { executar_script("BEGIN"); }
  void confirmar() override { executar_script("COMMIT"); }
  // Being noexcept, it calls PQexec directly: executar_script may reconnect and throw. A dead
  // connection or an idle one has no transaction left to undo.
  void desfazer() noexcept override {
    if (pg_ && PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) != PQTRANS_IDLE) PQclear(PQexec(pg_, "ROLLBACK"));
  }

 private:
  void conectar() {
    pg_ = PQconnectdb(conexao_.c_str());
    if (PQstatus(pg_) != CONNECTION_OK) {
      // The message belongs to the handle, so it is copied before PQfinish. The handle must be
      // released here because the destructor does not run when the constructor throws.
      std::string motivo = PQerrorMessage(pg_);
      while (!motivo.empty() && (motivo.back() == '\n' || motivo.back() == ' ')) motivo.pop_back();
      PQfinish(pg_);
      pg_ = nullptr;
      throw ErroBanco("Não foi possível conectar ao PostgreSQL: " + motivo);
    }
    // "relation already exists, skipping" and the like are not for the hub's log.
    PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  }

  // PQreset opens a new server session, where the earlier prepared statements no longer exist;
  // clearing the map makes preparar create them again. If the reset fails, the handle is dropped
  // and conectar makes one more attempt, which throws on failure.
  void reconectar() {
    preparados_.clear();
    if (pg_) PQreset(pg_);
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      if (pg_) PQfinish(pg_);
      pg_ = nullptr;
      conectar();
    }
  }

  // With two statements cached the next is named q3; entries leave the map only all together, so a
  // name does not repeat within a session. Insertions into a std::map keep references valid, so
  // the returned one holds until reconectar.
  const std::string& preparar(std::string_view sql, const std::vector<Valor>& parametros) {
    std::string chave(sql);
    if (auto it = preparados_.find(chave); it != preparados_.end()) return it->second;
    std::string nome = "q" + std::to_string(preparados_.size() + 1);
    // Type 0 lets the server infer the type from the SQL; only bytes are declared. The SQL text
    // alone is the cache key, so the types of its first use hold for later calls.
    std::vector<unsigned> tipos(parametros.size(), 0);
    for (std::size_t i = 0; i < parametros.size(); ++i)
      if (std::holds_alternative<Bytes>(parametros[i])) tipos[i] = OID_BYTEA;
    ler(PQprepare(pg_, nome.c_str(), chave.c_str(), static_cast<int>(tipos.size()), tipos.data()));
    return preparados_.emplace(std::move(chave), std::move(nome)).first->second;
  }

  // Takes over res: callers must not clear or read it afterwards. A null result, which libpq gives
  // when it has no memory for one or could not send the command, counts as a failure and takes its
  // message from the connection.
  Resultado ler(PGresult* res) {
    auto estado = PQresultStatus(res);
    if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
      // The primary message only: the detail may quote a row's values.
      const char* primaria = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
      const char* codigo = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      std::string msg = "PostgreSQL: " + std::string(primaria ? primaria : PQerrorMessage(pg_));
      // Copied, like the message, because both fields point into res and would dangle after
      // PQclear.
      std::string sqlstate = codigo ? codigo : "";
      PQclear(res);
      if (sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03") throw ErroConcorrencia(msg);
      if (sqlstate == "23505") throw ErroDuplicado(msg);
      // A connection that died mid-statement is reopened at the next use.
      throw ErroBanco(msg);
    }
    Resultado r;
    int linhas = PQntuples(res), colunas = PQnfields(res);
    r.linhas.reserve(static_cast<std::size_t>(linhas));
    for (int l = 0; l < linhas; ++l) {
      std::vector<std::optional<std::string>> celulas;
      celulas.reserve(static_cast<std::size_t>(colunas));
      for (int c = 0; c < colunas; ++c) {
        if (PQgetisnull(res, l, c)) {
          celulas.emplace_back();
          continue;
        }
        const char* v = PQgetvalue(res, l, c);
        auto n = static_cast<std::size_t>(PQgetlength(res, l, c));
        celulas.emplace_back(PQftype(res, c) == OID_BYTEA ? de_hex(v, n) : std::string(v, n));
      }
      r.linhas.emplace_back(std::move(celulas));
    }
    const char* tuplas = PQcmdTuples(res);
    // Commands without a row count, such as BEGIN, give an empty text, on which std::stoll would
    // throw; they report 0.
    r.afetadas = (tuplas && *tuplas) ? std::stoll(tuplas) : 0;
    PQclear(res);
    return r;
  }

  std::string conexao_;
  PGconn* pg_ = nullptr;
  // SQL text to server-side name, valid only for the current session of pg_.
  std::map<std::string, std::string, std::less<>> preparados_;
};

}  // namespace

std::unique_ptr<Conexao> abrir_postgres(const std::string& conexao) { return std::make_unique<ConexaoPostgres>(conexao); }

}  // namespace oskel::central::detalhe
