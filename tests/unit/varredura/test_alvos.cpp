#include "core/varredura/alvos.hpp"

#include <gtest/gtest.h>

namespace oskel::alvos {
namespace {

std::string erro_de(std::string_view entrada, std::size_t limite = LIMITE_PADRAO) {
  try {
    interpretar(entrada, limite);
  } catch (const ErroAlvo& e) {
    return e.what();
  }
  return "(aceito)";
}

TEST(Alvos, FormasAceitas) {
  struct Caso {
    const char* entrada;
    std::size_t quantos;
    const char* primeiro;
    const char* ultimo;
  } casos[] = {
      {"192.168.1.10", 1, "192.168.1.10", "192.168.1.10"},
      {"  192.168.1.10\t", 1, "192.168.1.10", "192.168.1.10"},
      {"192.168.1.10-50", 41, "192.168.1.10", "192.168.1.50"},
      {"192.168.1.50-10", 41, "192.168.1.10", "192.168.1.50"},
      {"192.168.1.10 - 192.168.1.12", 3, "192.168.1.10", "192.168.1.12"},
      {"192.168.1.10-192.168.2.20", 267, "192.168.1.10", "192.168.2.20"},
      {"192.168.1", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.*", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.x", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.X", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.0/24", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.77/24", 254, "192.168.1.1", "192.168.1.254"},
      {"192.168.1.0/255.255.255.0", 254, "192.168.1.1", "192.168.1.254"},
      {"10.0.0.5/32", 1, "10.0.0.5", "10.0.0.5"},
      {"10.0.0.5/255.255.255.255", 1, "10.0.0.5", "10.0.0.5"},
      {"10.0.0.4/31", 2, "10.0.0.4", "10.0.0.5"},
      {"10.0.0.0/30", 2, "10.0.0.1", "10.0.0.2"},
      {"10.0.0.0/16", 65534, "10.0.0.1", "10.0.255.254"},
      {"10.0.255.250-10.1.0.5", 12, "10.0.255.250", "10.1.0.5"},
      {"255.255.255.250-255.255.255.255", 6, "255.255.255.250", "255.255.255.255"},
      {"192.168.1.10, 192.168.1.10; 192.168.1.9", 2, "192.168.1.9", "192.168.1.10"},
      {"10.0.0.1,,;10.0.0.2,", 2, "10.0.0.1", "10.0.0.2"},
  };
  for (const auto& c : casos) {
    auto ips = interpretar(c.entrada);
    ASSERT_EQ(ips.size(), c.quantos) << c.entrada;
    EXPECT_EQ(ips.front(), c.primeiro) << c.entrada;
    EXPECT_EQ(ips.back(), c.ultimo) << c.entrada;
  }
}

TEST(Alvos, OrdemNumericaSemRepeticao) {
  auto ips = interpretar("192.168.1.100, 192.168.1.9-11, 10.0.0.1, 192.168.1.10");
  EXPECT_EQ(ips,
            (std::vector<std::string>{"10.0.0.1", "192.168.1.9", "192.168.1.10", "192.168.1.11", "192.168.1.100"}));
  auto cruzando = interpretar("192.168.1.10-192.168.2.20");
  EXPECT_EQ(cruzando[245], "192.168.1.255");
  EXPECT_EQ(cruzando[246], "192.168.2.0");
}

TEST(Alvos, Recusas) {
  struct Caso {
    const char* entrada;
    const char* mensagem;
  } casos[] = {
      {"", "Informe um IP ou uma faixa."},
      {"   ", "Informe um IP ou uma faixa."},
      {",", "Nenhum endereço válido encontrado."},
      {" ; , ", "Nenhum endereço válido encontrado."},
      {"192.168.1.10-300", "Faixa inválida: 192.168.1.10-300"},
      {"192.168.1.10-", "Faixa inválida: 192.168.1.10-"},
      {"192.168.1-5", "Faixa inválida: 192.168.1-5"},
      {"banana", "Não entendi: banana"},
      {" banana ,10.0.0.1", "Não entendi: banana"},
      {"300.1.1.*", "Não entendi: 300.1.1.*"},
      {"300.1.1", "Não entendi: 300.1.1"},
      {"192.168.01.5", "Não entendi: 192.168.01.5"},
      {"192.168.1.0/33", "Faixa inválida: 192.168.1.0/33"},
      {"192.168.1.0/255.0.255.0", "Faixa inválida: 192.168.1.0/255.0.255.0"},
      {"banana/24", "Faixa inválida: banana/24"},
      {"10.0.0.1, 10.0.0.0/15", "A faixa informada tem mais de 65536 endereços. Reduza o intervalo."},
      {"10.0.0.0/16, 10.1.0.0/30, 10.1.0.8/30", "A faixa informada tem mais de 65536 endereços. Reduza o intervalo."},
  };
  for (const auto& c : casos) EXPECT_EQ(erro_de(c.entrada), c.mensagem) << c.entrada;
}

TEST(Alvos, LimiteExatoEInformado) {
  EXPECT_EQ(interpretar("10.0.0.0/16, 10.1.0.1, 10.1.0.2").size(), 65536u);
  EXPECT_EQ(erro_de("10.0.0.0/16, 10.1.0.1-3"), "A faixa informada tem mais de 65536 endereços. Reduza o intervalo.");
  EXPECT_EQ(interpretar("10.0.0.1-10", 10).size(), 10u);
  EXPECT_EQ(erro_de("10.0.0.1-11", 10), "A faixa informada tem mais de 10 endereços. Reduza o intervalo.");
  // Repeats do not count towards the limit.
  EXPECT_EQ(interpretar("10.0.0.1-10, 10.0.0.5", 10).size(), 10u);
}

TEST(Alvos, BlocoEnormeRecusado) {
  for (const char* enorme : {"10.0.0.0/8", "0.0.0.0/0", "0.0.0.0-255.255.255.255", "1.2.3.4/0.255.255.255"})
    EXPECT_EQ(erro_de(enorme), "A faixa informada tem mais de 65536 endereços. Reduza o intervalo.") << enorme;
}

TEST(Alvos, DescricaoEChaveDaRede) {
  struct Caso {
    const char* entrada;
    const char* descricao;
    const char* rede;
  } casos[] = {
      {"192.168.1.10", "1 endereço: 192.168.1.10", "192.168.1.0/24"},
      {"192.168.1.10-50", "41 endereços: 192.168.1.10 até 192.168.1.50", "192.168.1.0/24"},
      {"192.168.1.0/24", "254 endereços: 192.168.1.1 até 192.168.1.254", "192.168.1.0/24"},
      {"10.0.0.200-10.0.1.3", "60 endereços: 10.0.0.200 até 10.0.1.3", "10.0.0.0/24"},
      {"192.168.5.1, 10.9.8.7", "2 endereços: 10.9.8.7 até 192.168.5.1", "10.9.8.0/24"},
      {"banana ", "Não entendi: banana", "banana"},
      {"", "Informe um IP ou uma faixa.", ""},
      {"10.0.0.0/8", "A faixa informada tem mais de 65536 endereços. Reduza o intervalo.", "10.0.0.0/8"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(descrever(c.entrada), c.descricao) << c.entrada;
    EXPECT_EQ(rede_para_historico(c.entrada), c.rede) << c.entrada;
  }
}

}  // namespace
}  // namespace oskel::alvos
