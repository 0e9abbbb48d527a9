#pragma once
// The window's colours: the row colours every table shares and the few text colours that
// recur across tabs.
#include <string_view>

namespace oskel::gui::cores {

inline constexpr std::string_view COR_CONFLITO = "#5a1620";
inline constexpr std::string_view COR_CFTV = "#14361f";
inline constexpr std::string_view COR_ALT = "#232323";
inline constexpr std::string_view COR_OFFLINE = "#7a3b3b";
inline constexpr std::string_view COR_OFFLINE_TXT = "#ffd6d6";
inline constexpr std::string_view COR_DHCP = "#5a4b1f";
inline constexpr std::string_view COR_DHCP_TXT = "#ffe082";
inline constexpr std::string_view COR_NOVO = "#1d3f5c";
inline constexpr std::string_view COR_NOVO_TXT = "#9fd4ff";

// Tables: rows, headings, selection.
inline constexpr std::string_view TABELA_FUNDO = "#2b2b2b";
inline constexpr std::string_view TABELA_CABECALHO = "#1f3b57";
inline constexpr std::string_view TABELA_SELECAO = "#345d80";

inline constexpr std::string_view AZUL_CLARO = "#8ab4f8";
inline constexpr std::string_view VERMELHO_CLARO = "#ff8a8a";
inline constexpr std::string_view CINZA = "#777";

// The six row tags and their (background, text) colours; an empty text colour keeps the
// table's own.
struct Etiqueta {
  std::string_view nome;
  std::string_view fundo;
  std::string_view texto;
};
inline constexpr Etiqueta ETIQUETAS[] = {
    {"conflito", COR_CONFLITO, ""}, {"cftv", COR_CFTV, ""},
    {"alt", COR_ALT, ""},           {"offline", COR_OFFLINE, COR_OFFLINE_TXT},
    {"dhcp", COR_DHCP, COR_DHCP_TXT}, {"novo", COR_NOVO, COR_NOVO_TXT},
};

// The tag of that name, or nullptr (a row without tag).
constexpr const Etiqueta* etiqueta(std::string_view nome) {
  for (const auto& e : ETIQUETAS)
    if (e.nome == nome) return &e;
  return nullptr;
}

}  // namespace oskel::gui::cores
