#pragma once
// Device lists made elsewhere turned into device records. Two readers: a forgiving one that
// finds an address and a MAC in each line or row of whatever another tool wrote (scanner
// exports, `arp -a`, spreadsheets, pasted text), and a column reader for CSV files with a
// header, which brings back this program's own export after the technician edited it.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispositivo.hpp"

namespace oskel::importer {

// A file that cannot be opened; the message is ready for the technician.
class ErroImportacao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records (ip, mac, fabricante, categoria_oui, cftv_fabricante, origem) from pasted text or
// file content: one per line or row holding an address or a MAC.
std::vector<Dispositivo> importar_texto(std::string_view texto, std::string_view origem = "colado");
// The file's content, read as UTF-8, through `importar_texto`. Throws ErroImportacao.
std::vector<Dispositivo> importar_arquivo(const std::filesystem::path& caminho);

// What the column reader made of a file: the records, or why there are none.
struct LeituraCsv {
  std::vector<Dispositivo> registros;
  std::string erro;  // empty, or a ready message when the file gave nothing
};
LeituraCsv ler_csv_completo(const std::filesystem::path& caminho);
// The records of a CSV file with a header, read by its column names; an empty list when the
// file cannot be read, is blank or cannot be parsed.
std::vector<Dispositivo> importar_csv_completo(const std::filesystem::path& caminho);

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
// The first MAC in any usual notation, canonical; empty text when there is none.
std::string achar_mac(std::string_view texto);
// A header cell as the column map sees it: trimmed, lower case, without accents.
std::string normalizar_cabecalho(std::string_view celula);
// The record field a header names, or empty text.
std::string campo_da_coluna(std::string_view celula);
}  // namespace detalhe

}  // namespace oskel::importer
