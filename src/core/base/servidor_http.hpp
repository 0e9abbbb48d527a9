#pragma once
// An HTTP/1.1 server for what faces the network (the local status server, the hub): every
// request is bounded before it is read. The request line and the headers are read into a
// fixed amount of memory per connection, a body only up to the limit of its route, and the
// connections open at once are capped, so no client can make the process grow.
//
//   servidor_http::Servidor s({}, [](const Pedido& p) { return Resposta{200, "text/plain", "oi"}; });
//   auto porta = s.ouvir("127.0.0.1", 0);   // throws ErroServidorHttp when the port is taken
//   ...
//   s.parar();                              // also done by the destructor
//
// Requests of one connection are answered in the order they came (pipelined ones included).
// What a request may not hold is answered before more of it is read:
//   - a request line longer than Limites::linha: 414;
//   - a header line longer than Limites::cabecalho, more than Limites::cabecalhos headers, or
//     line and headers together beyond what Limites::memoria_conexao holds: 431 (414 while the
//     line itself does not fit);
//   - a body announced (Content-Length) beyond the route's limit: 413 before the body is read;
//     a body in chunks that goes past it: the connection is closed;
//   - an answer given before the body was read closes the connection after it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace oskel::servidor_http {

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct Pedido {
  std::string metodo;     // as sent: "GET", "POST"
  std::string caminho;    // the path, percent-decoded, without the query: "/api/sitio"
  std::string consulta;   // what follows "?", as sent (not decoded); empty without one
  Cabecalhos cabecalhos;  // names in lower case, in the order received
  std::string corpo;      // always empty in a Triagem (not read yet)
  std::string origem;     // the peer's IPv4 address, dotted
  bool tls = false;

  // The first header of that name (any case); empty when there is none.
  std::string cabecalho(std::string_view nome) const;
  // The first query parameter of that name, decoded (%XX and "+"); empty when there is none.
  std::string parametro(std::string_view nome) const;
  // The value of that cookie in the Cookie headers; empty when there is none.
  std::string cookie(std::string_view nome) const;
};

struct Resposta {
  int status = 200;
  std::string tipo = "application/json; charset=utf-8";  // Content-Type; empty: none
  std::string corpo;
  // When set, sent in place of `corpo`, without a copy (one document for many clients).
  std::shared_ptr<const std::string> corpo_compartilhado;
  // More headers (Set-Cookie, Location, Access-Control-…, "Connection: close"); the server
  // writes Content-Length and Date itself.
  Cabecalhos cabecalhos;
};

struct Limites {
  std::size_t linha = 8192;       // request line (method, target, version)
  std::size_t cabecalho = 8192;   // one header line, name and value
  std::size_t cabecalhos = 64;    // headers in one request
  std::size_t corpo = 1 << 20;    // body of a request, unless its Triagem allows another
  // What one connection holds for reading the request line and headers and for its buffers;
  // line and headers together must fit in it (a few KB go to the buffers).
  std::size_t memoria_conexao = 32 * 1024;
  // Connections open at once, shared out among the threads (conexoes / fios each). A
  // newcomer that finds its thread's share taken closes the connection of that thread idle
  // the longest (between requests, or still sending its line and headers); when none is
  // idle, the newcomer is the last let in and the next ones wait in the system's queue.
  unsigned conexoes = 1024;
  unsigned por_origem = 0;          // connections open at once from one address; 0: no limit
  unsigned fios = 4;                // threads that serve the connections and call the handlers
  std::chrono::seconds ocioso{30};  // a connection that sends and receives nothing this long is closed
};

// Certificate chain and private key, PEM text.
struct Tls {
  std::string certificado_pem;
  std::string chave_pem;
};

// Called once the whole request (body included) is in; several at once, from the server's
// threads. An exception becomes a 500 answer.
using Tratador = std::function<Resposta(const Pedido&)>;
// Answers a request later, from any thread; the first call counts, later ones do nothing.
using Responder = std::function<void(Resposta)>;
// A handler that holds none of the server's threads while its answer is made (one document
// for many waiting clients, work done elsewhere): it calls `responder` once, at once or later,
// from any thread; until then the connection waits, without timing out. The Pedido is valid
// during the call only. An exception before `responder` was called becomes a 500 answer.
using TratadorAdiado = std::function<void(const Pedido&, Responder)>;
// Called once the line and headers are in, before any of the body is read (Pedido::corpo is
// empty): a Resposta refuses the request (401 for a wrong key, 413 for a route that takes no
// body of that size…) and the body is never read; a size lets it in with that body limit in
// place of Limites::corpo. An exception becomes a 500 answer.
using Triagem = std::function<std::variant<Resposta, std::size_t>(const Pedido&)>;

// The server could not start (the port is taken, a bad address, TLS refused); the text says why.
class ErroServidorHttp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this build serves TLS (Linux: GnuTLS; the Windows build has none).
bool tls_disponivel();
// The certificate and key from their PEM files; throws ErroServidorHttp when one cannot be
// read or is not PEM.
Tls ler_tls(const std::filesystem::path& certificado, const std::filesystem::path& chave);

// What the server holds now, and what it refused since it started.
struct Estatisticas {
  std::size_t conexoes = 0;             // open now
  std::size_t bytes_corpos = 0;         // request bodies held now
  std::size_t pico_bytes_corpos = 0;    // the most held at once
  std::uint64_t fechadas_por_vaga = 0;  // idle connections closed to make room for a newcomer
  // Requests answered 414, 431 or 413, or closed, for a limit above (those whose line and
  // headers overflow memoria_conexao are answered by the library itself, uncounted).
  std::uint64_t recusados = 0;
};

class Servidor {
 public:
  explicit Servidor(Limites limites, Tratador tratador, Triagem triagem = {});
  explicit Servidor(Limites limites, TratadorAdiado tratador, Triagem triagem = {});
  // parar().
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Listens on `endereco` (dotted IPv4; "0.0.0.0" for every interface) at `porta` (0: the
  // system picks one) and returns the port. Each call opens one more address, with limits of
  // its own. Throws ErroServidorHttp when the port cannot be opened (in use by another
  // program, not allowed), the address is not IPv4, or TLS is asked for and cannot be had.
  std::uint16_t ouvir(const std::string& endereco, std::uint16_t porta, std::optional<Tls> tls = {});
  // Closes every address and connection and waits for handlers still running (a deferred
  // answer not given by then is dropped with its connection); never fails. ouvir() may be
  // called again afterwards.
  void parar();
  // The port of the first address listened on; 0 when not listening.
  std::uint16_t porta() const;
  bool ouvindo() const;
  Estatisticas estatisticas() const;

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace oskel::servidor_http
