#pragma once
// The neighbour table as a test wants it, for the HTTP client's look at the MAC behind an
// address: while a VizinhoDeTeste lives, `ip` answers with `mac` (nothing for other
// addresses); the table it replaced comes back when it ends.
#include <string>
#include <string_view>

#include "core/monitoramento/cliente_http.hpp"

namespace oskel::teste {

// What the unit tests' table shows for the loopback, where their fake devices listen: the
// recorder of the monitor's tests (monitoramento/projeto_nvr.hpp), so a login stored for it
// reaches it as it reaches a recorder on the site's link.
inline constexpr std::string_view MAC_DO_LOOPBACK = "001A3F1F0032";

class VizinhoDeTeste {
 public:
  VizinhoDeTeste(std::string ip, std::string mac)
      : anterior_(cliente_http::detalhe::trocar_consulta_mac(
            [ip = std::move(ip), mac = std::move(mac)](const std::string& pedido) {
              return pedido == ip ? mac : std::string();
            })) {}
  ~VizinhoDeTeste() { cliente_http::detalhe::trocar_consulta_mac(std::move(anterior_)); }
  VizinhoDeTeste(const VizinhoDeTeste&) = delete;
  VizinhoDeTeste& operator=(const VizinhoDeTeste&) = delete;

 private:
  cliente_http::detalhe::ConsultaMac anterior_;
};

}  // namespace oskel::teste
