/*
 * These tests save, open, list, rename and delete projects as JSON files inside a temporary data
 * folder, with the clock fixed so that dates can be compared as text. A project's name is first
 * turned into a file name, and that file name is its identity: two names that give the same file
 * are the same project. Saving can carry a Versao taken by an earlier open or save, and is refused
 * when the file has changed since. PDF reports are archived in a folder per project beside the
 * files; they follow a rename when the new name has none and outlive the deletion of the project.
 */
#include "core/conhecimento/projetos.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::projetos {
namespace {

namespace fs = std::filesystem;

// The data folder and the clock are set for the whole process. SetUp sets both anew for each test
// and TearDown gives back only the clock.
class Projetos : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::fixar_pasta_dados(pasta.caminho());
    tempo::definir_relogio([] { return *tempo::ler_data_hora("15/12/2025 10:30"); });
  }
  void TearDown() override { tempo::definir_relogio({}); }

  // Creates the parent folders first, so a test can place a file before anything was saved. Binary
  // mode keeps the sizes exact on Windows too.
  static void escrever(const fs::path& p, std::string_view conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
  }
  // Moves the modification time back by a number of seconds, which lets a test decide the
  // newest-first order without waiting.
  static void envelhecer(const fs::path& p, int segundos) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(segundos));
  }

  teste::PastaTemporaria pasta;
};

// Blanks at the ends go, inner runs of blanks become one underscore, and characters such as
// slashes, colons and parentheses are dropped: "Loja: Centro (matriz)" gives "Loja_Centro_matriz".
// Names with nothing usable left become "projeto". Names that Windows reserves for devices get a
// leading underscore in either case, but "Console" only begins like one and is left alone. Bytes
// that are not valid UTF-8 disappear.
TEST(ProjetosNomes, NomeDoArquivo) {
  struct Caso {
    const char* nome;
    const char* arquivo;
  } casos[] = {
      {"Cliente A - 15/12", "Cliente_A_-_1512.json"},
      {"Condomínio São José", "Condomínio_São_José.json"},
      {"***", "projeto.json"},
      {"   ", "projeto.json"},
      {"", "projeto.json"},
      {"Loja: Centro (matriz)", "Loja_Centro_matriz.json"},
      {"  Cliente \t  A  ", "Cliente_A.json"},
      {"Cliente_A", "Cliente_A.json"},
      {"Офис 1", "Офис_1.json"},
      // Nothing that leaves the projects folder.
      {"../../etc/passwd", "....etcpasswd.json"},
      {"..\\..\\Windows\\win.ini", "....Windowswin.ini.json"},
      {"C:\\x", "Cx.json"},
      {"..", "projeto.json"},
      {".", "projeto.json"},
      {"a<b>c|d?e*f\"g", "abcdefg.json"},
      {"CON", "_CON.json"},
      {"com1", "_com1.json"},
      {"Console", "Console.json"},
      {"x\xff\xfey", "xy.json"},
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::nome_arquivo(c.nome), c.arquivo) << c.nome;
  std::string setenta(70, 'a');
  // The limit of 60 applies to the name without its extension.
  EXPECT_EQ(detalhe::nome_arquivo(setenta), std::string(60, 'a') + ".json");
  std::string acentos;
  for (int i = 0; i < 70; ++i) acentos += "é";
  auto cortado = detalhe::nome_arquivo(acentos);
  // 60 × 2 + 5 = 125 bytes. Cutting at 60 bytes would keep only 30 of these letters, and an odd
  // limit would split one.
  EXPECT_EQ(cortado.size(), 60 * 2 + 5);  // 60 characters of two bytes each
}

