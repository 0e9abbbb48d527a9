// oskel-scanner --varrer ALVO --livres [N]: the free addresses after a real scan.
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"
#include "suporte/poppler.hpp"
#include "suporte/rede_isolada.hpp"

namespace oskel {
namespace {

using namespace std::chrono_literals;

// Runs real scans with --livres in a network namespace where one address answers, and checks the
// table of free addresses and the suggested ones. The helper runs the program there and leaves its
// output in a file, which the tests read back once the run is over. Command lines with a bad
// quantity or DHCP range go through the ordinary rodar() instead, since they must be refused
// before a scan starts.
class CliLivres : public teste::Executavel {
 protected:
  // Runs the program inside a network namespace of this test's own, where only 10.99.0.10
  // (on the loopback) answers; its standard output lands in `saida`.
  int rodar_isolado(const std::vector<std::string>& args) {
    return teste::em_rede_isolada([&] {
      // The codes tell failures apart: 10 when the network could not be set up, 20 when the
      // program itself failed.
      if (!teste::comandos("ip link set lo up\nip addr add 10.99.0.10/32 dev lo")) return 10;
      // env -i drops the caller's environment, so the program sees only this PATH and a HOME
      // inside the temporary folder.
      std::vector<std::string> argv{"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (tmp.caminho() / "casa").string(),
                                    exe.string()};
      argv.insert(argv.end(), args.begin(), args.end());
      auto r = plataforma::executar(argv, 120s);
      // Only a number is returned from here, so the text travels by file. Each run overwrites the
      // previous one, so a test must read its output before running again.
      std::ofstream(saida()) << r.saida << "\n--erros--\n" << r.erros;
      return r.codigo == 0 ? 0 : 20;
    });
  }
  std::filesystem::path saida() const { return tmp.caminho() / "saida.txt"; }
  std::string lido() const { return ler_texto(saida()).value_or(""); }
};

TEST_F(CliLivres, BlocosComHistoricoDhcpESugestao) {
  // The network's history remembers a device at .12 that is switched off now.
  Json historico = {{"10.99.0.0/24",
                     {{"AA0000000012",
                       {{"ip", "10.99.0.12"},
                        {"mac", "AA0000000012"},
                        {"visto_em", "01/07/2026 10:00"},
                        {"primeira_vez", "01/07/2026 10:00"}}}}}};
  // The history has to be in the program folder before the scan, or .12 would count as never used.
  ASSERT_TRUE(gravar_json(programa() / "historico.json", historico));
  auto pdf = tmp.caminho() / "rede.pdf";
  OSKEL_VEREDITO_ISOLADO(rodar_isolado({"--varrer", "10.99.0.1-30", "--modo", "rapido", "--livres", "4", "--dhcp",
                                        "10.99.0.20-10.99.0.30", "--pdf", pdf.string()}));
  auto s = lido();
  // Thirty addresses less the one that answers leave 29: 11 in the DHCP range (.20 to .30), .12
  // from the history, and 17 others (9 + 1 + 7).
  EXPECT_NE(s.find("29 endereço(s) livre(s) | 17 sem histórico | 1 já usados antes | 11 na faixa do DHCP"),
            std::string::npos)
      << s;
  // Neighbours share a row only while their standing is the same, so the busy .10 and the
  // remembered .12 both split the blocks.
  EXPECT_NE(s.find("Endereços livres         Qtd  Confiança  Observação\n"
                   "10.99.0.1 a 10.99.0.9    9    alta       nunca respondeu nada aqui\n"
                   "10.99.0.11               1    alta       nunca respondeu nada aqui\n"
                   "10.99.0.12               1    media      já teve equipamento (pode estar desligado)\n"
                   "10.99.0.13 a 10.99.0.19  7    alta       nunca respondeu nada aqui\n"
                   "10.99.0.20 a 10.99.0.30  11   baixa      faixa do DHCP — evite fixar IP aqui\n"),
            std::string::npos)
      << s;
  // The suggestion takes the lowest addresses of high confidence, here four from the first block.
  EXPECT_NE(s.find("Sugestão para 4 equipamento(s):\n  10.99.0.1\n  10.99.0.2\n  10.99.0.3\n  10.99.0.4\n"),
            std::string::npos)
      << s;
#ifdef OSKEL_COM_GUI
  // The report's free addresses know the same DHCP pool.
  auto t = teste::texto_pdf(pdf);
  EXPECT_NE(t.find("10.99.0.20 a 10.99.0.30"), std::string::npos) << t;
  EXPECT_NE(t.find("dentro da faixa do DHCP — evite IP fixo"), std::string::npos) << t;
#endif
}

TEST_F(CliLivres, UmEquipamentoPorPadraoEFaixaToda) {
  // --livres without a number means one device. Of the two addresses scanned .10 is taken, which
  // leaves .11.
  OSKEL_VEREDITO_ISOLADO(rodar_isolado({"--varrer", "10.99.0.10-11", "--modo", "rapido", "--livres"}));
  auto s = lido();
  EXPECT_NE(s.find("1 endereço(s) livre(s) | 1 sem histórico"), std::string::npos) << s;
  EXPECT_NE(s.find("Sugestão para 1 equipamento(s):\n  10.99.0.11\n"), std::string::npos) << s;

  // The only address scanned is the one that answers, so nothing is left to suggest.
  OSKEL_VEREDITO_ISOLADO(rodar_isolado({"--varrer", "10.99.0.10", "--modo", "rapido", "--livres"}));
  EXPECT_NE(lido().find("Todos os endereços da faixa varrida estão ocupados."), std::string::npos) << lido();
}

TEST_F(CliLivres, QuantidadeOuFaixaRuimSai2) {
  struct Caso {
    std::vector<std::string> args;
    std::string mensagem;
  };
  // In the last case --dhcp right after --livres is not taken as its number: the complaint is
  // about the DHCP value, where a single address is no range.
  const std::vector<Caso> casos = {
      {{"--varrer", "127.0.0.1", "--livres", "abc"}, "--livres precisa de um número de equipamentos de 1 a 65536"},
      {{"--varrer", "127.0.0.1", "--livres", "0"}, "--livres precisa de um número de equipamentos de 1 a 65536"},
      {{"--varrer", "127.0.0.1", "--livres", "--dhcp", "10.0.0.1"}, "--dhcp precisa da faixa do DHCP"},
  };
  for (const auto& c : casos) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, 2) << c.mensagem;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
    EXPECT_TRUE(r.saida.empty()) << r.saida;
  }
}

}  // namespace
}  // namespace oskel
