#pragma once
// The program's one CSV reader and writer: double-quote quoting with doubled inner quotes,
// any one-byte delimiter (",", ";", tab), records ended by CR LF, LF or a lone CR, and the
// UTF-8 byte-order mark spreadsheets expect. Reading is one linear pass that never throws:
// text it cannot read comes back as a failure with the line and a Portuguese message.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::csv {

inline constexpr std::string_view BOM = "\xEF\xBB\xBF";
// A spreadsheet's own column limit; a longer row is refused rather than held in memory.
inline constexpr std::size_t LIMITE_COLUNAS = 16384;

using Linha = std::vector<std::string>;

struct Falha {
  std::size_t linha = 0;  // 1-based line of the text where the problem starts
  std::string mensagem;   // ready to show
};

// Calls `por_linha` with each row in order (the callback may move the cells out); a
// completely empty line is no row. The callback returns false to stop early. Returns the
// failure that ended the reading: a quoted cell never closed, or a row over LIMITE_COLUNAS.
std::optional<Falha> percorrer(std::string_view texto, char delimitador, const std::function<bool(Linha&)>& por_linha);

struct Tabela {
  std::vector<Linha> linhas;
  std::optional<Falha> falha;  // when set, `linhas` holds the rows read before it
};
Tabela ler(std::string_view texto, char delimitador);

// The text without a leading byte-order mark.
std::string_view sem_bom(std::string_view texto);

struct OpcoesEscrita {
  char delimitador = ';';
  // A cell that a spreadsheet would run as a formula (starting with "=", "+", "-", "@", tab
  // or CR) is written with a leading apostrophe; `desproteger` undoes it on the way back.
  bool proteger_formulas = true;
};

// One cell: quoted when it holds the delimiter, a double quote, CR or LF; bare otherwise.
// Invalid UTF-8 is replaced, so the file is always what its byte-order mark says.
std::string escrever_campo(std::string_view valor, const OpcoesEscrita& opcoes = {});
// One record, ended by CR LF.
std::string escrever_linha(const std::vector<std::string>& campos, const OpcoesEscrita& opcoes = {});
// A whole document: the byte-order mark, then every record.
std::string escrever(const std::vector<Linha>& linhas, const OpcoesEscrita& opcoes = {});

// A cell read back from a file this program wrote: the protective apostrophe removed.
std::string desproteger(std::string_view valor);

}  // namespace oskel::csv
