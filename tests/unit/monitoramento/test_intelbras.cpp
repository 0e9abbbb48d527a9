/*
 * Drives the recorder client against a loopback HTTP server that plays an NVR, a DVR or a recorder
 * with gaps, and checks what comes back. The first tests cover the pure steps: building the base
 * address, splitting key=value text, grouping indexed keys and recognising the brand. The others
 * load canned answers by path, build a client with cliente() and call info() or canais(), so a
 * whole read is followed from request to JSON row. Failures are compared by exact text through
 * erro_de(), because that text is what the caller gets to show. Timing tests delay the server and
 * put an upper bound on the wait.
 */
#include "core/monitoramento/intelbras.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "core/base/texto.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/vizinho_de_teste.hpp"

namespace oskel::intelbras {
namespace {

using teste::RespostaFalsa;
using teste::ServidorHttpFalso;

// The port enters the base address only when it differs from the scheme's default, so 80 over
// HTTPS stays visible as ":80" while 80 over HTTP vanishes. Null, an empty string and 0 stand for
// "not given" and yield 443 or 80 by scheme. Text is trimmed before it is read: " 8443 " becomes
// 8443.
TEST(GravadorIntelbras, BaseComPortaSoQuandoNaoEhAPadrao) {
  struct Caso {
    Json porta;
    bool https;
    std::string base;
    int porta_final;
  };
  for (const auto& c : std::vector<Caso>{{80, false, "http://10.0.0.5", 80},
                                         {8080, false, "http://10.0.0.5:8080", 8080},
                                         {nullptr, true, "https://10.0.0.5", 443},
                                         {nullptr, false, "http://10.0.0.5", 80},
                                         {" 8443 ", true, "https://10.0.0.5:8443", 8443},
                                         {80, true, "https://10.0.0.5:80", 80},
                                         {"", false, "http://10.0.0.5", 80},
                                         {0, true, "https://10.0.0.5", 443}}) {
    GravadorIntelbras g("10.0.0.5", "admin", "x", c.porta, c.https);
    EXPECT_EQ(g.base(), c.base) << c.porta.dump();
    EXPECT_EQ(g.porta(), c.porta_final) << c.porta.dump();
  }
}

// A bad port is a mistake in the stored record, not a recorder that failed, so the constructor
// throws std::invalid_argument and code that catches ErroGravador does not see it. Trailing
// letters, a fraction, a number above 65535 and a non-scalar are each refused instead of being
// rounded or cut.
TEST(GravadorIntelbras, PortaQueNaoEhNumeroFalhaNaCriacaoForaDoErroDoGravador) {
  for (const Json& p : {Json("80a"), Json("abc"), Json(80.5), Json(70000), Json::array()}) {
    EXPECT_THROW(GravadorIntelbras("10.0.0.5", "a", "b", p), std::invalid_argument) << p.dump();
  }
}

TEST(GravadorIntelbras, KvGuardaTudoDepoisDoPrimeiroIgual) {
  // One input covers the three line endings, CRLF, LF and a lone CR. Keys and values are trimmed,
  // the cut is at the first "=" so "x=y" survives whole, and a line without "=" is dropped. The
  // repeated "a" keeps its last value, which leaves four keys: a, b, b2 and c.
  auto m = detalhe::kv("a=1\r\n b = x=y \r\nsem igual\nb2=\na=2\rc=3");
  EXPECT_EQ(m.at("a"), "2");
  EXPECT_EQ(m.at("b"), "x=y");
  EXPECT_EQ(m.at("b2"), "");
  EXPECT_EQ(m.at("c"), "3");
  EXPECT_EQ(m.size(), 4u);
}

// Nine keys go in and two indices come out. A key needs the exact prefix at its start, digits
// between the brackets, then a dot and a non-empty rest; "camera[4]." fails on the last point and
// "table.camera[6]" on the first. The number is a key, not a position, so 0 and 12 stand side by
// side with no filler between them.
TEST(GravadorIntelbras, IndicesSoDeChavesNaFormaPrefixoNumeroPontoResto) {
  std::map<std::string, std::string> m = {
      {"camera[0].Channel", "0"},       {"camera[0].DeviceInfo.Address", "10.1.1.2"},
      {"camera[12].Enable", "false"},   {"camera[x].Channel", "1"},
      {"camera[3]", "sem resto"},       {"camera[4].", "resto vazio"},
      {"cameraX[5].Channel", "outro"},  {"table.camera[6].Channel", "não começa pelo prefixo"},
      {"camera[]. Channel", "sem número"}};
  auto r = detalhe::indices(m, "camera");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.at(0).at("DeviceInfo.Address"), "10.1.1.2");
  EXPECT_EQ(r.at(0).at("Channel"), "0");
  EXPECT_EQ(r.at(12).at("Enable"), "false");
}

// Maker and model fields count, whether scanned or typed by hand, and so does the name, which may
// be the one place a model was written. The type alone proves nothing: an "NVR" made by Hikvision
// is refused. An empty record gives false.
TEST(GravadorIntelbras, ReconheceIntelbrasEDahuaPelosCamposDoRegistro) {
  struct Caso {
    Json d;
    bool esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {{{"fabricante", "Intelbras"}}, true},
           {{{"fabricante_fp", "Zhejiang Dahua Technology"}}, true},
           {{{"modelo", "MHDX 1108"}}, true},
           {{{"modelo_manual", "iNVD 5132"}}, true},
           {{{"nome", "VIP 3230 B"}}, true},
           {{{"nome", "VIP3230"}}, false},  // "vip " needs its blank
           {{{"tipo", "NVR"}, {"fabricante", "Hikvision"}}, false},
           {{{"modelo", "NVD 3116 P"}}, true},
           {Json::object(), false}}) {
    EXPECT_EQ(eh_intelbras_ou_dahua(c.d), c.esperado) << c.d.dump();
  }
}

