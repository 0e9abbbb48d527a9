#pragma once
// Layer documentacao: the report's document model (this file), drawn by src/pdf/ and written
// as CSV. It may use every layer up to analise.
//
// The site's documentation report. This module decides what the document holds — sections,
// paragraphs, tables, cell texts, colours, widths — as plain data; src/pdf/ only draws it.
// Every text here is plain text, printed as typed: nothing in it is ever read as markup.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/analise/livres.hpp"
#include "core/base/dispositivo.hpp"
#include "core/base/json_util.hpp"

namespace oskel::report {

// The client and company data printed on the report: a flat map of text keys.
using Cliente = Json;

// Failures while producing the report, with the message for the technician.
class ErroRelatorio : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view AZUL = "#1f3b57";
inline constexpr std::string_view AZUL_CLARO = "#e8eef4";
inline constexpr std::string_view VERMELHO = "#b00020";
inline constexpr std::string_view VERDE = "#e6f4ea";
inline constexpr std::string_view VERMELHO_CLARO = "#fde8e8";
inline constexpr std::string_view AZUL_NOVO = "#e3f0fc";
inline constexpr std::string_view CINZA = "#666666";
inline constexpr std::string_view BRANCO = "#ffffff";

inline constexpr std::string_view TITULO = "Documentação de Rede";
// Spaces that keep " | " and " • " on one line with their neighbours.
inline constexpr std::string_view BARRA = "\u00a0|\u00a0";
inline constexpr std::string_view PONTO = "\u00a0•\u00a0";
inline constexpr std::string_view TRACO = "—";

// ---- The document model ----------------------------------------------------------------

enum class Estilo { TituloDoc, Sub, Secao, Corpo, Cel, CelB };

struct DefinicaoEstilo {
  double tamanho_pt;
  double entrelinha_pt;
  std::string_view cor;
  double antes_pt;
  double depois_pt;
  bool negrito;
};
DefinicaoEstilo definicao(Estilo e);

// A run of text with one look. Fields left empty or zero take the paragraph's style.
struct Trecho {
  std::string texto;
  bool negrito = false;
  std::string cor;
  double tamanho_pt = 0;
  bool nova_linha = false;  // starts on a new line of the same paragraph
};

struct Paragrafo {
  Estilo estilo = Estilo::Cel;
  std::vector<Trecho> trechos;
  // All the text, runs joined (a new line as "\n"): what a reader of the page sees.
  std::string texto() const;
};

struct Imagem {
  std::filesystem::path arquivo;
  double largura_mm = 0;
  double altura_mm = 0;
  // Drawn instead, the first that decodes, when the file's picture cannot be decoded.
  std::vector<Imagem> reservas;
};

struct Celula {
  Paragrafo paragrafo;
  std::optional<Imagem> imagem;  // drawn instead of the paragraph
  int colunas = 1;               // columns it spans
};

struct Linha {
  std::vector<Celula> celulas;
  std::string fundo;      // background; empty: the table's
  std::string cor_texto;  // text colour of runs without their own
};

// A line; zero thickness draws nothing.
struct Traco {
  double espessura_pt = 0;
  std::string cor;
};

struct Margens {
  double topo_pt = 0;
  double baixo_pt = 0;
  double esquerda_pt = 0;
  double direita_pt = 0;
};

enum class Vertical { Topo, Meio };

struct Tabela {
  std::string nome;  // which part of the report it is ("dispositivos", "livres", ...)
  std::vector<double> larguras_mm;
  std::vector<Linha> linhas;
  int linhas_cabecalho = 0;  // repeated at the top of every page
  std::string fundo;
  Traco grade;         // every cell edge
  Traco contorno;      // the outline only
  Traco linha_abaixo;  // a rule under the last row
  Margens preenchimento;
  Vertical vertical = Vertical::Topo;
  // Body rows made only as the table is drawn, after the rows held in `linhas`: a /16's
  // device table held whole took hundreds of megabytes. `fazer_linha(k)` makes the k-th of
  // the `linhas_adiadas` from what it keeps itself (the document owns all it shows).
  std::size_t linhas_adiadas = 0;
  std::function<Linha(std::size_t)> fazer_linha;
  std::size_t total_linhas() const { return linhas.size() + linhas_adiadas; }
  // Row i of all of them (held or made).
  Linha linha(std::size_t i) const;
  double largura_mm() const;
};

struct Espaco {
  double pt = 0;
};

using Bloco = std::variant<Paragrafo, Espaco, Tabela>;

struct Pagina {
  double largura_mm = 297;
  double altura_mm = 210;
  double margem_esquerda_mm = 15;
  double margem_direita_mm = 15;
  double margem_topo_mm = 14;
  double margem_baixo_mm = 14;
};

struct Rodape {
  std::string esquerda = "Gerado por Oskel Scanner";
  std::string prefixo_pagina = "Página ";  // followed by the page number, from 1
  double tamanho_pt = 7;
  std::string cor{CINZA};
  double base_mm = 8;   // baseline above the bottom edge
  double lado_mm = 15;  // from the left edge to the left text, from the right text to the right edge
  std::string direita(int pagina) const;
};

struct Documento {
  std::string titulo{TITULO};
  Pagina pagina;
  std::vector<Bloco> blocos;
  Rodape rodape;
  // The table of that name, when the document has one.
  const Tabela* tabela(std::string_view nome) const;
};

// ---- Building the report ------------------------------------------------------------------

// The document for a site. Devices in any order; a device without `tipo` is classified on
// the spot. No blocks: no free-address section. Credentials appear only when asked for and
// some device holds them. Units heard outside the scanned range (the scan's `fora_da_faixa`
// entries) get a section of their own after the device table; none, no section. Devices that
// carry a health check (`saude`) give the "Saúde do sítio" section: every finding, the serious
// first, then one line per camera (recorded by, video, clock).
Documento montar_documento(const Cliente& cliente, const std::vector<Dispositivo>& dispositivos,
                           const std::vector<Conflito>& conflitos, const std::vector<livres::Bloco>& blocos_livres,
                           bool incluir_credenciais, const std::vector<Json>& fora_da_faixa = {});

// ---- CSV export -----------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 17> COLUNAS_CSV = {
    "IP",        "Rede",   "MAC",          "MAC plano", "Identificação", "Local", "Observações", "Fabricante", "Tipo",
    "Confiança", "Modelo", "Nome na rede", "Portas",    "Acesso web",    "ONVIF", "Usuário",     "Senha"};

// The device list for a spreadsheet: UTF-8 with a byte-order mark, ";" between fields, CR LF
// after each record; the header, then one record per device in the order given. Without
// credentials the user and password columns are left empty.
std::string texto_csv(const std::vector<Dispositivo>& dispositivos, bool incluir_credenciais);
// Writes it whole or not at all. Throws ErroRelatorio.
void gravar_csv(const std::filesystem::path& arquivo, const std::vector<Dispositivo>& dispositivos,
                bool incluir_credenciais);

// The default logo shipped with the program (data/logo_oskel.jpg), when it is there.
std::optional<std::filesystem::path> logo_padrao();

namespace detalhe {
// The logo to draw: the configured file when it exists and its size can be read, otherwise
// the default one (with a warning when the configured file is there but unreadable); sized
// to 16 mm high, or 45 mm wide when that is narrower, with the default one as its reserve.
// Nothing when no logo can be read.
std::optional<Imagem> carregar_logo(const std::string& configurado);
}  // namespace detalhe

}  // namespace oskel::report
