// The real executable, run as a user would: which use each command line reaches.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using teste::Executavel;

// What each use prints in this build, where the rest of the line can be told apart.
enum class Uso { instalador, agente, janela, ajuda };

// What each installer command answers in a fresh folder with no hub at hand.
struct Resposta {
  const char* texto;
  int codigo;  // -1: either 0 or 3 (the service step depends on the system)
};
Resposta resposta_de(std::string_view opcao) {
  if (opcao == "--status") return {"Oskel Scanner 9.3.0\nDados: ", 0};
  if (opcao == "--remover-servico") return {"OK: agente removido.", 0};
  if (opcao == "--registrar") return {"ERRO: O código tem 12 letras/números", 2};
  return {"tarefa", -1};
}

bool instalador_respondeu(const std::string& saida) {
  return saida.rfind("OK:", 0) == 0 || saida.rfind("ERRO", 0) == 0 || saida.rfind("Oskel Scanner 9.3.0\n", 0) == 0;
}

struct Sinal {
  const char* texto;
  bool na_saida;  // standard output; otherwise standard error
  int codigo;
};

Sinal sinal_de(Uso uso) {
  switch (uso) {
    case Uso::instalador:
      return {"", true, 0};  // see resposta_de
    case Uso::agente:
      return {"  Agente desligado na configuração. Nada a fazer.\n", true, 0};
    case Uso::janela:
#if defined(OSKEL_COM_GUI)
      // The tests run without a display: the window says it cannot open.
      return {"a janela não pode abrir aqui", false, 1};
#else
      return {"compilada sem a janela", false, 1};
#endif
    case Uso::ajuda:
      return {"Uso:", true, 0};
  }
  return {};
}

TEST_F(Executavel, OrdemDoDespacho) {
  struct Caso {
    std::vector<std::string> args;
    Uso uso;
    const char* opcao;  // the installer command that ran, when one did
  } casos[] = {
      {{"--status", "--agente"}, Uso::instalador, "--status"},
      {{"--agente", "--status"}, Uso::instalador, "--status"},
      {{"--monitor", "--remover-servico"}, Uso::instalador, "--remover-servico"},
      {{"--registrar", "ABC123", "--nome", "Portaria Ção"}, Uso::instalador, "--registrar"},
      {{"--status", "--varrer", "127.0.0.1"}, Uso::instalador, "--status"},
      {{"--ajuda", "--status"}, Uso::instalador, "--status"},
      {{"--agente"}, Uso::agente, nullptr},
      {{"--monitor"}, Uso::agente, nullptr},
      {{"--monitor", "--ajuda"}, Uso::agente, nullptr},
      {{}, Uso::janela, nullptr},
      {{"--ajuda"}, Uso::ajuda, nullptr},
      {{"--help"}, Uso::ajuda, nullptr},
      // Whoever asks for help gets it, whatever else the line holds.
      {{"qualquer", "-h"}, Uso::ajuda, nullptr},
      {{"--varrer", "--ajuda"}, Uso::ajuda, nullptr},
      {{"--instalar-servico", "--monitor"}, Uso::instalador, "--instalar-servico"},
  };
  for (const auto& c : casos) {
    std::string linha;
    for (const auto& a : c.args) linha += a + " ";
    auto r = rodar(c.args);
    if (c.opcao) {
      auto esperada = resposta_de(c.opcao);
      EXPECT_TRUE(instalador_respondeu(r.saida)) << linha << "\nsaída: " << r.saida;
      EXPECT_NE(r.saida.find(esperada.texto), std::string::npos) << linha << "\nsaída: " << r.saida;
      if (esperada.codigo >= 0)
        EXPECT_EQ(r.codigo, esperada.codigo) << linha;
      else
        EXPECT_TRUE(r.codigo == 0 || r.codigo == 3) << linha << " saiu com " << r.codigo;
    } else {
      auto s = sinal_de(c.uso);
      const auto& onde = s.na_saida ? r.saida : r.erros;
      EXPECT_NE(onde.find(s.texto), std::string::npos) << linha << "\nsaída: " << r.saida << "\nerros: " << r.erros;
      EXPECT_EQ(r.codigo, s.codigo) << linha;
      EXPECT_FALSE(instalador_respondeu(r.saida)) << linha;
    }
    // No other use ran as well.
    for (auto outro : {Uso::agente, Uso::janela}) {
      if (outro == c.uso) continue;
      auto o = sinal_de(outro);
      EXPECT_EQ((o.na_saida ? r.saida : r.erros).find(o.texto), std::string::npos) << linha;
    }
  }
}

