#pragma once
// Brings back a device list the technician edited outside the program: every difference
// with the devices on screen, field by field, with a proposed side; only what was chosen
// is applied.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::mesclador {

// The compared fields, in order, with their labels.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> CAMPOS = {{
    {"apelido", "Identificação / Nome"},
    {"local", "Local"},
    {"tipo", "Tipo"},
    {"obs_disp", "Observações"},
}};

inline constexpr std::string_view DIVERGENTE = "divergente";
inline constexpr std::string_view SO_ARQUIVO = "só no arquivo";
inline constexpr std::string_view SO_REDE = "só na rede";
inline constexpr std::string_view IGUAL = "igual";

inline constexpr std::string_view ARQUIVO = "arquivo";
inline constexpr std::string_view REDE = "rede";

struct Diferenca {
  std::string campo, rotulo, valor_rede, valor_arquivo;
  std::string escolha;  // ARQUIVO or REDE: the side whose value wins
  bool operator==(const Diferenca&) const = default;
};

struct Linha {
  std::string situacao, chave, ip, mac;
  std::vector<Diferenca> campos;  // only on DIVERGENTE rows
};

struct Resultado {
  std::vector<Linha> linhas;
  Json resumo;  // situation -> number of rows (only those that occur), plus `divergencias`
};

// The file's records against the current ones; changes nothing.
Resultado comparar(const std::vector<Dispositivo>& importados, const std::vector<Dispositivo>& atuais);

// Applies the "arquivo" choices of the divergent rows to the current records and writes each
// changed device that has a MAC to the identification store; returns the number of devices
// changed.
int aplicar(const std::vector<Linha>& linhas, std::vector<Dispositivo>& atuais);

// Sets every difference's choice to `origem` (ARQUIVO or REDE); returns how many were set
// (none for any other text).
int marcar_todos(std::vector<Linha>& linhas, std::string_view origem);

std::string texto_resumo(const Json& resumo);

}  // namespace oskel::mesclador
