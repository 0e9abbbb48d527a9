/*
 * Builds a request value without a socket and reads headers back out of a response, so a test can
 * call a handler directly. Header names are lowercased on the way in, while the two readers
 * compare names exactly as the response spells them.
 */
#pragma once
// Requests made by hand for the hub's handlers, as the HTTP server hands them over.
#include <string>
#include <utility>
#include <vector>

#include "core/base/servidor_http.hpp"

namespace oskel::teste {

inline servidor_http::Pedido pedido(std::string metodo, std::string caminho, std::string corpo = "",
                                    servidor_http::Cabecalhos cabecalhos = {}) {
  servidor_http::Pedido p;
  p.metodo = std::move(metodo);
  // "/a?x=1" becomes path "/a" and query "x=1". The query is copied first, because the resize then
  // cuts it off the path.
  auto q = caminho.find('?');
  if (q != std::string::npos) {
    p.consulta = caminho.substr(q + 1);
    caminho.resize(q);
  }
  p.caminho = std::move(caminho);
  p.corpo = std::move(corpo);
  p.origem = "127.0.0.1";
  for (auto& [n, v] : cabecalhos) {
    std::string minusculo;
    for (char c : n) minusculo += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    p.cabecalhos.emplace_back(minusculo, v);
  }
  if (!p.corpo.empty()) p.cabecalhos.emplace_back("content-length", std::to_string(p.corpo.size()));
  return p;
}

inline std::string cabecalho(const servidor_http::Resposta& r, const std::string& nome) {
  for (const auto& [n, v] : r.cabecalhos)
    if (n == nome) return v;
  return {};
}

inline std::vector<std::string> cabecalhos(const servidor_http::Resposta& r, const std::string& nome) {
  std::vector<std::string> todos;
  for (const auto& [n, v] : r.cabecalhos)
    if (n == nome) todos.push_back(v);
  return todos;
}

}  // namespace oskel::teste
