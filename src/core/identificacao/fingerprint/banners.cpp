// What devices reveal without a login: HTTP and RTSP banners, greetings, model pages.
#include <cctype>
#include <charconv>
#include <optional>

#include "core/identificacao/fingerprint/interno.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint {

namespace {

using interno::limpar_campo;
using texto_util::aparar;
using texto_util::cortar_utf8;

constexpr std::size_t MAX_SERVER = 90, MAX_REALM = 90, MAX_TITLE = 80, MAX_RTSP = 80, MAX_SAUDACAO = 80;
constexpr std::size_t MAX_CORPO = 4000;

// The header block of an HTTP-like reply (everything when no empty line ends it).
std::string_view cabecalhos(std::string_view resposta) { return resposta.substr(0, resposta.find("\r\n\r\n")); }

// A Telnet server opens with option negotiation (IAC sequences); they are no greeting.
std::string sem_negociacao_telnet(std::string_view s) {
  constexpr unsigned char IAC = 0xFF, SB = 0xFA, SE = 0xF0;
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c != IAC) {
      r.push_back(s[i]);
      continue;
    }
    if (i + 1 >= s.size()) break;
    auto cmd = static_cast<unsigned char>(s[i + 1]);
    if (cmd == IAC) {
      r.push_back(s[i]);
      ++i;
    } else if (cmd == SB) {
      auto fim = s.find(std::string{static_cast<char>(IAC), static_cast<char>(SE)}, i + 2);
      i = fim == std::string_view::npos ? s.size() : fim + 1;
    } else if (cmd >= 0xFB && cmd <= 0xFE) {
      i += 2;  // WILL, WONT, DO, DONT and their option
    } else {
      i += 1;
    }
  }
  return r;
}

// The content of the first title element, found on the bytes so that a page in any encoding
// (or with binary parts) still gives its title.
std::optional<std::string_view> conteudo_titulo(std::string_view pagina) {
  const std::string baixo = texto_util::minusculas(pagina);
  std::size_t pos = 0;
  while ((pos = baixo.find("<title", pos)) != std::string::npos) {
    std::size_t depois = pos + 6;
    if (depois < baixo.size() && (baixo[depois] == '>' || std::isspace(static_cast<unsigned char>(baixo[depois])))) {
      auto abre = baixo.find('>', depois);
      if (abre == std::string::npos) return std::nullopt;
      auto fecha = baixo.find("</title", abre + 1);
      if (fecha == std::string::npos) return std::nullopt;
      return pagina.substr(abre + 1, fecha - abre - 1);
    }
    pos = depois;
  }
  return std::nullopt;
}

}  // namespace

std::string url_acesso(const Dispositivo& d) {
  // A project file may hold anything in these fields, and the address goes to the system's
  // opener: only the device's own web page, http or https to its dotted address.
  const std::string ip = texto(d, "ip");
  auto porta = inteiro(d, "porta_web");
  if (!ipv4::eh_valido(ip) || !porta || *porta < 1 || *porta > 65535) return {};
  std::string esquema = texto(d, "esquema_web");
  if (esquema.empty()) esquema = "http";
  if (esquema != "http" && esquema != "https") return {};
  if ((esquema == "http" && *porta == 80) || (esquema == "https" && *porta == 443)) return esquema + "://" + ip;
  return esquema + "://" + ip + ":" + std::to_string(*porta);
}

bool url_de_equipamento(std::string_view url) {
  std::string_view resto;
  if (texto_util::comeca_com(url, "http://"))
    resto = url.substr(7);
  else if (texto_util::comeca_com(url, "https://"))
    resto = url.substr(8);
  else
    return false;
  if (!resto.empty() && resto.back() == '/') resto.remove_suffix(1);
  const auto dois_pontos = resto.find(':');
  if (!ipv4::eh_valido(resto.substr(0, dois_pontos))) return false;
  if (dois_pontos == std::string_view::npos) return true;
  const auto porta = resto.substr(dois_pontos + 1);
  if (porta.empty() || porta.size() > 5 || porta.front() == '0') return false;
  int n = 0;
  for (char c : porta) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535;
}

