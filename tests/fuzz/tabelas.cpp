// What the system's own tools and tables say: ping output, "arp -a" (Linux and Windows),
// /proc/net/arp and /proc/net/route, a GetIpNetTable buffer and what SendARP wrote.
#include "comum.hpp"
#include "core/base/ipv4.hpp"
#include "plataforma/plataforma.hpp"

using namespace oskel;

namespace {

// Both columns of every row; "arp -a" rows hold an address and a MAC as written.
void promete_linhas(const std::vector<plataforma::LinhaArp>& linhas, bool como_escritos) {
  for (const auto& l : linhas) {
    OSKEL_PROMETE(!l.ip.empty() && !l.mac.empty());
    if (como_escritos) OSKEL_PROMETE(l.mac.size() == 17 && l.ip.find_first_not_of("0123456789.") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto texto = fuzz::como_texto(dados, n);
  for (int codigo : {0, 1})
    if (auto ms = plataforma::interpretar_ping(codigo, texto)) OSKEL_PROMETE(codigo == 0 && *ms >= 0);
  promete_linhas(plataforma::interpretar_arp_a(texto), true);
  promete_linhas(plataforma::interpretar_proc_net_arp(texto), false);
  for (const auto& l : plataforma::interpretar_tabela_ipnet(texto)) {
    OSKEL_PROMETE(ipv4::eh_valido(l.ip));
    OSKEL_PROMETE(l.mac.size() == 12);
  }
  plataforma::interpretar_proc_net_route(texto);
  if (n >= 1) {
    auto mac = plataforma::mac_de_sendarp(dados[0] & 1 ? 0 : 67, texto.substr(1), static_cast<std::uint32_t>(n % 9));
    OSKEL_PROMETE(mac.empty() || mac.size() == 12);
  }
  return 0;
}