// A line that cannot be carried out as typed runs nothing: exit 2 and the reason, on standard
// error, or for an installer command on standard output and in its outcome file.
TEST_F(Executavel, LinhaInvalidaNaoRodaNada) {
  struct Caso {
    std::vector<std::string> args;
    const char* mensagem;
  } casos[] = {
      {{"--varrer", "127.0.0.1", "--mdoo", "rapido"}, "Opção desconhecida: --mdoo (quis dizer --modo?)"},
      {{"--desconhecida", "--agente", "lixo"}, "Opção desconhecida: --desconhecida (veja as opções com"},
      {{"agente"}, "Argumento inesperado: agente"},
      {{"--varrer", "127.0.0.1", "127.0.0.2"}, "Argumento inesperado: 127.0.0.2"},
      {{"--importar", "lista.csv", "--varrer", "127.0.0.1"},
       "As opções --varrer e --importar não podem ser usadas juntas"},
      {{"--modo", "rapido"}, "--modo só vale com --varrer."},
      {{"--importar", "lista.csv", "--modo", "rapido"}, "--modo só vale com --varrer."},
      {{"--monitorar", "p.json", "--pdf", "x.pdf"}, "--pdf só vale com --varrer ou --documentar."},
      {{"--varrer", "127.0.0.1", "--cliente", "Loja"}, "--cliente só vale com --pdf."},
      {{"--varrer", "127.0.0.1", "--dhcp", "10.0.0.1-10.0.0.9"}, "--dhcp só vale com --livres."},
      {{"--varrer", "127.0.0.1", "--modo", "rapido", "--modo", "completo"}, "--modo foi informada mais de uma vez."},
      {{"--varrer", "127.0.0.1", "--paralelo", "dez"}, "--paralelo precisa de um número de 1 a 4096."},
      {{"--varrer=127.0.0.1", "--modo=turbo"}, "Modo desconhecido: turbo (use rapido, completo ou profundo)."},
      {{"--monitorar", "p.json", "--intervalo"}, "Falta o valor de --intervalo."},
      {{"--agente=sim"}, "--agente não leva valor."},
  };
  for (const auto& c : casos) {
    std::string linha;
    for (const auto& a : c.args) linha += a + " ";
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, 2) << linha;
    EXPECT_EQ(r.erros.rfind("ERRO: ", 0), 0u) << linha << "\nerros: " << r.erros;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << linha << "\nerros: " << r.erros;
    EXPECT_EQ(r.erros.find('\n'), r.erros.size() - 1) << "uma linha só: " << r.erros;
    EXPECT_EQ(r.saida, "") << linha;
  }
  // The installer's commands answer where an installer script looks.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--instalar-servico", "x"}, {"--status=1"}}) {
    auto r = rodar(args);
    EXPECT_EQ(r.codigo, 2) << args[0];
    EXPECT_EQ(r.saida.rfind("ERRO: ", 0), 0u) << r.saida;
    auto arquivo = ler_texto(programa() / "ultima-operacao.txt");
    EXPECT_EQ(arquivo.value_or(""), r.saida);
  }
  EXPECT_FALSE(fs::exists(tmp.caminho() / "raiz")) << "nenhum serviço instalado";
}

TEST_F(Executavel, Versao) {
  for (const char* opcao : {"--versao", "--version"}) {
    auto r = rodar({opcao});
    EXPECT_EQ(r.saida, "Oskel Scanner 9.3.0\n");
    EXPECT_EQ(r.codigo, 0);
  }
}

TEST_F(Executavel, SemTelaAJanelaApontaALinhaDeComando) {
  auto r = rodar({});
  EXPECT_NE(r.erros.find("--varrer ALVO"), std::string::npos);
  EXPECT_NE(r.erros.find("--agente"), std::string::npos);
  EXPECT_TRUE(r.saida.empty());
}

}  // namespace
}  // namespace oskel