namespace detalhe {

std::string pedido_banner_http(std::string_view ip) {
  return "GET / HTTP/1.1\r\nHost: " + std::string(ip) + "\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n\r\n";
}

Json ler_banner_http(std::string_view resposta) {
  Json r = Json::object();
  const auto cab = cabecalhos(resposta);
  if (auto v = interno::valor_cabecalho(cab, "Server"))
    r["server"] = limpar_campo(texto_util::decodificar_texto(*v), MAX_SERVER);
  if (auto v = interno::valor_cabecalho(cab, "WWW-Authenticate"))
    r["realm"] = limpar_campo(texto_util::decodificar_texto(*v), MAX_REALM);
  if (auto t = conteudo_titulo(resposta)) {
    r["title"] = limpar_campo(
        interno::colapsar_espacos(interno::decodificar_entidades(texto_util::decodificar_texto(*t))), MAX_TITLE);
  }
  return r;
}

std::string pedido_rtsp(std::string_view ip) {
  return "OPTIONS rtsp://" + std::string(ip) + "/ RTSP/1.0\r\nCSeq: 1\r\n\r\n";
}

std::string ler_banner_rtsp(std::string_view resposta) {
  auto v = interno::valor_cabecalho(cabecalhos(resposta), "Server");
  return v ? limpar_campo(texto_util::decodificar_texto(*v), MAX_RTSP) : std::string();
}

std::string ler_saudacao(std::string_view bytes) {
  std::string t = aparar(sem_negociacao_telnet(bytes));
  t = t.substr(0, t.find('\n'));
  return limpar_campo(texto_util::decodificar_texto(t), MAX_SAUDACAO);
}

std::string pedido_get(std::string_view ip, std::string_view caminho) {
  return "GET " + std::string(caminho) + " HTTP/1.1\r\nHost: " + std::string(ip) +
         "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

RespostaHttp ler_resposta_http(std::string_view resposta) {
  RespostaHttp r;
  auto fim = resposta.find("\r\n\r\n");
  r.cabecalho = texto_util::decodificar_texto(resposta.substr(0, fim));
  if (fim != std::string_view::npos)
    r.corpo = cortar_utf8(texto_util::decodificar_texto(resposta.substr(fim + 4)), MAX_CORPO);
  static const regex::Padrao STATUS(R"(^HTTP/1\.[01]\s+(\d{3}))", false);
  if (auto m = STATUS.buscar(r.cabecalho)) std::from_chars(m->grupos[1].data(), m->grupos[1].data() + 3, r.status);
  return r;
}

Json modelo_das_paginas(const std::vector<RespostaHttp>& respostas) {
  std::vector<std::string> partes;
  for (const auto& r : respostas)
    if (r.status != 0) partes.push_back(r.cabecalho + "\n" + r.corpo);
  if (partes.empty()) return Json::object();
  const std::string juntas = texto_util::juntar(partes, "\n");

  Json res = Json::object();
  auto m = models_db::identificar_modelo(juntas);
  if (m.vazio()) {
    static const regex::Padrao PADROES[] = {
        regex::Padrao(R"(deviceType[ \t]*[=:][ \t]*"?([\p{L}\d\-. ]{3,30}))"),
        regex::Padrao(R"(<model>([^<]{3,30})</model>)"),
        regex::Padrao(R"re("model"\s*:\s*"([^"]{3,30})")re"),
        regex::Padrao(R"(deviceModel[ \t]*[=:][ \t]*"?([\p{L}\d\-. ]{3,30}))"),
    };
    // The first pattern that matches decides, even when what it took is only blanks.
    for (const auto& p : PADROES) {
      auto achado = p.buscar(juntas);
      if (!achado) continue;
      std::string bruto = limpar_campo(achado->grupos[1]);
      m = models_db::identificar_modelo(bruto);
      if (m.vazio()) m.modelo = bruto;
      break;
    }
  }
  if (!m.vazio()) {
    res["modelo"] = m.modelo;
    res["tipo_modelo"] = m.tipo;
    res["desc_modelo"] = m.descricao;
  }
  auto p = models_db::tipo_por_palavras(juntas);
  if (!p.tipo.empty() && texto(res, "tipo_modelo").empty()) {
    res["tipo_modelo"] = p.tipo;
    res["desc_modelo"] = "detectado por '" + p.palavra + "'";
  }
  return res;
}

models_db::Modelo modelo_de_banners(const Json& res) {
  std::vector<std::string> partes;
  for (auto campo : {"server", "title", "realm", "rtsp", "extra", "fabricante_fp"}) partes.push_back(texto(res, campo));
  return models_db::identificar_modelo(texto_util::juntar(partes, " "));
}

}  // namespace detalhe
}  // namespace oskel::fingerprint
