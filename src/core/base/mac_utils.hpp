#pragma once
// MAC addresses in any notation reduced to one canonical form (12 upper-case hexadecimal
// digits, no separators) and given back in the forms switches and programs expect.
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"

namespace oskel::mac_utils {

// Canonical form, or empty text when the input does not hold exactly 12 hexadecimal digits.
std::string limpar(std::string_view mac);
// Any value: text as it is, numbers and booleans as their text, null as nothing.
std::string limpar_valor(const Json& valor);
bool eh_valido(std::string_view mac);
// The six named forms in display order: colon, hyphen, dlink, cisco, plano, plano_min;
// an empty object when the input is not a MAC.
Json formatos(std::string_view mac);
// The first 6 digits of the canonical form, or empty text.
std::string oui(std::string_view mac);
// Every MAC in a pasted block of text (six pairs, each of the first five optionally
// followed by ":", "-", "." or a blank), canonical, in order of first appearance, once each.
std::vector<std::string> extrair_de_texto(std::string_view texto);

}  // namespace oskel::mac_utils