TEST_F(Projetos, SalvarEAbrir) {
  std::vector<Dispositivo> lista = {
      Json::parse(R"({"ip": "10.0.0.5", "mac": "A4143712ABCD", "nome": "", "porta_web": null, "latencia_ms": null,
                      "motivos": ["x"], "novo": true, "apelido": "Auto", "apelido_automatico": true,
                      "senha": "abc", "tipo": "NVR", "confianca": 93})"),
  };
  std::vector<Conflito> conflitos = {Json{{"ip", "10.0.0.5"}, {"tipo", "IP duplicado"}}};
  std::vector<Grupo> grupos = {Json{{"id", "g1"}, {"nome", "NVR"}, {"gravador", "A4143712ABCD"}}};
  auto arquivo = salvar("Cliente A", "10.0.0.0/24", lista, conflitos, Json{{"nome", "Cliente A"}}, grupos);
  EXPECT_EQ(arquivo, pasta.caminho() / "projetos" / "Cliente_A.json");
  // A different spelling that leads to the same file counts as existing, because the lookup goes
  // through the file name.
  EXPECT_TRUE(existe("Cliente_A"));
  EXPECT_FALSE(existe("Cliente B"));

  auto bruto = ler_json(arquivo).value();
  std::vector<std::string> membros;
  for (auto& [k, v] : bruto.items()) membros.push_back(k);
  // The order of the members in the file is fixed, with the long device list last.
  EXPECT_EQ(membros,
            (std::vector<std::string>{"nome", "alvo", "salvo_em", "cliente", "conflitos", "grupos", "dispositivos"}));
  EXPECT_EQ(bruto["salvo_em"], "15/12/2025 10:30");
  const auto& d = bruto["dispositivos"][0];
  // Empty text is a value and is written; null fields and motivos are left out to be filled in or
  // worked out again later.
  EXPECT_EQ(d["nome"], "");
  EXPECT_FALSE(d.contains("porta_web"));
  EXPECT_FALSE(d.contains("latencia_ms"));
  EXPECT_FALSE(d.contains("motivos"));
  EXPECT_EQ(d["apelido_automatico"], true) << "um nome automático continua automático ao reabrir";
  EXPECT_EQ(d["apelido"], "Auto");
  EXPECT_EQ(d["senha"], "abc");

  // Opened again, the defaults are there even when the file lacks them.
  auto p = abrir(arquivo);
  EXPECT_EQ(p["dispositivos"][0]["portas"], Json::array());
  EXPECT_EQ(p["dispositivos"][0]["grupo"], "");
  EXPECT_EQ(p["dispositivos"][0]["local"], "");
  EXPECT_EQ(p["grupos"], Json(grupos));
  EXPECT_EQ(p["conflitos"][0]["tipo"], "IP duplicado");

  // A file without groups, and with a device that has only an address: opening fills in the empty
  // lists and texts so callers can read them directly. The client is the exception, and stays
  // absent when the file has none.
  auto sem_grupos = pasta.caminho() / "projetos" / "velho.json";
  escrever(sem_grupos, R"({"nome": "Velho", "dispositivos": [{"ip": "10.0.0.1"}]})");
  auto v = abrir(sem_grupos);
  EXPECT_EQ(v["grupos"], Json::array());
  EXPECT_EQ(v["dispositivos"][0]["apelido"], "");
  EXPECT_FALSE(v.contains("cliente"));
}

TEST_F(Projetos, FalhasAoAbrirESalvar) {
  auto quebrado = pasta.caminho() / "projetos" / "quebrado.json";
  // Not JSON, not an object, and damaged projects that used to open as blank rows.
  const std::string casos[] = {
      "{ nao é json",
      "[1, 2]",
      R"({"nome": "Loja", "dispositivos": [1, "x", null]})",
      R"({"nome": "Loja", "dispositivos": "192.168.1.10"})",
      R"({"192.168.1.0/24": {"58108C112233": {"ip": "192.168.1.10"}}})",
      R"({"nome": "Loja", "dispositivos": [], "grupos": "g1"})",
      R"({"nome": "Loja", "dispositivos": [{"ip": "10.0.0.1", "extra": )" + std::string(100000, '[') +
          std::string(100000, ']') + "}]}",
  };
  for (const auto& c : casos) {
    escrever(quebrado, c);
    try {
      abrir(quebrado);
      // ADD_FAILURE records the failure and goes on, so one accepted case does not hide the
      // others. The text is cut to 60 characters because one case is over 200,000 long.
      ADD_FAILURE() << "abriu " << c.substr(0, 60);
    } catch (const ErroProjeto& e) {
      EXPECT_STREQ(e.what(), "O arquivo quebrado.json não é um projeto válido.") << c.substr(0, 60);
    }
  }
  try {
    // A file that cannot be read gives another message than one whose contents are wrong.
    abrir(pasta.caminho() / "projetos" / "nao-existe.json");
    FAIL();
  } catch (const ErroProjeto& e) {
    EXPECT_NE(std::string(e.what()).find("Não foi possível ler o projeto"), std::string::npos);
  }

  // A folder where the file should go: the save fails loudly and leaves no temporary file.
  fs::create_directories(pasta.caminho() / "projetos" / "Ocupado.json");
  EXPECT_THROW(salvar("Ocupado", "", {}), ErroProjeto);
  for (const auto& e : fs::directory_iterator(pasta.caminho() / "projetos"))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(Projetos, ProjetoComSenhasSoParaODono) {
  // Elsewhere the file is readable and writable by its owner alone, and the projects folder can be
  // entered only by the owner.
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  auto arquivo = salvar("Site", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}, {"usuario", "admin"}, {"senha", "x"}}});
  EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(pasta_projetos()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(Projetos, OutroEscritorNaoEhApagado) {
  auto arquivo = salvar("Site", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}}});
  // A fresh Versao stands for "no file yet"; abrir fills it with the state of the file it read.
  Versao base;
  auto p = abrir(arquivo, &base);
  EXPECT_TRUE(base.existe);

  // Saves through the same base follow one another.
  salvar("Site", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}, {"apelido", "Câmera"}}}, {}, Json::object(), {}, &base);
  salvar("Site", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}, {"apelido", "Câmera 1"}}}, {}, Json::object(), {}, &base);

  // The agent rewrites the file (a hub edit); the window's next save is refused.
  auto do_agente = abrir(arquivo);
  do_agente["dispositivos"][0]["apelido"] = "Nome do hub";
  ASSERT_TRUE(gravar_json(arquivo, do_agente));
  auto antes = base;
  EXPECT_THROW(salvar("Site", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}}}, {}, Json::object(), {}, &base),
               ErroProjetoAlterado);
  // A refused save leaves both the base and the file as they were, so trying again with the same
  // base is refused again until the project is reopened.
  EXPECT_EQ(base, antes);
  EXPECT_EQ(abrir(arquivo)["dispositivos"][0]["apelido"], "Nome do hub");

  // Reopened, the save goes through; without a base it always replaces.
  abrir(arquivo, &base);
  EXPECT_NO_THROW(salvar("Site", "x", {}, {}, Json::object(), {}, &base));
  ASSERT_TRUE(gravar_json(arquivo, do_agente));
  EXPECT_NO_THROW(salvar("Site", "y", {}));
  EXPECT_EQ(abrir(arquivo)["alvo"], "y");

  // A base taken when there was no file refuses to replace one that appeared.
  Versao nova;
  EXPECT_FALSE(nova.existe);
  EXPECT_THROW(salvar("Site", "z", {}, {}, Json::object(), {}, &nova), ErroProjetoAlterado);
  Versao outra;
  EXPECT_NO_THROW(salvar("Outro", "z", {}, {}, Json::object(), {}, &outra));
  EXPECT_TRUE(outra.existe);
}

