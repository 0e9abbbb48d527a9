/*
 * Reads device logins into a list, from a private file or from standard input. ler_logins picks
 * the source and hands its text to interpretar_logins, which stops at the first bad line, so a
 * caller gets the whole list or nothing. Messages travel through `erro`, and ler_logins puts the
 * option's name before them.
 */
#include "app/logins.hpp"

#include <cstdio>

#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::app {

namespace {

// 1 MiB, for both sources.
constexpr std::size_t LIMITE = 1 << 20;

std::optional<std::string> ler_entrada_padrao(std::string& erro) {
  if (plataforma::eh_terminal(stdin)) {
    erro =
        "--logins - lê os logins da entrada padrão, que aqui é o terminal (as senhas apareceriam na tela): "
        "use um arquivo só seu ou envie-os por um pipe.";
    return std::nullopt;
  }
  std::string r;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
    r.append(buf, n);
    // Checked after each block, so an endless pipe is stopped soon after the limit.
    if (r.size() > LIMITE) {
      erro = "a entrada padrão de --logins passa de " + std::to_string(LIMITE / 1024) + " KiB.";
      return std::nullopt;
    }
  }
  return r;
}

}  // namespace

std::optional<Credenciais> interpretar_logins(std::string_view texto, const std::string& origem, std::string& erro) {
  Credenciais r;
  std::size_t numero = 0;
  for (auto linha : texto_util::dividir(texto, '\n')) {
    ++numero;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    // A UTF-8 byte order mark would otherwise become part of the first user name.
    if (numero == 1 && texto_util::comeca_com(linha, "\xEF\xBB\xBF")) linha.erase(0, 3);
    if (texto_util::aparar(linha).empty() || texto_util::comeca_com(texto_util::aparar(linha), "#")) continue;
    // Gets the line untrimmed; trimming above only decides what to skip.
    auto c = identificacao_autenticada::ler_login(linha);
    if (!c) {
      erro = "a linha " + std::to_string(numero) + " (" + origem + ") não é USUARIO:SENHA.";
      return std::nullopt;
    }
    r.push_back(std::move(*c));
  }
  if (r.empty()) {
    erro = "nenhum login encontrado (" + origem + "); informe um USUARIO:SENHA por linha.";
    return std::nullopt;
  }
  return r;
}

std::optional<Credenciais> ler_logins(const std::string& origem, std::string& erro) {
  std::optional<std::string> texto;
  std::string onde = origem;
  if (origem == "-") {
    texto = ler_entrada_padrao(erro);
    onde = "entrada padrão";
  } else {
    texto = plataforma::ler_arquivo_privado(texto_util::caminho_do_texto(origem), erro, LIMITE);
  }
  if (!texto) {
    erro = "--logins: " + erro;
    return std::nullopt;
  }
  auto r = interpretar_logins(*texto, onde, erro);
  if (!r) erro = "--logins: " + erro;
  return r;
}

}  // namespace oskel::app
