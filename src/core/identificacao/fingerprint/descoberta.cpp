// Devices that describe themselves: SSDP headers, the UPnP description and ONVIF WS-Discovery.
#include <charconv>

#include "core/identificacao/fingerprint/interno.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint {

// Builds the requests and reads the answers of three ways a device describes itself. For UPnP the
// steps chain: ler_ssdp extracts the LOCATION header, ler_location checks and splits such an
// address, pedido_upnp makes the GET from its parts and ler_upnp reads the XML that comes back.
// ONVIF needs one exchange: this probe asks for units of type NetworkVideoTransmitter and
// parse_onvif reads the reply. Nothing here touches the network, and input that cannot be used
// gives an empty object or nullopt.
const std::string_view WS_PROBE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
    "<e:Header>"
    "<w:MessageID>uuid:84ede3de-7dec-11d0-c360-f01234567890</w:MessageID>"
    "<w:To e:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>"
    "<w:Action e:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>"
    "</e:Header>"
    "<e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body>"
    "</e:Envelope>";

namespace {

using interno::limpar_campo;
using texto_util::aparar;

// What a device may put in each field: names and models as long as the other identification
// fields, addresses and SSDP headers as long as a URL reasonably is.
constexpr std::size_t MAX_CAMPO = 80, MAX_ENDERECO = 255;

// Percent escapes decoded; what does not form valid UTF-8 afterwards is dropped.
std::string decodificar_percentual(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must be present and valid, or the percent sign stays as it is: "Sala%20A" gives
    // "Sala A" (2 * 16 + 0 = 32), while "50%" is unchanged. Decoded text is not scanned again, so
    // "%2541" ends as "%41".
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      r.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      r.push_back(s[i]);
    }
  }
  // Checked on the whole result, because a character such as "%C3%A3" arrives as two escapes and
  // its bytes are valid only together.
  return texto_util::sem_utf8_invalido(r);
}

}  // namespace

