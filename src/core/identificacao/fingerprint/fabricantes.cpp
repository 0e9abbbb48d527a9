// The two vendor discovery protocols: what is sent and how an answer is read.
//   Hikvision (UDP 37020): an XML Probe; each unit answers with a ProbeMatch.
//   Dahua/Intelbras (UDP 37810): a 32-byte header ("DHIP", lengths little-endian) and a JSON
//   body; the search is "DHDiscover.search", each unit answers "client.notifyDevInfo".
#include <algorithm>
#include <cstdint>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/fingerprint/interno.hpp"

namespace oskel::fingerprint::detalhe {

namespace {

// No answer of these protocols is larger: anything beyond is not read.
constexpr std::size_t TAMANHO_MAXIMO = 8192;
// Length of the fixed header: the JSON body starts at this offset, and sonda_dhdiscover writes the
// same number as the first field of its packet.
constexpr std::size_t CABECALHO_DH = 32;
constexpr std::size_t MAX_TEXTO = 64;
constexpr std::size_t MAX_NOME = 48;
constexpr std::string_view MAGICO_DH = "DHIP";

// Content of the first <tag>…</tag> (exact name, any letter case), entities decoded.
std::string elemento(std::string_view xml, std::string_view tag) {
  // The search runs on a lowercase copy and the content is cut from the original at the same
  // offsets, so values keep their case. This relies on minusculas not changing the length of the
  // text.
  const std::string baixo = texto_util::minusculas(xml);
  const std::string abre = "<" + texto_util::minusculas(tag) + ">";
  const std::string fecha = "</" + texto_util::minusculas(tag) + ">";
  auto inicio = baixo.find(abre);
  // A missing opening or closing tag gives empty text, and so does an opening tag with attributes,
  // as the name must be followed directly by ">".
  if (inicio == std::string::npos) return {};
  inicio += abre.size();
  auto fim = baixo.find(fecha, inicio);
  if (fim == std::string::npos) return {};
  return interno::decodificar_entidades(xml.substr(inicio, fim - inicio));
}

std::string endereco(std::string_view bruto) {
  auto s = texto_util::aparar(bruto);
  // Anything that is not a valid IPv4 address becomes empty text, which the readers below treat as
  // "no address".
  return ipv4::eh_valido(s) ? s : std::string();
}

Json ativado(std::string_view bruto) {
  auto s = texto_util::minusculas(texto_util::aparar(bruto));
  if (s == "true") return true;
  if (s == "false") return false;
  // Null means the unit did not say, which is kept apart from false.
  return nullptr;
}

std::uint32_t le32(std::string_view d, std::size_t p) {
  std::uint32_t v = 0;
  // Goes from the highest byte down, so the bytes 20 00 00 00 (hexadecimal) give 32. The cast to
  // unsigned char keeps bytes from 0x80 up from being read as negative. The caller must make sure
  // that p + 4 is within the data.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[p + static_cast<std::size_t>(i)]);
  return v;
}

// The inverse of le32: the lowest byte goes first, whatever the byte order of the machine.
void anexar_le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A member of a JSON object as text: strings as they are, whole numbers written out.
std::string membro(const Json& obj, std::string_view chave, std::size_t maximo = MAX_TEXTO) {
  // Missing members, and values that are neither text nor whole numbers, give empty text, so
  // callers need not check the shape of `obj`. A serial sent as the number 12345 becomes "12345".
  if (!obj.is_object()) return {};
  auto it = obj.find(chave);
  if (it == obj.end()) return {};
  if (it->is_string()) return limpar_campo(it->get_ref<const std::string&>(), maximo);
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

}  // namespace

std::string sonda_sadp() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<Probe><Uuid>6F3E2A10-5B7C-4D8E-9A1F-0C2B3D4E5F60</Uuid><Types>inquiry</Types></Probe>";
}

Json ler_sadp(std::string_view dados) {
  // A longer answer is cut, not refused: an element that loses its closing tag in the cut is read
  // as empty and the ones before it still count.
  if (dados.size() > TAMANHO_MAXIMO) dados = dados.substr(0, TAMANHO_MAXIMO);
  const std::string xml = texto_util::sem_utf8_invalido(dados);
  if (!texto_util::contem_sem_caixa(xml, "<ProbeMatch>")) return Json::object();
  Json r = Json::object();
  r["protocolo"] = std::string(PROTOCOLO_SADP);
  r["fabricante"] = "Hikvision";
  r["modelo"] = limpar_campo(elemento(xml, "DeviceDescription"), MAX_TEXTO);
  r["serial"] = limpar_campo(elemento(xml, "DeviceSN"), MAX_TEXTO);
  r["mac"] = mac_utils::limpar(limpar_campo(elemento(xml, "MAC"), MAX_TEXTO));
  r["ip"] = endereco(elemento(xml, "IPv4Address"));
  r["mascara"] = endereco(elemento(xml, "IPv4SubnetMask"));
  r["gateway"] = endereco(elemento(xml, "IPv4Gateway"));
  r["firmware"] = limpar_campo(elemento(xml, "SoftwareVersion"), MAX_TEXTO);
  r["nome"] = "";
  r["ativado"] = ativado(elemento(xml, "Activated"));
  // Without an IP or MAC the answer could not be tied to a device, as resposta_do_registro matches
  // by those two.
  if (texto(r, "ip").empty() && texto(r, "mac").empty()) return Json::object();
  return r;
}

// Takes no marker as proof that this is the right document: a page without these elements gives
// the same four keys with empty text.
Json ler_isapi_dispositivo(std::string_view dados) {
  if (dados.size() > TAMANHO_MAXIMO) dados = dados.substr(0, TAMANHO_MAXIMO);
  const std::string xml = texto_util::sem_utf8_invalido(dados);
  Json r = Json::object();
  r["nome"] = limpar_campo(elemento(xml, "deviceName"), MAX_NOME);
  r["modelo"] = limpar_campo(elemento(xml, "model"), MAX_TEXTO);
  r["serial"] = limpar_campo(elemento(xml, "serialNumber"), MAX_TEXTO);
  auto versao = elemento(xml, "firmwareVersion");
  auto data = elemento(xml, "firmwareReleasedDate");
  // Version and release date share one field, so "V5.6" with "build 19" reads "V5.6 build 19";
  // without a date no blank is added.
  r["firmware"] = limpar_campo(versao + (data.empty() ? "" : " " + data), MAX_TEXTO);
  return r;
}

std::string sonda_dhdiscover() {
  const std::string corpo = R"({"method":"DHDiscover.search","params":{"mac":"","uni":1}})";
  std::string s;
  // The header is laid out in order: its length at offset 0, the mark at 4, session at 8, request
  // id at 12, the body size at 16 and again at 24, with zeros at 20 and 28. That makes 4 + 4 + 6 *
  // 4 = 32 bytes, so adding or dropping a field here would shift the body.
  anexar_le32(s, CABECALHO_DH);
  s += MAGICO_DH;
  anexar_le32(s, 0);  // session
  anexar_le32(s, 1);  // request id
  anexar_le32(s, static_cast<std::uint32_t>(corpo.size()));
  anexar_le32(s, 0);
  anexar_le32(s, static_cast<std::uint32_t>(corpo.size()));
  anexar_le32(s, 0);
  return s + corpo;
}

Json ler_dhdiscover(std::string_view dados) {
  // The size test must come first: it guarantees the bytes that the mark at offset 4 and the
  // length at offset 16 are read from.
  if (dados.size() < CABECALHO_DH || dados.size() > TAMANHO_MAXIMO || dados.substr(4, 4) != MAGICO_DH)
    return Json::object();
  const std::uint32_t tamanho = le32(dados, 16);
  // Compared by subtraction, which cannot wrap because the size is at least 32 here. A body
  // announced longer than what arrived is refused; bytes after the announced end are ignored.
  if (tamanho > dados.size() - CABECALHO_DH) return Json::object();
  // Zero bytes that pad the body are removed below, as the JSON parser would reject text followed
  // by them.
  auto corpo = dados.substr(CABECALHO_DH, tamanho);
  while (!corpo.empty() && corpo.back() == '\0') corpo.remove_suffix(1);
  Json j = Json::parse(corpo, nullptr, /*allow_exceptions=*/false);
  // Text that does not parse gives a discarded value instead of an exception, and that is not an
  // object, so it ends here as well.
  if (!j.is_object() || membro(j, "method") != "client.notifyDevInfo") return Json::object();
  auto params = j.find("params");
  if (params == j.end() || !params->is_object()) return Json::object();
  auto info_it = params->find("deviceInfo");
  if (info_it == params->end() || !info_it->is_object()) return Json::object();
  const Json& info = *info_it;
  // The network block is optional: without it the addresses stay empty and the unit can still be
  // identified by its MAC.
  const Json rede = info.contains("IPv4Address") ? info["IPv4Address"] : Json::object();

  Json r = Json::object();
  r["protocolo"] = std::string(PROTOCOLO_DHDISCOVER);
  auto fabricante = membro(info, "Vendor");
  r["fabricante"] = fabricante.empty() ? std::string("Dahua") : fabricante;
  r["modelo"] = membro(info, "DeviceType");
  r["serial"] = membro(info, "SerialNo");
  // The MAC at the top level of the message is preferred; the one inside deviceInfo serves when
  // that is missing or unusable.
  auto mac = mac_utils::limpar(membro(j, "mac"));
  r["mac"] = mac.empty() ? mac_utils::limpar(membro(info, "MAC")) : mac;
  r["ip"] = endereco(membro(rede, "IPAddress"));
  r["mascara"] = endereco(membro(rede, "SubnetMask"));
  r["gateway"] = endereco(membro(rede, "DefaultGateway"));
  r["firmware"] = membro(info, "Version");
  r["nome"] = membro(info, "MachineName", MAX_NOME);
  r["classe"] = membro(info, "DeviceClass");
  // No activation state is read from this protocol. Null makes achados_fabricante leave the field
  // out and lets juntar_fora_da_faixa take it from another answer.
  r["ativado"] = nullptr;
  if (texto(r, "ip").empty() && texto(r, "mac").empty()) return Json::object();
  return r;
}

}  // namespace oskel::fingerprint::detalhe
