// The per-network history: new and missing devices across scans, the file, the lock.
#include "core/conhecimento/historico.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "core/base/tempo.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::historico {
namespace {

// Key of the network in most tests here. It is also the top-level member name in the JSON file, so
// the hand-written file contents further down have to spell it the same way.
constexpr const char* REDE = "192.168.1.0/24";

// Starts from a full set of basic fields and lets extra overwrite or add to them, so {"nome",
// "Câmera Portão"} replaces the empty name. An empty mac is kept as an empty string, which leaves
// the address as the only identity of the device.
Dispositivo disp(const std::string& ip, const std::string& mac, Json extra = Json::object()) {
  Dispositivo d = {{"ip", ip}, {"mac", mac}, {"fabricante", "Intelbras"}, {"nome", ""}, {"portas", {80, 554}}};
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

class Historico : public ::testing::Test {
 protected:
  // Each test gets its own folder and a file that does not exist yet, so the history starts empty.
  // The clock is fixed because the dates stored and the name given to a damaged file both come
  // from it.
  void SetUp() override {
    arquivo = pasta.caminho() / "historico.json";
    detalhe::usar_arquivo(arquivo);
    em("05/03/2025 10:07");
  }
  // The clock is set for the whole process, so a fixed time would carry over into the tests that
  // run next.
  void TearDown() override { tempo::definir_relogio({}); }

  // Fixes the clock ("dd/mm/yyyy HH:MM").
  void em(const char* quando) {
    // The result is dereferenced without a check, so quando has to be a valid date in that format.
    // The lambda copies the instant because it is called long after this function returns.
    auto instante = *tempo::ler_data_hora(quando);
    tempo::definir_relogio([instante] { return instante; });
  }

  Json arquivo_lido() {
    std::ifstream in(arquivo);
    return Json::parse(in);
  }

  teste::PastaTemporaria pasta;
  std::filesystem::path arquivo;
};

// Follows one device that stays and one that goes: the absent one comes back built from its stored
// entry, marked offline, without a latency and with the date of the scan that last saw it.
TEST_F(Historico, PrimeiraVarreduraDepoisAusenteELimpeza) {
  std::vector<Dispositivo> primeira{disp("192.168.1.10", "58108C112233"), disp("192.168.1.11", "0C75D2AABBCC")};
  EXPECT_TRUE(ausentes(REDE, primeira).empty());
  // On the first scan of a network every device would count as new, so none gets the mark.
  registrar(REDE, primeira);
  EXPECT_FALSE(primeira[0].contains("novo"));
  EXPECT_FALSE(primeira[1].contains("novo"));
  EXPECT_EQ(total(REDE), 2u);

  em("06/03/2025 11:07");
  std::vector<Dispositivo> segunda{disp("192.168.1.10", "58108C112233")};
  auto faltam = ausentes(REDE, segunda);
  registrar(REDE, segunda);
  ASSERT_EQ(faltam.size(), 1u);
  EXPECT_EQ(faltam[0]["ip"], "192.168.1.11");
  EXPECT_TRUE(flag(faltam[0], "offline"));
  EXPECT_FALSE(flag(faltam[0], "vivo"));
  EXPECT_TRUE(faltam[0]["latencia_ms"].is_null());
  EXPECT_EQ(faltam[0]["visto_por_ultimo"], "05/03/2025 10:07");
  // registrar also writes into the vector it is given: the device leaves with the date of its
  // first scan, while its stored visto_em moves on to the second one.
  EXPECT_EQ(segunda[0]["visto_primeira_vez"], "05/03/2025 10:07");
  EXPECT_EQ(entradas(REDE)["58108C112233"]["visto_em"], "06/03/2025 11:07");

  EXPECT_TRUE(limpar_rede(REDE));
  EXPECT_EQ(total(REDE), 0u);
  EXPECT_TRUE(esta_vazio(REDE));
  // Clearing reports whether there was anything to clear, so the second call returns false. The
  // file loses the network's key as well, rather than keeping an empty object.
  EXPECT_FALSE(limpar_rede(REDE));
  EXPECT_FALSE(arquivo_lido().contains(REDE));
}

TEST_F(Historico, NovoSoForaDaPrimeiraVarreduraEMantemAPrimeiraData) {
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233")};
  registrar(REDE, v);
  em("07/03/2025 09:07");
  std::vector<Dispositivo> com_novo{disp("192.168.1.10", "58108C112233"), disp("192.168.1.12", "A41437000001")};
  registrar(REDE, com_novo);
  EXPECT_FALSE(com_novo[0].contains("novo"));
  EXPECT_TRUE(flag(com_novo[1], "novo"));
  EXPECT_EQ(com_novo[1]["visto_primeira_vez"], "07/03/2025 09:07");
  // The device was new on 07/03 and is seen again on 08/03: the mark is gone, because an entry
  // exists by now, and the first date stays at 07/03.
  em("08/03/2025 09:07");
  std::vector<Dispositivo> de_novo{disp("192.168.1.12", "A41437000001")};
  registrar(REDE, de_novo);
  EXPECT_FALSE(de_novo[0].contains("novo"));
  EXPECT_EQ(de_novo[0]["visto_primeira_vez"], "07/03/2025 09:07");
  EXPECT_EQ(entradas(REDE)["A41437000001"]["primeira_vez"], "07/03/2025 09:07");
}

// With a MAC the entry follows the device from .10 to .30. Without one the address is the
// identity, so .20 turns up missing and .21 counts as new.
TEST_F(Historico, MudancaDeEnderecoComESemMac) {
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233"), disp("192.168.1.20", "")};
  registrar(REDE, v);
  std::vector<Dispositivo> mudou{disp("192.168.1.30", "58108C112233"), disp("192.168.1.21", "")};
  auto faltam = ausentes(REDE, mudou);
  registrar(REDE, mudou);
  EXPECT_EQ(entradas(REDE)["58108C112233"]["ip"], "192.168.1.30");
  EXPECT_FALSE(mudou[0].contains("novo"));
  EXPECT_TRUE(flag(mudou[1], "novo"));
  ASSERT_EQ(faltam.size(), 1u);
  EXPECT_EQ(faltam[0]["ip"], "192.168.1.20");
  // Two entries from the first scan plus the one for .21; the moved device reused its own.
  EXPECT_EQ(total(REDE), 3u);
}

TEST_F(Historico, AusentesEmOrdemNumericaComEnderecoVazioNoFim) {
  std::vector<Dispositivo> v{disp("", "AAAAAAAAAAA1"), disp("192.168.1.100", "AAAAAAAAAAA2"),
                             disp("192.168.1.9", "AAAAAAAAAAA3")};
  registrar(REDE, v);
  auto faltam = ausentes(REDE, {});
  ASSERT_EQ(faltam.size(), 3u);
  EXPECT_EQ(faltam[0]["ip"], "192.168.1.9");
  EXPECT_EQ(faltam[1]["ip"], "192.168.1.100");
  EXPECT_EQ(faltam[2]["ip"], "");
}

// A scan of part of the network asks only about the addresses it looked at.
TEST_F(Historico, AusentesSoOndeAVarreduraOlhou) {
  std::vector<Dispositivo> v{disp("", "AAAAAAAAAAA1"), disp("192.168.1.100", "AAAAAAAAAAA2"),
                             disp("192.168.1.9", "AAAAAAAAAAA3"), disp("192.168.1.10", "AAAAAAAAAAA4")};
  registrar(REDE, v);
  std::vector<std::string> perguntados;
  // The filter accepts .9 and .10, but .10 was found by the scan and cannot be absent, so only .9
  // remains.
  auto faltam = ausentes(REDE, {v[3]}, [&](std::string_view ip) {
    perguntados.emplace_back(ip);
    return ip == "192.168.1.9" || ip == "192.168.1.10";
  });
  ASSERT_EQ(faltam.size(), 1u);
  EXPECT_EQ(faltam[0]["ip"], "192.168.1.9");
  // The found device is not asked about; the others by their last address, empty or not.
  std::sort(perguntados.begin(), perguntados.end());
  EXPECT_EQ(perguntados, (std::vector<std::string>{"", "192.168.1.100", "192.168.1.9"}));
}

// Null values, motivos and apelido are dropped on the way into an entry, while an empty name and a
// false onvif are real values and stay. The offline device is not stored, so one entry remains of
// two.
TEST_F(Historico, CamposGuardadosEOfflineIgnorado) {
  std::vector<Dispositivo> v{
      disp("192.168.1.10", "58108C112233",
           {{"porta_web", nullptr}, {"onvif", false}, {"motivos", {"x"}}, {"apelido", "Portão"}}),
      disp("192.168.1.11", "0C75D2AABBCC", {{"offline", true}})};
  registrar(REDE, v);
  auto e = entradas(REDE);
  ASSERT_EQ(e.size(), 1u);
  auto entrada = e["58108C112233"];
  EXPECT_FALSE(entrada.contains("porta_web"));
  EXPECT_FALSE(entrada.contains("motivos"));
  EXPECT_FALSE(entrada.contains("apelido"));
  EXPECT_EQ(entrada["nome"], "");
  EXPECT_EQ(entrada["onvif"], false);
  std::vector<std::string> chaves;
  for (auto& [k, val] : entrada.items()) chaves.push_back(k);
  // The members keep their insertion order, with the two dates added after the device's own
  // fields.
  EXPECT_EQ(chaves, (std::vector<std::string>{"ip", "mac", "fabricante", "nome", "portas", "onvif", "visto_em",
                                              "primeira_vez"}));
}

TEST_F(Historico, RestaurarDeListaSemSobrescrever) {
  std::vector<Dispositivo> lista{disp("192.168.1.10", "58108C112233"), disp("", ""), disp("192.168.1.40", "")};
  // Two of the three are restored: the middle device has neither MAC nor address, so there is
  // nothing to key it by.
  EXPECT_EQ(restaurar_de_lista(REDE, lista, "01/02/2025 08:00"), 2u);
  auto e = entradas(REDE);
  EXPECT_EQ(e["58108C112233"]["visto_em"], "01/02/2025 08:00");
  EXPECT_EQ(e["58108C112233"]["primeira_vez"], "01/02/2025 08:00");
  EXPECT_TRUE(flag(e["IP:192.168.1.40"], "importado"));

  // An unchanged modification time shows that the second restore, which adds nothing, does not
  // rewrite the file.
  auto antes = std::filesystem::last_write_time(arquivo);
  EXPECT_EQ(restaurar_de_lista(REDE, lista), 0u);
  EXPECT_EQ(std::filesystem::last_write_time(arquivo), antes);  // nothing added, nothing written

  // A scan that sees an imported device replaces its entry, without the mark.
  std::vector<Dispositivo> visto{disp("192.168.1.10", "58108C112233")};
  registrar(REDE, visto);
  // An import counts as having known the device: no mark on the first real scan, and the first
  // date stays the one given to the import.
  EXPECT_FALSE(visto[0].contains("novo"));
  EXPECT_FALSE(entradas(REDE)["58108C112233"].contains("importado"));
  EXPECT_EQ(entradas(REDE)["58108C112233"]["primeira_vez"], "01/02/2025 08:00");
}

TEST_F(Historico, ArquivoCorrompidoComecaVazioEEhGuardadoAntesDeSerSubstituido) {
  const std::string quebrado = "{\"192.168.1.0/24\": {quebrado";
  { std::ofstream(arquivo) << quebrado; }
  // Pointing at the file again makes the history read the contents just written by hand.
  detalhe::usar_arquivo(arquivo);
  teste::AvisosCapturados avisos;
  EXPECT_TRUE(esta_vazio(REDE));
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233", {{"nome", "Câmera Portão"}})};
  registrar(REDE, v);
  // The suffix is the fixed clock, 05/03/2025 10:07:00. The damaged text has to survive byte for
  // byte, since registrar then writes a new file in its place.
  EXPECT_EQ(ler_texto(pasta.caminho() / "historico.json.corrompido-20250305-100700"), quebrado);
  // One warning in total, although both esta_vazio and registrar needed the history.
  EXPECT_EQ(avisos.linhas().size(), 1u);
  auto texto_arq = ler_texto(arquivo);
  ASSERT_TRUE(texto_arq);
  EXPECT_NE(texto_arq->find("\"nome\": \"Câmera Portão\""), std::string::npos);
  // Accented letters are written as they are, not as escapes, and four spaces before the MAC mean
  // two per level at depth two.
  EXPECT_NE(texto_arq->find("\n    \"58108C112233\": {"), std::string::npos);
  EXPECT_EQ(arquivo_lido()[REDE].size(), 1u);

  // Not an object at the top: empty too.
  { std::ofstream(arquivo) << "[1, 2]"; }
  // Drops what is in memory; otherwise the total would still count the device registered above.
  descartar();
  EXPECT_EQ(total(REDE), 0u);
}

TEST_F(Historico, AninhamentoProfundoNaoDerrubaAsVarredurasSeguintes) {
  // One entry nested 100,000 deep: every later scan used to die walking it.
  const std::string profundo =
      "{\"192.168.1.0/24\": {\"X\": " + std::string(100000, '[') + std::string(100000, ']') + "}}";
  { std::ofstream(arquivo) << profundo; }
  detalhe::usar_arquivo(arquivo);
  teste::AvisosCapturados avisos;
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233")};
  // Text nested this deep is handled like a damaged file: the history starts empty, the original
  // is kept aside and the scan's single entry replaces it.
  EXPECT_TRUE(ausentes(REDE, v).empty());
  registrar(REDE, v);
  EXPECT_EQ(arquivo_lido()[REDE].size(), 1u);
  EXPECT_EQ(ler_texto(pasta.caminho() / "historico.json.corrompido-20250305-100700"), profundo);
}

TEST_F(Historico, OutroProcessoGravouNoMeioTempo) {
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233")};
  registrar(REDE, v);
  // A second scan, in another process, wrote its own network meanwhile.
  Json outro = arquivo_lido();
  outro["10.0.0.0/24"] = {{"AAAAAAAAAAAA", {{"ip", "10.0.0.5"}, {"visto_em", "05/03/2025 10:05"}}}};
  ASSERT_TRUE(gravar_json(arquivo, outro));
  EXPECT_EQ(total("10.0.0.0/24"), 1u);  // read again: the file changed

  std::vector<Dispositivo> w{disp("192.168.2.10", "0C75D2AABBCC")};
  registrar("192.168.2.0/24", w);
  auto final = arquivo_lido();
  // The network kept here, the one written by the other process and the new one: the save merges
  // into what is on disk instead of replacing it.
  EXPECT_EQ(final.size(), 3u);
  EXPECT_EQ(final["10.0.0.0/24"]["AAAAAAAAAAAA"]["ip"], "10.0.0.5");

  // Changes held in memory by a failed save go on top of the other process's file as well.
  std::filesystem::remove(arquivo);
  // A folder in the file's place makes each save fail, so the next two changes exist in memory
  // only.
  std::filesystem::create_directories(arquivo);
  EXPECT_TRUE(limpar_rede("10.0.0.0/24"));
  std::vector<Dispositivo> x{disp("192.168.1.11", "0C75D2001122")};
  registrar(REDE, x);
  // remove deletes only an empty folder, so this also relies on the failed saves having left
  // nothing inside.
  std::filesystem::remove(arquivo);
  outro["172.16.0.0/24"] = {{"BBBBBBBBBBBB", {{"ip", "172.16.0.9"}}}};
  ASSERT_TRUE(gravar_json(arquivo, outro));
  ASSERT_TRUE(salvar());
  final = arquivo_lido();
  EXPECT_FALSE(final.contains("10.0.0.0/24"));   // cleared here
  EXPECT_TRUE(final.contains("172.16.0.0/24"));  // written there
  EXPECT_TRUE(final[REDE].contains("0C75D2001122"));
  EXPECT_TRUE(final[REDE].contains("58108C112233"));
}

// While the Lote is alive registrar changes only memory; leaving the block writes the three
// networks in one go. Reads inside the block already see the pending entries.
TEST_F(Historico, LoteGravaUmaVezSo) {
  {
    Lote lote;
    for (int r = 1; r <= 3; ++r) {
      std::vector<Dispositivo> v{disp("192.168." + std::to_string(r) + ".10", "00000000000" + std::to_string(r))};
      registrar("192.168." + std::to_string(r) + ".0/24", v);
      EXPECT_FALSE(std::filesystem::exists(arquivo)) << r;
    }
    EXPECT_EQ(total("192.168.2.0/24"), 1u);
  }
  EXPECT_EQ(arquivo_lido().size(), 3u);
}

TEST_F(Historico, DescartarReleOArquivo) {
  std::vector<Dispositivo> v{disp("192.168.1.10", "58108C112233")};
  registrar(REDE, v);
  Json outro = arquivo_lido();
  outro["10.0.0.0/24"] = {{"AAAAAAAAAAAA", {{"ip", "10.0.0.5"}}}};
  ASSERT_TRUE(gravar_json(arquivo, outro));
  descartar();
  EXPECT_EQ(total("10.0.0.0/24"), 1u);
  EXPECT_EQ(total(REDE), 1u);
}

TEST_F(Historico, VariasThreadsAoMesmoTempo) {
  std::vector<std::thread> fios;
  for (int t = 0; t < 8; ++t) {
    fios.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        char mac[13];
        // Seven zeros, two digits of thread and three of index make 12 characters, plus the
        // terminator: exactly the 13 bytes of mac.
        std::snprintf(mac, sizeof mac, "0000000%02d%03d", t, i);
        // All threads share the same 25 addresses, so the 8 × 25 = 200 entries stay apart only by
        // MAC.
        std::vector<Dispositivo> v{disp("192.168.1." + std::to_string(i + 1), mac)};
        registrar(REDE, v);
        ausentes(REDE, v);
      }
    });
  }
  for (auto& f : fios) f.join();
  EXPECT_EQ(total(REDE), 200u);
  descartar();
  EXPECT_EQ(total(REDE), 200u);  // and the file holds every one of them
}

}  // namespace
}  // namespace oskel::historico
