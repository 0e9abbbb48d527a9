// Pairing with the hub by an installation code, against the stand-in hub over HTTPS.
#include "core/agente/hub.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/agente/config_monitor.hpp"
#include "core/base/paths.hpp"
#include "core/base/versao.hpp"
#include "hub_de_teste.hpp"
#include "suporte/proxy_falso.hpp"
#include "suporte/servidor_http_falso.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel::hub {
namespace {

using Registro = teste::ComHub;
using teste::HubFalso;

std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErroRegistro& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

TEST(CodigoDeInstalacao, NormalizaOuRecusa) {
  struct Caso {
    const char* digitado;
    const char* normal;  // nullptr: refused
  } casos[] = {
      {"AB12-CD34-EF56", "AB12-CD34-EF56"},
      {"ab12cd34ef56", "AB12-CD34-EF56"},
      {" ab12 cd34 ef56 ", "AB12-CD34-EF56"},
      {"--ab-12-cd-34-ef-56--", "AB12-CD34-EF56"},
      {"ab12.cd34/ef56", "AB12-CD34-EF56"},
      {"AB12-CD34-EF5", nullptr},
      {"AB12-CD34-EF567", nullptr},
      {"", nullptr},
      {"ÁB12-CD34-EF56", nullptr},
  };
  for (const auto& c : casos) {
    if (c.normal) {
      EXPECT_EQ(normalizar_codigo(c.digitado), c.normal) << c.digitado;
    } else {
      EXPECT_EQ(erro_de([&] { normalizar_codigo(c.digitado); }),
                "O código tem 12 letras/números (ex.: AB12-CD34-EF56).")
          << c.digitado;
    }
  }
}

TEST(EnderecosDoHub, BaseEPontosDeEntrada) {
  EXPECT_EQ(endpoint_registro("https://h.example/functions/v1/"), "https://h.example/functions/v1/corvexa-registro");
  EXPECT_EQ(endpoint_status("https://h.example/functions/v1"), "https://h.example/functions/v1/corvexa");
  ::setenv("OSKEL_HUB", " https://meu-hub.local/functions/v1/ ", 1);
  EXPECT_EQ(base_url(), "https://meu-hub.local/functions/v1");
  ::unsetenv("OSKEL_HUB");
  EXPECT_EQ(base_url(), std::string(hub_funcoes()));
  EXPECT_EQ(json_ascii({{"nome", "Portaria Ção 😀"}}), R"({"nome":"Portaria \u00c7\u00e3o \ud83d\ude00"})");
}

TEST(RespostaDoRegistro, AninhadaSemFimEhRecusada) {
  // Client data nested without end (well under the reply's size limit): refused as it is
  // read, where taking it for the caller used to overflow the stack.
  const std::string aninhada =
      R"({"chave":"cxp_a","cliente":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_EQ(erro_de([&] { detalhe::ler_resposta_registro(200, aninhada); }), "Resposta inesperada do Oskel Hub.");
  EXPECT_EQ(erro_de([&] { detalhe::ler_resposta_registro(403, aninhada); }), "HTTP 403");
}

TEST_F(Registro, PareiaESalvaAConfiguracao) {
  config_monitor::salvar({{"intervalo", 30}});
  auto r = registrar("ab12 cd34 ef56", "  Portaria Ção  ", hub.base());
  EXPECT_EQ(
      r.dump(),
      R"({"local_id":"local-1","nome":"Condomínio Jardim das Acácias","cliente":null,"projeto":"Condomínio Jardim das Acácias"})");

  auto pedidos = hub.pedidos(HubFalso::Rota::registro);
  ASSERT_EQ(pedidos.size(), 1u);
  const auto& p = pedidos[0];
  EXPECT_EQ(p.tipo, "application/json");
  EXPECT_EQ(p.agente, "CorvexaPro/" + std::string(versao::VERSAO));
  EXPECT_EQ(p.json["codigo"], "AB12-CD34-EF56");
  EXPECT_EQ(p.json["versao"], versao::VERSAO);
  EXPECT_EQ(p.json["hostname"], plataforma::nome_do_computador());
  EXPECT_EQ(p.json["nome"], "Portaria Ção");
  EXPECT_NE(p.corpo.find("Portaria \\u00c7\\u00e3o"), std::string::npos) << p.corpo;
  for (unsigned char c : p.corpo) EXPECT_LT(c, 0x80u) << "o corpo vai só em ASCII";

  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "nuvem_url"), hub.base() + "/corvexa");
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_teste_9f3a1c");
  EXPECT_EQ(texto(cfg, "hub_local_id"), "local-1");
  EXPECT_EQ(texto(cfg, "hub_local_nome"), "Condomínio Jardim das Acácias");
  EXPECT_EQ(texto(cfg, "projeto"), "Condomínio Jardim das Acácias");
  EXPECT_EQ(texto(cfg, "hub_registrado_em").size(), 19u);
  EXPECT_TRUE(flag(cfg, "auto_inventario"));
  EXPECT_TRUE(flag(cfg, "ativo"));
  EXPECT_EQ(cfg["intervalo"], 30);
  EXPECT_TRUE(config_monitor::registrado_no_hub());
  EXPECT_EQ(ler_texto(config_monitor::caminho())->find("cxp_teste"), std::string::npos);
}

