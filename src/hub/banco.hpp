#pragma once
// The hub's two databases behind one small SQL interface: SQLite (one file, WAL) for one
// machine, PostgreSQL for a company that runs several hub processes on one database. The
// storage (armazem) writes one SQL text for both: placeholders $1..$n, integers for times
// and flags, ON CONFLICT and RETURNING, which both understand; what differs (identity
// columns, byte columns, row locks) comes from the dialect.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace oskel::central {

// Any database failure; the text says what and where, never a parameter's value.
class ErroBanco : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A write that met another one (a deadlock, a lock not had in time): worth one more try.
class ErroConcorrencia : public ErroBanco {
 public:
  using ErroBanco::ErroBanco;
};

// A row that a unique key already holds (an account name taken, say).
class ErroDuplicado : public ErroBanco {
 public:
  using ErroBanco::ErroBanco;
};

enum class Dialeto { sqlite, postgresql };

// Raw bytes, as opposed to text (BLOB / BYTEA).
struct Bytes {
  std::string dados;
};
using Valor = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

// One row; every cell as text (bytes as their raw value), nothing for NULL.
class Linha {
 public:
  explicit Linha(std::vector<std::optional<std::string>> celulas) : celulas_(std::move(celulas)) {}
  bool nulo(std::size_t i) const { return !celulas_.at(i).has_value(); }
  std::string texto(std::size_t i) const { return celulas_.at(i).value_or(""); }
  std::optional<std::string> opcional(std::size_t i) const { return celulas_.at(i); }
  // A whole number; 0 for NULL (or text that is not one).
  std::int64_t inteiro(std::size_t i) const;
  std::optional<std::int64_t> inteiro_opcional(std::size_t i) const;
  std::size_t tamanho() const { return celulas_.size(); }

 private:
  std::vector<std::optional<std::string>> celulas_;
};

struct Resultado {
  std::vector<Linha> linhas;
  std::int64_t afetadas = 0;  // rows an INSERT, UPDATE or DELETE changed
};

// One open connection, used by one thread at a time (the pool hands it out).
class Conexao {
 public:
  virtual ~Conexao() = default;
  virtual Resultado executar(std::string_view sql, const std::vector<Valor>& parametros = {}) = 0;
  // Several statements without parameters (the schema).
  virtual void executar_script(std::string_view sql) = 0;
  virtual Dialeto dialeto() const = 0;
  // Repeated statements of one transaction go faster prepared once (SQLite keeps them).
  virtual void comecar(bool escrita) = 0;
  virtual void confirmar() = 0;
  virtual void desfazer() noexcept = 0;
};

// What a database URL names: "sqlite:CAMINHO" (or a bare path) or "postgresql://..." /
// "postgres://..." (handed to libpq as it is). ErroBanco for anything else.
struct Destino {
  Dialeto dialeto;
  std::string alvo;  // the file path or the libpq connection string
};
Destino interpretar_url(std::string_view url);
// The URL without its password, for messages and the log.
std::string url_sem_senha(std::string_view url);

class Banco {
 public:
  // Opens `conexoes` connections at once (a failure is ErroBanco with libpq's or SQLite's reason).
  static std::unique_ptr<Banco> abrir(std::string_view url, int conexoes = 4);
  ~Banco();
  Banco(const Banco&) = delete;
  Banco& operator=(const Banco&) = delete;

  Dialeto dialeto() const { return dialeto_; }

  // Runs `f` inside a transaction on a connection of the pool and commits; any exception
  // rolls everything back and goes on to the caller. A write that met a concurrent one is
  // retried from the start (at most three times), so `f` must not act outside the database.
  template <class F>
  auto transacao(F&& f, bool escrita = true) {
    for (int tentativa = 1;; ++tentativa) {
      Emprestimo e(*this, escrita);
      e.c->comecar(escrita);
      try {
        if constexpr (std::is_void_v<decltype(f(*e.c))>) {
          f(*e.c);
          e.c->confirmar();
          return;
        } else {
          auto r = f(*e.c);
          e.c->confirmar();
          return r;
        }
      } catch (const ErroConcorrencia&) {
        e.c->desfazer();
        if (tentativa >= 3) throw;
      } catch (...) {
        e.c->desfazer();
        throw;
      }
    }
  }
  template <class F>
  auto leitura(F&& f) {
    return transacao(std::forward<F>(f), false);
  }

  // Brings the schema up to the newest of `migracoes` (each a script run once, in order, in
  // one transaction; numbered from 1). Several processes starting at once on one PostgreSQL
  // database take turns. Returns the version the schema now has; ErroBanco when the database
  // holds a newer schema than this program knows.
  int migrar(const std::vector<std::string>& migracoes);

 private:
  Banco() = default;
  struct Emprestimo {
    Emprestimo(Banco& b, bool escrita);
    ~Emprestimo();
    Banco& banco;
    Conexao* c;
    std::unique_lock<std::mutex> escrita;  // SQLite: one writer of this process at a time
  };
  Dialeto dialeto_ = Dialeto::sqlite;
  std::vector<std::unique_ptr<Conexao>> todas_;
  std::vector<Conexao*> livres_;
  std::mutex m_;
  std::condition_variable cv_;
  std::mutex escrita_sqlite_;
};

// A script's dialect-dependent words: {ID} an auto-numbered primary key, {BYTES} a byte
// column, {INT} a 64-bit integer.
std::string no_dialeto(std::string_view sql, Dialeto d);

namespace detalhe {
std::unique_ptr<Conexao> abrir_sqlite(const std::string& caminho);
std::unique_ptr<Conexao> abrir_postgres(const std::string& conexao);
// "$1" … "$n" as SQLite's "?1" … "?n" (outside quoted text).
std::string marcadores_sqlite(std::string_view sql);
}  // namespace detalhe

}  // namespace oskel::central
