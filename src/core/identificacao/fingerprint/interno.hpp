#pragma once
// Text helpers shared by the reply readers of this module.
#include <optional>
#include <string>
#include <string_view>

namespace oskel::fingerprint::interno {

// Value of the first line that begins with `nome` and a colon (any letter case), trimmed.
std::optional<std::string> valor_cabecalho(std::string_view texto, std::string_view nome);
// The five XML entities, numeric character references, "&nbsp;" (a blank) and the named
// signs and accented letters of Portuguese pages; anything else is kept as written.
std::string decodificar_entidades(std::string_view s);
// Every run of white space made one blank, then trimmed.
std::string colapsar_espacos(std::string_view s);

// A text a device sent, made fit to enter a record: valid UTF-8 (invalid bytes dropped), no
// C0 or C1 control character and no DEL (tab and line feed become a blank: an ESC sequence
// in a name would drive the technician's terminal), trimmed, at most `maximo` code points.
std::string limpar_campo(std::string_view s, std::size_t maximo = std::string::npos);

}  // namespace oskel::fingerprint::interno