// An NVR: titles, connection states of every kind, the IP cameras behind it.
void como_nvr(ServidorHttpFalso& s) {
  s.responder(std::string(caminhos::INFO_SISTEMA),
              "deviceType=NVD 3116 P\r\nserialNumber=5M0B7E1PAZ0032\r\nhardwareVersion=1.00\r\n");
  // Index 2 has no title and index 1 has blanks around it, so both a missing title and the
  // trimming are exercised.
  s.responder(std::string(caminhos::TITULOS),
              "table.ChannelTitle[0].Name=Portaria\r\ntable.ChannelTitle[1].Name= Garagem \r\n"
              "table.ChannelTitle[3].Name=Fundos\r\n");
  // Channels are counted from 0 here and from 1 in the rows of canais(): channel=4 comes out as
  // canal 5. The five states cover connected, disconnected, empty and a word that is neither.
  s.responder(std::string(caminhos::ESTADOS),
              "states[0].channel=0\r\nstates[0].connectionState=Connected\r\n"
              "states[1].channel=1\r\nstates[1].connectionState=unConnected\r\n"
              "states[2].channel=2\r\nstates[2].connectionState=Empty\r\n"
              "states[3].channel=3\r\nstates[3].connectionState=Connected\r\n"
              "states[4].channel=4\r\nstates[4].connectionState=Connecting\r\n");
  // The index of a camera entry is not its channel: camera[2] describes channel 3. Joining by
  // index would disable the wrong channel. The upper-case FALSE checks that the flag is read
  // without regard to case, and an entry with no Enable at all counts as enabled.
  s.responder(std::string(caminhos::CAMERAS),
              "camera[0].Channel=0\r\ncamera[0].Enable=true\r\ncamera[0].DeviceInfo.Address=10.1.1.101\r\n"
              "camera[1].Channel=1\r\ncamera[1].DeviceInfo.Address=10.1.1.102\r\n"
              "camera[2].Channel=3\r\ncamera[2].Enable=FALSE\r\ncamera[2].DeviceInfo.Address=10.1.1.104\r\n");
}

// The client of the recorder the loopback stands for, with the login stored for it.
GravadorIntelbras cliente(const ServidorHttpFalso& s, std::string senha = "admin123", double timeout = 6.0) {
  GravadorIntelbras g("127.0.0.1", "admin", senha, s.porta(), false, timeout);
  // Where the fake server asks for Basic instead of Digest, the client would hold the password
  // back without this permission, and the tests would fail for a reason they are not about.
  g.permitir_basic_para(std::string(teste::MAC_DO_LOOPBACK));
  return g;
}

