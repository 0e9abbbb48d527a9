/*
 * Checks how a scanned range, the devices seen and the address history become a list of free
 * addresses, each rated "alta", "media" or "baixa" with a reason. The calculation comes first; its
 * list then feeds the summary text, the grouping into blocks and the suggestion, which also accept
 * a list written by hand. The tests share no state, only small helpers that build expected
 * addresses and one worked example.
 */
#include "core/analise/livres.hpp"

#include <gtest/gtest.h>

namespace oskel {
namespace {

using livres::Bloco;
using livres::Livre;

// Both ends are included: 0 to 255 gives 256 addresses, the network and broadcast ones among them.
std::vector<std::string> faixa(const std::string& prefixo, int de, int ate) {
  std::vector<std::string> r;
  for (int k = de; k <= ate; ++k) r.push_back(prefixo + std::to_string(k));
  return r;
}

std::vector<std::string> ips(const std::vector<Livre>& l) {
  std::vector<std::string> r;
  for (const auto& x : l) r.push_back(x.ip);
  return r;
}

// Thirty addresses less .1, .10 and .11, which are in use, leave 27 free. The offline device at
// .50 lies outside the scanned range and has no effect. The history record at .12 and the DHCP
// range .20 to .30 bring in the two lower ratings.
std::vector<Livre> exemplo() {
  std::vector<Dispositivo> disp{{{"ip", "192.168.1.1"}},
                                {{"ip", "192.168.1.10"}, {"offline", false}},
                                {{"ip", "192.168.1.11"}},
                                {{"ip", "192.168.1.50"}, {"offline", true}}};
  Json historico = {{"58108C112233", {{"ip", "192.168.1.12"}, {"visto_em", "01/07/2026 10:00"}}}};
  return livres::calcular("192.168.1.1-30", disp, historico, livres::FaixaDhcp{"192.168.1.20", "192.168.1.30"});
}

TEST(Livres, ConfiancaBlocosSugestaoEResumoDoExemplo) {
  auto l = exemplo();
  ASSERT_EQ(l.size(), 27u);
  EXPECT_EQ(l[0], (Livre{"192.168.1.2", "alta", "nunca respondeu nada neste endereço"}));
  // Index 8 is .12 because .2 to .9 fill indexes 0 to 7, and .10 and .11 are taken.
  EXPECT_EQ(l[8], (Livre{"192.168.1.12", "media", "já teve equipamento aqui (pode estar desligado)"}));
  EXPECT_EQ(l[26], (Livre{"192.168.1.30", "baixa", "dentro da faixa do DHCP"}));
  EXPECT_EQ(livres::resumo(l), "27 endereço(s) livre(s) | 15 sem histórico | 1 já usados antes | 11 na faixa do DHCP");

  EXPECT_EQ(livres::agrupar_em_blocos(l),
            (std::vector<Bloco>{{"192.168.1.2", "192.168.1.9", 8, "alta", "192.168.1.2 a 192.168.1.9"},
                                {"192.168.1.12", "192.168.1.12", 1, "media", "192.168.1.12"},
                                {"192.168.1.13", "192.168.1.19", 7, "alta", "192.168.1.13 a 192.168.1.19"},
                                {"192.168.1.20", "192.168.1.30", 11, "baixa", "192.168.1.20 a 192.168.1.30"}}));

  EXPECT_EQ(ips(livres::sugerir(l, 4)), faixa("192.168.1.", 2, 5));
  // Twenty is more than the 15 rated "alta", and the longest run of any rating, .12 to .30, has
  // only 19. The answer falls back to the first 20 in address order: eight up to .9, then twelve
  // from .12.
  auto vinte = faixa("192.168.1.", 2, 9);
  for (auto& ip : faixa("192.168.1.", 12, 23)) vinte.push_back(ip);
  EXPECT_EQ(ips(livres::sugerir(l, 20)), vinte);
  EXPECT_EQ(ips(livres::sugerir(l)), (std::vector<std::string>{"192.168.1.2"}));
  // A count of zero is treated like the default and still gives one address.
  EXPECT_EQ(ips(livres::sugerir(l, 0)), (std::vector<std::string>{"192.168.1.2"}));
}

TEST(Livres, OcupadoAgoraNuncaELivreEReservadosDaRedeSaem) {
  std::vector<Dispositivo> disp{{{"ip", "10.0.0.5"}}, {{"ip", "10.0.0.6"}, {"offline", true}}};
  // A is online at .5, so its history must not bring that address back as free. The record with an
  // empty address must match nothing.
  Json historico = {{"A", {{"ip", "10.0.0.5"}}}, {"B", {{"ip", "10.0.0.7"}}}, {"IP:", {{"ip", ""}}}};
  auto l =
      livres::calcular_enderecos(faixa("10.0.0.", 0, 255), disp, historico, livres::FaixaDhcp{"10.0.0.1", "10.0.0.9"});
  auto lista = ips(l);
  // 256 addresses less .0, .255 and the online .5.
  ASSERT_EQ(lista.size(), 253u);
  EXPECT_EQ(lista.front(), "10.0.0.1");
  EXPECT_EQ(lista.back(), "10.0.0.254");
  EXPECT_EQ(std::count(lista.begin(), lista.end(), "10.0.0.5"), 0);
  // With .5 gone, indexes 4, 5 and 6 are .6, .7 and .8. All three lie in the DHCP range, but past
  // use, whether from an offline device or from the history, outranks it, so only .8 of them is
  // "baixa".
  EXPECT_EQ(l[4], (Livre{"10.0.0.6", "media", "já teve equipamento aqui (pode estar desligado)"}));
  EXPECT_EQ(l[5].confianca, "media");
  EXPECT_EQ(l[6].confianca, "baixa");
}

TEST(Livres, AlvoDigitado) {
  // A /24 never lists its network and broadcast addresses, nor does a range that includes them.
  for (const char* alvo : {"192.168.1.0/24", "192.168.1.0-255", "192.168.1"}) {
    auto l = livres::calcular(alvo, {{{"ip", "192.168.1.7"}}});
    ASSERT_EQ(l.size(), 253u) << alvo;
    EXPECT_EQ(l.front().ip, "192.168.1.1");
    EXPECT_EQ(l.back().ip, "192.168.1.254");
  }
  // The result follows address order, not the order typed.
  EXPECT_EQ(livres::calcular("10.0.0.9, 10.0.0.2", {}).front().ip, "10.0.0.2");
  for (const char* alvo : {"banana", "", "10.0.0.0/8"}) EXPECT_TRUE(livres::calcular(alvo, {}).empty()) << alvo;
  EXPECT_EQ(livres::resumo(livres::calcular("banana", {})), "Nenhum endereço livre encontrado na faixa varrida.");
}

TEST(Livres, SoABarraVinteEQuatroDoPrimeiroEnderecoEReservada) {
  auto l = livres::calcular_enderecos({"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}, {});
  EXPECT_EQ(ips(l), (std::vector<std::string>{"10.0.0.254", "10.0.1.0", "10.0.1.1"}));
}

TEST(Livres, FaixaDhcpComInicioInvalidoEIgnorada) {
  struct Caso {
    livres::FaixaDhcp faixa;
    std::string confianca_do_5;
  };
  // Spaces around an end are ignored, and a range of one address contains it. A bad start, a bad
  // end or a start after the end makes the whole range count for nothing, so .5 stays "alta".
  const std::vector<Caso> casos = {
      {{"lixo", "10.0.0.9"}, "alta"},        {{"", ""}, "alta"},
      {{" 10.0.0.5 ", "10.0.0.5"}, "baixa"}, {{"10.0.0.1", "nada"}, "alta"},
      {{"10.0.0.9", "10.0.0.1"}, "alta"},
  };
  for (const auto& c : casos) {
    auto l = livres::calcular_enderecos({"10.0.0.5"}, {}, Json::object(), c.faixa);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].confianca, c.confianca_do_5) << c.faixa.first;
  }
}

TEST(Livres, SugestaoProcuraSequenciaEntreAsMaisSeguras) {
  std::vector<Livre> l;
  for (const auto& [ip, conf] : std::vector<std::pair<std::string, std::string>>{{"10.0.0.9", "alta"},
                                                                                 {"10.0.0.2", "alta"},
                                                                                 {"10.0.0.3", "media"},
                                                                                 {"10.0.0.4", "alta"},
                                                                                 {"10.0.0.10", "alta"},
                                                                                 {"10.0.0.11", "alta"}})
    l.push_back({ip, conf, ""});
  // .9 .10 .11 is the first run of three among the "alta" ones, though .2 comes first.
  EXPECT_EQ(ips(livres::sugerir(l, 3)), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.11"}));
  // Among the "alta" ones .2 and .4 are not neighbours, since .3 is only "media", so the first
  // pair is again .9 and .10.
  EXPECT_EQ(ips(livres::sugerir(l, 2)), (std::vector<std::string>{"10.0.0.9", "10.0.0.10"}));
  // Six wanted, five "alta": every address is a candidate, and .2 .3 .4 is no run of six.
  EXPECT_EQ(ips(livres::sugerir(l, 6)),
            (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.9", "10.0.0.10", "10.0.0.11"}));
  // Asking for more than there are returns what exists, without padding.
  EXPECT_EQ(ips(livres::sugerir(l, 50)).size(), 6u);
  EXPECT_TRUE(livres::sugerir({}, 3).empty());
  EXPECT_EQ(livres::resumo({}), "Nenhum endereço livre encontrado na faixa varrida.");
  EXPECT_TRUE(livres::agrupar_em_blocos({}).empty());
}

TEST(Livres, BlocoQuebraNaTrocaDeConfiancaENoBuraco) {
  std::vector<Livre> l{{"10.0.0.3", "alta", ""}, {"10.0.0.1", "alta", ""}, {"10.0.0.2", "media", ""},
                       {"10.0.0.4", "alta", ""}, {"10.0.1.0", "alta", ""}, {"10.0.0.255", "alta", ""}};
  auto b = livres::agrupar_em_blocos(l);
  std::vector<std::string> textos;
  for (auto& x : b) textos.push_back(x.texto + " (" + std::to_string(x.quantidade) + ")");
  EXPECT_EQ(textos, (std::vector<std::string>{"10.0.0.1 (1)", "10.0.0.2 (1)", "10.0.0.3 a 10.0.0.4 (2)",
                                              "10.0.0.255 a 10.0.1.0 (2)"}));
}

}  // namespace
}  // namespace oskel
