#include "core/conhecimento/backup.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>

#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::backup {
namespace {

namespace fs = std::filesystem;

// A ZIP with exactly these entries, in this order, as another program might write it.
void criar_zip(const fs::path& destino, const std::vector<std::pair<std::string, std::string>>& entradas) {
  int erro = 0;
  zip_t* z = zip_open(plataforma::texto_utf8(destino).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  ASSERT_NE(z, nullptr);
  for (const auto& [nome, conteudo] : entradas) {
    void* copia = std::malloc(conteudo.size() + 1);
    std::memcpy(copia, conteudo.data(), conteudo.size());
    auto* fonte = zip_source_buffer(z, copia, conteudo.size(), 1);
    ASSERT_GE(zip_file_add(z, nome.c_str(), fonte, ZIP_FL_ENC_UTF_8), 0) << nome;
  }
  ASSERT_EQ(zip_close(z), 0);
}

struct Entrada {
  std::string nome;
  zip_uint16_t metodo;
};

std::vector<Entrada> entradas_de(const fs::path& arquivo) {
  int erro = 0;
  zip_t* z = zip_open(plataforma::texto_utf8(arquivo).c_str(), ZIP_RDONLY, &erro);
  std::vector<Entrada> r;
  if (!z) return r;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    r.push_back({st.name, st.comp_method});
  }
  zip_discard(z);
  return r;
}

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    dados = pasta.caminho() / "CorvexaPro";
    fs::create_directories(dados);
    paths::fixar_pasta_dados(dados);
    devices_db::descartar();
    historico::detalhe::usar_arquivo(dados / "historico.json");
    tempo::definir_relogio([] { return *tempo::ler_data_hora("07/01/2026 08:15"); });
  }
  void TearDown() override {
    tempo::definir_relogio({});
    devices_db::descartar();
    historico::detalhe::usar_arquivo({});
  }
  static void escrever(const fs::path& p, std::string_view conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
  }
  static std::string ler(const fs::path& p) { return ler_texto(p).value_or("<ausente>"); }

  void preencher() {
    escrever(dados / "dispositivos.json", R"({"AABBCCDDEEFF": {"apelido": "Câmera"}})");
    escrever(dados / "empresa.json", R"({"nome": "Oskel"})");
    escrever(dados / "projetos" / plataforma::caminho_utf8("Condomínio_São_José.json"), R"({"nome": "Condomínio São José"})");
    escrever(dados / "projetos" / "Loja.JSON", R"({"nome": "Loja"})");
    escrever(dados / "projetos" / "Relatorios" / "Loja" / "visita.pdf", "%PDF-1.4 relatório");
    escrever(dados / "projetos" / "Relatorios" / "Loja" / "antigo.json", "{}");
    escrever(dados / "status.json", "{}");  // not part of a backup
  }

  teste::PastaTemporaria pasta;
  fs::path dados;
};

TEST_F(Backup, ExportarGuardaArquivosEManifestoPorUltimo) {
  preencher();
  auto resumo = exportar(pasta.caminho() / "copia");
  auto arquivo = pasta.caminho() / "copia.cxbackup";
  EXPECT_EQ(resumo["caminho"], arquivo.string());
  EXPECT_EQ(resumo["data"], "07/01/2026 08:15");
  EXPECT_EQ(resumo["arquivos"], Json::parse(R"(["dispositivos.json", "empresa.json"])"));
  EXPECT_EQ(resumo["projetos"], 2);  // the reports' folder does not count
  EXPECT_EQ(resumo["versao"], 1);
  EXPECT_EQ(resumo["app"], "Oskel Scanner");

  auto entradas = entradas_de(arquivo);
  std::vector<std::string> nomes;
  for (const auto& e : entradas) {
    nomes.push_back(e.nome);
    EXPECT_EQ(e.metodo, ZIP_CM_DEFLATE) << e.nome;
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"dispositivos.json", "empresa.json", "projetos/Condomínio_São_José.json",
                                             "projetos/Loja.JSON", "projetos/Relatorios/Loja/antigo.json",
                                             "projetos/Relatorios/Loja/visita.pdf", "manifesto.json"}));

  // The manifest is stored as the summary shows it, without `caminho`.
  auto m = ler_manifesto(arquivo);
  EXPECT_FALSE(m.contains("caminho"));
  EXPECT_EQ(m["projetos"], 2);

  // An extension in capitals is kept; a file at the destination is replaced.
  escrever(pasta.caminho() / "B.CXBACKUP", "não é zip");
  EXPECT_EQ(exportar(pasta.caminho() / "B.CXBACKUP")["caminho"], (pasta.caminho() / "B.CXBACKUP").string());
  EXPECT_EQ(entradas_de(pasta.caminho() / "B.CXBACKUP").size(), 7u);
}

