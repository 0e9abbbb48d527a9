#pragma once
// The device logins of --logins: one "usuario:senha" a line, from a file only its owner may
// read or from standard input, so no password shows in the list of processes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/monitoramento/identificacao_autenticada.hpp"

namespace oskel::app {

using Credenciais = std::vector<identificacao_autenticada::Credencial>;

// "-" reads standard input (refused when it is a terminal, where the passwords would show).
// Nothing, with the message in `erro`, when the source cannot be read or holds a bad line.
std::optional<Credenciais> ler_logins(const std::string& origem, std::string& erro);

// The lines of the text: blank lines and lines starting with "#" are skipped, a final CR
// dropped. A line without USUARIO:SENHA is an error that names its number, never its text.
std::optional<Credenciais> interpretar_logins(std::string_view texto, const std::string& origem, std::string& erro);

}  // namespace oskel::app