// The push URL the hub answers receives the site key on every cycle: only over HTTPS, on the
// server the PC registered with (plain HTTP only when that is this computer itself).
TEST(RespostaDoRegistro, EnderecoDeEnvioSoHttpsNoServidorDoRegistro) {
  const Json chave = {{"chave", "cxp_teste_9f3a1c"}};
  struct Caso {
    std::string base, url_envio;
    bool aceita;
  } casos[] = {
      {"https://hub.example/functions/v1", "", true},
      {"https://hub.example/functions/v1", "https://hub.example/outra/corvexa", true},
      {"https://hub.example/functions/v1", "https://HUB.example:8443/functions/v1/corvexa", true},
      {"https://hub.example/functions/v1", "http://hub.example/functions/v1/corvexa", false},
      {"https://hub.example/functions/v1", "https://outro.example/functions/v1/corvexa", false},
      {"https://hub.example/functions/v1", "https://hub.example.outro.example/corvexa", false},
      {"https://hub.example/functions/v1", "https://hub.example@outro.example/corvexa", false},
      {"https://hub.example/functions/v1", "ftp://hub.example/corvexa", false},
      {"https://hub.example/functions/v1", "hub.example/corvexa", false},
      {"http://127.0.0.1:8080/functions/v1", "http://127.0.0.1:9000/corvexa", true},
      {"http://127.0.0.1:8080/functions/v1", "http://10.0.0.1/corvexa", false},
  };
  for (const auto& c : casos) {
    Json resposta = chave;
    if (!c.url_envio.empty()) resposta["url_envio"] = c.url_envio;
    auto erro = erro_de([&] { detalhe::dados_do_registro(resposta, "", c.base); });
    if (c.aceita)
      EXPECT_EQ(erro, "(nenhum erro)") << c.base << " " << c.url_envio;
    else
      EXPECT_EQ(erro, "Resposta inesperada do Oskel Hub: o endereço de envio (" + c.url_envio +
                          ") não é HTTPS no servidor do registro.")
          << c.base << " " << c.url_envio;
  }
}

