// What units announce beyond the identification rules: the Hikvision and Dahua/Intelbras
// discovery answers, the mDNS service details and Hikvision's device information. Every
// input goes to every reader; what they give is applied to a record as a scan applies it.
#include <algorithm>

#include "comum.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"

using namespace oskel;

namespace {

void promete_limpo(std::string_view s, std::size_t n) {
  fuzz::promete_curto(s, n);
  OSKEL_PROMETE(std::none_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  }));
  OSKEL_PROMETE(s.empty() || (s.front() != ' ' && s.back() != ' '));
}

// An answer of a vendor protocol: empty, or every field present, cleaned and capped.
void promete_resposta(const Json& r) {
  if (r.empty()) return;
  fuzz::promete_utf8(r);
  for (auto campo : {"modelo", "serial", "firmware"}) promete_limpo(texto(r, campo), 64);
  promete_limpo(texto(r, "nome"), 48);
  const auto mac = texto(r, "mac"), ip = texto(r, "ip");
  OSKEL_PROMETE(mac.empty() || mac_utils::eh_valido(mac));
  for (auto campo : {"ip", "mascara", "gateway"})
    OSKEL_PROMETE(texto(r, campo).empty() || ipv4::eh_valido(texto(r, campo)));
  OSKEL_PROMETE(!mac.empty() || !ip.empty());
  OSKEL_PROMETE(r.contains("ativado") && (r["ativado"].is_null() || r["ativado"].is_boolean()));
}

// Findings never touch what the record already holds, but for a name that names nothing.
void promete_aplicado(const fingerprint::Achados& achados) {
  Dispositivo d = {{"nome", "CAM-PORTARIA"}, {"modelo", "DS-2CD2143G2-I"}, {"serial", ""}};
  auto preenchidos = fingerprint::aplicar_achados(d, achados);
  OSKEL_PROMETE(texto(d, "nome") == "CAM-PORTARIA" && texto(d, "modelo") == "DS-2CD2143G2-I");
  for (const auto& campo : preenchidos) OSKEL_PROMETE(d["origem_ident"].contains(campo));
  fuzz::promete_utf8(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  for (const auto& r : {fingerprint::detalhe::ler_sadp(entrada), fingerprint::detalhe::ler_dhdiscover(entrada)}) {
    promete_resposta(r);
    if (!r.empty()) promete_aplicado(fingerprint::achados_fabricante(r));
  }

  auto servicos = fingerprint::detalhe::ler_servicos_mdns(entrada);
  OSKEL_PROMETE(servicos.size() <= 16);
  for (const auto& s : servicos) {
    promete_limpo(s.instancia, 63);
    OSKEL_PROMETE(!s.instancia.empty());
    OSKEL_PROMETE(s.txt.size() <= 32);
    for (const auto& [chave, valor] : s.txt) {
      promete_limpo(chave, 32);
      promete_limpo(valor, 100);
    }
  }
  auto achados = fingerprint::achados_mdns(servicos);
  for (const auto& a : achados) {
    // An evidence carries what was said as it was said, cleaned, in a longer cap.
    if (a.campo == fingerprint::CAMPO_EVIDENCIAS)
      promete_limpo(texto(a.valor, "valor"), 120);
    else
      promete_limpo(a.valor.get<std::string>(), 64);
  }
  promete_aplicado(achados);

  auto isapi = fingerprint::detalhe::ler_isapi_dispositivo(entrada);
  promete_limpo(texto(isapi, "nome"), 48);
  for (auto campo : {"modelo", "serial", "firmware"}) promete_limpo(texto(isapi, campo), 64);
  promete_aplicado(fingerprint::achados_login(isapi, fingerprint::TECNICA_ISAPI));
  return 0;
}
