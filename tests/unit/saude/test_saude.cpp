#include "core/saude/saude.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/monitoramento/intelbras.hpp"
#include "core/saude/rtsp.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/servidores_rede.hpp"
#include "suporte/sps_de_teste.hpp"

namespace oskel::saude {
namespace {

using namespace std::chrono_literals;
using teste::Conexao;
using teste::ServidorTcp;

// A scripted RTSP camera on loopback: what it needs and what it does, and what it saw.
struct Camera {
  std::string usuario = "admin", senha = "certa";
  bool so_basic = false;
  bool envia_video = true;
  bool sdp_sem_fim = false;
  std::mutex m;
  std::vector<std::string> pedidos;  // every request block, as received

  std::string cseq(const std::string& p) {
    auto i = p.find("CSeq: ");
    return i == std::string::npos ? "0" : p.substr(i + 6, p.find("\r\n", i) - i - 6);
  }
  bool logado(const std::string& p) {
    if (so_basic) return p.find("Authorization: " + rtsp::autorizacao_basic(usuario, senha)) != std::string::npos;
    // Digest: the user is right and the response was computed with the right password.
    auto i = p.find("Authorization: Digest ");
    if (i == std::string::npos) return false;
    auto linha = p.substr(i + 15, p.find("\r\n", i) - i - 15);
    auto campo = [&](const std::string& nome) {
      auto k = linha.find(nome + "=\"");
      return k == std::string::npos
                 ? std::string()
                 : linha.substr(k + nome.size() + 2, linha.find('"', k + nome.size() + 2) - k - nome.size() - 2);
    };
    rtsp::Desafio d;
    d.esquema = "digest";
    d.realm = "Camera";
    d.nonce = campo("nonce");
    auto metodo = p.substr(0, p.find(' '));
    auto esperado = rtsp::autorizacao_digest(d, usuario, senha, metodo, campo("uri"), "x", 1);
    auto r = esperado.find("response=\"");
    return campo("username") == usuario && linha.find(esperado.substr(r, 44)) != std::string::npos;
  }
  void atender(Conexao& c) {
    std::string dados;
    while (!c.parar) {
      auto novo = c.ler(3000);
      if (novo.empty()) return;
      dados += novo;
      std::size_t fim;
      while ((fim = dados.find("\r\n\r\n")) != std::string::npos) {
        auto p = dados.substr(0, fim + 4);
        dados.erase(0, fim + 4);
        {
          std::lock_guard l(m);
          pedidos.push_back(p);
        }
        const auto metodo = p.substr(0, p.find(' '));
        const std::string cab = "RTSP/1.0 200 OK\r\nCSeq: " + cseq(p) + "\r\n";
        if (!logado(p)) {
          c.enviar("RTSP/1.0 401 Unauthorized\r\nCSeq: " + cseq(p) + "\r\nWWW-Authenticate: " +
                   (so_basic ? std::string("Basic realm=\"Camera\"")
                             : std::string("Digest realm=\"Camera\", nonce=\"n1\"")) +
                   "\r\n\r\n");
        } else if (metodo == "DESCRIBE") {
          if (sdp_sem_fim) {
            c.enviar(cab + "Content-Length: 999999999\r\n\r\n");
            while (!c.parar) c.enviar(std::string(65536, 'a'));
            return;
          }
          auto sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" +
                     teste::base64_de_teste(teste::sps_h264(1920, 1080)) + "\r\na=control:trackID=1\r\n";
          c.enviar(cab + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
        } else if (metodo == "SETUP") {
          c.enviar(cab + "Session: 77;timeout=60\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
        } else if (metodo == "PLAY") {
          c.enviar(cab + "Session: 77\r\n\r\n");
          // RTP that never stops, as fast as the socket takes it.
          std::string q = "$";
          q += '\0';
          q += static_cast<char>(1412 >> 8);
          q += static_cast<char>(1412 & 0xFF);
          q += "\x80\x60";
          q += std::string(10, '\x01') + std::string(1400, 'v');
          while (envia_video && !c.parar) c.enviar(q);
          c.segurar();
          return;
        } else {
          c.enviar(cab + "\r\n");
        }
      }
    }
  }
  std::size_t com_login() {
    std::lock_guard l(m);
    std::size_t n = 0;
    for (const auto& p : pedidos)
      if (p.find("Authorization:") != std::string::npos) ++n;
    return n;
  }
  bool alguma_em_claro(const std::string& segredo) {
    std::lock_guard l(m);
    for (const auto& p : pedidos)
      if (p.find(segredo) != std::string::npos || p.find("Basic ") != std::string::npos) return true;
    return false;
  }
};

Dispositivo camera(int porta, std::string usuario = {}, std::string senha = {}) {
  return {{"ip", "127.0.0.1"},  {"tipo", "Câmera IP"}, {"porta_rtsp", porta}, {"porta_web", teste::porta_fechada()},
          {"usuario", usuario}, {"senha", senha}};
}

Opcoes rapidas() {
  Opcoes op;
  op.prazo_resposta = 1500ms;
  op.prazo_play = 1500ms;
  return op;
}

std::string texto_video(const Dispositivo& d) { return texto(d["saude"]["video"], "texto"); }

TEST(Saude, VideoQueChegaComDigestEContadoAteOLimite) {
  Camera cam;
  ServidorTcp s([&](Conexao& c) { cam.atender(c); });
  std::vector<Dispositivo> d = {camera(s.porta(), "admin", "certa")};
  auto inicio = std::chrono::steady_clock::now();
  auto r = verificar(d, rapidas());
  // The stream never stops: the count ends at the byte cap, well before the time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1400ms);
  EXPECT_EQ(texto_video(d[0]), "vídeo OK (H.264, 1920×1080)");
  EXPECT_GE(inteiro(d[0]["saude"]["video"], "bytes_video").value_or(0), 64 * 1024);
  EXPECT_EQ(r.com_video, 1u);
  EXPECT_TRUE(r.achados.empty()) << Json(r.achados).dump();
  EXPECT_FALSE(cam.alguma_em_claro("certa"));
}

TEST(Saude, SenhaRecusadaTentadaUmaVezPorCredencial) {
  Camera cam;
  cam.senha = "outra";
  ServidorTcp s([&](Conexao& c) { cam.atender(c); });
  std::vector<Dispositivo> d = {camera(s.porta(), "admin", "errada")};
  Opcoes op = rapidas();
  op.logins = {{"admin", "tambem-errada"}, {"admin", "errada"}};  // the repeated one counts once
  auto r = verificar(d, op);
  EXPECT_EQ(texto_video(d[0]), "senha recusada");
  EXPECT_EQ(cam.com_login(), 2u);
  ASSERT_EQ(r.achados.size(), 1u);
  EXPECT_EQ(texto(r.achados[0], "tipo"), "senha_recusada");
  EXPECT_EQ(Json(r.achados).dump().find("errada"), std::string::npos);
}

TEST(Saude, SemVideoSemSenhaEFechado) {
  Camera muda;
  muda.envia_video = false;
  ServidorTcp s1([&](Conexao& c) { muda.atender(c); });
  Camera sem_fim;
  sem_fim.sdp_sem_fim = true;
  ServidorTcp s2([&](Conexao& c) { sem_fim.atender(c); });
  Camera com_senha;
  ServidorTcp s3([&](Conexao& c) { com_senha.atender(c); });
  std::vector<Dispositivo> d = {camera(s1.porta(), "admin", "certa"), camera(s2.porta(), "admin", "certa"),
                                camera(s3.porta()), camera(teste::porta_fechada())};
  auto inicio = std::chrono::steady_clock::now();
  auto r = verificar(d, rapidas());
  // Every camera at once; the silent stream costs its time limit, the endless answer nothing.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
  EXPECT_EQ(texto_video(d[0]), "sem vídeo");
  EXPECT_EQ(texto_video(d[1]), "sem vídeo");
  EXPECT_EQ(texto_video(d[2]), "sem senha cadastrada");
  EXPECT_EQ(texto_video(d[3]), "RTSP fechado");
  std::vector<std::string> tipos;
  for (const auto& a : r.achados) tipos.push_back(texto(a, "tipo"));
  EXPECT_EQ(tipos, (std::vector<std::string>{"sem_video", "sem_video", "video_nao_conferido", "rtsp_fechado"}));
}

TEST(Saude, BasicSoParaOProprioEquipamento) {
  // A camera that only takes Basic, and a login that is not its own: the password never goes.
  Camera cam;
  cam.so_basic = true;
  ServidorTcp s([&](Conexao& c) { cam.atender(c); });
  std::vector<Dispositivo> d = {camera(s.porta())};
  Opcoes op = rapidas();
  op.logins = {{"admin", "certa"}};
  auto r = verificar(d, op);
  EXPECT_EQ(texto_video(d[0]), "senha não enviada");
  ASSERT_EQ(r.achados.size(), 1u);
  EXPECT_EQ(texto(r.achados[0], "tipo"), "video_nao_conferido");
  EXPECT_FALSE(cam.alguma_em_claro("certa"));
  EXPECT_EQ(cam.com_login(), 0u);
}

TEST(Saude, RelogioOnvifComDataAbsurda) {
  for (const char* ano : {"1900", "9999"}) {
    ServidorTcp s([&](Conexao& c) {
      auto p = c.ler();
      std::string corpo =
          "<Envelope><Body><GetSystemDateAndTimeResponse><SystemDateAndTime><DateTimeType>Manual</DateTimeType>"
          "<UTCDateTime><Time><Hour>0</Hour><Minute>0</Minute><Second>0</Second></Time><Date><Year>" +
          std::string(ano) +
          "</Year><Month>1</Month><Day>1</Day></Date></UTCDateTime></SystemDateAndTime>"
          "</GetSystemDateAndTimeResponse></Body></Envelope>";
      if (p.find("GetSystemDateAndTime") != std::string::npos)
        c.enviar("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo.size()) +
                 "\r\nConnection: close\r\n\r\n" + corpo);
    });
    Dispositivo cam = camera(teste::porta_fechada());
    cam["porta_web"] = s.porta();
    std::vector<Dispositivo> d = {cam};
    auto r = verificar(d, rapidas());
    EXPECT_EQ(texto(d[0]["saude"]["relogio"], "texto"), std::string("relógio com a data errada (ano ") + ano + ")");
    EXPECT_EQ(d[0]["saude"]["relogio"]["ntp"], false);
    ASSERT_EQ(r.achados.size(), 2u);  // the clock, and its closed RTSP
    EXPECT_EQ(texto(r.achados[0], "texto"), std::string("Câmera IP (127.0.0.1): relógio com a data errada (ano ") +
                                                ano + "): as gravações ficam com a hora errada");
  }
}

// The health is the last check's: records it has nothing about lose an older one's, and a
// check stopped halfway writes nothing (a camera not reached would read as healthy).
TEST(Saude, SoAUltimaConferenciaEInterrompidaNaoGrava) {
  const Json velha = {{"verificado_em", "01/01/2024 10:00"},
                      {"achados", {{{"tipo", "relogio"}, {"gravidade", "alta"}, {"texto", "velho"}}}}};
  Dispositivo sumida = camera(teste::porta_fechada());
  sumida["offline"] = true;
  sumida["saude"] = velha;
  Dispositivo impressora = {{"ip", "127.0.0.3"}, {"tipo", "Impressora"}, {"saude", velha}};
  Dispositivo cam = camera(teste::porta_fechada());
  cam["saude"] = velha;
  std::vector<Dispositivo> d = {cam, sumida, impressora};
  auto r = verificar(d, rapidas());
  EXPECT_FALSE(r.interrompida);
  EXPECT_EQ(texto_video(d[0]), "RTSP fechado");
  EXPECT_EQ(d[0]["saude"]["achados"].size(), 1u) << d[0].dump();
  EXPECT_FALSE(d[1].contains("saude"));
  EXPECT_FALSE(d[2].contains("saude"));
  EXPECT_EQ(Json(documento_dos_dispositivos(d)).dump().find("velho"), std::string::npos);

  std::vector<Dispositivo> antes = {cam, sumida};
  auto parar = antes;
  Opcoes op = rapidas();
  op.cancelar = [] { return true; };
  auto p = verificar(parar, op);
  EXPECT_TRUE(p.interrompida);
  EXPECT_EQ(parar, antes);
  EXPECT_EQ(resumo(p), "Saúde do sítio interrompida: nada foi alterado.");
}

// A recorder of many channels whose streams never send video: its channels start only within
// the recorder's time, so the check ends in bounded time and says what it left unchecked.
TEST(Saude, GravadorDeMuitosCanaisMudosTemPrazo) {
  Camera mudo;
  mudo.envia_video = false;
  ServidorTcp rtsp([&](Conexao& c) { mudo.atender(c); });
  teste::ServidorHttpFalso nvr(teste::esquema_gravador(), "admin", "certa");
  nvr.responder(std::string(intelbras::caminhos::INFO_SISTEMA), "deviceType=NVD 1416\r\nserialNumber=5N0C8F\r\n");
  std::string cameras, estados;
  constexpr int CANAIS = 12;
  for (int i = 0; i < CANAIS; ++i) {
    const auto n = std::to_string(i);
    cameras += "camera[" + n + "].Channel=" + n + "\r\ncamera[" + n + "].DeviceInfo.Address=127.0.0." +
               std::to_string(10 + i) + "\r\n";
    estados += "states[" + n + "].channel=" + n + "\r\nstates[" + n + "].connectionState=Connected\r\n";
  }
  nvr.responder(std::string(intelbras::caminhos::CAMERAS), cameras);
  nvr.responder(std::string(intelbras::caminhos::ESTADOS), estados);
  std::vector<Dispositivo> d = {{{"ip", "127.0.0.1"},
                                 {"tipo", "NVR"},
                                 {"fabricante", "Intelbras"},
                                 {"porta_web", nvr.porta()},
                                 {"esquema_web", "http"},
                                 {"porta_rtsp", rtsp.porta()},
                                 {"usuario", "admin"},
                                 {"senha", "certa"}}};
  Opcoes op = rapidas();
  op.canais_em_paralelo = 2;
  op.prazo_gravador = 2000ms;
  auto r = verificar(d, op);
  // Unbounded, all six rounds of silent streams (9 s); bounded, only the rounds started within 2 s.
  const auto& g = d[0]["saude"]["gravador"];
  ASSERT_EQ(texto(g, "leitura"), "ok") << d[0].dump();
  ASSERT_EQ(g["canais"].size(), static_cast<std::size_t>(CANAIS));
  std::size_t conferidos = 0;
  for (const auto& c : g["canais"])
    if (c.contains("video")) {
      ++conferidos;
      EXPECT_EQ(texto(c["video"], "texto"), "sem vídeo");
    }
  EXPECT_GE(conferidos, 2u);
  EXPECT_LT(conferidos, static_cast<std::size_t>(CANAIS));
  EXPECT_EQ(inteiro(g, "canais_sem_conferir").value_or(0), CANAIS - static_cast<long long>(conferidos));
  std::size_t sem_conferir = 0;
  for (const auto& a : r.achados) sem_conferir += texto(a, "tipo") == "canais_sem_conferir";
  EXPECT_EQ(sem_conferir, 1u) << Json(r.achados).dump(1);
}

TEST(Saude, TextoDoVideo) {
  EXPECT_EQ(detalhe::texto_video(VIDEO_OK, "H.264", 1920, 1080), "vídeo OK (H.264, 1920×1080)");
  EXPECT_EQ(detalhe::texto_video(VIDEO_OK, "H.265", std::nullopt, std::nullopt), "vídeo OK (H.265)");
  EXPECT_EQ(detalhe::texto_video(SEM_VIDEO, "H.264", 1, 1), "sem vídeo");
}

}  // namespace
}  // namespace oskel::saude
