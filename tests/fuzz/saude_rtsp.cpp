// What comes down an RTSP connection: answers (statuses, headers, bodies within their cap),
// login challenges, and the interleaved stream after PLAY, fed in pieces of any size.
#include "comum.hpp"
#include "core/saude/rtsp.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto l = rtsp::ler_resposta(entrada, 4096);
  if (l.leitura == rtsp::Leitura::completa) {
    OSKEL_PROMETE(l.consumidos <= entrada.size());
    OSKEL_PROMETE(l.resposta.status >= 100 && l.resposta.status <= 999);
    OSKEL_PROMETE(l.resposta.corpo.size() <= 4096);
    auto d = rtsp::ler_desafios(l.resposta.todos("www-authenticate"));
    OSKEL_PROMETE(d.size() <= 8 * l.resposta.todos("www-authenticate").size());
    if (const auto* dg = rtsp::desafio_digest(d)) {
      auto a = rtsp::autorizacao_digest(*dg, "admin", "x", "DESCRIBE", "rtsp://h/", "c", 1);
      OSKEL_PROMETE(a.find('\r') == std::string::npos && a.find('\n') == std::string::npos);
    }
  }
  // The same bytes as a stream, in pieces whose sizes the first byte chooses.
  const std::size_t passo = n ? 1 + static_cast<unsigned char>(entrada[0]) % 64 : 1;
  rtsp::Desenquadrador inteiro_de_uma_vez(0), aos_pedacos(0);
  inteiro_de_uma_vez.alimentar(entrada);
  for (std::size_t i = 0; i < entrada.size(); i += passo) aos_pedacos.alimentar(entrada.substr(i, passo));
  OSKEL_PROMETE(aos_pedacos.bytes_video() == inteiro_de_uma_vez.bytes_video());
  OSKEL_PROMETE(aos_pedacos.invalido() == inteiro_de_uma_vez.invalido());
  OSKEL_PROMETE(inteiro_de_uma_vez.bytes_video() <= inteiro_de_uma_vez.bytes_total() + 65535);
  OSKEL_PROMETE(inteiro_de_uma_vez.respostas().size() <= 16);
  return 0;
}
