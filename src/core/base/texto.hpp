#pragma once
// Small text helpers shared by the modules. Everything is UTF-8.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::texto_util {

// Removes ASCII white space (blank, tab, CR, LF, FF, VT) at both ends.
std::string aparar(std::string_view s);
// ASCII-only case changes: bytes above 127 are kept as they are.
std::string minusculas(std::string_view s);
std::string maiusculas(std::string_view s);
// Unicode case folding to lower case ("ÇÃO" -> "ção"); invalid UTF-8 is kept byte for byte.
std::string minusculas_utf8(std::string_view s);
std::string maiusculas_utf8(std::string_view s);
// Drops combining marks after canonical decomposition ("Câmera" -> "Camera").
std::string sem_acentos(std::string_view s);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_valido(std::string_view s);
// Bytes read as Latin-1: every byte is one character.
std::string de_latin1(std::string_view bytes);
// Invalid UTF-8 sequences dropped.
std::string sem_utf8_invalido(std::string_view s);
bool eh_utf8_valido(std::string_view s);
// Text a device sent: taken as UTF-8 when it is valid UTF-8, as Latin-1 otherwise; always valid UTF-8.
std::string decodificar_texto(std::string_view bytes);
// Bytes read as Windows-1252 (the ANSI code page of a Portuguese Windows).
std::string de_windows_1252(std::string_view bytes);
// A text file as another program saved it, as UTF-8: a UTF-8 byte-order mark is skipped;
// UTF-16 is read by its byte-order mark, or without one when every other byte is zero
// (PowerShell's redirection, Notepad's "Unicode"); otherwise valid UTF-8 stays as it is and
// anything else is Windows-1252 (a spreadsheet's "CSV" on Windows).
std::string decodificar_arquivo_texto(std::string_view bytes);
// Text that came from outside (a device, the hub, a recorder), made fit to be stored, logged and
// shown: invalid UTF-8 dropped, every run of white space one blank, no control character
// (C0, DEL, C1) and no mark that reorders or hides text on screen (U+200B–U+200F,
// U+2028–U+202E, U+2066–U+2069, U+FEFF), trimmed, at most `maximo` code points. A newline can
// then never forge a line of a log, nor U+202E turn a name around.
std::string limpar_texto(std::string_view bruto, std::size_t maximo);
// Number of code points (invalid bytes count as one each).
std::size_t tamanho_utf8(std::string_view s);
// The first n code points, never cutting a character in half.
std::string cortar_utf8(std::string_view s, std::size_t n);

bool comeca_com(std::string_view s, std::string_view prefixo);
bool termina_com(std::string_view s, std::string_view sufixo);
bool contem(std::string_view s, std::string_view parte);
// Case-insensitive (ASCII) prefix test.
bool comeca_com_sem_caixa(std::string_view s, std::string_view prefixo);
// Case-insensitive (ASCII) substring test.
bool contem_sem_caixa(std::string_view s, std::string_view parte);

// Splits at every occurrence of the separator; empty pieces are kept.
std::vector<std::string> dividir(std::string_view s, char separador);
std::string juntar(const std::vector<std::string>& partes, std::string_view separador);
std::string substituir_todos(std::string_view s, std::string_view de, std::string_view para);

// A path as UTF-8 text and back, the same on every system.
std::string texto_do_caminho(const std::filesystem::path& p);
std::filesystem::path caminho_do_texto(std::string_view s);

}  // namespace oskel::texto_util
