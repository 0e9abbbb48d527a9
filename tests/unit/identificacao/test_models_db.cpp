// Model rules: the rule table, its order and the keyword fallback.
#include "core/identificacao/models_db.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/base/regex.hpp"

namespace oskel::models_db {
namespace {

struct Caso {
  const char* entrada;
  const char* modelo;
  std::string_view tipo;
  const char* descricao;
};

TEST(ModelosConhecidos, ExemplosDaTabela) {
  const Caso casos[] = {
      {"Intelbras SS 3530 MF W", "SS 3530", T_FACIAL, "Intelbras SS - Facial"},
      {"SS 5530 MF", "SS 5530", T_FACIAL, "Intelbras SS - Facial"},
      {"Intelbras VIP 3230 B", "VIP 3230 B", T_CAMERA, "Intelbras VIP"},
      {"MHDX 1108", "MHDX 1108", T_DVR, "Intelbras MHDX"},
      {"NVD 3116 P", "NVD 3116 P", T_NVR, "Intelbras NVD"},
      {"DS-2CD2143G0-I", "DS-2CD2143G0-I", T_CAMERA, "Hikvision DS-2CD - Câmera IP"},
      {"DS-K1T331W", "DS-K1T331W", T_FACIAL, "Hikvision DS-K1T - Facial"},
      {"DS-7608NI-K2", "DS-7608NI", T_NVR, "Hikvision DS-76xx - NVR"},
      {"ASI7213Y-V3", "ASI7213Y", T_FACIAL, "Dahua ASI - Facial"},
      {"IPC-HFW2231T", "IPC-HFW2231T", T_CAMERA, "Dahua IPC - Câmera IP"},
      {"SpeedFace-V5L", "SPEEDFACE-V5L", T_FACIAL, "ZKTeco SpeedFace - Facial"},
      {"iDFace", "IDFACE", T_FACIAL, "Control iD iDFace"},
      {"Control iD iDAccess", "IDACCESS", T_ACESSO, "Control iD iDAccess"},
      {"XPE 1013 PLUS", "XPE 1013", T_INTERFONE, "Intelbras XPE"},
      {"AMT 8000", "AMT 8000", T_ALARME, "Intelbras AMT"},
      {"Inner Rep", "REP", T_PONTO, "Relógio de ponto REP"},
      {"NVR4104-P", "NVR4104", T_NVR, "Intelbras NVR"},
      {"NVR301-04", "NVR301", T_NVR, "Dahua NVR"},
      {"XVR", "XVR", T_DVR, "Gravador XVR"},
      // White space inside the match is collapsed and the text upper-cased.
      {"title: vip\t3230 \t b", "VIP 3230 B", T_CAMERA, "Intelbras VIP"},
      {"Face", "FACE", T_FACIAL, "Intelbras Face"},
      {"facepro", "FACEPRO", T_FACIAL, "Intelbras Face"},
      {"AXIS A1001", "AXIS A1001", T_ACESSO, "Axis A - Controle de acesso"},
      {"ZK F22 leitor", "F22", T_ACESSO, "ZKTeco - Acesso"},
      {"Server: HVR", "HVR", T_DVR, "Gravador HVR"},
      // The rule's rank decides, not the place in the text.
      {"IPC-HFW2231T / DS-K1T331W", "DS-K1T331W", T_FACIAL, "Hikvision DS-K1T - Facial"},
      // Invalid UTF-8 around a model does not hide it.
      {"\xff\xfe"
       "DS-7208HGHI\xff",
       "DS-7208HGHI", T_DVR, "Hikvision DS-72xx - DVR"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    auto r = identificar_modelo(c.entrada);
    EXPECT_EQ(r.modelo, c.modelo);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.descricao, c.descricao);
  }
}

TEST(ModelosConhecidos, SemModeloDaVazio) {
  for (const char* t :
       {"", "interface", "Intelbras", "nginx/1.18.0", "repositório", "açFACE", "NVR 12345", "\x01\x02\x7f"}) {
    SCOPED_TRACE(t);
    auto r = identificar_modelo(t);
    EXPECT_TRUE(r.vazio());
    EXPECT_EQ(r.tipo, "");
    EXPECT_EQ(r.descricao, "");
  }
}

TEST(ModelosConhecidos, LetraAcentuadaContaComoLetraNasFronteiras) {
  // "ç" is a word character: no boundary between it and "VIP".
  EXPECT_TRUE(identificar_modelo("çVIP 3230").vazio());
  EXPECT_EQ(identificar_modelo("ç VIP 3230").modelo, "VIP 3230");
  // `\w*` takes accented letters too, and the model is upper-cased in full.
  EXPECT_EQ(identificar_modelo("faceção").modelo, "FACEÇÃO");
}

TEST(ModelosConhecidos, TabelaTemAsQuatroListasNaOrdem) {
  ASSERT_EQ(TODAS_REGRAS.size(), 73u);
  EXPECT_EQ(TODAS_REGRAS[0].padrao, INTELBRAS[0].padrao);
  EXPECT_EQ(TODAS_REGRAS[28].padrao, HIKVISION[0].padrao);
  EXPECT_EQ(TODAS_REGRAS[43].padrao, DAHUA[0].padrao);
  EXPECT_EQ(TODAS_REGRAS[57].padrao, OUTRAS[0].padrao);
  EXPECT_EQ(TODAS_REGRAS[72].descricao, "Gravador HVR");
  // ASI7213Y is taken by the general ASI rule, which stands first.
  EXPECT_EQ(identificar_modelo("ASI7213Y").descricao, "Dahua ASI - Facial");
  std::set<std::string_view> tipos;
  for (const auto& r : TODAS_REGRAS) tipos.insert(r.tipo);
  EXPECT_EQ(tipos.size(), 8u);
}

TEST(ModelosConhecidos, UsoSimultaneoDeVariasThreads) {
  std::vector<std::thread> ts;
  std::vector<int> certos(8, 0);
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        if (identificar_modelo("NVR DS-7608NI-K2").modelo == "DS-7608NI") ++certos[t];
    });
  for (auto& t : ts) t.join();
  for (int c : certos) EXPECT_EQ(c, 200);
}

