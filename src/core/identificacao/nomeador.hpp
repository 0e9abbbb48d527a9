#pragma once
// Automatic names: what a device announces about itself (ONVIF, mDNS, web page, NetBIOS/DNS),
// cleaned and filtered, or else its type with its model or with the last octet of its address.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::nomeador {

inline constexpr std::string_view ORIGEM_ONVIF = "ONVIF";
inline constexpr std::string_view ORIGEM_MDNS = "mDNS/Bonjour";
inline constexpr std::string_view ORIGEM_WEB = "página web";
inline constexpr std::string_view ORIGEM_NETBIOS = "NetBIOS/DNS";
inline constexpr std::string_view ORIGEM_MODELO = "modelo";
inline constexpr std::string_view ORIGEM_TIPO = "tipo";
// The name a unit announces beyond the rules (`nome_anunciado`) and a recorder's channel title.
inline constexpr std::string_view ORIGEM_UPNP = "UPnP";
inline constexpr std::string_view ORIGEM_FABRICANTE = "descoberta do fabricante";
inline constexpr std::string_view ORIGEM_LOGIN = "login do equipamento";
inline constexpr std::string_view ORIGEM_CANAL = "canal do gravador";
// The computer the scan runs on (`este_computador`), named so until the technician names it.
inline constexpr std::string_view NOME_ESTE_COMPUTADOR = "Este computador";
inline constexpr std::string_view ORIGEM_ESTE_COMPUTADOR = "este computador";

struct Sugestao {
  std::string nome;    // empty when nothing can be proposed
  std::string origem;  // one of the origin labels above
};

Sugestao sugerir(const Dispositivo& d);

// Names in place every device without a name (or every device, when `sobrescrever`),
// marking the name as automatic; returns, for each record it changed, in input order, its
// `ip`, `apelido` and `apelido_origem` (not a copy of the record: a /16 has no room for one).
std::vector<Dispositivo> aplicar(std::vector<Dispositivo>& dispositivos, bool sobrescrever = false);

// What the naming filled, for its summary line: how many names by each origin, in the order
// the origins first appeared.
struct Contagem {
  std::vector<std::pair<std::string, int>> por_origem;
  std::size_t total = 0;
  void contar(std::string_view origem);
};

// Names in place as `aplicar` does, only counting what it changed: a /16's changes listed
// one by one take tens of megabytes beside the records.
Contagem aplicar_contando(std::vector<Dispositivo>& dispositivos, bool sobrescrever = false);

// Status-line text for what `aplicar` returned, or for the counts.
std::string resumo(const std::vector<Dispositivo>& alterados);
std::string resumo(const Contagem& contagem);

namespace detalhe {
std::string limpar(std::string_view bruto);
bool util(std::string_view limpo, std::string_view ip, std::string_view mac);
}  // namespace detalhe

}  // namespace oskel::nomeador