TEST_F(Backup, ExportarDentroDaPastaDeProjetosNaoSeInclui) {
  preencher();
  exportar(dados / "projetos" / "auto");
  exportar(dados / "projetos" / "auto");  // a second time, over the first
  auto lista = entradas_de(dados / "projetos" / "auto.cxbackup");
  for (const auto& e : lista) EXPECT_EQ(e.nome.find("cxbackup"), std::string::npos) << e.nome;
  EXPECT_EQ(lista.size(), 7u);
}

TEST_F(Backup, ExportarFalhaComMensagem) {
  preencher();
  EXPECT_THROW(exportar(pasta.caminho() / "nao" / "existe" / "x"), ErroBackup);
  // A data folder without any of the files still gives a backup holding the manifest.
  paths::fixar_pasta_dados(pasta.caminho() / "vazio");
  fs::create_directories(pasta.caminho() / "vazio");
  auto r = exportar(pasta.caminho() / "vazio.cxbackup");
  EXPECT_EQ(r["arquivos"], Json::array());
  EXPECT_EQ(entradas_de(pasta.caminho() / "vazio.cxbackup").size(), 1u);
}

TEST_F(Backup, RestaurarSubstituiEMantemOQueNaoVeio) {
  preencher();
  auto arquivo = pasta.caminho() / "ida.cxbackup";
  exportar(arquivo);

  // On the other computer: older copies, and a project the backup does not know.
  escrever(dados / "dispositivos.json", R"({"111111111111": {"apelido": "Outro"}})");
  devices_db::obter("111111111111");  // loaded in memory
  escrever(dados / "projetos" / "Loja.JSON", "velho");
  escrever(dados / "projetos" / "So_aqui.json", R"({"nome": "Só aqui"})");
  fs::remove(dados / "empresa.json");

  auto r = importar(arquivo);
  EXPECT_EQ(r["total"], 6);
  EXPECT_EQ(r["ignorados"], Json::array());
  EXPECT_EQ(ler(dados / "projetos" / "Loja.JSON"), R"({"nome": "Loja"})");
  EXPECT_EQ(ler(dados / "empresa.json"), R"({"nome": "Oskel"})");
  EXPECT_EQ(ler(dados / "projetos" / "Relatorios" / "Loja" / "visita.pdf"), "%PDF-1.4 relatório");
  EXPECT_TRUE(fs::exists(dados / "projetos" / "So_aqui.json"));
  EXPECT_FALSE(fs::exists(dados / "manifesto.json"));
  // The store reads what was restored.
  EXPECT_EQ(devices_db::obter("AABBCCDDEEFF").at("apelido"), "Câmera");

  // Without replacing, what exists is skipped.
  escrever(dados / "empresa.json", "local");
  fs::remove(dados / "projetos" / "Loja.JSON");
  auto r2 = importar(arquivo, /*substituir=*/false);
  EXPECT_EQ(r2["restaurados"], Json::parse(R"(["projetos/Loja.JSON"])"));
  EXPECT_EQ(r2["ignorados"].size(), 5u);
  EXPECT_EQ(ler(dados / "empresa.json"), "local");
}

TEST_F(Backup, EntradasHostisSaoIgnoradas) {
  auto arquivo = pasta.caminho() / "hostil.cxbackup";
  auto irmao = pasta.caminho() / "CorvexaPro-irmao";
  std::string absoluto = (pasta.caminho() / "absoluto.json").string();
  criar_zip(arquivo, {
                         {"../fora.json", "x"},
                         {"../CorvexaPro-irmao/x.json", "x"},
                         {"projetos/../../fora2.json", "x"},
                         {absoluto, "x"},
                         {"projetos\\..\\..\\fora3.json", "x"},
                         {"C:/Windows/x.json", "x"},
                         {"projetos/", ""},
                         {".", "x"},
                         {"projetos/..", "x"},
                         {"dispositivos.json", "{}"},
                         {"projetos/./Ok.json", "{}"},
                     });
  auto r = importar(arquivo);
  EXPECT_EQ(r["restaurados"], Json::parse(R"(["dispositivos.json", "projetos/./Ok.json"])"));
  EXPECT_EQ(r["ignorados"].size(), 9u);
  EXPECT_EQ(r["total"], 2);
  EXPECT_TRUE(fs::exists(dados / "projetos" / "Ok.json"));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "fora.json"));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "fora2.json"));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "absoluto.json"));
  EXPECT_FALSE(fs::exists(irmao));
  // Nothing but the two entries landed anywhere under the test's folder.
  int arquivos = 0;
  for (const auto& e : fs::recursive_directory_iterator(pasta.caminho()))
    if (e.is_regular_file()) ++arquivos;
  EXPECT_EQ(arquivos, 3);  // the archive and the two restored files
}

