#include "core/saude/xml_simples.hpp"

#include "core/base/texto.hpp"

namespace oskel::xml_simples {

namespace {

bool caractere_de_nome(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// The local name of a tag whose name starts at `i` ("tt:Hour" gives "Hour"), and where it ends.
std::string_view nome_local(std::string_view xml, std::size_t i, std::size_t& fim) {
  fim = i;
  while (fim < xml.size() && caractere_de_nome(xml[fim])) ++fim;
  auto nome = xml.substr(i, fim - i);
  auto dp = nome.rfind(':');
  return dp == std::string_view::npos ? nome : nome.substr(dp + 1);
}

struct Achado {
  std::size_t inicio_conteudo = 0;
  std::size_t fim_conteudo = 0;
  std::size_t depois = 0;
};

// The next element `nome` from `de`: where its content starts and ends.
std::optional<Achado> proximo(std::string_view xml, std::string_view nome, std::size_t de) {
  std::size_t i = de;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    std::size_t fim_nome = 0;
    if (i + 1 >= xml.size() || xml[i + 1] == '/' || xml[i + 1] == '?' || xml[i + 1] == '!') {
      ++i;
      continue;
    }
    auto local = nome_local(xml, i + 1, fim_nome);
    auto fecha = xml.find('>', fim_nome);
    if (fecha == std::string_view::npos) return std::nullopt;
    if (local != nome) {
      i = fecha + 1;
      continue;
    }
    if (xml[fecha - 1] == '/') return Achado{fecha + 1, fecha + 1, fecha + 1};
    // The matching end tag, counting elements of the same name inside.
    std::size_t profundidade = 1, j = fecha + 1;
    while ((j = xml.find('<', j)) != std::string_view::npos) {
      std::size_t fim2 = 0;
      const bool fim_tag = j + 1 < xml.size() && xml[j + 1] == '/';
      auto l2 = nome_local(xml, j + (fim_tag ? 2 : 1), fim2);
      auto f2 = xml.find('>', fim2);
      if (f2 == std::string_view::npos) return std::nullopt;
      if (l2 == nome) {
        if (fim_tag && --profundidade == 0) return Achado{fecha + 1, j, f2 + 1};
        if (!fim_tag && xml[f2 - 1] != '/') ++profundidade;
      }
      j = f2 + 1;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::string decodificar(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      r += s[i];
      continue;
    }
    auto fim = s.find(';', i);
    if (fim == std::string_view::npos || fim - i > 10) {
      r += s[i];
      continue;
    }
    auto e = s.substr(i + 1, fim - i - 1);
    if (e == "lt")
      r += '<';
    else if (e == "gt")
      r += '>';
    else if (e == "amp")
      r += '&';
    else if (e == "quot")
      r += '"';
    else if (e == "apos")
      r += '\'';
    else {
      r.append(s.substr(i, fim - i + 1));
    }
    i = fim;
  }
  return r;
}

}  // namespace

std::optional<std::string_view> elemento(std::string_view xml, std::string_view nome) {
  auto a = proximo(xml, nome, 0);
  if (!a) return std::nullopt;
  return xml.substr(a->inicio_conteudo, a->fim_conteudo - a->inicio_conteudo);
}

std::vector<std::string_view> elementos(std::string_view xml, std::string_view nome, std::size_t maximo) {
  std::vector<std::string_view> r;
  std::size_t de = 0;
  while (r.size() < maximo) {
    auto a = proximo(xml, nome, de);
    if (!a) break;
    r.push_back(xml.substr(a->inicio_conteudo, a->fim_conteudo - a->inicio_conteudo));
    de = a->depois;
  }
  return r;
}

std::string texto(std::string_view xml, std::string_view nome) {
  auto e = elemento(xml, nome);
  return e ? texto_util::aparar(decodificar(*e)) : std::string();
}

}  // namespace oskel::xml_simples
