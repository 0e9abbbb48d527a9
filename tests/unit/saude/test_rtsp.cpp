#include "core/saude/rtsp.hpp"

#include <gtest/gtest.h>

namespace oskel::rtsp {
namespace {

std::string quadro(int canal, const std::string& carga) {
  std::string q = "$";
  q += static_cast<char>(canal);
  q += static_cast<char>(carga.size() >> 8);
  q += static_cast<char>(carga.size() & 0xFF);
  return q + carga;
}

// An RTP packet: version 2, `csrc` contributing sources, an extension of `ext` words.
std::string rtp(std::size_t carga, int csrc = 0, int ext = -1) {
  std::string p;
  p += static_cast<char>(0x80 | (ext >= 0 ? 0x10 : 0) | csrc);
  p += static_cast<char>(96);
  p += std::string(10, '\x01');
  p += std::string(4 * static_cast<std::size_t>(csrc), '\x02');
  if (ext >= 0) {
    p += "\xbe\xde";
    p += static_cast<char>(ext >> 8);
    p += static_cast<char>(ext & 0xFF);
    p += std::string(4 * static_cast<std::size_t>(ext), '\x03');
  }
  return p + std::string(carga, 'v');
}

TEST(Rtsp, RespostaInteiraEmQualquerCorte) {
  const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\n";
  const std::string r =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://10.0.0.5/live/\r\nContent-Type: application/sdp\r\n"
      "Content-Length: " +
      std::to_string(sdp.size()) + "\r\n\r\n" + sdp + "RTSP/1.0";
  for (std::size_t n = 0; n < r.size() - 8; ++n)
    EXPECT_EQ(ler_resposta(std::string_view(r).substr(0, n), 4096).leitura, Leitura::incompleta) << n;
  auto l = ler_resposta(r, 4096);
  ASSERT_EQ(l.leitura, Leitura::completa);
  EXPECT_EQ(l.resposta.status, 200);
  EXPECT_EQ(l.resposta.cabecalho("content-base"), "rtsp://10.0.0.5/live/");
  EXPECT_EQ(l.resposta.corpo, sdp);
  EXPECT_EQ(l.consumidos, r.size() - 8);
}

TEST(Rtsp, RespostasRecusadas) {
  EXPECT_EQ(ler_resposta("HTTP/1.1 200 OK\r\n\r\n", 100).leitura, Leitura::invalida);
  EXPECT_EQ(ler_resposta("RTSP/1.0 abc\r\n\r\n", 100).leitura, Leitura::invalida);
  EXPECT_EQ(ler_resposta("RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 100).leitura, Leitura::invalida);
  // An endless description: the announced length passes the cap before any body is read.
  EXPECT_EQ(ler_resposta("RTSP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", 100).leitura,
            Leitura::grande_demais);
  EXPECT_EQ(ler_resposta("RTSP/1.0 200 OK\r\nX: " + std::string(CABECALHO_MAXIMO, 'a'), 100).leitura,
            Leitura::grande_demais);
}

TEST(Rtsp, DesafiosDigestEBasic) {
  auto d = ler_desafios({"Digest realm=\"Login to 7J02\", nonce=\"8d2f\", qop=\"auth,auth-int\", opaque=\"5c\"",
                         "Basic realm=\"Login to 7J02\""});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].esquema, "digest");
  EXPECT_TRUE(d[0].qop_auth);
  EXPECT_EQ(d[0].opaque, "5c");
  EXPECT_TRUE(pede_basic(d));
  EXPECT_EQ(desafio_digest(d), &d[0]);
  // Two schemes in one header value, SHA-256 preferred over MD5.
  auto dois =
      ler_desafios({"Digest realm=\"a\", nonce=\"1\", algorithm=MD5, Digest realm=\"a\", nonce=\"2\", "
                    "algorithm=SHA-256"});
  ASSERT_EQ(dois.size(), 2u);
  EXPECT_EQ(desafio_digest(dois)->nonce, "2");
  EXPECT_FALSE(desafio_digest(ler_desafios({"Basic realm=\"x\""})));
  EXPECT_TRUE(ler_desafios({"Negotiate abc", ""}).empty());
}

TEST(Rtsp, AutorizacaoDigestDoRfcEBasic) {
  // RFC 2617, section 3.5.
  Desafio d;
  d.esquema = "digest";
  d.realm = "testrealm@host.com";
  d.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  d.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
  d.qop_auth = true;
  auto a = autorizacao_digest(d, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", 1);
  EXPECT_NE(a.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << a;
  EXPECT_NE(a.find("nc=00000001"), std::string::npos);
  EXPECT_EQ(autorizacao_basic("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // A quote in the user name cannot close the field early.
  auto b = autorizacao_digest(d, "a\"b", "x", "DESCRIBE", "rtsp://h/", "c", 2);
  EXPECT_NE(b.find("username=\"a\\\"b\""), std::string::npos) << b;
}

TEST(Rtsp, PedidoSemLogin) {
  EXPECT_EQ(pedido("DESCRIBE", "rtsp://10.0.0.5/live", 3, {"Accept: application/sdp"}),
            "DESCRIBE rtsp://10.0.0.5/live RTSP/1.0\r\nCSeq: 3\r\nUser-Agent: CorvexaPro/saude\r\n"
            "Accept: application/sdp\r\n\r\n");
  EXPECT_EQ(url("10.0.0.5", 554, "/cam/realmonitor?channel=1&subtype=0"),
            "rtsp://10.0.0.5/cam/realmonitor?channel=1&subtype=0");
  EXPECT_EQ(url("10.0.0.5", 8554, "live"), "rtsp://10.0.0.5:8554/live");
  EXPECT_EQ(sessao("12345678;timeout=60"), "12345678");
}

TEST(Rtsp, QuadrosContadosEmQualquerCorte) {
  const std::string play = "RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 1234\r\n\r\n";
  std::string fluxo = play + quadro(0, rtp(1000)) + quadro(1, std::string(40, 'r')) + quadro(0, rtp(500, 2, 1)) +
                      "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n" + quadro(0, rtp(0)) + quadro(2, rtp(700));
  // What counts is the video payload of channel 0: 1000 + 500 + 0.
  for (std::size_t passo : {std::size_t{1}, std::size_t{3}, std::size_t{7}, fluxo.size()}) {
    Desenquadrador d(0);
    for (std::size_t i = 0; i < fluxo.size(); i += passo) d.alimentar(std::string_view(fluxo).substr(i, passo));
    EXPECT_FALSE(d.invalido()) << passo;
    EXPECT_EQ(d.bytes_video(), 1500u) << passo;
    EXPECT_EQ(d.pacotes_video(), 3u) << passo;
    EXPECT_EQ(d.respostas(), (std::vector<int>{200, 200})) << passo;
    EXPECT_EQ(d.bytes_total(), fluxo.size()) << passo;
  }
}

TEST(Rtsp, FluxoQueNaoEhRtpNaoConta) {
  Desenquadrador d(0);
  d.alimentar(quadro(0, std::string(100, '\x40')));  // version 1: not RTP
  EXPECT_EQ(d.bytes_video(), 0u);
  d.alimentar("lixo que não é nada");
  EXPECT_TRUE(d.invalido());
  // A stream that never ends is counted without being kept.
  Desenquadrador sem_fim(0);
  const auto q = quadro(0, rtp(60000));
  for (int i = 0; i < 200; ++i) sem_fim.alimentar(q);
  EXPECT_EQ(sem_fim.bytes_video(), 200u * 60000u);
}

TEST(Rtsp, CaminhosLimitadosComODoFabricantePrimeiro) {
  for (std::string f : {"intelbras", "hikvision", "axis", "uniview", "reolink", "", "outro"}) {
    auto c = caminhos(f);
    EXPECT_LE(c.size(), MAXIMO_CAMINHOS);
    EXPECT_GE(c.size(), 2u);
  }
  EXPECT_EQ(caminhos("hikvision").front(), "/Streaming/Channels/101");
  EXPECT_EQ(caminhos("axis").front(), "/axis-media/media.amp");
  EXPECT_EQ(caminho_canal("intelbras", 3), "/cam/realmonitor?channel=3&subtype=0");
  EXPECT_EQ(caminho_canal("hikvision", 3), "/Streaming/Channels/301");
  EXPECT_EQ(caminho_canal("axis", 3), "");
}

}  // namespace
}  // namespace oskel::rtsp
