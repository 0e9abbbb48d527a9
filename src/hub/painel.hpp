#pragma once
// The dashboard: its page and scripts (src/hub/web/, built into the program) and the JSON
// calls they make. A session is an HTTP-only cookie whose token only the database knows as
// a hash; every call that changes something carries the session's CSRF token in a header,
// and the login carries one of its own (bound to a cookie), so no other site can post here
// in a logged-in browser's name.
#include <string>
#include <variant>

#include "hub/armazem.hpp"
#include "hub/protocolo.hpp"

namespace oskel::central {

inline constexpr std::string_view COOKIE_SESSAO = "oskel_sessao";
inline constexpr std::string_view COOKIE_LOGIN = "oskel_login";
inline constexpr std::string_view CABECALHO_CSRF = "x-csrf-token";

struct OpcoesPainel {
  // The Secure flag on cookies: always over TLS, and when the hub sits behind an HTTPS proxy.
  bool cookie_seguro = false;
  bool atras_de_proxy = false;
  std::size_t limite_corpo = 64 * 1024;
};

// One file of the dashboard as built into the program.
struct ArquivoWeb {
  std::string_view tipo, conteudo;
};
// "/", "/app.js", … ; nothing for a path that is not one of them.
std::optional<ArquivoWeb> arquivo_web(std::string_view caminho);

class Painel {
 public:
  Painel(Armazem& armazem, OpcoesPainel opcoes);

  std::variant<Resposta, std::size_t> triagem(const Pedido& p);
  Resposta tratar(const Pedido& p);

 private:
  Resposta api(const Pedido& p);
  Resposta login(const Pedido& p);
  Resposta sessao_atual(const Pedido& p);
  Resposta do_local(const Pedido& p, const Sessao& s, std::int64_t id, const std::string& resto);
  std::string cookie(std::string_view nome, const std::string& valor, long max_idade, bool seguro) const;

  Armazem& armazem_;
  OpcoesPainel opcoes_;
};

}  // namespace oskel::central
