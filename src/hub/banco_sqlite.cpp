// SQLite: one file in WAL mode, so the dashboard reads while a push writes; statements kept
// prepared per connection.
#include <sqlite3.h>

#include <map>

#include "hub/banco.hpp"

namespace oskel::central::detalhe {

namespace {

// Owns one database handle and the statements compiled on it. SQLITE_OPEN_NOMUTEX leaves locking
// to the user of the object: two threads must not use the same connection at once.
class ConexaoSqlite final : public Conexao {
 public:
  explicit ConexaoSqlite(const std::string& caminho) {
    int rc = sqlite3_open_v2(caminho.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // A failed opening usually still leaves a handle, which carries the message and has to be
      // closed; without one the text comes from the code alone, and closing null does nothing.
      std::string motivo = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw ErroBanco("Não foi possível abrir o banco SQLite " + caminho + ": " + motivo);
    }
    // Without extended codes falhar would see only the general constraint error and could not
    // recognise a duplicate key.
    sqlite3_extended_result_codes(db_, 1);
    // Waits for another process's write instead of failing at once.
    sqlite3_busy_timeout(db_, 15000);
    // foreign_keys belongs to the connection, not to the file, so it is set at each opening. The
    // busy timeout is already in force, as the change to WAL may itself have to wait for a lock.
    executar_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~ConexaoSqlite() override {
    // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
    // ones.
    for (auto& [sql, st] : preparados_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  Dialeto dialeto() const override { return Dialeto::sqlite; }

  // A cached statement still carries its last run: it must be reset before it accepts new
  // bindings, and clearing them keeps an old value from filling a parameter that is not given this
  // time. Rows are copied out, so the result does not depend on the statement.
  Resultado executar(std::string_view sql, const std::vector<Valor>& parametros) override {
    sqlite3_stmt* st = preparar(sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < parametros.size(); ++i) {
      // SQLite numbers parameters from 1, the vector from 0.
      int n = static_cast<int>(i + 1);
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              return sqlite3_bind_null(st, n);
            else if constexpr (std::is_same_v<T, std::int64_t>)
              return sqlite3_bind_int64(st, n, v);
            else if constexpr (std::is_same_v<T, double>)
              return sqlite3_bind_double(st, n, v);
            else if constexpr (std::is_same_v<T, std::string>)
              return sqlite3_bind_text64(st, n, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
              return sqlite3_bind_blob64(st, n, v.dados.data(), v.dados.size(), SQLITE_TRANSIENT);
          },
          parametros[i]);
      if (rc != SQLITE_OK) falhar(rc, "parâmetro");
    }
    Resultado r;
    int colunas = sqlite3_column_count(st);
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Ends the failed run so that the cached statement does not stay active; rc was saved
        // beforehand for falhar.
        sqlite3_reset(st);
        falhar(rc, "consulta");
      }
      std::vector<std::optional<std::string>> celulas;
      celulas.reserve(static_cast<std::size_t>(colunas));
      for (int c = 0; c < colunas; ++c) {
        // Read before sqlite3_column_text, which may convert the value. Integers and reals take
        // the text branch, so 42 arrives as "42", the same text form that the PostgreSQL
        // connection returns.
        int tipo = sqlite3_column_type(st, c);
        if (tipo == SQLITE_NULL) {
          celulas.emplace_back();
        } else if (tipo == SQLITE_BLOB) {
          auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
          // The length is asked for after the pointer, so it measures that same form. An empty
          // blob has a null pointer and becomes an empty string, distinct from the empty optional
          // used for NULL.
          celulas.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        } else {
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          celulas.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      r.linhas.emplace_back(std::move(celulas));
    }
    r.afetadas = sqlite3_changes64(db_);
    sqlite3_reset(st);
    return r;
  }

  void executar_script(std::string_view sql) override {
    char* erro = nullptr;
    std::string s(sql);
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &erro);
    std::string motivo = erro ? erro : "";
    // SQLite allocated the message, so SQLite frees it, after the copy and before falhar throws.
    sqlite3_free(erro);
    if (rc != SQLITE_OK) falhar(rc, motivo.empty() ? "script" : motivo);
  }

  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not midway, when a transaction that began by reading tries to write.
  void comecar(bool escrita) override { executar(escrita ? "BEGIN IMMEDIATE" : "BEGIN", {}); }
  void confirmar() override { executar("COMMIT", {}); }
  void desfazer() noexcept override {
    // Autocommit is off only inside a transaction, and SQLite may already have rolled back by
    // itself after an error. sqlite3_exec is called directly because executar can throw.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // The key is the SQL as the caller wrote it, while SQLite compiles the form returned by
  // marcadores_sqlite. A failed compilation throws before anything is cached.
  sqlite3_stmt* preparar(std::string_view sql) {
    std::string chave(sql);
    if (auto it = preparados_.find(chave); it != preparados_.end()) return it->second;
    auto convertido = marcadores_sqlite(sql);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, convertido.c_str(), static_cast<int>(convertido.size()), SQLITE_PREPARE_PERSISTENT,
                                &st, nullptr);
    if (rc != SQLITE_OK) falhar(rc, "preparar");
    preparados_.emplace(std::move(chave), st);
    return st;
  }

  [[noreturn]] void falhar(int rc, const std::string& onde) {
    std::string msg = "SQLite (" + onde + "): " + sqlite3_errmsg(db_);
    // The low byte of an extended code is its general code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY. Duplicates are compared with the whole rc, since a foreign key
    // failure shares the same low byte.
    int base = rc & 0xff;
    if (base == SQLITE_BUSY || base == SQLITE_LOCKED) throw ErroConcorrencia(msg);
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) throw ErroDuplicado(msg);
    throw ErroBanco(msg);
  }

  sqlite3* db_ = nullptr;
  // Owns the statements: they live until the destructor finalizes them.
  std::map<std::string, sqlite3_stmt*, std::less<>> preparados_;
};

}  // namespace

std::unique_ptr<Conexao> abrir_sqlite(const std::string& caminho) { return std::make_unique<ConexaoSqlite>(caminho); }

}  // namespace oskel::central::detalhe
