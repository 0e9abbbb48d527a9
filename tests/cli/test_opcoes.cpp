// The option table and what is read and written from it: the reading of a line, the
// suggestion for a slip, the help, the man page (as groff reads it) and the bash completion
// (as bash runs it).
#include "app/opcoes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::app {
namespace {

// A row added by hand can break what every other row relies on.
TEST(TabelaOpcoes, CadaLinhaEhCoerente) {
  std::set<std::string> nomes;
  for (const auto& o : tabela_opcoes()) {
    SCOPED_TRACE(o.nome);
    std::vector<std::string> todos{o.nome};
    todos.insert(todos.end(), o.sinonimos.begin(), o.sinonimos.end());
    for (const auto& n : todos) {
      EXPECT_TRUE(n.rfind("--", 0) == 0 || (n.size() == 2 && n[0] == '-')) << n;
      EXPECT_TRUE(nomes.insert(n).second) << "repetido: " << n;
    }
    EXPECT_NE(!!o.comando, o.usos != 0) << "ou comando ou modificador de algum uso";
    EXPECT_FALSE(o.ajuda.empty());
    if (o.valor == Valor::escolha) {
      EXPECT_FALSE(o.escolhas.empty());
    }
    if (o.valor == Valor::inteiro) {
      EXPECT_LE(o.minimo, o.maximo);
    }
    if (o.valor != Valor::nenhum && o.valor != Valor::escolha) {
      EXPECT_FALSE(o.marcador.empty());
    }
    for (const auto& r : o.requer) {
      EXPECT_NE(achar_opcao(r), nullptr) << r;
    }
  }
  for (const auto& u : usos_descritos()) {
    if (u.uso == Uso::janela) continue;
    EXPECT_TRUE(std::any_of(tabela_opcoes().begin(), tabela_opcoes().end(), [&](const Opcao& o) {
      return o.comando == u.uso;
    })) << u.descricao;
  }
}

TEST(TabelaOpcoes, SugestaoParaUmDeslize) {
  const std::pair<const char*, const char*> casos[] = {
      {"--mdoo", "--modo"},
      {"--registar", "--registrar"},
      {"--instalar_servico", "--instalar-servico"},
      {"-modo", "--modo"},
      {"--JSON", "--json"},
      {"--cred", "--credenciais"},
      {"--ajdua", "--ajuda"},
      {"--verbose", ""},
      {"--xyz", ""},
      {"--s", ""},
      {"--versão", "--versao"},
      {"--monitora", "--monitorar"},
  };
  for (const auto& [digitada, esperada] : casos) EXPECT_EQ(detalhe::sugestao(digitada), esperada) << digitada;
  EXPECT_EQ(detalhe::distancia("modo", "mdoo"), 1u);
  EXPECT_EQ(detalhe::distancia("", "abc"), 3u);
}

TEST(LerLinha, ValoresComoForamDigitados) {
  auto l = ler_linha(
      {"--varrer=10.0.0.0/24", "--json", "-", "--login", "a:b:c", "--login", "x:", "--livres", "--modo", "rapido"});
  ASSERT_EQ(l.erro, "");
  EXPECT_EQ(l.uso, Uso::varrer);
  EXPECT_EQ(l.texto("--varrer"), "10.0.0.0/24");
  EXPECT_EQ(l.texto("--json"), "-");
  EXPECT_EQ(l.todos("--login"), (std::vector<std::string>{"a:b:c", "x:"}));
  EXPECT_TRUE(l.tem("--livres"));
  EXPECT_EQ(l.inteiro("--livres"), std::nullopt) << "sem N";
  EXPECT_FALSE(l.tem("--pdf"));
  EXPECT_THROW(l.tem("--nao-existe"), std::logic_error);
  EXPECT_THROW(l.tem("--monitor"), std::logic_error) << "o nome, não o sinônimo";

  l = ler_linha({"--varrer", "1.2.3.4", "--livres", "4"});
  EXPECT_EQ(l.inteiro("--livres"), 4);
  // The pairing's code left out reaches the registration, which refuses it with its own words.
  l = ler_linha({"--registrar", "--nome", "Loja"});
  ASSERT_EQ(l.erro, "");
  EXPECT_EQ(l.uso, Uso::registrar);
  EXPECT_EQ(l.texto("--registrar"), "");
  EXPECT_EQ(l.texto("--nome"), "Loja");
  // A value may begin with one dash; with two it is the next option.
  l = ler_linha({"--monitorar", "p.json", "--intervalo", "-3"});
  EXPECT_EQ(l.erro, "--intervalo precisa de um número inteiro positivo de segundos (o mínimo é 5).");
  l = ler_linha({"--nome=--x", "--registrar", "AB12CD34EF56"});
  EXPECT_EQ(l.texto("--nome"), "--x");
}

TEST(LerLinha, OComandoQueVale) {
  const std::pair<std::vector<std::string>, Uso> casos[] = {
      {{}, Uso::janela},
      {{"--monitor"}, Uso::agente},
      {{"--agente", "--status"}, Uso::status},
      {{"--instalar-servico", "--registrar", "X"}, Uso::registrar},
      {{"--remover-servico", "--status"}, Uso::remover_servico},
      {{"--status", "--varrer", "1.2.3.4", "--modo", "rapido"}, Uso::status},
      {{"--version", "--varrer", "1.2.3.4"}, Uso::versao},
      {{"-h", "--mdoo"}, Uso::ajuda},
  };
  for (const auto& [args, uso] : casos) {
    auto l = ler_linha(args);
    EXPECT_EQ(l.uso, uso) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(l.erro, "") << (args.empty() ? "" : args[0]);
  }
}

TEST(Ajuda, MostraCadaOpcaoECadaCodigoDeSaida) {
  const auto ajuda = texto_uso();
  for (const auto& o : tabela_opcoes()) {
    if (o.oculta) continue;
    EXPECT_NE(ajuda.find(o.nome), std::string::npos) << o.nome;
  }
  for (const auto& c : codigos_saida()) {
    EXPECT_NE(ajuda.find("  " + std::to_string(c.codigo) + "  "), std::string::npos);
  }
  for (const auto& linha : texto_util::dividir(ajuda, '\n')) {
    EXPECT_LE(texto_util::tamanho_utf8(linha), 100u) << linha;
  }
}

// groff reads the page without a warning, and what it prints names every option and exit code.
TEST(Ajuda, PaginaDeManualQueOGroffLe) {
  teste::PastaTemporaria tmp;
  auto pagina = tmp.caminho() / "oskel-scanner.1";
  std::ofstream(pagina) << pagina_manual();
  auto r = plataforma::executar({"sh", "-c", "groff -man -Tutf8 -ww -K utf8 \"$0\" 2>&1 >/dev/null", pagina.string()},
                                std::chrono::seconds(30));
  ASSERT_TRUE(r.iniciou);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.saida, "") << "avisos do groff";
  auto texto = plataforma::executar({"sh", "-c", "groff -man -Tutf8 -K utf8 \"$0\" | col -b", pagina.string()},
                                    std::chrono::seconds(30))
                   .saida;
  for (const auto& o : tabela_opcoes()) {
    if (o.oculta) continue;
    EXPECT_NE(texto.find(o.nome), std::string::npos) << o.nome;
  }
  EXPECT_NE(texto.find("CÓDIGOS DE SAÍDA"), std::string::npos) << texto;
  EXPECT_NE(texto.find("--remover-servico: a tarefa do agente não foi removida"), std::string::npos) << texto;
}

