#pragma once
// Just enough XML for the answers the health checks read (ONVIF's SOAP, Hikvision's ISAPI):
// elements found by their local name whatever their namespace prefix, their text with the
// standard entities decoded. Not a validating parser: a broken document gives what can be
// found in it, never more than its own bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::xml_simples {

// The content of the first element named `nome` (any prefix), or nothing.
std::optional<std::string_view> elemento(std::string_view xml, std::string_view nome);
// The content of every such element, in order, at most `maximo` of them (elements of the same
// name inside one another: the outer ones).
std::vector<std::string_view> elementos(std::string_view xml, std::string_view nome, std::size_t maximo);
// The text of the first such element: entities decoded, trimmed; empty when absent.
std::string texto(std::string_view xml, std::string_view nome);

}  // namespace oskel::xml_simples