TEST(GravadorIntelbras, NvrDaAsCamerasConectadasEDesconectadasComTitulosEEndereco) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  auto g = cliente(s);
  auto linhas = g.canais();
  // Five states less the empty channel 2 and the disabled channel 3 leave channels 0, 1 and 4,
  // shown as 1, 2 and 5. Channel 4 has neither title nor camera entry, so its name is made from
  // its number and its address is empty.
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], Json::parse(R"j({"canal":1,"nome":"Portaria","online":true,"ip":"10.1.1.101", "origem":"NVR (Connected)"})j"));
  EXPECT_EQ(linhas[1], Json::parse(R"j({"canal":2,"nome":"Garagem","online":false,"ip":"10.1.1.102", "origem":"NVR (unConnected)"})j"));
  // Another state word: unknown. The empty channel and the disabled camera are left out.
  EXPECT_EQ(linhas[2], Json::parse(R"j({"canal":5,"nome":"Canal 5","online":null,"ip":"", "origem":"NVR (Connecting)"})j"));
  // Titles, states and cameras: three requests, each as written, brackets unescaped.
  auto r = s.recebidos();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].alvo, "/cgi-bin/LogicDeviceManager.cgi?action=getCameraState&uniqueChannels[0]=-1");
  // The count taken above also shows that a recorder which answers the states is not asked for the
  // video inputs.
  for (const auto& p : r) EXPECT_EQ(p.cabecalhos.at("user-agent"), "CorvexaPro/canais");
}

// What the recorder sends reaches the status document, the log and the terminal cleaned as
// a scanned text is: no control character, no mark that turns text around, a length cap.
TEST(GravadorIntelbras, TitulosETextosDoGravadorSaoLimpos) {
  // Only titles and system information are loaded, so the two rows come from the count of titles.
  // The bytes E2 80 AE and E2 81 A6 are Unicode direction marks, 1B is escape and 07 is the bell.
  ServidorHttpFalso s(teste::esquema_gravador());
  s.responder(std::string(caminhos::TITULOS),
              "table.ChannelTitle[0].Name=\xE2\x80\xAE" + std::string(8000, 'A') +
                  "\r\ntable.ChannelTitle[1].Name=Port\x1B[31maria\xE2\x81\xA6 \x07Sul\r\n");
  s.responder(std::string(caminhos::INFO_SISTEMA),
              "deviceType=NVD\xE2\x80\xAE 3116\x1B]0;x\x07\r\nserialNumber=5M0B\r\n");
  auto g = cliente(s);
  auto linhas = g.canais();
  ASSERT_EQ(linhas.size(), 2u);
  // The mark goes before the cap is applied: 64 letters remain, not 63 or a broken character.
  EXPECT_EQ(texto(linhas[0], "nome"), std::string(64, 'A'));
  // Just the control bytes are removed. The printable rest of an escape sequence, "[31m", stays as
  // harmless text, since without its escape byte a terminal does not act on it.
  EXPECT_EQ(texto(linhas[1], "nome"), "Port[31maria Sul");
  EXPECT_EQ(texto(g.info(), "modelo"), "NVD 3116]0;x");
}

TEST(GravadorIntelbras, InfoLeModeloSerialEHardwareETipoQuandoFaltaOModelo) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  EXPECT_EQ(cliente(s).info(), Json::parse(R"j({"modelo":"NVD 3116 P","serial":"5M0B7E1PAZ0032","hardware":"1.00"})j"));
  // Replaces the earlier answer for the same path with one that has no deviceType, which sends
  // info() to the device type request. A field the recorder leaves out becomes an empty string, as
  // "hardware" shows.
  s.responder(std::string(caminhos::INFO_SISTEMA), "serialNumber=ABC\r\n");
  s.responder(std::string(caminhos::TIPO), "type=XVR5108HS-X\r\n");
  EXPECT_EQ(cliente(s).info(), Json::parse(R"j({"modelo":"XVR5108HS-X","serial":"ABC","hardware":""})j"));
}

// Turns the outcome of a call into text to compare. Any exception other than ErroGravador passes
// through and fails the test, and a call that does not throw gives a phrase no expected error
// matches.
std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErroGravador& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

