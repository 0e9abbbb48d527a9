#pragma once
// Which addresses of the scanned range look free for new equipment. Nobody answering during
// a scan is no guarantee, so every free address carries a confidence level and its reason.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::livres {

inline constexpr std::string_view ALTA = "alta";
inline constexpr std::string_view MEDIA = "media";
inline constexpr std::string_view BAIXA = "baixa";

struct Livre {
  std::string ip;
  std::string confianca;  // ALTA, MEDIA or BAIXA
  std::string motivo;
  bool operator==(const Livre&) const = default;
};

struct Bloco {
  std::string inicio, fim;
  int quantidade = 0;
  std::string confianca;
  std::string texto;  // "a.b.c.d" or "a.b.c.d a a.b.c.e"
  bool operator==(const Bloco&) const = default;
};

// First and last address of the DHCP server's pool, as typed.
using FaixaDhcp = std::pair<std::string, std::string>;

// The free addresses of the target as typed, in target order; empty when the target cannot
// be read. `historico_rede` is the network's object of the history (key -> entry; only each
// entry's `ip` is used).
std::vector<Livre> calcular(std::string_view alvo, const std::vector<Dispositivo>& dispositivos,
                            const Json& historico_rede = Json::object(),
                            const std::optional<FaixaDhcp>& faixa_dhcp = std::nullopt);
// The same over an already expanded, sorted address list.
std::vector<Livre> calcular_enderecos(const std::vector<std::string>& enderecos,
                                      const std::vector<Dispositivo>& dispositivos,
                                      const Json& historico_rede = Json::object(),
                                      const std::optional<FaixaDhcp>& faixa_dhcp = std::nullopt);

// Runs of consecutive addresses sharing one confidence, in address order.
std::vector<Bloco> agrupar_em_blocos(const std::vector<Livre>& livres);
// The addresses to suggest for `quantidade` new devices.
std::vector<Livre> sugerir(const std::vector<Livre>& livres, int quantidade = 1);
std::string resumo(const std::vector<Livre>& livres);

}  // namespace oskel::livres