TEST_F(Projetos, ListarRenomearExcluir) {
  auto a = salvar("Cliente A", "10.0.0.0/24", {Json{{"ip", "10.0.0.1"}}, Json{{"ip", "10.0.0.2"}}});
  auto b = salvar("Cliente B", "", {});
  escrever(pasta.caminho() / "projetos" / "sem_nome.JSON", R"({"dispositivos": []})");
  escrever(pasta.caminho() / "projetos" / "quebrado.json", "{");
  escrever(pasta.caminho() / "projetos" / "notas.txt", "x");
  escrever(pasta.caminho() / "projetos" / "Relatorios" / "x" / "r.pdf", "%PDF");
  // B is fresh, sem_nome is 100 seconds old and A is 300, which fixes the expected order B,
  // sem_nome, A.
  envelhecer(a, 300);
  envelhecer(pasta.caminho() / "projetos" / "sem_nome.JSON", 100);

  auto lista = listar();
  // The two saved projects, the one with an upper-case extension and the broken one; the text file
  // and the reports folder are skipped.
  ASSERT_EQ(lista.size(), 4u);
  // The unreadable file is listed, marked, not silently left out.
  auto quebrado = std::find_if(lista.begin(), lista.end(), [](const Json& e) { return e["nome"] == "quebrado"; });
  ASSERT_NE(quebrado, lista.end());
  EXPECT_TRUE(flag(*quebrado, "ilegivel"));
  EXPECT_EQ((*quebrado)["total"], 0);
  // The broken file was written moments after B, so its place in the order is not worth relying
  // on; it is taken out before the positions are checked.
  lista.erase(quebrado);
  for (const auto& e : lista) EXPECT_FALSE(flag(e, "ilegivel")) << e["nome"];
  EXPECT_EQ(lista[0]["nome"], "Cliente B");
  // Without a name inside, the file's own name is shown.
  EXPECT_EQ(lista[1]["nome"], "sem_nome");
  EXPECT_EQ(lista[1]["alvo"], "");
  EXPECT_EQ(lista[2]["nome"], "Cliente A");
  EXPECT_EQ(lista[2]["total"], 2);
  EXPECT_EQ(lista[2]["alvo"], "10.0.0.0/24");
  EXPECT_EQ(lista[2]["salvo_em"], "15/12/2025 10:30");
  EXPECT_EQ(lista[2]["caminho"], a.string());
  EXPECT_GT(lista[0]["mtime"].get<double>(), lista[2]["mtime"].get<double>());

  // The window saves under the new name, then renames.
  salvar("Cliente C", "", {});
  // The new file already exists, so renaming comes down to removing the old one.
  renomear("Cliente A", "Cliente C");
  EXPECT_FALSE(fs::exists(a));
  // Both names lead to Cliente_C.json; removing the "old" file here would delete the only copy.
  renomear("Cliente C", "Cliente_C");  // the same file: kept
  EXPECT_TRUE(existe("Cliente C"));
  // An old name that has no file is accepted quietly.
  renomear("Nunca existiu", "Cliente C");

  EXPECT_TRUE(excluir(b));
  EXPECT_FALSE(excluir(b));
  // Cliente C, sem_nome and the broken file are left.
  EXPECT_EQ(listar().size(), 3u);
}