namespace detalhe {

// HOST carries the address passed in, so the text serves one unit as well as a multicast group.
// The empty line at the end closes the headers.
std::string pedido_ssdp(std::string_view ip, int porta) {
  return "M-SEARCH * HTTP/1.1\r\n"
         "HOST: " +
         std::string(ip) + ":" + std::to_string(porta) +
         "\r\n"
         "MAN: \"ssdp:discover\"\r\n"
         "MX: 1\r\n"
         "ST: ssdp:all\r\n"
         "\r\n";
}

Json ler_ssdp(std::string_view resposta) {
  // Every byte has a meaning in Latin-1, so the conversion gives valid text whatever the device
  // sent.
  const std::string texto = texto_util::de_latin1(resposta);
  Json r = Json::object();
  // Headers that are missing get no key, and the keys are lowercase: "LOCATION" is stored as
  // "location".
  for (std::string_view nome : {"SERVER", "LOCATION", "USN", "ST"})
    if (auto v = interno::valor_cabecalho(texto, nome)) r[texto_util::minusculas(nome)] = limpar_campo(*v, MAX_ENDERECO);
  return r;
}

std::optional<Localizacao> ler_location(std::string_view location) {
  constexpr std::string_view ESQUEMA = "http://";
  if (!texto_util::comeca_com(location, ESQUEMA)) return std::nullopt;
  auto resto = location.substr(ESQUEMA.size());
  auto barra = resto.find('/');
  // A location without a path is refused, so caminho always begins with a slash when a result is
  // returned.
  if (barra == std::string_view::npos) return std::nullopt;
  auto autoridade = resto.substr(0, barra);
  Localizacao l;
  l.caminho = std::string(resto.substr(barra));
  auto dois_pontos = autoridade.find(':');
  l.host = std::string(autoridade.substr(0, dois_pontos));
  // Only a literal IPv4 address is accepted; a host name is refused, and fetching the description
  // needs no name lookup.
  if (!ipv4::eh_valido(l.host)) return std::nullopt;
  // Without a colon the port stays at the default of Localizacao.
  if (dois_pontos != std::string_view::npos) {
    auto p = autoridade.substr(dois_pontos + 1);
    int porta = 0;
    auto [fim, ec] = std::from_chars(p.data(), p.data() + p.size(), porta);
    // The number must fill the whole port part: "8080" passes, while "", "80a", "0" and "65536"
    // are refused. from_chars stops at the "a" without an error, hence the test of where it ended.
    if (p.empty() || ec != std::errc() || fim != p.data() + p.size() || porta < 1 || porta > 65535) return std::nullopt;
    l.porta = porta;
  }
  // The path goes into our request line: blanks and control characters would change the request.
  for (unsigned char c : l.caminho)
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
  return l;
}

// The path is copied as it is, so `l` should come from ler_location, which refuses blanks and
// control characters. Asking with HTTP/1.0 avoids a chunked body, so the XML can be read straight
// from the answer.
std::string pedido_upnp(const Localizacao& l) {
  return "GET " + l.caminho + " HTTP/1.0\r\nHost: " + l.host + "\r\n\r\n";
}

Json ler_upnp(std::string_view resposta) {
  const std::string texto = texto_util::sem_utf8_invalido(resposta);
  // The patterns are lazy and the first match counts, so in a description with embedded devices
  // the values come from whichever element appears first.
  static const std::pair<regex::Padrao, const char*> CAMPOS[] = {
      {regex::Padrao(R"(<manufacturer>([\s\S]*?)</manufacturer>)"), "fabricante"},
      {regex::Padrao(R"(<modelName>([\s\S]*?)</modelName>)"), "modelo"},
      {regex::Padrao(R"(<modelDescription>([\s\S]*?)</modelDescription>)"), "descricao"},
      {regex::Padrao(R"(<friendlyName>([\s\S]*?)</friendlyName>)"), "nome"},
      {regex::Padrao(R"(<serialNumber>([\s\S]*?)</serialNumber>)"), "serial"},
      {regex::Padrao(R"(<modelNumber>([\s\S]*?)</modelNumber>)"), "numero_modelo"},
      {regex::Padrao(R"(<deviceType>([\s\S]*?)</deviceType>)"), "tipo_upnp"},
  };
  Json r = Json::object();
  for (const auto& [padrao, chave] : CAMPOS) {
    auto m = padrao.buscar(texto);
    // Entities are decoded before the cut, so "&amp;" counts as one character towards the limit
    // and is not split. Every key is set, whether or not its element was found.
    r[chave] = m ? limpar_campo(interno::decodificar_entidades(m->grupos[1]), MAX_CAMPO) : "";
  }
  return r;
}

Json parse_onvif(std::string_view xml_bruto) {
  const std::string xml = texto_util::sem_utf8_invalido(xml_bruto);
  // One of the two names is enough to count as an ONVIF answer; from here on "onvif" is true even
  // if no scope below matches.
  if (xml.empty() || (!texto_util::contem(xml, "Scopes") && !texto_util::contem(xml, "XAddrs"))) return Json::object();
  // The tag name may carry any namespace prefix, since devices choose their own: "<d:Scopes>" and
  // "<wsd:Scopes>" both match. Group 1 is the tag name and group 2 the content that extrair
  // returns.
  static const regex::Padrao ESCOPOS(R"(<([^<>\s/]*Scopes[^<>\s/]*)[^<>]*>([\s\S]*?)</[^<>]*Scopes[^<>]*>)");
  static const regex::Padrao ENDERECOS(R"(<([^<>\s/]*XAddrs[^<>\s/]*)[^<>]*>([\s\S]*?)</[^<>]*XAddrs[^<>]*>)");
  static const std::pair<regex::Padrao, const char*> CHAVES[] = {
      {regex::Padrao(R"(onvif://www\.onvif\.org/name/([^\s<]*))"), "nome"},
      {regex::Padrao(R"(onvif://www\.onvif\.org/hardware/([^\s<]*))"), "hardware"},
      {regex::Padrao(R"(onvif://www\.onvif\.org/location/([^\s<]*))"), "local"},
      {regex::Padrao(R"(onvif://www\.onvif\.org/type/([^\s<]*))"), "tipo_onvif"},
  };
  Json r = {{"onvif", true}};
  auto extrair = [](const regex::Padrao& p, std::string_view texto) -> std::string {
    auto m = p.buscar(texto);
    return m ? m->grupos[2] : std::string();
  };
  const std::string escopos = extrair(ESCOPOS, xml);
  for (const auto& [padrao, chave] : CHAVES) {
    auto m = padrao.buscar(escopos);
    // A scope the device does not announce leaves its key out, unlike xaddr, which is always set.
    if (!m) continue;
    // Entities belong to the XML and percent escapes to the address inside it, so they are undone
    // in that order. Underscores become blanks last: "Cam_Sala%201" gives "Cam Sala 1".
    std::string v = decodificar_percentual(interno::decodificar_entidades(m->grupos[1]));
    r[chave] = limpar_campo(texto_util::substituir_todos(v, "_", " "), MAX_CAMPO);
  }
  auto itens = aparar(extrair(ENDERECOS, xml));
  // The element can list several addresses separated by blanks, and the first is kept. Trimming
  // beforehand matters: a leading line break would otherwise make the first item empty.
  r["xaddr"] = limpar_campo(itens.substr(0, itens.find_first_of(" \t\r\n\f\v")), MAX_ENDERECO);
  return r;
}

}  // namespace detalhe
}  // namespace oskel::fingerprint
