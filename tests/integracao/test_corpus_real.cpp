// The answers 29 real devices sent, replayed by the fakes on a site of their own
// (corpus_real.json; ctest corpus_real): a full scan as a technician runs it names the model
// each source states and the kind a technician would give each device, without a login and,
// unprivileged, with the site's login. A wrong model is worse than none: where a source
// states no model, the scan must give none.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "core/base/texto.hpp"
#include "core/identificacao/codigo_produto.hpp"
#include "integracao/sitio.hpp"
#include "suporte/executavel.hpp"

namespace oskel::teste {
namespace {

class CorpusReal : public Executavel {
 protected:
  // The scan's records by address.
  std::map<std::string, Json> varrer(const Sitio& sitio, std::vector<std::string> extra, const char* nome) {
    auto arquivo = tmp.caminho() / nome;
    std::vector<std::string> args = {"--varrer", sitio.alvo(), "--modo", "completo", "--json", arquivo.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = rodar(args, std::chrono::seconds(120));
    EXPECT_EQ(r.codigo, 0) << r.erros;
    saida = r.saida + r.erros;
    std::map<std::string, Json> por_ip;
    auto lido = ler_json(arquivo);
    if (lido)
      for (const auto& d : lido->value("dispositivos", Json::array())) por_ip[texto(d, "ip")] = d;
    saida += ler_texto(arquivo).value_or("");
    return por_ip;
  }

  std::string saida;
};

bool modelo_certo(const Json& esperado, const std::string& obtido) {
  std::vector<std::string> aceitos = {texto(esperado, "modelo")};
  for (const auto& m : lista_texto(esperado, "modelos_aceitos")) aceitos.push_back(m);
  for (const auto& m : aceitos)
    if (codigo_produto::chave(m) == codigo_produto::chave(obtido)) return true;
  return false;
}

bool tipo_certo(const Json& esperado, const std::string& tipo) {
  auto aceitos = lista_texto(esperado, "tipos_aceitos");
  return tipo == texto(esperado, "tipo") || std::find(aceitos.begin(), aceitos.end(), tipo) != aceitos.end();
}

// Every device against what its source states; the tally for the closing figures.
void conferir(const Sitio& sitio, std::map<std::string, Json>& registros, bool com_login) {
  int modelos = 0, com_modelo = 0, tipos = 0;
  for (const auto& d : sitio.dispositivos()) {
    SCOPED_TRACE(d.id);
    ASSERT_TRUE(registros.count(d.ip));
    const Json& r = registros[d.ip];
    Json esperado = d.esperado;
    if (com_login && d.esperado.contains("login")) esperado = d.esperado["login"];
    const auto modelo = texto(r, "modelo");
    if (!texto(esperado, "modelo").empty()) {
      ++com_modelo;
      EXPECT_TRUE(modelo_certo(esperado, modelo)) << "modelo '" << modelo << "', a fonte diz '"
                                                  << texto(esperado, "modelo") << "'";
      modelos += modelo_certo(esperado, modelo);
    } else {
      EXPECT_EQ(modelo, "") << "a fonte não diz modelo nenhum";
    }
    const auto tipo = texto(r, "tipo");
    // The one kind nothing replayed tells: a plug on a port the scan does not probe.
    if (d.id != "edimax-sp1101w" && (com_login || !d.esperado.contains("login"))) {
      EXPECT_TRUE(tipo_certo(esperado, tipo)) << "tipo '" << tipo << "', esperado '" << texto(esperado, "tipo") << "'";
    }
    tipos += tipo_certo(esperado, tipo);
    EXPECT_FALSE(lista_texto(r, "motivos").empty());
  }
  std::cout << (com_login ? "com login" : "sem login") << ": modelos " << modelos << "/" << com_modelo << ", tipos "
            << tipos << "/" << sitio.dispositivos().size() << "\n";
}

TEST_F(CorpusReal, ModeloETipoQueCadaFonteDiz) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (texto(sitio.descricao(), "nome") != "corpus-real") GTEST_SKIP() << "só no sítio das respostas gravadas";
  auto registros = varrer(sitio, {}, "sem_login.json");
  conferir(sitio, registros, false);

  // Each model keeps the technique that read it; the choice and what it put aside are visible.
  auto origem = [&](const char* id) { return texto(registros[sitio.dispositivo(id).ip].value("origem_ident", Json()), "modelo"); };
  EXPECT_EQ(origem("dlink-dchg020"), "hnap");
  EXPECT_EQ(origem("dlink-dcs932l"), "http-realm");
  EXPECT_EQ(origem("bosch-flexidome"), "telnet");
  EXPECT_EQ(origem("hp-officejet"), "http-server");
  EXPECT_EQ(origem("panasonic-ns202a"), "http-titulo");
  EXPECT_EQ(origem("axis-p1346"), "");  // the rules read it, and it stays theirs
  // The computer running the scan, by its own name and kind.
  const Json& eu = registros[sitio.ip_scanner()];
  EXPECT_TRUE(flag(eu, "este_computador"));
  EXPECT_EQ(texto(eu, "apelido"), "Este computador");
  EXPECT_EQ(texto(eu, "tipo"), "Computador Linux/Unix");
  EXPECT_EQ(texto(eu, "nome"), plataforma::nome_do_computador());
}

// With the site's login, run by an ordinary user: the recorders' CGI and Axis' parameters name
// their models, and a device asking for Basic over plain HTTP gets no password.
TEST_F(CorpusReal, ComLoginSemPrivilegio) {
  OSKEL_SITIO_OU_PULAR(sitio);
  if (texto(sitio.descricao(), "nome") != "corpus-real") GTEST_SKIP() << "só no sítio das respostas gravadas";
  for (auto pasta : {tmp.caminho(), programa(), tmp.caminho() / "casa"})
    std::filesystem::permissions(pasta, std::filesystem::perms::all);
  std::filesystem::permissions(exe, std::filesystem::perms::all);
  prefixo = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
  const auto login = texto(sitio.descricao(), "login");
  auto registros = varrer(sitio, {"--login", login}, "com_login.json");
  conferir(sitio, registros, true);
  const Json& hik = registros[sitio.dispositivo("hik-realm").ip];
  EXPECT_TRUE(texto_util::comeca_com(texto(hik, "aviso_login"), "Senha não enviada")) << hik.dump();
  EXPECT_EQ(texto(registros[sitio.dispositivo("axis-m1065lw").ip].value("origem_ident", Json()), "modelo"),
            "vapix-login");
  EXPECT_EQ(saida.find(login.substr(login.find(':') + 1)), std::string::npos) << "a senha apareceu na saída";
}

}  // namespace
}  // namespace oskel::teste
