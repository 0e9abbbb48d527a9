// The shared helpers every module leans on: field readers, atomic files, text, addresses, time.
#include "core/base/json_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/ipv4.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel {
namespace {

// The field readers do not convert between types: a key that is missing, null or of another type
// reads as the empty answer, which is "" for texto, false for flag and nullopt for the numbers.
TEST(LeitoresDeCampo, AusenteNuloOuDeOutroTipoViramVazio) {
  Json d = Json::parse(R"({"nome": "cam", "onvif": true, "n": null, "porta_web": 8080.0,
                           "latencia_ms": 1.5, "portas": [80, "x", 0, 70000, 554], "lista": ["a", 1, "b"]})");
  EXPECT_EQ(texto(d, "nome"), "cam");
  EXPECT_EQ(texto(d, "onvif"), "");
  EXPECT_EQ(texto(d, "falta"), "");
  EXPECT_TRUE(flag(d, "onvif"));
  EXPECT_FALSE(flag(d, "nome"));
  EXPECT_FALSE(flag(d, "n"));
  // 8080.0 is a floating-point JSON number, yet inteiro takes it because it has no fraction. 1.5
  // gives nullopt instead of being cut to 1.
  EXPECT_EQ(inteiro(d, "porta_web"), 8080);
  EXPECT_EQ(inteiro(d, "latencia_ms"), std::nullopt);
  EXPECT_EQ(numero(d, "latencia_ms"), 1.5);
  EXPECT_EQ(numero(d, "n"), std::nullopt);
  // "x" is no number, and 0 and 70000 lie outside the port range, so those entries are dropped one
  // by one and the rest keep their order.
  EXPECT_EQ(portas(d), (std::vector<int>{80, 554}));
  EXPECT_EQ(lista_texto(d, "lista"), (std::vector<std::string>{"a", "b"}));
  // A key that is present but null counts as absent too.
  EXPECT_TRUE(ausente(d, "n"));
  EXPECT_EQ(texto(Json::array(), "nome"), "");
}

TEST(ArquivoJson, GravaInteiroComAcentosELeDeVolta) {
  teste::PastaTemporaria pasta;
  // Nothing here creates "sub", so the save has to make the missing parent folder itself.
  auto arq = pasta.caminho() / "sub" / "dados.json";
  Json j = {{"nome", "Câmera portão"}, {"n", 2}};
  ASSERT_TRUE(gravar_json(arq, j));
  auto texto_arq = ler_texto(arq);
  ASSERT_TRUE(texto_arq);
  EXPECT_NE(texto_arq->find("Câmera portão"), std::string::npos);
  EXPECT_NE(texto_arq->find("\n  \"n\": 2"), std::string::npos);
  EXPECT_EQ(ler_json(arq), j);
  // No temporary file stays behind.
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(arq.parent_path())) ++n;
  EXPECT_EQ(n, 1);
}

TEST(ArquivoJson, DanificadoOuAusenteNaoTemValor) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "ruim.json";
  // The temporary stream closes at the end of this statement, so the cut-off text is on disk
  // before it is read.
  std::ofstream(arq) << "{\"a\": ";
  EXPECT_EQ(ler_json(arq), std::nullopt);
  EXPECT_EQ(ler_json(pasta.caminho() / "nao_existe.json"), std::nullopt);
}

TEST(ArquivoJson, FalhaAoGravarNaoEstragaOAnterior) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "d.json";
  ASSERT_TRUE(gravar_json(arq, Json{{"v", 1}}));
  // A folder where the temporary file should go makes the write fail.
  EXPECT_FALSE(gravar_json(pasta.caminho() / "d.json" / "x.json", Json{{"v", 2}}));
  EXPECT_EQ(ler_json(arq), (Json{{"v", 1}}));
}

TEST(Texto, AcentosECaixa) {
  using namespace texto_util;
  EXPECT_EQ(sem_acentos("Câmera Ação ÇÃO ñ"), "Camera Acao CAO n");
  EXPECT_EQ(minusculas_utf8("ÇÃO Câmera"), "ção câmera");
  EXPECT_EQ(maiusculas_utf8("ção"), "ÇÃO");
  // minusculas lowers ASCII letters only: the bytes of Ç stay as they are while A becomes a.
  // Accented letters need minusculas_utf8.
  EXPECT_EQ(minusculas("ÇA"), "Ça");
  EXPECT_EQ(aparar(" \t x y \r\n"), "x y");
  // Length and cut count characters, not bytes: "ação" is 4 characters in 6 bytes, and its first
  // two take 3 bytes.
  EXPECT_EQ(cortar_utf8("ação", 2), "aç");
  EXPECT_EQ(tamanho_utf8("ação"), 4u);
  // 0xFF cannot occur in UTF-8 and is replaced by U+FFFD. The literals are split because b is a
  // hex digit and would otherwise join the escape before it.
  EXPECT_EQ(utf8_valido("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(dividir("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Ipv4, LeituraEstrita) {
  struct Caso {
    const char* texto;
    bool valido;
  } casos[] = {{"192.168.1.10", true}, {"0.0.0.0", true},   {"255.255.255.255", true}, {"192.168.01.5", false},
               {"256.1.1.1", false},   {"1.2.3", false},    {"1.2.3.4.", false},        {" 1.2.3.4", false},
               {"1.2.3.4 ", false},    {"1..2.3", false},   {"", false},                {"1.2.3.0004", false}};
  for (const auto& c : casos) EXPECT_EQ(ipv4::eh_valido(c.texto), c.valido) << c.texto;
  EXPECT_EQ(ipv4::texto(*ipv4::ler("10.0.1.255") + 1), "10.0.2.0");
}

TEST(Ipv4, OrdemNumericaEInvalidosPorUltimo) {
  std::vector<std::string> ips{"192.168.1.10", "banana", "192.168.1.9", "10.0.0.1", "192.168.1.100"};
  ipv4::ordenar(ips);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.1", "192.168.1.9", "192.168.1.10", "192.168.1.100", "banana"}));
  EXPECT_EQ(ipv4::rede24("10.1.2.3"), "10.1.2.0/24");
  EXPECT_EQ(ipv4::rede24("10.1.2"), "");
}

TEST(Tempo, RelogioFixoEFormatos) {
  std::tm tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_sec = 9;
  // -1 lets mktime work out whether daylight saving applies. It reads the fields as local time, so
  // the expected texts below hold in whatever time zone the test runs.
  tm.tm_isdst = -1;
  auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  tempo::definir_relogio([t] { return t; });
  EXPECT_EQ(tempo::data_hora(tempo::agora()), "05/03/2025 14:07");
  EXPECT_EQ(tempo::data_arquivo(tempo::agora()), "2025-03-05");
  EXPECT_EQ(tempo::iso8601(tempo::agora()), "2025-03-05T14:07:09");
  EXPECT_EQ(tempo::data_hora_log(tempo::agora()), "2025-03-05 14:07:09");
  // The fixed clock outlasts the call that set it, so an empty function puts the real one back
  // before later tests ask for the time.
  tempo::definir_relogio({});
  EXPECT_NE(tempo::data_arquivo(tempo::agora()), "2025-03-05");
  auto lido = tempo::ler_data_hora("05/03/2025 14:07");
  ASSERT_TRUE(lido);
  EXPECT_EQ(tempo::data_hora(*lido), "05/03/2025 14:07");
  // Day and month need two digits each, and a month of 13 is refused.
  EXPECT_FALSE(tempo::ler_data_hora("5/3/2025 14:07"));
  EXPECT_FALSE(tempo::ler_data_hora("31/13/2025 14:07"));
}

}  // namespace
}  // namespace oskel
