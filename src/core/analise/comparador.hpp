#pragma once
// Layer analise: pure functions over device lists — comparison (this file), free addresses,
// list import and the import merge. It may use every layer up to varredura.
//
// What changed on the site since the saved survey: new equipment, equipment gone, address
// changes by hand or by DHCP, equipment replaced in the field (a new MAC at the address of a
// device that is gone, whose name and place carry over) and changed model, type or ports.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::comparador {

inline constexpr std::string_view SUBSTITUIDO = "SUBSTITUÍDO";
inline constexpr std::string_view SUMIU = "SUMIU";
inline constexpr std::string_view IP_DHCP = "IP MUDOU (DHCP)";
inline constexpr std::string_view NOVO = "NOVO";
inline constexpr std::string_view TROCOU_IP = "TROCOU IP";
inline constexpr std::string_view MUDOU = "MUDOU";
inline constexpr std::string_view IGUAL = "IGUAL";

// Each situation with its place in the sorted result.
inline constexpr std::array<std::pair<std::string_view, int>, 7> PRIORIDADE = {{
    {SUBSTITUIDO, 0},
    {SUMIU, 1},
    {IP_DHCP, 2},
    {NOVO, 3},
    {TROCOU_IP, 4},
    {MUDOU, 5},
    {IGUAL, 6},
}};

// A row: situacao, ip, ip_antigo, mac, mac_antigo, apelido, local, tipo, fabricante, modelo,
// detalhe, and on DHCP suspects dhcp_suspeito and ip_anterior.
using Linha = Json;

struct Resultado {
  std::vector<Linha> linhas;
  Json resumo;  // situation text -> number of rows (only those that occur), plus `data`
};

// Old and new device lists; the new records only gain the DHCP marks (`dhcp_suspeito`,
// `ip_anterior`) of the devices whose address changed by itself.
Resultado comparar(const std::vector<Dispositivo>& anteriores, std::vector<Dispositivo>& atuais);

// Gives the name and place of each replaced device to the device now at its address;
// returns how many devices were updated.
int aplicar_substituicoes(const std::vector<Linha>& linhas, std::vector<Dispositivo>& atuais);

std::vector<Linha> suspeitos_dhcp(const std::vector<Linha>& linhas);
// The warning about devices that are probably on DHCP, or empty text.
std::string texto_dhcp(const std::vector<Linha>& linhas);
std::string texto_resumo(const Json& resumo);

}  // namespace oskel::comparador
