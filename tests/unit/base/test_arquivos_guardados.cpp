// Stored files that other processes and hostile hands may have touched: nesting too deep to
// walk, damaged stores moved aside before anything overwrites them, owner-only files, saves
// that put this process's changes on top of what the disk holds.
#include "core/base/json_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/base/tempo.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;

std::string aninhado(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }

void escrever(const fs::path& p, const std::string& conteudo) { std::ofstream(p, std::ios::binary) << conteudo; }

fs::perms direitos(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(LeitoresJson, AninhamentoFundoDemaisNaoEhLido) {
  EXPECT_TRUE(ler_json_texto(aninhado(PROFUNDIDADE_MAXIMA)));
  EXPECT_FALSE(ler_json_texto(aninhado(PROFUNDIDADE_MAXIMA + 1)));
  // Brackets inside texts are no nesting.
  EXPECT_TRUE(ler_json_texto("{\"a\": \"" + std::string(100000, '[') + "\"}"));
  // An escaped quote does not end the text early.
  EXPECT_TRUE(ler_json_texto(R"({"a": "\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"));

  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "historico.json";
  escrever(arq, "{\"10.0.0.0/24\": {\"X\": " + aninhado(100000) + "}}");
  EXPECT_EQ(ler_json(arq), std::nullopt);
  EXPECT_EQ(ler_json_guardado(arq, Json::value_t::object).situacao, Situacao::danificado);
}

TEST(LeitoresJson, SituacaoDoArquivoGuardado) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "d.json";
  EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::ausente);
  for (const char* ruim : {"{ quebrado", "", "\xEF\xBB\xBF{"}) {
    escrever(arq, ruim);
    EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::danificado) << ruim;
  }
  escrever(arq, "[1, 2]");
  EXPECT_EQ(ler_json_guardado(arq).situacao, Situacao::valido);
  EXPECT_EQ(ler_json_guardado(arq, Json::value_t::object).situacao, Situacao::danificado);
  // A folder cannot be read as a file.
  EXPECT_EQ(ler_texto(pasta.caminho()), std::nullopt);
}

TEST(LeitoresJson, GrandeDemaisEhDanificadoSemSerLido) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "historico.json";
  escrever(arq, "{}");
  fs::resize_file(arq, LIMITE_GRANDE + 1);  // sparse: nothing of it is ever read
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(ler_json_guardado(arq, Json::value_t::object).situacao, Situacao::danificado);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));
  // A settings file has a cap of its own kind.
  auto cfg = pasta.caminho() / "monitor_config.json";
  escrever(cfg, "{\"a\": \"" + std::string(LIMITE_PEQUENO, 'x') + "\"}");
  EXPECT_EQ(ler_json(cfg, LIMITE_PEQUENO), std::nullopt);
  EXPECT_TRUE(ler_json(cfg));
}

#ifndef _WIN32
// A store replaced by a FIFO or a link to a device: refused at once, never read nor waited
// on, and moved aside like any damaged store before the next save.
// A reader stuck in open() on the FIFO is let go (a writer comes and goes), so that a test
// of such a reader fails instead of hanging.
struct Desentalar {
  explicit Desentalar(fs::path fifo)
      : fio([this, fifo] {
          while (!parar) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
          }
        }) {}
  ~Desentalar() {
    parar = true;
    fio.join();
  }
  std::atomic<bool> parar{false};
  std::thread fio;
};

