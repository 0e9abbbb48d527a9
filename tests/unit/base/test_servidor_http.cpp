/*
 * Drives an HTTP server through real loopback connections, from the first header bytes to the
 * closing of the socket. Each test supplies a handler, and some add a triage step that sees the
 * line and headers first and returns either a finished answer or the body size it accepts.
 * Listening on port 0 lets the system pick a free port, so ouvir has to run before a client can be
 * built. Handlers run outside the test's own thread, so what they record is shared through a mutex
 * or an atomic. Conditions that the server reaches in its own time are polled with esperar_que.
 */
#include "core/base/servidor_http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/base/texto.hpp"
#include "suporte/cliente_bruto.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::servidor_http {
namespace {

using namespace std::chrono_literals;
using teste::ClienteBruto;

Resposta texto(int status, std::string corpo) {
  Resposta r;
  r.status = status;
  r.tipo = "text/plain";
  r.corpo = std::move(corpo);
  return r;
}

// Waits (a bounded while) until the condition holds; false when it never did.
template <class F>
bool esperar_que(F condicao) {
  // 2000 rounds of 5 ms give a condition at least 10 seconds before the wait is given up.
  for (int i = 0; i < 2000; ++i) {
    if (condicao()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, so a condition that came true during the final sleep is not reported as a
  // failure.
  return condicao();
}

TEST(ServidorHttp, PedidoChegaComoVeioERespostaSaiComoFoiDada) {
  std::mutex m;
  Pedido visto;
  Servidor s({}, [&](const Pedido& p) {
    // The test body reads visto under the same mutex once the answer has arrived.
    std::lock_guard l(m);
    visto = p;
    Resposta r = texto(201, "feito");
    // The X-Mal value holds a line break that, written out as it is, would end its header and
    // start another one.
    r.cabecalhos = {{"Set-Cookie", "sessao=nova; HttpOnly"}, {"X-Mal", "a\r\nX-Injetado: 1"}};
    return r;
  });
  const auto porta = s.ouvir("127.0.0.1", 0);
  EXPECT_EQ(s.porta(), porta);
  // Sent as it is: a client library would re-encode the "+".
  ClienteBruto c(porta);
  ASSERT_TRUE(c.enviar("POST /api/s%C3%ADtio?x=1&nome=S%C3%A3o+Jos%C3%A9&vazio=&nome=outro HTTP/1.1\r\nHost: x\r\n"
                       "X-Chave: abc\r\nCookie: a=1; sessao=\"xyz\"\r\nContent-Type: application/json\r\n"
                       "Content-Length: 7\r\n\r\no corpo"));
  auto r = c.ler_resposta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->corpo, "feito");
  // Headers are matched in lower case, values included: the handler gave HttpOnly and httponly is
  // looked for. The line breaks on both sides pin the whole header line.
  EXPECT_NE(r->cabecalhos.find("\r\ncontent-type: text/plain\r\n"), std::string::npos) << r->cabecalhos;
  EXPECT_NE(r->cabecalhos.find("\r\nset-cookie: sessao=nova; httponly"), std::string::npos) << r->cabecalhos;
  EXPECT_EQ(r->cabecalhos.find("x-injetado"), std::string::npos) << "uma quebra de linha num valor não forja um cabeçalho";

  std::lock_guard l(m);
  EXPECT_EQ(visto.metodo, "POST");
  EXPECT_EQ(visto.caminho, "/api/sítio");
  // The path arrives decoded, but the query stays as it was sent; parametro decodes when asked.
  EXPECT_EQ(visto.consulta, "x=1&nome=S%C3%A3o+Jos%C3%A9&vazio=&nome=outro");
  // Of two parameters with the same name the first wins, and "+" becomes a space.
  EXPECT_EQ(visto.parametro("nome"), "São José");
  EXPECT_EQ(visto.parametro("x"), "1");
  EXPECT_EQ(visto.parametro("vazio"), "");
  // A missing parameter reads the same as an empty one, so a handler cannot tell them apart this
  // way.
  EXPECT_EQ(visto.parametro("falta"), "");
  EXPECT_EQ(visto.cabecalho("X-CHAVE"), "abc");
  EXPECT_EQ(visto.cabecalho("content-type"), "application/json");
  // Names are stored in lower case, which is what lets the lookup of X-CHAVE above succeed.
  for (const auto& [nome, valor] : visto.cabecalhos) EXPECT_EQ(nome, texto_util::minusculas(nome));
  // The quotes around the cookie's value are not part of it.
  EXPECT_EQ(visto.cookie("sessao"), "xyz");
  EXPECT_EQ(visto.cookie("a"), "1");
  EXPECT_EQ(visto.cookie("b"), "");
  EXPECT_EQ(visto.corpo, "o corpo");
  EXPECT_EQ(visto.origem, "127.0.0.1");
  EXPECT_FALSE(visto.tls);
}

// The hub's case: a key checked and a size chosen per route before any of the body is read.
TEST(ServidorHttp, TriagemDecideAntesDoCorpo) {
  // 25 × 1,048,576 = 26,214,400 bytes. The 30,000,000 announced below is over it, while the
  // 10,000,000 sent with the wrong key is under it, so that row can fail only because of the key.
  constexpr std::size_t GRANDE = 25u << 20;
  Limites lim;
  lim.corpo = 1024;
  std::atomic<int> tratados{0};
  std::atomic<std::size_t> recebido{0};
  Servidor s(
      lim,
      [&](const Pedido& p) {
        ++tratados;
        recebido = p.corpo.size();
        return texto(200, "ok");
      },
      [&](const Pedido& p) -> std::variant<Resposta, std::size_t> {
        EXPECT_TRUE(p.corpo.empty());
        // The key comes before the route, so a wrong one never earns the larger size.
        if (p.cabecalho("authorization") != "Bearer certa") return texto(401, "chave errada");
        if (p.caminho == "/upload") return GRANDE;
        return lim.corpo;
      });
  const auto porta = s.ouvir("127.0.0.1", 0);
  // tamanho is a whole header line with its own line break; the break added after it forms the
  // blank line that ends the headers.
  auto cabecalhos = [](const std::string& rota, const std::string& chave, const std::string& tamanho) {
    return "POST " + rota + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + chave + "\r\n" + tamanho + "\r\n";
  };
  struct Caso {
    const char* nome;
    std::string inicio;
    int status;
  };
  // Only the line and headers go; the answer must come without the body.
  for (const auto& c : std::vector<Caso>{
           {"chave errada", cabecalhos("/upload", "errada", "Content-Length: 10000000\r\n"), 401},
           {"upload maior que o da rota", cabecalhos("/upload", "certa", "Content-Length: 30000000\r\n"), 413},
           {"outra rota acima do limite comum", cabecalhos("/outra", "certa", "Content-Length: 2048\r\n"), 413},
           {"tamanho que não é número", cabecalhos("/outra", "certa", "Content-Length: 1e3\r\n"), 400}}) {
    ClienteBruto cliente(porta);
    ASSERT_TRUE(cliente.enviar(c.inicio)) << c.nome;
    auto r = cliente.ler_resposta();
    ASSERT_TRUE(r) << c.nome;
    EXPECT_EQ(r->status, c.status) << c.nome;
    EXPECT_TRUE(cliente.fechada()) << c.nome << ": o corpo que não foi lido não vira outro pedido";
  }
  // None of the four requests reached the handler.
  EXPECT_EQ(tratados, 0);

  // Within the route's limit: 20 MB in, handed over whole, let go after.
  const std::string bloco(64 * 1024, 'p');
  ClienteBruto upload(porta);
  // 320 × 65,536 = 20,971,520 bytes: under the route's size but far over the common limit of 1024,
  // so it passes only if the size returned by the triage is the one applied.
  const std::string inicio = cabecalhos("/upload", "certa", "Content-Length: " + std::to_string(320 * bloco.size()) + "\r\n");
  ASSERT_TRUE(upload.enviar(inicio, bloco, inicio.size() + 320 * bloco.size()));
  auto r = upload.ler_resposta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(tratados, 1);
  EXPECT_EQ(recebido, 320 * bloco.size());
  EXPECT_GE(s.estatisticas().pico_bytes_corpos, 320 * bloco.size());
  // The body's bytes may be released a little after the client has its answer, hence the wait.
  EXPECT_TRUE(esperar_que([&] { return s.estatisticas().bytes_corpos == 0; }));

  // A body in chunks that goes past the limit: closed, never handed over.
  ClienteBruto pedacos(porta);
  // Each chunk announces 100 in hexadecimal, which is 256 bytes. Four fill the limit of 1024 and
  // the fifth passes it. The result of sending is not checked, because the server may close while
  // data is still going out.
  pedacos.enviar(cabecalhos("/outra", "certa", "Transfer-Encoding: chunked\r\n"), "100\r\n" + std::string(256, 'c') + "\r\n",
                 64 * 1024);
  auto rp = pedacos.ler_resposta();
  EXPECT_TRUE(!rp || rp->status >= 400) << rp->status;
  EXPECT_TRUE(pedacos.fechada());
  EXPECT_EQ(tratados, 1);
  // The three are the two lengths over the limit and the chunked body.
  EXPECT_EQ(s.estatisticas().recusados, 3u);  // the 401 was the Triagem's, the 400 the parser's
}

// At the cap a newcomer gets in and the connection idle the longest is closed for it; one
// whose request is still coming in (an upload) is not idle.
TEST(ServidorHttp, ConexaoOciosaMaisAntigaDaLugarANova) {
  Limites lim;
  lim.conexoes = 3;
  lim.fios = 1;
  std::atomic<bool> upload_comecou{false};
  Servidor s(
      lim, [](const Pedido& p) { return texto(200, p.caminho); },
      [&](const Pedido&) -> std::variant<Resposta, std::size_t> {
        // The triage runs once the headers are in, so this flag tells the test that the upload is
        // under way.
        upload_comecou = true;
        return std::size_t{1024};
      });
  const auto porta = s.ouvir("127.0.0.1", 0);
  ClienteBruto upload(porta);
  // Twenty bytes are announced and ten sent, which leaves the request half received. This is also
  // the oldest connection, so it would be the one closed if age alone decided.
  ASSERT_TRUE(upload.enviar("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n0123456789"));
  ASSERT_TRUE(esperar_que([&] { return upload_comecou.load(); }));
  ClienteBruto velha(porta);
  // Waiting for the count after each connection fixes the order of arrival; otherwise the server
  // might register menos_velha first and close the wrong one.
  ASSERT_TRUE(esperar_que([&] { return s.estatisticas().conexoes == 2; }));
  ClienteBruto menos_velha(porta);
  ASSERT_TRUE(esperar_que([&] { return s.estatisticas().conexoes == 3; }));

  // The fourth connection where three are allowed.
  ClienteBruto nova(porta);
  ASSERT_TRUE(nova.enviar("GET /nova HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto r = nova.ler_resposta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->corpo, "/nova");
  EXPECT_TRUE(velha.fechada()) << "a ociosa mais antiga deu lugar";
  EXPECT_EQ(s.estatisticas().fechadas_por_vaga, 1u);

  // The other ten bytes complete the body, on a connection that had to survive the newcomer.
  ASSERT_TRUE(upload.enviar("0123456789"));
  r = upload.ler_resposta();
  ASSERT_TRUE(r) << "o upload em curso não é ocioso";
  EXPECT_EQ(r->corpo, "/upload");
  // Only one connection was to be closed, so the second oldest idle one must still be served.
  ASSERT_TRUE(menos_velha.enviar("GET /menos HTTP/1.1\r\nHost: x\r\n\r\n"));
  r = menos_velha.ler_resposta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->corpo, "/menos");
  // The one that made room is gone once the server saw its end.
  EXPECT_TRUE(esperar_que([&] { return s.estatisticas().conexoes == 3; })) << s.estatisticas().conexoes;
}

// An answer made elsewhere holds none of the server's threads while it is made; one never
// given is dropped with its connection when the server stops.
TEST(ServidorHttp, RespostaAdiadaNaoPrendeOFioEAParadaALarga) {
  Limites lim;
  lim.fios = 1;
  std::mutex m;
  std::vector<Responder> esperando;
  // The TratadorAdiado wrapper picks the kind of handler that receives a Responder instead of
  // returning the answer.
  Servidor s(lim, TratadorAdiado([&](const Pedido& p, Responder responder) {
               if (p.caminho == "/ja") return responder(texto(200, "já"));
               std::lock_guard l(m);
               // The handler returns with no answer given; the stored Responder is what can still
               // give it.
               esperando.push_back(std::move(responder));
             }));
  const auto porta = s.ouvir("127.0.0.1", 0);
  auto quantos = [&] {
    std::lock_guard l(m);
    return esperando.size();
  };
  ClienteBruto lento(porta);
  ASSERT_TRUE(lento.enviar("GET /depois HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(esperar_que([&] { return quantos() == 1; }));
  ClienteBruto rapido(porta);
  ASSERT_TRUE(rapido.enviar("GET /ja HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto r = rapido.ler_resposta();
  ASSERT_TRUE(r) << "o único fio do servidor ficou preso na resposta adiada";
  EXPECT_EQ(r->corpo, "já");

  // The answer comes from a thread that is not the server's. The join makes sure both calls were
  // made before the client reads, so the second had its chance to interfere.
  std::thread([r = esperando[0]] {
    r(texto(200, "depois"));
    r(texto(500, "de novo"));  // only the first counts
  }).join();
  r = lento.ler_resposta();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->corpo, "depois");

  ClienteBruto largado(porta);
  ASSERT_TRUE(largado.enviar("GET /nunca HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(esperar_que([&] { return quantos() == 2; }));
  s.parar();
  EXPECT_FALSE(largado.ler_resposta());
  EXPECT_TRUE(largado.fechada());
  // A Responder may outlive the connection it belongs to, so calling it after the stop must do
  // nothing and must not crash.
  esperando[1](texto(200, "tarde demais"));  // finds nothing to answer
}

TEST(ServidorHttp, PorOrigemLimitaAsConexoesDeUmEndereco) {
  Limites lim;
  lim.por_origem = 2;
  Servidor s(lim, [](const Pedido& p) { return texto(200, p.origem); });
  const auto porta = s.ouvir("127.0.0.1", 0);
  ClienteBruto a(porta), b(porta);
  // A full exchange on each connection proves that both were admitted before the third tries. They
  // stay open, as the limit counts connections and not requests.
  for (auto* c : {&a, &b}) {
    ASSERT_TRUE(c->enviar("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto r = c->ler_resposta();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->corpo, "127.0.0.1");
  }
  ClienteBruto terceira(porta);
  terceira.enviar("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // The refusal is a bare close, with no HTTP status.
  EXPECT_FALSE(terceira.ler_resposta());
  EXPECT_TRUE(terceira.fechada());
}

TEST(ServidorHttp, FalhasDoTratadorViram500EFalhasDeInicioSaoDitas) {
  Servidor s(
      {}, [](const Pedido&) -> Resposta { throw std::runtime_error("quebrou"); },
      [](const Pedido& p) -> std::variant<Resposta, std::size_t> {
        if (p.caminho == "/triagem") throw std::runtime_error("quebrou antes");
        return std::size_t{1024};
      });
  EXPECT_EQ(s.porta(), 0);
  EXPECT_FALSE(s.ouvindo());
  const auto porta = s.ouvir("127.0.0.1", 0);
  httplib::Client c("127.0.0.1", porta);
  for (const char* rota : {"/tratador", "/triagem"}) {
    auto r = c.Get(rota);
    ASSERT_TRUE(r) << rota;
    EXPECT_EQ(r->status, 500) << rota;
    // The body is fixed: the exception's own text does not reach the client, whether the handler
    // or the triage threw.
    EXPECT_EQ(r->body, "{\"erro\": \"falha interna\"}") << rota;
  }

  Servidor outro({}, [](const Pedido&) { return texto(200, "outro"); });
  // Three starts that must throw: a port that s still holds, an address with an octet above 255,
  // and an IPv6 address.
  EXPECT_THROW(outro.ouvir("127.0.0.1", porta), ErroServidorHttp);
  EXPECT_THROW(outro.ouvir("127.0.0.256", 0), ErroServidorHttp);
  EXPECT_THROW(outro.ouvir("::1", 0), ErroServidorHttp);
  EXPECT_FALSE(outro.ouvindo());
  s.parar();
  // Stopping a server that has already stopped is allowed.
  s.parar();
  EXPECT_FALSE(s.ouvindo());
  // This is the same object whose three starts failed, so a failed start must leave it usable.
  EXPECT_EQ(outro.ouvir("127.0.0.1", porta), porta) << "a porta fica livre assim que o servidor para";
  auto r = httplib::Client("127.0.0.1", porta).Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "outro");
}

// Builds a self-signed certificate and its key in memory, so no key file has to be kept with the
// tests. The signature covers the other fields, which is why X509_sign comes after all of them are
// set.
Tls certificado_de_teste() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago until an hour from now, so it is already in force when the test uses
  // it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), chave.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  X509_sign(cert.get(), chave.get(), EVP_sha256());
  auto pem = [](auto escrever) {
    std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), BIO_free);
    escrever(b.get());
    char* dados = nullptr;
    const long n = BIO_get_mem_data(b.get(), &dados);
    // The bytes belong to the BIO, which is freed on return, so they are copied into a string
    // here.
    return std::string(dados, static_cast<std::size_t>(n));
  };
  return {pem([&](BIO* b) { PEM_write_bio_X509(b, cert.get()); }),
          pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, chave.get(), nullptr, nullptr, 0, nullptr, nullptr); })};
}

TEST(ServidorHttp, TlsComCertificadoEChaveDeArquivos) {
  teste::PastaTemporaria tmp;
  const Tls gerado = certificado_de_teste();
  std::ofstream(tmp.caminho() / "cert.pem", std::ios::binary) << gerado.certificado_pem;
  std::ofstream(tmp.caminho() / "chave.pem", std::ios::binary) << gerado.chave_pem;
  std::ofstream(tmp.caminho() / "lixo.pem", std::ios::binary) << "não é PEM";
  const Tls lido = ler_tls(tmp.caminho() / "cert.pem", tmp.caminho() / "chave.pem");
  EXPECT_EQ(lido.certificado_pem, gerado.certificado_pem);
  EXPECT_EQ(lido.chave_pem, gerado.chave_pem);
  // A file without PEM content is refused on reading, just like a missing one, before a server is
  // involved.
  EXPECT_THROW(ler_tls(tmp.caminho() / "lixo.pem", tmp.caminho() / "chave.pem"), ErroServidorHttp);
  EXPECT_THROW(ler_tls(tmp.caminho() / "falta.pem", tmp.caminho() / "chave.pem"), ErroServidorHttp);

  std::atomic<bool> veio_por_tls{false};
  Servidor s({}, [&](const Pedido& p) {
    veio_por_tls = p.tls;
    return texto(200, "seguro");
  });
  if (!tls_disponivel()) {
    // The Windows build has no TLS: it says so instead of serving plain HTTP.
    EXPECT_THROW(s.ouvir("127.0.0.1", 0, lido), ErroServidorHttp);
    return;
  }
  try {
    // The key is put in the certificate's place and the reverse; the message must name the
    // certificate so the user knows what to correct.
    s.ouvir("127.0.0.1", 0, Tls{gerado.chave_pem, gerado.certificado_pem});
    ADD_FAILURE() << "certificado e chave trocados foram aceitos";
  } catch (const ErroServidorHttp& e) {
    EXPECT_NE(std::string(e.what()).find("certificado"), std::string::npos) << e.what();
  }
  // The same server starts normally after the refused pair.
  const auto porta = s.ouvir("127.0.0.1", 0, lido);
  httplib::SSLClient c("127.0.0.1", porta);
  // No authority vouches for a self-signed certificate, so the client would reject it with
  // verification on.
  c.enable_server_certificate_verification(false);
  auto r = c.Get("/");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->body, "seguro");
  EXPECT_TRUE(veio_por_tls);
  EXPECT_FALSE(httplib::Client("127.0.0.1", porta).Get("/")) << "HTTP simples na porta TLS";
}

}  // namespace
}  // namespace oskel::servidor_http
