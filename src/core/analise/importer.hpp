#pragma once
// Device lists made elsewhere turned into device records. Two readers: a forgiving one that
// finds an address and a MAC in each line or row of whatever another tool wrote (scanner
// exports, `arp -a`, spreadsheets, pasted text), and a column reader for CSV files with a
// header, which brings back this program's own export after the technician edited it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::importer {

// More devices than any site scan can hold (a /16): a longer list is refused whole rather
// than held in memory record by record.
inline constexpr std::size_t LIMITE_REGISTROS = 65536;

// A file that cannot be opened, or a list over LIMITE_REGISTROS; the message is ready for
// the technician.
class ErroImportacao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records (ip, mac, fabricante, categoria_oui, cftv_fabricante, origem) from pasted text or
// file content: one per line or row holding an address or a MAC. Throws ErroImportacao only
// for a list over LIMITE_REGISTROS.
std::vector<Dispositivo> importar_texto(std::string_view texto, std::string_view origem = "colado");
// The file's content through `importar_texto`. Throws ErroImportacao. Files are decoded as
// texto_util::decodificar_arquivo_texto says (UTF-8, UTF-16, Windows-1252), here and below;
// a folder or a file that cannot be read is "Não consegui abrir o arquivo ...".
std::vector<Dispositivo> importar_arquivo(const std::filesystem::path& caminho);

// What a reader made of a file.
struct Leitura {
  std::vector<Dispositivo> registros;
  std::string erro;          // why the file could not be opened, parsed or held; empty otherwise
  bool por_colunas = false;  // the header named known columns (else the forgiving reader ran)
};
// The column reader: a header without any known column hands the content to the forgiving
// reader; a file that cannot be parsed gives no records and the reason.
Leitura ler_csv_completo(const std::filesystem::path& caminho);
// The records of a CSV file with a header, read by its column names; an empty list when the
// file cannot be read, is blank or cannot be parsed.
std::vector<Dispositivo> importar_csv_completo(const std::filesystem::path& caminho);
// A file of unknown shape: by its columns when the header names a MAC column (as this
// program's export does), else the forgiving way, which finds the MAC anywhere.
Leitura ler_lista(const std::filesystem::path& caminho);

struct IpComMacs {
  std::string ip;
  std::vector<std::string> macs;  // sorted
  bool operator==(const IpComMacs&) const = default;
};
struct MacComIps {
  std::string mac;
  std::vector<std::string> ips;  // sorted as text
  bool operator==(const MacComIps&) const = default;
};
// Addresses claimed by several MACs and MACs seen at several addresses, each list in order
// of first occurrence; only records with both an address and a MAC count.
struct Conflitos {
  std::vector<IpComMacs> ips;
  std::vector<MacComIps> macs;
};
Conflitos detectar_conflitos(const std::vector<Dispositivo>& registros);

namespace detalhe {
// The first four dot-separated groups of one to three digits bounded by non-word characters.
std::string achar_ip(std::string_view texto);
// The first MAC in any usual notation, canonical; empty text when there is none. Notations
// without blanks are looked for piece by piece before the text as a whole.
std::string achar_mac(std::string_view texto);
// A header cell as the column map sees it: trimmed, lower case, without accents.
std::string normalizar_cabecalho(std::string_view celula);
// The record field a header names, or empty text.
std::string campo_da_coluna(std::string_view celula);
// A list file's bytes as the readers take them: UTF-8 without a byte-order mark,
// undecodable bytes dropped.
std::string texto_de_bytes(std::string_view bruto);
// What ler_lista (so_coluna_mac) or ler_csv_completo make of a file holding these bytes.
Leitura ler_bytes(std::string_view bruto, std::string_view origem, bool so_coluna_mac);
}  // namespace detalhe

}  // namespace oskel::importer
