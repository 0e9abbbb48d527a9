#pragma once
// What the device table shows, worked out from the lists alone (no widget): which devices
// pass the filters, each row's tag and cell texts, the summary line and the entries of the
// network and group menus.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/conhecimento/grupos.hpp"

namespace oskel::gui::linhas {

struct Coluna {
  std::string_view chave;
  std::string_view titulo;
  int largura;
};
inline constexpr std::array<Coluna, 13> COLUNAS = {{
    {"ip", "IP", 100},
    {"rede", "Rede", 105},
    {"mac", "MAC", 130},
    {"apelido", "Identificação / Nome ✎", 150},
    {"local", "Local ✎", 120},
    {"grupo", "Grupo / Gravador", 140},
    {"fab", "Fabricante", 120},
    {"tipo", "Tipo identificado", 140},
    {"modelo", "Modelo", 105},
    {"portas", "Portas", 130},
    {"conf", "Conf.", 48},
    {"web", "Web", 42},
    {"saude", "Saúde", 130},
}};
inline constexpr int COLUNA_APELIDO = 3;
inline constexpr int COLUNA_LOCAL = 4;

inline constexpr std::string_view TODOS = "Todos";
inline constexpr std::string_view TODAS_REDES = "Todas as redes";
inline constexpr std::string_view TODOS_GRUPOS = "Todos os grupos";
inline constexpr std::string_view SEM_GRUPO = "Sem grupo";

struct Filtros {
  std::string texto;
  std::string tipo{TODOS};
  std::string rede{TODAS_REDES};
  std::string grupo{TODOS_GRUPOS};
  bool so_cftv = false;
  bool so_novos = false;
  bool so_conflitos = false;
};

struct Linha {
  std::array<std::string, COLUNAS.size()> celulas;
  std::string etiqueta;  // "offline", "novo", "dhcp", "conflito", "cftv", "alt" or empty
  std::size_t indice = 0;  // position in the device list
  bool nome_automatico = false;
};

struct Resultado {
  std::vector<Linha> linhas;
  std::string resumo;
};

// The rows of the devices that pass the filters, in list order, and the summary line.
// `nomes_salvos` is the size of the identification store.
Resultado montar(const std::vector<Dispositivo>& dispositivos, const std::vector<Conflito>& conflitos,
                 const std::vector<grupos::Grupo>& grupos, const Filtros& filtros, std::size_t nomes_salvos);

// The MAC in colon form ("AA:BB:CC:DD:EE:FF"), or empty text when it is not a valid MAC.
std::string mac_dois_pontos(std::string_view mac);

// "🎥 name" for the group's recorder, "📷 name" for a member, empty without a known group.
std::string rotulo_grupo(const Dispositivo& d, const std::vector<grupos::Grupo>& grupos);
// Network menu: the distinct networks of the devices that have an address, by the numbers
// among their parts (after dropping "/24"; none at all counts as 0).
std::vector<std::string> redes_do_filtro(const std::vector<Dispositivo>& dispositivos);
// Group menu: the named groups in order, then "Sem grupo" when some device has none.
std::vector<std::string> grupos_do_filtro(const std::vector<Dispositivo>& dispositivos,
                                          const std::vector<grupos::Grupo>& grupos);
// Type menu: "Todos" and the distinct non-empty types, sorted.
std::vector<std::string> tipos_do_filtro(const std::vector<Dispositivo>& dispositivos);
// The first group whose trimmed, lower-cased name is the given one's; nullptr otherwise.
grupos::Grupo* grupo_por_nome(std::vector<grupos::Grupo>& grupos, std::string_view nome);

// The health column: a coloured mark and the first finding ("🔴 sem vídeo +1"), "🟢 OK" for a
// device checked without findings, empty for one never checked.
std::string texto_saude(const Dispositivo& d);

namespace detalhe {
// Lower case, trimmed, without ":", "-", "." and blanks.
std::string normalizar_busca(std::string_view texto);
// IP, MAC, vendor, type, model, network name, name and place, normalised like the filter.
std::string texto_busca(const Dispositivo& d);
std::string etiqueta(const Dispositivo& d, bool em_conflito, std::size_t posicao);
}  // namespace detalhe

}  // namespace oskel::gui::linhas
