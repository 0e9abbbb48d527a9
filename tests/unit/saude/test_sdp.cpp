#include "core/saude/sdp.hpp"

#include <gtest/gtest.h>

#include "suporte/sps_de_teste.hpp"

namespace oskel::sdp {
namespace {

std::string descricao(const std::string& midia_video) {
  return "v=0\r\no=- 1 1 IN IP4 198.51.100.10\r\ns=Media Presentation\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
         "a=control:*\r\n" +
         midia_video + "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n";
}

TEST(Sdp, CodecEResolucaoDoConjuntoDeParametros) {
  struct Caso {
    std::string video;
    std::string codec;
    std::optional<int> largura, altura;
  };
  const auto h264 = teste::base64_de_teste(teste::sps_h264(1920, 1080));
  const auto h264_pequeno = teste::base64_de_teste(teste::sps_h264(704, 576));
  const auto h265 = teste::base64_de_teste(teste::sps_h265(2560, 1440));
  std::vector<Caso> casos = {
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=640028; packetization-mode=1; "
       "sprop-parameter-sets=" +
           h264 + ",aO48sA==\r\na=control:trackID=1\r\n",
       "H.264", 1920, 1080},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + h264_pequeno + "\r\n",
       "H.264", 704, 576},
      {"m=video 0 RTP/AVP 98\r\na=rtpmap:98 H265/90000\r\na=fmtp:98 sprop-vps=QAEMAf//; sprop-sps=" + h265 +
           "; sprop-pps=RAHA8vA8kA==\r\n",
       "H.265", 2560, 1440},
      // A size given outright wins over nothing; dimensions attributes of other makers.
      {"m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\na=framesize:26 1280-720\r\n", "MJPEG", 1280, 720},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=x-dimensions:640,480\r\n", "H.264", 640, 480},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=cliprect:0,0,1080,1920\r\n", "H.264", 1920, 1080},
      // No size anywhere, a broken set, an absurd size: the codec alone.
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", "H.264", std::nullopt, std::nullopt},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=Z2QA,aO4=\r\n", "H.264",
       std::nullopt, std::nullopt},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framesize:96 99999-99999\r\n", "H.264", std::nullopt,
       std::nullopt},
      // The attributes of another format than the first do not count.
      {"m=video 0 RTP/AVP 96 97\r\na=rtpmap:97 H265/90000\r\na=rtpmap:96 H264/90000\r\na=framesize:97 1280-720\r\n",
       "H.264", std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    auto s = ler(descricao(c.video));
    ASSERT_TRUE(s) << c.video;
    ASSERT_EQ(s->midias.size(), 2u);
    const auto* v = video(*s);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(nome_codec(v->codificacao), c.codec) << c.video;
    EXPECT_EQ(v->largura, c.largura) << c.video;
    EXPECT_EQ(v->altura, c.altura) << c.video;
  }
}

TEST(Sdp, SemDescricaoOuSemVideo) {
  EXPECT_FALSE(ler(""));
  EXPECT_FALSE(ler("<html>401</html>"));
  EXPECT_FALSE(ler("o=- 1 1 IN IP4 1.2.3.4\r\nv=0\r\n"));
  auto so_audio = ler("v=0\nm=audio 0 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n");
  ASSERT_TRUE(so_audio);
  EXPECT_EQ(video(*so_audio), nullptr);
}

TEST(Sdp, DescricaoHostilFicaLimitada) {
  // A description without end: only the first part is read, its media capped.
  std::string enorme = "v=0\r\n";
  while (enorme.size() < 4 * TAMANHO_MAXIMO) enorme += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
  auto s = ler(enorme);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->midias.size(), MIDIAS_MAXIMAS);
  // A control attribute with control characters comes out clean and short.
  auto c = ler("v=0\nm=video 0 RTP/AVP 96\na=control:\x1b[31m" + std::string(5000, 'x') + "\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->midias[0].controle.find('\x1b'), std::string::npos);
  EXPECT_LE(c->midias[0].controle.size(), 512u);
}

TEST(Sdp, ConjuntoDeParametrosTruncadoOuCorrompido) {
  const auto sps = teste::sps_h264(1920, 1080);
  for (std::size_t n = 0; n < sps.size(); ++n) (void)detalhe::resolucao_h264(sps.substr(0, n));
  EXPECT_FALSE(detalhe::resolucao_h264(sps.substr(0, 5)));
  EXPECT_FALSE(detalhe::resolucao_h264(std::string(64, '\0')));
  EXPECT_FALSE(detalhe::resolucao_h265(std::string("\x42\x01") + std::string(40, '\xff')));
  EXPECT_FALSE(detalhe::base64("Z2!A"));
  EXPECT_EQ(detalhe::base64("aGVsbG8="), "hello");
}

TEST(Sdp, UrlDeControle) {
  struct Caso {
    std::string base, controle, url;
  };
  for (const auto& c : std::vector<Caso>{
           {"rtsp://10.0.0.5/Streaming/Channels/101", "trackID=1", "rtsp://10.0.0.5/Streaming/Channels/101/trackID=1"},
           {"rtsp://10.0.0.5/live/", "trackID=1", "rtsp://10.0.0.5/live/trackID=1"},
           {"rtsp://10.0.0.5/live", "*", "rtsp://10.0.0.5/live"},
           {"rtsp://10.0.0.5/live", "", "rtsp://10.0.0.5/live"},
           {"rtsp://10.0.0.5/live", "rtsp://10.0.0.5:554/outra/trackID=0", "rtsp://10.0.0.5:554/outra/trackID=0"},
       })
    EXPECT_EQ(url_controle(c.base, c.controle), c.url) << c.base << " " << c.controle;
}

}  // namespace
}  // namespace oskel::sdp
