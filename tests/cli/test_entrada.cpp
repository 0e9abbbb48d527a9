// The real executable, run as a user would: which use each command line reaches.
#include <gtest/gtest.h>

#include <filesystem>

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
      {{"x", "--instalar-servico"}, Uso::instalador, "--instalar-servico"},
      {{"--status", "--varrer", "127.0.0.1"}, Uso::instalador, "--status"},
      {{"--ajuda", "--status"}, Uso::instalador, "--status"},
      {{"--agente"}, Uso::agente, nullptr},
      {{"--monitor"}, Uso::agente, nullptr},
      {{"--desconhecida", "--agente", "lixo"}, Uso::agente, nullptr},
      {{"--monitor", "--ajuda"}, Uso::agente, nullptr},
      {{}, Uso::janela, nullptr},
      {{"--desconhecida", "valor", "-x"}, Uso::janela, nullptr},
      {{"agente"}, Uso::janela, nullptr},  // not the option, just a word
      {{"--ajuda"}, Uso::ajuda, nullptr},
      {{"--help"}, Uso::ajuda, nullptr},
      {{"qualquer", "-h"}, Uso::ajuda, nullptr},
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

TEST_F(Executavel, SemTelaAJanelaApontaALinhaDeComando) {
  auto r = rodar({});
  EXPECT_NE(r.erros.find("--varrer ALVO"), std::string::npos);
  EXPECT_NE(r.erros.find("--agente"), std::string::npos);
  EXPECT_TRUE(r.saida.empty());
}

}  // namespace
}  // namespace oskel