TEST(LeitoresJson, FifoOuDispositivoNoLugarNaoTravaNemIncha) {
  teste::PastaTemporaria pasta;
  auto fifo = pasta.caminho() / "monitor_config.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Desentalar desentalar(fifo);
  auto inicio = std::chrono::steady_clock::now();
  auto leitura = ler_json_guardado(fifo, Json::value_t::object);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(400))
      << "a leitura de um FIFO esperou por quem escrevesse";
  EXPECT_EQ(leitura.situacao, Situacao::danificado);
  auto salvar = [](const fs::path& arq) {
    return gravar_mesclando(arq, Json::value_t::object, [](std::optional<Json> j) {
      return j ? Json{{"leu", *j}} : Json{{"novo", true}};
    });
  };
  teste::AvisosCapturados avisos;
  ASSERT_TRUE(salvar(fifo));
  EXPECT_EQ(ler_json(fifo), (Json{{"novo", true}}));
  EXPECT_EQ(avisos.linhas().size(), 1u);

  // In a child limited to 512 MB: a reader that does not stop ends there, not here.
  auto zero = pasta.caminho() / "dispositivos.json";
  fs::create_symlink("/dev/zero", zero);
  pid_t filho = ::fork();
  if (filho == 0) {
    rlimit r{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_AS, &r);
    ::alarm(20);
    bool ok = ler_json_guardado(zero, Json::value_t::object).situacao == Situacao::danificado && !ler_texto(zero) &&
              salvar(zero) && ler_json(zero) == Json{{"novo", true}};
    _exit(ok ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "estado " << estado;
  // What stood there is kept aside as it was.
  int fifos = 0, links = 0;
  for (const auto& e : fs::directory_iterator(pasta.caminho())) {
    auto nome = e.path().filename().string();
    if (nome.rfind("monitor_config.json.corrompido-", 0) == 0) fifos += fs::is_fifo(e.symlink_status());
    if (nome.rfind("dispositivos.json.corrompido-", 0) == 0)
      links += fs::is_symlink(e.symlink_status()) && fs::read_symlink(e.path()) == "/dev/zero";
  }
  EXPECT_EQ(fifos, 1);
  EXPECT_EQ(links, 1);
}
#endif

class GravarMesclando : public ::testing::Test {
 protected:
  void SetUp() override {
    tempo::definir_relogio([] { return *tempo::ler_data_hora("05/03/2025 14:07"); });
  }
  void TearDown() override { tempo::definir_relogio({}); }

  // Saves {"meu": 1} over what the disk holds; `visto` gets what the merge was given.
  bool salvar(std::optional<Json>& visto) {
    return gravar_mesclando(arq, Json::value_t::object, [&](std::optional<Json> no_disco) {
      visto = no_disco;
      Json r = no_disco ? *no_disco : Json::object();
      r["meu"] = 1;
      return r;
    });
  }

  teste::PastaTemporaria pasta;
  fs::path arq = pasta.caminho() / "dispositivos.json";
};

TEST_F(GravarMesclando, ArquivoDanificadoEhGuardadoAntesDaPrimeiraGravacao) {
  const std::string danificado = "{\"AABBCCDDEEFF\": {\"apelido\": \"Portão\"";  // cut short
  escrever(arq, danificado);
  teste::AvisosCapturados avisos;
  std::optional<Json> visto = Json::object();
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(visto, std::nullopt);
  auto guardado = pasta.caminho() / "dispositivos.json.corrompido-20250305-140700";
  EXPECT_EQ(ler_texto(guardado), danificado);
  EXPECT_EQ(ler_json(arq), (Json{{"meu", 1}}));
  ASSERT_EQ(avisos.linhas().size(), 1u);
  EXPECT_NE(avisos.linhas()[0].find("dispositivos.json.corrompido-20250305-140700"), std::string::npos);

  // The new file is good: the next save builds on it and moves nothing.
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(visto, (Json{{"meu", 1}}));
  EXPECT_EQ(avisos.linhas().size(), 1u);
  // A second damage in the same second keeps the first copy.
  escrever(arq, "[1]");
  ASSERT_TRUE(salvar(visto));
  EXPECT_EQ(ler_texto(guardado), danificado);
  EXPECT_EQ(ler_texto(pasta.caminho() / "dispositivos.json.corrompido-20250305-140700-2"), "[1]");
}

TEST_F(GravarMesclando, PastaNoLugarDoArquivoFalhaSemMexerNela) {
  fs::create_directories(arq / "dentro");
  std::optional<Json> visto;
  EXPECT_FALSE(salvar(visto));
  EXPECT_TRUE(fs::is_directory(arq / "dentro"));
}

TEST(Acesso, CredenciaisSoParaODonoEODireitoFicaNaRegravacao) {
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  teste::PastaTemporaria pasta;
  auto segredo = pasta.caminho() / "dispositivos.json";
  ASSERT_TRUE(gravar_texto_atomico(segredo, "{}", Acesso::privado));
  EXPECT_EQ(direitos(segredo), fs::perms::owner_read | fs::perms::owner_write);
  // A file an older version left readable by everyone is closed on its next save.
  fs::permissions(segredo,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(gravar_json(segredo, Json::object(), Acesso::privado));
  EXPECT_EQ(direitos(segredo), fs::perms::owner_read | fs::perms::owner_write);

  // An ordinary file keeps whatever the technician gave it.
  auto comum = pasta.caminho() / "historico.json";
  ASSERT_TRUE(gravar_json(comum, Json::object()));
  fs::permissions(comum, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(gravar_json(comum, Json{{"a", 1}}));
  EXPECT_EQ(direitos(comum), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(gravar_mesclando(comum, Json::value_t::object, [](std::optional<Json> j) { return *j; }));
  EXPECT_EQ(direitos(comum), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace oskel