// A company's own hub: its address and its authorities are settings of the pairing, so what
// runs later without the environment (the agent started by the system) finds the same hub.
TEST_F(Registro, HubProprioEAutoridadesFicamComOPareamento) {
  ::unsetenv("OSKEL_HUB_CA");
  const auto guardadas = paths::caminho_dados({std::string(ARQUIVO_AUTORIDADES)});
  // Without its authorities the hub's certificate is not trusted, and nothing is kept.
  auto erro = erro_de([&] { registrar("AB12CD34EF56", "", hub.base()); });
  EXPECT_EQ(erro.rfind("Sem conexão com o Oskel Hub (", 0), 0u) << erro;
  EXPECT_FALSE(config_monitor::registrado_no_hub());
  // A file that holds no certificate is refused before anything is sent.
  std::ofstream(tmp.caminho() / "nada.pem") << "não é um certificado\n";
  erro = erro_de([&] { registrar("AB12CD34EF56", "", hub.base(), (tmp.caminho() / "nada.pem").string()); });
  EXPECT_NE(erro.find("não tem certificados em PEM"), std::string::npos) << erro;
  EXPECT_EQ(hub.pedidos(HubFalso::Rota::registro).size(), 0u) << "nenhum código chegou ao hub";

  registrar("AB12CD34EF56", "", hub.base() + "/", ca.string());
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "hub_url"), hub.base());
  EXPECT_EQ(texto(cfg, "hub_ca"), ARQUIVO_AUTORIDADES);
  EXPECT_EQ(ler_texto(guardadas), ler_texto(ca));
  EXPECT_EQ(autoridades(), utf8_caminho(guardadas));
  EXPECT_EQ(base_url(), hub.base());
  EXPECT_FALSE(std::filesystem::exists(guardadas.string() + ".novo"));
  // The tests' variable still goes over the pairing.
  ::setenv("OSKEL_HUB", "https://outro.example/functions/v1", 1);
  EXPECT_EQ(base_url(), "https://outro.example/functions/v1");
  ::unsetenv("OSKEL_HUB");

  // The technician's copy gone: a new pairing with the same hub trusts the stored one.
  std::filesystem::remove(ca);
  EXPECT_NO_THROW(registrar("AB12CD34EF56"));
  EXPECT_EQ(hub.pedidos(HubFalso::Rota::registro).size(), 2u);
  EXPECT_EQ(texto(config_monitor::carregar(), "hub_ca"), ARQUIVO_AUTORIDADES);
  // Another hub without authorities of its own is judged by the system's.
  erro = erro_de([&] { registrar("AB12CD34EF56", "", "https://localhost:1/functions/v1"); });
  EXPECT_EQ(erro.rfind("Sem conexão com o Oskel Hub (", 0), 0u) << erro;
  EXPECT_EQ(texto(config_monitor::carregar(), "hub_url"), hub.base()) << "a falha não muda o pareamento";
  // The stored copy gone, the system's authorities are the ones left.
  std::filesystem::remove(guardadas);
  EXPECT_EQ(autoridades(), "");
}

// A hub address over plain HTTP elsewhere than this computer never receives the code (nor
// would it hand back the key in clear); a redirect is never followed.
TEST_F(Registro, HttpForaDoLoopbackERedirecionamentoSaoRecusados) {
  {
    teste::ProxyFalso rede;
    auto erro = erro_de([&] { registrar("AB12CD34EF56", "", "http://hub.exemplo.invalid/functions/v1"); });
    EXPECT_EQ(erro,
              "Não foi possível registrar: o endereço do Oskel Hub precisa usar HTTPS "
              "(http://hub.exemplo.invalid/functions/v1/corvexa-registro): a chave do local não vai em texto "
              "aberto.");
    EXPECT_EQ(rede.chegadas(), 0);
  }
  // A loopback hub that sends the registration on to the real one.
  teste::ServidorHttpFalso desvio;
  desvio.padrao(teste::RespostaFalsa{307, "", "text/plain", {{"Location", hub.base() + "/corvexa-registro"}}});
  auto erro = erro_de([&] { registrar("AB12CD34EF56", "", desvio.base() + "/functions/v1"); });
  EXPECT_EQ(erro,
            "Não foi possível registrar: HTTP 307: o Oskel Hub respondeu com um redirecionamento, que não é "
            "seguido.");
  EXPECT_EQ(desvio.recebidos().size(), 1u);
  EXPECT_EQ(hub.total(HubFalso::Rota::registro), 0u);
  EXPECT_FALSE(config_monitor::registrado_no_hub());
}

TEST_F(Registro, NomeDoLocalURLDeEnvioEProjetoJaConfigurado) {
  // No name from the hub nor from the caller: "Local"; a number as the site id.
  hub.definir_local(42, "");
  EXPECT_EQ(texto(registrar("AB12CD34EF56", "", hub.base()), "nome"), "Local");
  EXPECT_EQ(texto(config_monitor::carregar(), "hub_local_id"), "42");

  // The caller's name, the hub's push URL, and a project already named on this PC.
  config_monitor::salvar({{"projeto", "Meu projeto"}});
  auto envio = "https://127.0.0.1:" + std::to_string(hub.porta()) + "/outra/corvexa";
  hub.definir_url_envio(envio);
  hub.definir_local("L2", "", Json{{"nome", "Cliente X"}});
  auto r = registrar("AB12CD34EF56", "Guarita", hub.base());
  EXPECT_EQ(texto(r, "nome"), "Guarita");
  EXPECT_EQ(texto(r, "projeto"), "Meu projeto");
  EXPECT_EQ(r["cliente"], Json({{"nome", "Cliente X"}}));
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "nuvem_url"), envio);
  EXPECT_EQ(texto(cfg, "hub_local_nome"), "Guarita");
}