TEST_F(Backup, ManifestoEArquivosInvalidos) {
  auto sem = pasta.caminho() / "sem.cxbackup";
  criar_zip(sem, {{"historico.json", "{}"},
                  {"projetos/A.json", "{}"},
                  {"projetos/sub/B.Json", "{}"},
                  {"projetos/Relatorios/A/r.pdf", "%PDF"},
                  {"dispositivos.json", "{}"}});
  EXPECT_EQ(ler_manifesto(sem), Json::parse(R"({"data": "desconhecida", "arquivos": ["dispositivos.json",
      "historico.json"], "projetos": 2, "versao": 0})"));
  EXPECT_EQ(importar(sem)["total"], 5);

  for (const char* conteudo : {"isto não é um zip", ""}) {
    auto falso = pasta.caminho() / "falso.cxbackup";
    escrever(falso, conteudo);
    for (auto operacao : {+[](const fs::path& p) { ler_manifesto(p); }, +[](const fs::path& p) { importar(p); }}) {
      try {
        operacao(falso);
        ADD_FAILURE() << "aceitou " << conteudo;
      } catch (const ErroBackup& e) {
        EXPECT_STREQ(e.what(), "O arquivo não é um backup válido do Oskel Scanner.");
      }
    }
  }
  EXPECT_THROW(ler_manifesto(pasta.caminho() / "nao-existe.cxbackup"), ErroBackup);

  auto ruim = pasta.caminho() / "ruim.cxbackup";
  criar_zip(ruim, {{"manifesto.json", "{ quebrado"}});
  EXPECT_THROW(ler_manifesto(ruim), ErroBackup);
}

TEST_F(Backup, RestaurarFazAHistoriaEAIdentificacaoLeremDeNovo) {
  escrever(dados / "historico.json", R"({"10.0.0.0/24": {"AABBCCDDEEFF": {"ip": "10.0.0.5"}}})");
  escrever(dados / "dispositivos.json", R"({"AABBCCDDEEFF": {"apelido": "Do backup"}})");
  auto arquivo = pasta.caminho() / "ida.cxbackup";
  exportar(arquivo);
  // Both stores in memory with other contents when the backup comes back.
  ASSERT_TRUE(devices_db::definir("AABBCCDDEEFF", {.apelido = "Local"}));
  std::vector<Dispositivo> vistos{{{"ip", "10.0.0.9"}, {"mac", "111111111111"}}};
  historico::registrar("10.0.0.0/24", vistos);
  EXPECT_EQ(historico::total("10.0.0.0/24"), 2u);

  importar(arquivo);
  EXPECT_EQ(devices_db::obter("AABBCCDDEEFF").at("apelido"), "Do backup");
  EXPECT_EQ(historico::total("10.0.0.0/24"), 1u);
  EXPECT_EQ(historico::entradas("10.0.0.0/24")["AABBCCDDEEFF"]["ip"], "10.0.0.5");
}

TEST_F(Backup, NomesComDoisPontosVoltam) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "o Windows não aceita dois pontos em nomes de arquivo";
  // Linux allows a colon in a file name: a report saved at 10:30 comes back from its backup.
  auto relatorio = dados / "projetos" / "Relatorios" / "Loja" / "Relatório 15-12 10:30.pdf";
  escrever(relatorio, "%PDF-1.4 visita");
  auto arquivo = pasta.caminho() / "ida.cxbackup";
  exportar(arquivo);
  fs::remove(relatorio);
  auto r = importar(arquivo);
  EXPECT_EQ(r["ignorados"], Json::array());
  EXPECT_EQ(ler(relatorio), "%PDF-1.4 visita");
}

TEST_F(Backup, BackupERestauradosSoParaODono) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  preencher();
  auto arquivo = pasta.caminho() / "ida.cxbackup";
  exportar(arquivo);
  auto so_dono = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::mask, so_dono);
  fs::remove(dados / "dispositivos.json");
  importar(arquivo);
  EXPECT_EQ(fs::status(dados / "dispositivos.json").permissions() & fs::perms::mask, so_dono);
}

TEST_F(Backup, RestauroGrandeDemaisOuSemEspacoNaoGravaNada) {
  auto arquivo = pasta.caminho() / "grande.cxbackup";
  criar_zip(arquivo, {{"dispositivos.json", "{}"}, {"projetos/Relatorios/A/r.pdf", std::string(5000, 'x')}});
  struct Caso {
    detalhe::Limites limites;
    const char* mensagem;
  } casos[] = {
      {{.maximo_entrada = 4096, .reserva_disco = 0}, "grande demais"},
      // A reserve beyond any disk: as if the restore would fill it.
      {{.maximo_entrada = 1 << 20, .reserva_disco = std::uint64_t{1} << 62}, "Espaço em disco insuficiente"},
  };
  for (const auto& c : casos) {
    detalhe::definir_limites(c.limites);
    try {
      importar(arquivo);
      ADD_FAILURE() << c.mensagem;
    } catch (const ErroBackup& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Nada foi restaurado."), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dados / "dispositivos.json")) << c.mensagem;
    EXPECT_FALSE(fs::exists(dados / "projetos")) << c.mensagem;
  }
  detalhe::definir_limites({});
  EXPECT_EQ(importar(arquivo)["total"], 2);
}

TEST_F(Backup, NomeSugerido) { EXPECT_EQ(nome_sugerido(), "CorvexaPro_backup_2026-01-07.cxbackup"); }

}  // namespace
}  // namespace oskel::backup
