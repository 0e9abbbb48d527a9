// The HTTP client's logins against a loopback device that asks for Basic: the password goes
// by Basic over plain HTTP only to the device it was stored for, while its address shows that
// MAC; to anything else it never goes, and the answer says why.
#include "core/monitoramento/cliente_http.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "suporte/servidor_http_falso.hpp"
#include "suporte/vizinho_de_teste.hpp"

namespace oskel::cliente_http {
namespace {

using teste::ServidorHttpFalso;
using teste::VizinhoDeTeste;

long basic_recebidos(const ServidorHttpFalso& s) {
  auto a = s.autorizacoes();
  return std::count_if(a.begin(), a.end(), [](const std::string& v) { return v.rfind("Basic ", 0) == 0; });
}

Pedido pedido(const ServidorHttpFalso& s) {
  Pedido p;
  p.url = s.base() + "/ISAPI/System/deviceInfo";
  p.usuario = "admin";
  p.senha = "admin123";
  p.timeout = 3;
  p.sem_proxy = true;
  return p;
}

TEST(ClienteHttp, SenhaEmBasicSoParaOEquipamentoDoLoginGuardado) {
  ServidorHttpFalso hik("Basic");  // as "Server: Hikvision-Webs" firmwares do
  hik.responder("/ISAPI/System/deviceInfo", "<DeviceInfo/>");
  VizinhoDeTeste vizinho("127.0.0.1", "C056E30A0010");

  // A login for the whole scan: Digest only. The device asks for Basic and gets no password.
  auto r = executar(pedido(hik));
  ASSERT_TRUE(r.respondeu) << r.motivo;
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(r.basic_recusado);
  EXPECT_NE(r.por_que_sem_basic.find("HTTPS"), std::string::npos) << r.por_que_sem_basic;
  EXPECT_EQ(basic_recebidos(hik), 0);

  // The login stored for this device's MAC, while the address shows it: sent, and accepted.
  auto p = pedido(hik);
  p.basic_em_claro_para_mac = "C0:56:E3:0A:00:10";
  r = executar(p);
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.basic_recusado);
  EXPECT_EQ(basic_recebidos(hik), 1);

  // Another unit holds the address now, or its MAC cannot be seen: nothing is sent.
  hik.limpar();
  {
    VizinhoDeTeste outro("127.0.0.1", "A4143712ABCD");
    r = executar(p);
    EXPECT_EQ(r.status, 401);
    EXPECT_TRUE(r.basic_recusado);
    EXPECT_NE(r.por_que_sem_basic.find("A4:14:37:12:AB:CD"), std::string::npos) << r.por_que_sem_basic;
  }
  {
    VizinhoDeTeste nenhum("10.0.0.1", "C056E30A0010");
    r = executar(p);
    EXPECT_EQ(r.status, 401);
    EXPECT_NE(r.por_que_sem_basic.find("não pôde ser conferido"), std::string::npos) << r.por_que_sem_basic;
  }
  EXPECT_EQ(basic_recebidos(hik), 0);
  EXPECT_EQ(hik.chegadas(), 2);  // one request each, without a password
}

TEST(ClienteHttp, DigestNaoPrecisaDoMac) {
  if (teste::esquema_gravador() != "Digest") GTEST_SKIP() << "o Wine não faz Digest (SSPI)";
  ServidorHttpFalso nvr("Digest");
  nvr.responder("/ISAPI/System/deviceInfo", "<DeviceInfo/>");
  VizinhoDeTeste nenhum("10.0.0.1", "001A3F1F0032");
  auto r = executar(pedido(nvr));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(basic_recebidos(nvr), 0);
  EXPECT_FALSE(r.basic_recusado);
}

TEST(ClienteHttp, DesafioQueSoOfereceBasic) {
  struct Caso {
    std::vector<std::string> desafios;
    bool so_basic;
  };
  const Caso casos[] = {
      {{"Basic realm=\"hikvision\""}, true},
      {{"basic realm=\"TP-LINK IP-Camera\""}, true},
      {{"Digest realm=\"DCS-932LB1_BC\",qop=\"auth\", nonce=\"ab08\""}, false},
      {{"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"1\""}, false},
      {{"Negotiate"}, false},
      {{}, false},
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::so_basic(c.desafios), c.so_basic) << ::testing::PrintToString(c.desafios);
}

TEST(ClienteHttp, OSistemaNaoDaMacAoLoopback) {
  auto anterior = detalhe::trocar_consulta_mac({});
  EXPECT_EQ(detalhe::mac_do_endereco("127.0.0.1"), "");
  EXPECT_EQ(detalhe::mac_do_endereco("não é endereço"), "");
  detalhe::trocar_consulta_mac(std::move(anterior));
}

}  // namespace
}  // namespace oskel::cliente_http
