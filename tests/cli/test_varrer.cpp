// oskel-scanner --varrer on loopback addresses, as a user runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/base/json_util.hpp"
#include "suporte/executavel.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel {
namespace {

using teste::Executavel;

TEST_F(Executavel, VarrerEmJsonNaSaidaPadrao) {
  // 1001 is in the "comuns" range; only 127.0.0.3 listens on it.
  teste::ServidorTcp servico({}, "127.0.0.3", 16, 1001);
  ASSERT_EQ(servico.porta(), 1001);
  auto r = rodar({"--varrer", "127.0.0.1-3", "--modo", "rapido", "--portas", "comuns", "--json", "-"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto j = Json::parse(r.saida);
  // Written record by record, yet exactly the text of the whole value.
  EXPECT_EQ(r.saida, json_para_texto(j) + "\n");
  EXPECT_EQ(j["alvo"], "127.0.0.1-3");
  ASSERT_EQ(j["dispositivos"].size(), 3u);
  EXPECT_TRUE(j["conflitos"].empty());
  for (int i = 0; i < 3; ++i) {
    const auto& d = j["dispositivos"][i];
    EXPECT_EQ(d["ip"], "127.0.0." + std::to_string(i + 1));
    EXPECT_TRUE(flag(d, "vivo"));
    EXPECT_TRUE(numero(d, "latencia_ms").has_value());
    EXPECT_EQ(d["fabricante"], "Desconhecido");
    for (auto campo : {"mac", "macs_extras", "portas", "nome", "modelo", "onvif", "porta_web", "apelido", "local"})
      EXPECT_TRUE(d.contains(campo)) << campo;
  }
  auto abertas = [&](int i) { return portas(j["dispositivos"][i]); };
  EXPECT_EQ(abertas(2), std::vector<int>{1001});
  const auto da_primeira = abertas(0);
  EXPECT_EQ(std::count(da_primeira.begin(), da_primeira.end(), 1001), 0);
}

TEST_F(Executavel, VarrerAchaAPortaAbertaEImprimeATabela) {
  teste::ServidorTcp rtsp({}, "127.0.0.4", 16, 554);
  ASSERT_EQ(rtsp.porta(), 554);
  auto r = rodar({"--varrer", "127.0.0.4", "--modo", "rapido"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Fabricante"), std::string::npos);
  EXPECT_NE(r.saida.find("127.0.0.4"), std::string::npos);
  EXPECT_NE(r.saida.find("554(RTSP)"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("1 dispositivo(s): 1 ativo(s)"), std::string::npos) << r.saida;
  EXPECT_TRUE(r.erros.empty()) << r.erros;  // no progress lines when standard error is not a terminal
}

TEST_F(Executavel, VarrerGravaJsonECsv) {
  auto json = (tmp.caminho() / "saida.json").string();
  auto csv = (tmp.caminho() / "saida.csv").string();
  auto r = rodar({"--varrer", "127.0.0.9", "--modo", "rapido", "--json", json, "--csv", csv});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto j = ler_json(json);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["dispositivos"][0]["ip"], "127.0.0.9");
  auto texto_csv = ler_texto(csv);
  ASSERT_TRUE(texto_csv);
  EXPECT_EQ(texto_csv->substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(texto_csv->find("IP;Rede;MAC"), std::string::npos);
  EXPECT_NE(texto_csv->find("127.0.0.9;127.0.0.0/24"), std::string::npos);
  EXPECT_NE(r.saida.find("127.0.0.9"), std::string::npos);  // the table still goes to the screen
}

TEST_F(Executavel, VarrerComEntradaRuimSai2ComAMensagem) {
  struct Caso {
    std::vector<std::string> args;
    const char* mensagem;
  } casos[] = {
      {{"--varrer", "banana"}, "Não entendi: banana"},
      {{"--varrer", "10.0.0.0/8"}, "A faixa informada tem mais de 65536 endereços. Reduza o intervalo."},
      {{"--varrer"}, "Informe um IP ou uma faixa."},
      {{"--varrer", "127.0.0.1", "--modo", "turbo"}, "Modo desconhecido: turbo"},
      {{"--varrer", "127.0.0.1", "--portas", "todas"}, "Faixa de portas desconhecida: todas"},
      {{"--varrer", "127.0.0.1", "--paralelo", "0"}, "--paralelo precisa de um número de 1 a 4096."},
      {{"--varrer", "127.0.0.1", "--modo", "rapido", "--saude"}, "--saude precisa da identificação dos equipamentos"},
      {{"--varrer", "127.0.0.1", "--json"}, "Falta o valor de --json."},
      // The target forgotten: the next option is not taken for it.
      {{"--varrer", "--json", "-"}, "falta o alvo depois de --varrer"},
      {{"--varrer", "--modo", "rapido"}, "falta o alvo depois de --varrer"},
  };
  for (const auto& c : casos) {
    auto r = rodar(c.args);
    EXPECT_EQ(r.codigo, 2) << c.mensagem;
    EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
    EXPECT_TRUE(r.saida.empty()) << r.saida;
  }
}

// Without root no ICMP socket opens (a fresh network namespace keeps the stock
// ping_group_range "1 0"), so every echo goes through the system's ping on the blocking
// pool: the scan answers as it does with root instead of aborting.
TEST_F(Executavel, VarrerSemRootPeloPingDoSistema) {
  namespace fs = std::filesystem;
  const fs::path casa = tmp.caminho() / "casa";
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    constexpr int NINGUEM = 65534;
    ASSERT_EQ(::chown(casa.c_str(), NINGUEM, NINGUEM), 0);
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec | fs::perms::group_read |
                             fs::perms::others_read);
    argv = {"unshare", "--net", "--",
            "sh",      "-c",    "ip link set lo up && exec setpriv --reuid 65534 --regid 65534 --clear-groups \"$@\"",
            "sh"};
  }
  argv.insert(argv.end(), {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + casa.string(), exe.string(), "--varrer",
                           "127.0.0.1-2", "--modo", "rapido", "--json", "-"});
  auto r = plataforma::executar(argv, std::chrono::seconds(30));
  ASSERT_EQ(r.codigo, 0) << r.erros;
  auto j = Json::parse(r.saida, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.saida;
  ASSERT_EQ(j["dispositivos"].size(), 2u) << r.saida;
  for (const auto& d : j["dispositivos"]) {
    EXPECT_TRUE(flag(d, "vivo")) << d.dump();
    EXPECT_TRUE(numero(d, "latencia_ms").has_value()) << d.dump();
  }
}

TEST_F(Executavel, AjudaNaoDizMaisQueAIdentificacaoFalta) {
  auto r = rodar({"--ajuda"});
  EXPECT_NE(r.saida.find("--modo rapido|completo|profundo"), std::string::npos) << r.saida;
  EXPECT_EQ(r.saida.find("sem identificação"), std::string::npos) << r.saida;
}

}  // namespace
}  // namespace oskel