// Renaming a project takes its visits' reports along; a name that has reports of its own keeps them.
TEST_F(Projetos, RenomearLevaOsRelatorios) {
  auto pdf = pasta.caminho() / "fora" / "visita.pdf";
  escrever(pdf, "%PDF");
  salvar("Loja", "", {});
  ASSERT_FALSE(arquivar_relatorio("Loja", pdf).empty());
  salvar("Loja Centro", "", {});
  renomear("Loja", "Loja Centro");
  EXPECT_EQ(listar_relatorios("Loja Centro").size(), 1u);
  EXPECT_TRUE(listar_relatorios("Loja").empty());

  salvar("Outra", "", {});
  ASSERT_FALSE(arquivar_relatorio("Outra", pdf).empty());
  salvar("Loja Centro", "", {});
  renomear("Outra", "Loja Centro");
  // When the target already has reports the two sets are not merged, and the old name keeps its
  // own even though its project file is gone.
  EXPECT_EQ(listar_relatorios("Outra").size(), 1u) << "os relatórios de quem já tinha ficam onde estavam";
}

// The slash of the network becomes a hyphen, a client name is trimmed and wins over the network,
// and "rede" stands in when both are blank.
TEST_F(Projetos, SugerirNome) {
  EXPECT_EQ(sugerir_nome("192.168.1.0/24", ""), "192.168.1.0-24 - 15-12-2025");
  EXPECT_EQ(sugerir_nome("192.168.1.0/24", "  Condomínio Sol  "), "Condomínio Sol - 15-12-2025");
  EXPECT_EQ(sugerir_nome("", "   "), "rede - 15-12-2025");
}

TEST_F(Projetos, ArquivoDeRelatorios) {
  auto pdf = pasta.caminho() / "fora" / "Relatorio Portaria.pdf";
  escrever(pdf, std::string(300, 'x'));
  // An hour in the past, so that the comparison of times below can tell a preserved time from the
  // time of copying.
  envelhecer(pdf, 3600);
  auto arquivado = arquivar_relatorio("Condomínio São José", pdf);
  EXPECT_EQ(arquivado, pasta.caminho() / "projetos" / "Relatorios" / plataforma::caminho_utf8("Condomínio_São_José") / "Relatorio Portaria.pdf");
  EXPECT_EQ(ler_texto(arquivado), std::string(300, 'x'));
  EXPECT_EQ(fs::last_write_time(arquivado), fs::last_write_time(pdf));

  // The same name replaces the archived one; archiving the archived file itself is a no-op.
  escrever(pdf, std::string(5000, 'y'));
  EXPECT_EQ(arquivar_relatorio("Condomínio São José", pdf), arquivado);
  EXPECT_EQ(fs::file_size(arquivado), 5000u);
  // Source and destination are the same file here; a plain copy could empty it before reading.
  EXPECT_EQ(arquivar_relatorio("Condomínio São José", arquivado), arquivado);
  EXPECT_EQ(fs::file_size(arquivado), 5000u);
  EXPECT_EQ(arquivar_relatorio("Condomínio São José", pasta.caminho() / "nao-existe.pdf"), fs::path());
  // Newest first: a minute apart, as two files written within one clock tick share a time.
  envelhecer(arquivado, 60);

  auto segundo = pasta.caminho() / "fora" / "curto.PDF";
  escrever(segundo, std::string(300, 'z'));
  arquivar_relatorio("Condomínio São José", segundo);
  escrever(pasta_relatorios("Condomínio São José") / "nota.txt", "x");

  auto lista = listar_relatorios("Condomínio São José");
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]["arquivo"], "curto.PDF");
  // Sizes are in whole KB, rounded down but never below 1: 300 bytes give 1, and 5000 / 1024 =
  // 4.88 gives 4.
  EXPECT_EQ(lista[0]["tamanho_kb"], 1);
  EXPECT_EQ(lista[1]["tamanho_kb"], 4);
  // Sixteen characters is the length of "dd/mm/yyyy HH:MM".
  EXPECT_EQ(lista[1]["data"].get<std::string>().size(), 16u);
  EXPECT_TRUE(listar_relatorios("Sem relatórios").empty());

  // Deleting the project leaves its reports.
  salvar("Condomínio São José", "", {});
  excluir(caminho("Condomínio São José"));
  EXPECT_EQ(listar_relatorios("Condomínio São José").size(), 2u);
}

}  // namespace
}  // namespace oskel::projetos