// A recorder that refuses Digest gets its stored login by Basic only while its address shows
// the MAC the login was stored for; anything else holding the address gets no password.
TEST(GravadorIntelbras, BasicSoParaOGravadorDoLoginGuardado) {
  ServidorHttpFalso s("Basic");
  como_nvr(s);
  // Gives the loopback address the MAC that cliente() allows Basic for. The permission is tied to
  // the MAC, because an IP address can pass to another device.
  teste::VizinhoDeTeste vizinho("127.0.0.1", "001A3F1F0032");
  EXPECT_EQ(cliente(s).canais().size(), 3u);
  EXPECT_EQ(erro_de([&] { cliente(s, "errada").info(); }), ERRO_401);

  // The two calls above did send Basic, so the record is emptied here; otherwise the zero expected
  // at the end would count them.
  s.limpar();
  auto basic = [&] {
    auto a = s.autorizacoes();
    return std::count_if(a.begin(), a.end(), [](const std::string& v) { return v.rfind("Basic ", 0) == 0; });
  };
  {
    teste::VizinhoDeTeste outro("127.0.0.1", "A4143712ABCD");  // another unit took the address
    auto e = erro_de([&] { cliente(s).info(); });
    // The error names the MAC found at the address, with colons, so that the installer can tell
    // which unit answered.
    EXPECT_TRUE(texto_util::comeca_com(e, INICIO_ERRO_BASIC)) << e;
    EXPECT_NE(e.find("A4:14:37:12:AB:CD"), std::string::npos) << e;
    EXPECT_EQ(erro_de([&] { cliente(s).canais(); }), e);  // never hidden by an optional read
  }
  // A client with no stored login of this recorder: never by Basic over plain HTTP.
  auto e = erro_de([&] { GravadorIntelbras("127.0.0.1", "admin", "admin123", s.porta()).info(); });
  EXPECT_NE(e.find("HTTPS"), std::string::npos) << e;
  EXPECT_EQ(basic(), 0);
  EXPECT_TRUE(s.recebidos().empty());
}

// The order of choice is a deviceType that is not a bare number, then the device type answer, then
// the update serial. An empty answer is passed over like an absent one, and a numeric code is not
// returned as the model even when nothing else is left.
TEST(GravadorIntelbras, DeviceTypeNumericoDaOModeloPeloUpdateSerial) {
  struct Caso {
    std::map<std::string, std::string> sistema;
    std::optional<std::string> tipo;
    const char* modelo;
  };
  const Caso casos[] = {
      // A Dahua NVR's system information (rroller/dahua issue 9): a family code in deviceType.
      {{{"deviceType", "31"}, {"processor", "ST7108"}, {"updateSerial", "NVR2X-4KS3"}}, std::nullopt, "NVR2X-4KS3"},
      // Amcrest's AD410 doorbell (issue 304): the model itself.
      {{{"deviceType", "AD410"}, {"updateSerial", "DB6I"}}, std::nullopt, "AD410"},
      // No deviceType (issue 59): the device type answer, else the update serial.
      {{{"updateSerial", "XVR5108C-X"}}, "DH-XVR5108C-X", "DH-XVR5108C-X"},
      {{{"updateSerial", "XVR5108C-X"}}, "", "XVR5108C-X"},
      {{{"deviceType", "31"}}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::modelo_do_sistema(c.sistema, c.tipo), c.modelo) << c.modelo;
}

// A DVR: no camera states (404), no remote inputs, eight video inputs, two without video.
void como_dvr(ServidorHttpFalso& s) {
  s.responder(std::string(caminhos::TITULOS), "table.ChannelTitle[0].Name=Entrada\r\ntable.ChannelTitle[5].Name=\r\n");
  s.responder(std::string(caminhos::ENTRADAS_REMOTAS), "table.MaxRemoteInputChannels=0\r\n");
  s.responder(std::string(caminhos::ENTRADAS_VIDEO), "result=8\r\n");
  // The value is the channel, counted from 0, and the index in brackets means nothing: channels 2
  // and 5 have no video. " 5" tests trimming, and "x" must be skipped without spoiling the others.
  s.responder(std::string(caminhos::PERDA_VIDEO), "channels[0]=2\r\nchannels[1]= 5\r\nchannels[2]=x\r\n");
}

TEST(GravadorIntelbras, DvrDaCadaCanalDaContagemComAPerdaDeVideo) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_dvr(s);
  auto linhas = cliente(s).canais();
  // The number of rows comes from the video input count, not from the titles, which name just one
  // channel. Losses 2 and 5 put canal 3 and canal 6 offline.
  ASSERT_EQ(linhas.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(linhas[i]["canal"], i + 1);
    EXPECT_EQ(linhas[i]["online"], i != 2 && i != 5) << i;
    EXPECT_EQ(linhas[i]["origem"], "perda de vídeo");
    EXPECT_EQ(linhas[i]["ip"], "");
  }
  EXPECT_EQ(linhas[0]["nome"], "Entrada");
  // An empty title is treated as a missing one.
  EXPECT_EQ(linhas[5]["nome"], "Canal 6");
  // One request for each of titles, states, remote inputs, video inputs and video loss is the
  // ceiling: no path may be asked twice.
  EXPECT_LE(s.recebidos().size(), 5u);
}

