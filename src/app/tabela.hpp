#pragma once
// Plain-text tables for the command-line front ends: columns padded to their widest cell,
// counted in characters so accented text lines up.
#include <string>
#include <vector>

namespace oskel::app {

std::string tabela_texto(const std::vector<std::string>& cabecalho,
                         const std::vector<std::vector<std::string>>& linhas);

}  // namespace oskel::app
