// Session descriptions a camera answers DESCRIBE with: the media, the codec, the size (from
// framesize or dimensions attributes and the H.264/H.265 parameter sets), the control URLs.
#include "comum.hpp"
#include "core/saude/sdp.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  if (auto s = sdp::ler(entrada)) {
    OSKEL_PROMETE(s->midias.size() <= sdp::MIDIAS_MAXIMAS);
    fuzz::promete_curto(s->controle, 512);
    for (const auto& m : s->midias) {
      fuzz::promete_curto(m.tipo, 32);
      fuzz::promete_curto(m.codificacao, 32);
      fuzz::promete_curto(m.controle, 512);
      fuzz::promete_curto(sdp::nome_codec(m.codificacao), 32);
      OSKEL_PROMETE(m.largura.has_value() == m.altura.has_value());
      if (m.largura) OSKEL_PROMETE(*m.largura > 0 && *m.largura <= 16384 && *m.altura > 0 && *m.altura <= 16384);
      fuzz::promete_utf8(sdp::url_controle("rtsp://10.0.0.5/live", m.controle));
    }
  }
  // The raw bytes as parameter sets of either codec.
  for (auto r : {sdp::detalhe::resolucao_h264(entrada), sdp::detalhe::resolucao_h265(entrada)})
    if (r) OSKEL_PROMETE(r->largura > 0 && r->largura <= 16384 && r->altura > 0 && r->altura <= 16384);
  return 0;
}
