// Device clocks: ONVIF's GetSystemDateAndTime answer, Hikvision's ISAPI time and the Dahua
// time CGI with its NTP configuration (the input split at 0x1E), and their evaluation against
// a fixed "now": any date, 1900 or 9999 included, gives a short valid text.
#include "comum.hpp"
#include "core/saude/relogio.hpp"

using namespace oskel;

namespace {
void avaliar(const std::optional<relogio::Hora>& h) {
  if (!h) return;
  fuzz::promete_curto(h->fuso, 48);
  for (std::int64_t desloc : {-10800, 0, 19800}) {
    auto a = relogio::avaliar(*h, 1714994400, desloc);
    fuzz::promete_curto(a.texto, 120);
    OSKEL_PROMETE(!a.texto.empty());
    if (a.fuso_min) OSKEL_PROMETE(*a.fuso_min >= -960 && *a.fuso_min <= 960);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  avaliar(relogio::ler_onvif(entrada));
  avaliar(relogio::ler_isapi(entrada));
  auto partes = fuzz::partes(entrada, 2);
  partes.resize(2);
  avaliar(relogio::ler_dahua(partes[0], partes[1]));
  if (auto dh = relogio::detalhe::ler_data_hora(entrada))
    if (dh->deslocamento_s) OSKEL_PROMETE(*dh->deslocamento_s >= -14 * 3600 && *dh->deslocamento_s <= 15 * 3600);
  return 0;
}