TEST_F(Registro, NovoCodigoSubstituiChaveEIdentidadeEGuardaORestante) {
  registrar("AB12CD34EF56", "", hub.base());
  config_monitor::salvar({{"intervalo", 15}, {"redes", "10.1.1.0/24"}});
  teste::HubFalso outro("ZZ99-YY88-XX77", "cxp_nova_chave");
  outro.definir_local("L7", "Loja Nova");
  outro.gravar_certificado(ca);  // trust the second hub instead
  registrar("zz99yy88xx77", "", outro.base());
  auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "nuvem_token"), "cxp_nova_chave");
  EXPECT_EQ(texto(cfg, "nuvem_url"), outro.base() + "/corvexa");
  EXPECT_EQ(texto(cfg, "hub_local_id"), "L7");
  EXPECT_EQ(texto(cfg, "hub_local_nome"), "Loja Nova");
  EXPECT_EQ(texto(cfg, "projeto"), "Condomínio Jardim das Acácias");
  EXPECT_EQ(cfg["intervalo"], 15);
  EXPECT_EQ(texto(cfg, "redes"), "10.1.1.0/24");

  desconectar();
  cfg = config_monitor::carregar();
  for (auto chave : {"nuvem_url", "nuvem_token", "hub_local_id", "hub_local_nome", "hub_registrado_em"})
    EXPECT_EQ(texto(cfg, chave), "") << chave;
  EXPECT_FALSE(flag(cfg, "auto_inventario"));
  EXPECT_TRUE(flag(cfg, "ativo"));
  EXPECT_EQ(texto(cfg, "projeto"), "Condomínio Jardim das Acácias");
  EXPECT_FALSE(config_monitor::registrado_no_hub());
}

TEST_F(Registro, FalhasNaoSalvamNada) {
  config_monitor::salvar({{"projeto", "Intocado"}});
  auto antes = *ler_texto(config_monitor::caminho());
  auto tentar = [&](std::string base = "") {
    return erro_de([&] { registrar("AB12CD34EF56", "", base.empty() ? hub.base() : base); });
  };
  using F = HubFalso::Falha;
  hub.falhar(HubFalso::Rota::registro, {F{.status = 500}});
  EXPECT_EQ(tentar(), "falha simulada 500");
  hub.falhar(HubFalso::Rota::registro, {F{.status = 502, .lixo = true}});
  EXPECT_EQ(tentar(), "HTTP 502");
  hub.falhar(HubFalso::Rota::registro, {F{.lixo = true}});
  EXPECT_EQ(tentar(), "Resposta inesperada do Oskel Hub.");
  hub.falhar(HubFalso::Rota::registro, {F{.enorme = 3 << 20}});
  EXPECT_NE(tentar().find("Sem conexão com o Oskel Hub (resposta grande demais"), std::string::npos);
  hub.falhar(HubFalso::Rota::registro, {F{.derrubar = true}});
  EXPECT_NE(tentar().find("Sem conexão com o Oskel Hub ("), std::string::npos);
  EXPECT_EQ(erro_de([&] { registrar("AB12CD34EF57", "", hub.base()); }), "Código de instalação inválido ou expirado.");
  for (std::string chave : {"", "abc_123", "cxp_", "cxp_com espaço", "cxp_x\r\nX-Injetado: 1"}) {
    hub.definir_chave(chave);
    EXPECT_EQ(tentar(), "Resposta inesperada do Oskel Hub.") << chave;
  }
  auto fechada = teste::porta_fechada();
  auto erro = tentar("https://127.0.0.1:" + std::to_string(fechada) + "/functions/v1");
  EXPECT_EQ(erro.rfind("Sem conexão com o Oskel Hub (", 0), 0u) << erro;
  EXPECT_NE(erro.find("). Verifique a internet deste PC."), std::string::npos) << erro;
  // A hub whose certificate this PC does not trust is not talked to.
  ::unsetenv("OSKEL_HUB_CA");
  hub.definir_chave("cxp_teste_9f3a1c");
  EXPECT_NE(tentar().find("certificate"), std::string::npos);
  EXPECT_EQ(*ler_texto(config_monitor::caminho()), antes);
}

}  // namespace
}  // namespace oskel::hub