TEST(PalavrasChave, PrimeiraListaQueAcertaDecide) {
  struct {
    const char* entrada;
    std::string_view tipo;
    const char* palavra;
  } casos[] = {
      {"Facial terminal with access control", T_FACIAL, "facial"},
      {"TIME ATTENDANCE biometric", T_PONTO, "time attendance"},
      {"fingerprint and Face ID", T_FACIAL, "face id"},
      {"RELÓGIO DE PONTO", T_PONTO, "relógio de ponto"},
      {"modelo rep 2", T_PONTO, "rep "},
      {"Catraca", T_ACESSO, "catraca"},
      {"modelo rep", "", ""},
      {"", "", ""},
      {"câmera ip", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    auto r = tipo_por_palavras(c.entrada);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.palavra, c.palavra);
  }
}

TEST(Regex, GruposSubstituicaoEPadraoInvalido) {
  regex::Padrao p(R"(<title[^>]*>([\s\S]*?)</title>)");
  auto m = p.buscar("x<TITLE id=1>\n Olá </Title>");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->grupos[1], "\n Olá ");
  EXPECT_EQ(regex::Padrao(R"(\s+)").substituir("a \t b\n\nc", " "), "a b c");
  EXPECT_EQ(regex::Padrao("x*").substituir("ab", "-"), "-a-b-");
  EXPECT_THROW(regex::Padrao("(abc"), std::invalid_argument);
  EXPECT_FALSE(regex::Padrao("abc", false).encontra("ABC"));
}

}  // namespace
}  // namespace oskel::models_db