// Last resort of the count: with no states and no number of inputs, the titles decide. Both errors
// arrive with status 200, one in capitals after blanks, so they must be told by the body and not
// by the HTTP code.
TEST(GravadorIntelbras, ContagemPelosTitulosQuandoNadaMaisInforma) {
  ServidorHttpFalso s(teste::esquema_gravador());
  s.responder(std::string(caminhos::TITULOS), "table.ChannelTitle[0].Name=A\r\ntable.ChannelTitle[1].Name=B\r\n");
  // Answers that begin with "error" count as absent, not as failures.
  s.responder(std::string(caminhos::ENTRADAS_VIDEO), "Error\r\nBad Request!\r\n");
  s.responder(std::string(caminhos::ESTADOS), "  ERROR: not supported\r\n");
  auto linhas = cliente(s).canais();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[1]["nome"], "B");
}

TEST(GravadorIntelbras, SemNenhumaInformacaoDeCanaisDizQueOModeloNaoTemAApi) {
  ServidorHttpFalso s(teste::esquema_gravador());
  // Every state skipped leads to the count, which is absent too.
  s.responder(std::string(caminhos::ESTADOS), "states[0].channel=0\r\nstates[0].connectionState=Empty\r\n");
  // With neither states nor any count, canais() throws instead of returning an empty list, which
  // would read as a recorder without cameras.
  try {
    cliente(s).canais();
    FAIL() << "esperava ErroGravador";
  } catch (const ErroGravador& e) {
    EXPECT_EQ(std::string(e.what()), ERRO_SEM_CANAIS);
  }
}

TEST(GravadorIntelbras, CadaFalhaDoPedidoTemSeuTexto) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  // Wrong credentials are never hidden, not even by an optional request.
  EXPECT_EQ(erro_de([&] { cliente(s, "errada").info(); }), ERRO_401);
  // Titles and states may be missing without harm, but a 401 there must get through, or a wrong
  // password would look like a model without the API.
  EXPECT_EQ(erro_de([&] { cliente(s, "errada").canais(); }), ERRO_401);

  // 404, 400 and 501 are read as "this model lacks it" and keep the code in the text; other codes,
  // 403 among them, are given bare.
  for (auto [status, texto] : std::vector<std::pair<int, std::string>>{
           {404, "recurso não suportado por este modelo (HTTP 404)"},
           {400, "recurso não suportado por este modelo (HTTP 400)"},
           {501, "recurso não suportado por este modelo (HTTP 501)"},
           {500, "HTTP 500"},
           {403, "HTTP 403"}}) {
    s.responder(std::string(caminhos::INFO_SISTEMA), RespostaFalsa{status, "x"});
    EXPECT_EQ(erro_de([&] { cliente(s).info(); }), texto) << status;
  }

  const int fechada = [] { return ServidorHttpFalso().porta(); }();  // nobody listens there now
  EXPECT_EQ(erro_de([&] { GravadorIntelbras("127.0.0.1", "a", "b", fechada).info(); }),
            "sem resposta do gravador (conexão recusada)");
  // A silent recorder is never hidden either.
  EXPECT_EQ(erro_de([&] { GravadorIntelbras("127.0.0.1", "a", "b", fechada).canais(); }),
            "sem resposta do gravador (conexão recusada)");
}

TEST(GravadorIntelbras, GravadorLentoEsgotaOTempoDeCadaPedido) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  s.atrasar(std::chrono::milliseconds(1500));
  auto inicio = std::chrono::steady_clock::now();
  // The limit in the message is written with a decimal comma. It is below the server's delay of
  // 1.5 s, so the error has to come from the client's own clock.
  EXPECT_EQ(erro_de([&] { cliente(s, "admin123", 0.5).info(); }), "sem resposta do gravador (tempo esgotado (0,5 s))");
  // The bound lies under the delay too: a client that waited for the answer and then complained
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1400));
}

TEST(GravadorIntelbras, InterrupcaoEncerraUmPedidoEmCurso) {
  ServidorHttpFalso s(teste::esquema_gravador());
  como_nvr(s);
  s.atrasar(std::chrono::milliseconds(3000));
  auto g = cliente(s);
  auto inicio = std::chrono::steady_clock::now();
  // The request has to poll this function while it waits. It turns true after 200 ms, well before
  // the answer at 3 s and the client's own limit of 6 s, so neither of those can end the call
  // first.
  g.definir_interrupcao([inicio] { return std::chrono::steady_clock::now() - inicio > std::chrono::milliseconds(200); });
  EXPECT_EQ(erro_de([&] { g.info(); }), "sem resposta do gravador (interrompido)");
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace oskel::intelbras