// What bash offers for the last word, after the ones before it.
std::vector<std::string> completar(const teste::PastaTemporaria& tmp, const std::vector<std::string>& palavras) {
  auto script = tmp.caminho() / "completar";
  std::ofstream(script) << completar_bash();
  std::vector<std::string> argv{"bash",
                                "--norc",
                                "-c",
                                "source \"$0\" && cd \"$1\" && shift && COMP_WORDS=(oskel-scanner \"$@\") && "
                                "COMP_CWORD=$# && _oskel_scanner && printf '%s\\n' \"${COMPREPLY[@]}\"",
                                script.string(),
                                tmp.caminho().string()};
  argv.insert(argv.end(), palavras.begin(), palavras.end());
  auto r = plataforma::executar(argv, std::chrono::seconds(30));
  EXPECT_EQ(r.codigo, 0) << r.erros;
  std::vector<std::string> v;
  for (const auto& l : texto_util::dividir(r.saida, '\n'))
    if (!l.empty()) v.push_back(l);
  return v;
}

TEST(Ajuda, CompletarDoBash) {
  teste::PastaTemporaria tmp;
  std::ofstream(tmp.caminho() / "site.json") << "{}";
  using V = std::vector<std::string>;
  EXPECT_EQ(completar(tmp, {"--varrer", "10.0.0.1", "--modo", "r"}), V{"rapido"});
  EXPECT_EQ(completar(tmp, {"--portas", ""}), (V{"conhecidas", "comuns", "estendido", "completo"}));
  EXPECT_EQ(completar(tmp, {"--monitorar", "si"}), V{"site.json"});
  EXPECT_EQ(completar(tmp, {"--ver"}), (V{"--versao", "--version"}));
  EXPECT_EQ(completar(tmp, {"--varrer", "10.0.0.1", "--pa"}), V{"--paralelo"});
  EXPECT_EQ(completar(tmp, {"--paralelo", ""}), V{}) << "um número: nada a sugerir";
}

}  // namespace
}  // namespace oskel::app
