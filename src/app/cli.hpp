#pragma once
// Command-line front ends: the same core functions the window uses, printed.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_livres.hpp"
#include "app/documentos.hpp"
#include "core/monitoramento/identificacao_autenticada.hpp"

namespace oskel::app {

struct OpcoesVarrer {
  std::string alvo;
  std::string modo = "completo";
  std::string portas = "conhecidas";
  std::optional<std::string> json;  // "-": standard output
  std::optional<std::size_t> paralelo;
  std::vector<identificacao_autenticada::Credencial> logins;  // --logins, then --login
  bool saude = false;  // --saude: the site's health after the scan
  std::optional<OpcoesLivres> livres;
  OpcoesDocumentos documentos;
};
// oskel-scanner --varrer ALVO [...]: exit code 0, or 2 for a target error.
int cli_varrer(const OpcoesVarrer& op);

struct OpcoesImportar {
  std::string arquivo;
  std::optional<std::string> json;  // "-": standard output
};
// oskel-scanner --importar ARQ
int cli_importar(const OpcoesImportar& op);

}  // namespace oskel::app
