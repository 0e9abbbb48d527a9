// What every system answers alike: the instance lock, a detached start, disk and memory
// figures, the machine secret where the system has one.
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>

namespace oskel::plataforma {
namespace {

TEST(Sistema, InstanciaUnicaSoUmaVezPorNome) {
  auto id = std::to_string(id_processo());
  auto arquivo = std::filesystem::temp_directory_path() / ("oskel-trava-" + id);
  std::filesystem::remove(arquivo);
  const std::string nome = "Global\\OskelTesteSistema" + id;
  ASSERT_EQ(segurar_instancia_unica(nome, arquivo), EstadoTrava::obtida);
  EXPECT_EQ(segurar_instancia_unica(nome, arquivo), EstadoTrava::ocupada);
  EXPECT_EQ(segurar_instancia_unica(nome + "b", arquivo.string() + "b"), EstadoTrava::obtida);
}

TEST(Sistema, FigurasDoDiscoEDaMemoria) {
  auto livre = espaco_livre(std::filesystem::temp_directory_path());
  ASSERT_TRUE(livre.has_value());
  EXPECT_GT(*livre, 0u);
  EXPECT_FALSE(espaco_livre(caminho_utf8(EH_WINDOWS ? "Q:\\nao\\existe" : "/nao/existe")).has_value());
  EXPECT_GT(pico_memoria(), 1024u * 1024u);
  EXPECT_FALSE(id_usuario().empty());
}

TEST(Sistema, ProgramaInexistenteNaoIniciaDestacado) {
  EXPECT_FALSE(iniciar_destacado({"oskel-programa-que-nao-existe"}));
  EXPECT_FALSE(iniciar_destacado({}));
}

TEST(Sistema, SegredoDaMaquinaOndeOSistemaTem) {
  std::string erro;
  auto pasta = std::filesystem::temp_directory_path() / ("oskel-chave-" + std::to_string(id_processo()));
  std::filesystem::create_directories(pasta);
  auto p = proteger_na_maquina("abc", "entropia", "CorvexaPro", &erro, pasta);
  ASSERT_TRUE(p.has_value()) << erro;
  EXPECT_NE(proteger_na_maquina("abc", "entropia", "CorvexaPro", nullptr, pasta), p);
  EXPECT_EQ(desproteger_na_maquina(*p, "entropia", nullptr, pasta), "abc");
  EXPECT_FALSE(desproteger_na_maquina(*p, "outra entropia", nullptr, pasta).has_value());
  if (!EH_WINDOWS) {
    // Linux keeps its key in the folder it is given: without one there is none.
    EXPECT_FALSE(proteger_na_maquina("abc", "entropia", "CorvexaPro", &erro).has_value());
    EXPECT_FALSE(erro.empty());
  }
  std::filesystem::remove_all(pasta);
}

TEST(Sistema, CaminhoUtf8IdaEVolta) {
  auto p = caminho_utf8("Relatorios/Condomínio São José/visita.pdf");
  EXPECT_EQ(texto_utf8(p.filename()), "visita.pdf");
  EXPECT_EQ(texto_utf8(p.parent_path().filename()), "Condomínio São José");
}

}  // namespace
}  // namespace oskel::plataforma
