// What each answer said, kept by technique for what comes after the rules (the model's
// ranking, the kind's clues): the record's `evidencias`. And D-Link's HNAP, read only for them.
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/fingerprint/interno.hpp"

namespace oskel::fingerprint {

namespace {

// Turns the answers of the techniques into evidence entries that aplicar_achados later appends to
// the record. evidencias_da_coleta covers the answers gathered for one device and evidencias_upnp
// an SSDP answer with its description; both go through juntar, which skips empty values, and
// evidencia, which cleans, caps and wraps them. The readers at the end prepare input for this:
// valor_realm reduces an authentication header to its realm, and ler_hnap extracts the device
// fields from a HNAP answer.
constexpr std::size_t MAX_EVIDENCIA = 120;

void juntar(Achados& r, std::string_view tecnica, const char* campo, const std::string& valor) {
  // The test is on the raw text. A value that cleaning reduces to nothing still makes an entry
  // here, which aplicar_achados then skips.
  if (!valor.empty()) r.push_back(evidencia(tecnica, campo, valor));
}

// The UPnP description's own words, by the technique that fetched it.
void da_descricao(Achados& r, const Json& upnp, std::string_view tecnica) {
  // Pairs the key ler_upnp writes with the element name from the XML, and the evidence carries the
  // latter. The serial is left out.
  static constexpr std::pair<const char*, const char*> CAMPOS[] = {
      {"modelo", "modelName"},        {"numero_modelo", "modelNumber"}, {"nome", "friendlyName"},
      {"descricao", "modelDescription"}, {"fabricante", "manufacturer"}, {"tipo_upnp", "deviceType"}};
  for (auto [chave, campo] : CAMPOS) juntar(r, tecnica, campo, texto(upnp, chave));
}

}  // namespace

// The technique is stored twice: inside the entry, where it stays with the value in the record's
// list, and in the finding around it.
Achado evidencia(std::string_view tecnica, std::string campo, const std::string& valor) {
  Json e = {{"tecnica", std::string(tecnica)},
            {"campo", std::move(campo)},
            {"valor", detalhe::limpar_campo(valor, MAX_EVIDENCIA)}};
  return {std::string(CAMPO_EVIDENCIAS), std::move(e), std::string(tecnica)};
}

Achados evidencias_da_coleta(const detalhe::Coleta& c, const Json& hnap) {
  Achados r;
  juntar(r, TECNICA_HTTP_SERVER, "server", texto(c.http, "server"));
  juntar(r, TECNICA_HTTP_TITULO, "title", texto(c.http, "title"));
  juntar(r, TECNICA_HTTP_REALM, "realm", detalhe::valor_realm(texto(c.http, "realm")));
  constexpr std::string_view SAUDACOES[] = {TECNICA_FTP, TECNICA_SSH, TECNICA_TELNET};
  // The position in c.saudacoes selects the technique: 0 is FTP, 1 SSH, 2 Telnet. Both must keep
  // the same order, and a fourth greeting needs a fourth name above.
  for (std::size_t i = 0; i < c.saudacoes.size(); ++i) juntar(r, SAUDACOES[i], "saudacao", c.saudacoes[i]);
  juntar(r, TECNICA_RTSP, "server", c.rtsp);
  for (auto campo : {"server", "usn", "st", "location"}) juntar(r, TECNICA_SSDP, campo, texto(c.ssdp, campo));
  da_descricao(r, c.upnp, TECNICA_UPNP);
  juntar(r, TECNICA_ONVIF, "hardware", texto(c.onvif, "hardware"));
  juntar(r, TECNICA_ONVIF, "tipo", texto(c.onvif, "tipo_onvif"));
  // These are the keys ler_hnap writes; a field added there reaches the evidence only if it is
  // listed here too.
  for (auto campo : {"ModelName", "ModelDescription", "VendorName", "DeviceName", "Type", "ModuleTypes"})
    juntar(r, TECNICA_HNAP, campo, texto(hnap, campo));
  return r;
}

Achados evidencias_upnp(const Json& ssdp, const Json& descricao, std::string_view tecnica) {
  Achados r;
  // Same fields as in evidencias_da_coleta, but credited to the caller's technique.
  for (auto campo : {"server", "usn", "st", "location"}) juntar(r, tecnica, campo, texto(ssdp, campo));
  da_descricao(r, descricao, tecnica);
  return r;
}

namespace detalhe {

std::string valor_realm(std::string_view www_authenticate) {
  // The quoted form is tried first because it may hold blanks: `Basic realm="DVR 04"` gives "DVR
  // 04", where the unquoted pattern would stop at the blank. The raw string needs its own
  // delimiter, as the pattern itself contains a parenthesis followed by a quote.
  static const regex::Padrao REALM(R"re(realm\s*=\s*"([^"]*)")re");
  if (auto m = REALM.buscar(www_authenticate)) return m->grupos[1];
  static const regex::Padrao SEM_ASPAS(R"(realm\s*=\s*([^\s,]+))");
  if (auto m = SEM_ASPAS.buscar(www_authenticate)) return m->grupos[1];
  // Without any realm the whole header is kept, since it may still say something of the device.
  return texto_util::aparar(www_authenticate);
}

Json ler_hnap(std::string_view corpo) {
  const std::string xml = texto_util::sem_utf8_invalido(corpo);
  if (!texto_util::contem(xml, "GetDeviceSettingsResponse")) return Json::object();
  Json r = Json::object();
  for (auto campo : {"ModelName", "ModelDescription", "VendorName", "DeviceName", "Type"}) {
    // Built on each pass because the tag is part of the pattern. A value of more than 200
    // characters does not match, and its key is then missing.
    const regex::Padrao p("<" + std::string(campo) + ">([^<]{1,200})</" + std::string(campo) + ">", false);
    if (auto m = p.buscar(xml))
      if (auto v = limpar_campo(interno::decodificar_entidades(m->grupos[1]), MAX_EVIDENCIA); !v.empty()) r[campo] = v;
  }
  static const regex::Padrao MODULOS(R"(<ModuleTypes>([\s\S]{0,2000}?)</ModuleTypes>)", false);
  static const regex::Padrao ITEM(R"(<string>([^<]{1,60})</string>)", false);
  if (auto m = MODULOS.buscar(xml)) {
    std::vector<std::string> itens;
    // Each search resumes where the last match ended (fim), which moves the loop forward. It stops
    // after 8 items, so a long list cannot swell the entry.
    for (auto i = ITEM.buscar(m->grupos[1]); i && itens.size() < 8; i = ITEM.buscar(m->grupos[1], i->fim))
      itens.push_back(limpar_campo(i->grupos[1], 60));
    if (!itens.empty()) r["ModuleTypes"] = texto_util::juntar(itens, ", ");
  }
  return r;
}

}  // namespace detalhe

}  // namespace oskel::fingerprint
