// The Windows platform layer against the real system (or Wine): child processes, the
// environment, folders, UTF-8 paths, DPAPI, the named mutex, IP Helper and ICMP.
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <asio.hpp>

#include "core/rede/motor.hpp"
#include "core/rede/sondas.hpp"
#include "windows/wine.hpp"

namespace oskel::plataforma {
namespace {

using namespace std::chrono_literals;

// Path of the helper program, a macro that the build has to define. The first argument picks what
// the helper does: codigo, args, grande, neto, dormir or mutex.
const std::string AJUDANTE = OSKEL_AJUDANTE;

// Takes the arguments by value, since the helper's path is inserted in front of them and the
// caller's list must stay as it was.
ResultadoProcesso ajudante(std::vector<std::string> args, std::chrono::milliseconds prazo = 20s) {
  args.insert(args.begin(), AJUDANTE);
  return executar(args, prazo);
}

// SYNCHRONIZE is the one right a wait needs. A pid that can't be opened counts as ended.
bool processo_terminou(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  // Termination may still be completing when the test asks, hence a wait of up to 3 s instead of a
  // single look.
  bool fim = ::WaitForSingleObject(h, 3000) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return fim;
}

// The process id in the name keeps simultaneous runs apart, and leftovers under the same name are
// wiped first. The caller deletes the folder when done.
std::filesystem::path pasta_temporaria(const std::string& nome) {
  auto p = std::filesystem::temp_directory_path() / caminho_utf8("oskel-" + nome + "-" + std::to_string(id_processo()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

TEST(ExecutarWindows, CapturaSaidaErrosECodigo) {
  auto r = ajudante({"codigo", "3"});
  EXPECT_TRUE(r.iniciou);
  EXPECT_FALSE(r.expirou);
  // The carriage return is part of the expected text: executar hands over the bytes without
  // tidying line ends.
  EXPECT_EQ(r.saida, "ola\r\n");
  EXPECT_EQ(r.erros, "falhou\r\n");
  EXPECT_EQ(r.codigo, 3);
}

// A Windows program receives one command line, not a list, so executar has to quote each argument
// in a way the child splits back to the same text. $HOME and %PATH% must arrive unexpanded.
TEST(ExecutarWindows, ArgumentosChegamComoSao) {
  // Blanks, quotes, backslashes before quotes and at the end, empty, and accents.
  std::vector<std::string> args = {"a b", "$HOME", "'x'", "\"aspas\"", "barra\\", "barra\\\"meio", "", "São João",
                                   "c:\\Program Files\\", "%PATH%"};
  auto todos = args;
  todos.insert(todos.begin(), "args");
  auto r = ajudante(todos);
  std::string esperado;
  // Every argument is closed by a bar, so the empty one still shows, as two bars in a row.
  for (const auto& a : args) esperado += a + "|";
  EXPECT_EQ(r.saida, esperado);
  EXPECT_EQ(r.codigo, 0);
}

// Three million bytes overflow a pipe's buffer: if executar waited for the exit before reading,
// the child would block on writing and both would hang.
TEST(ExecutarWindows, SaidaGrandeNaoTrava) {
  auto r = ajudante({"grande"});
  EXPECT_EQ(r.saida.size(), 3000000u);
  EXPECT_EQ(r.erros, "fim");
  EXPECT_EQ(r.codigo, 0);
}

TEST(ExecutarWindows, ProgramaInexistenteNaoInicia) {
  EXPECT_FALSE(executar({"oskel-programa-que-nao-existe"}, 1s).iniciou);
  // An empty list names no program and must be reported as not started.
  EXPECT_FALSE(executar({}, 1s).iniciou);
}

// The helper prints the pid of a process it started itself, so the output gathered before the
// deadline has to survive the expiry, and the kill has to reach the grandchild too.
TEST(ExecutarWindows, PrazoMataOFilhoEONeto) {
  auto inicio = std::chrono::steady_clock::now();
  auto r = ajudante({"neto"}, 1500ms);
  EXPECT_TRUE(r.iniciou);
  EXPECT_TRUE(r.expirou);
  EXPECT_EQ(r.codigo, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
  auto neto = static_cast<DWORD>(std::strtoul(r.saida.c_str(), nullptr, 10));
  // strtoul gives 0 when there are no digits. Pid 0 can't be opened, so processo_terminou would
  // answer true and the next check would pass for nothing.
  ASSERT_GT(neto, 0u) << r.saida;
  EXPECT_TRUE(processo_terminou(neto));
}

TEST(ExecutarWindows, VariasThreadsAoMesmoTempo) {
  // Atomic because the eight threads add to it; the comparison waits until all are joined.
  std::atomic<int> certos{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      // Each thread expects its own index back, \"3|\" for i = 3, so output crossing between
      // simultaneous children is noticed. The index is captured by value because the loop goes on
      // changing it.
      auto r = ajudante({"args", std::to_string(i)});
      if (r.saida == std::to_string(i) + "|" && r.codigo == 0) ++certos;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(certos, 8);
}

TEST(ExecutarWindows, IniciarDestacadoNaoEspera) {
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(iniciar_destacado({AJUDANTE, "dormir", "3000"}));
  // The limit is below the 3000 ms the child sleeps, so waiting for it would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
  EXPECT_FALSE(iniciar_destacado({"oskel-programa-que-nao-existe"}));
}

TEST(AmbienteWindows, VariavelEmUtf8) {
  ::SetEnvironmentVariableW(L"OSKEL_TESTE_VARIAVEL", L"valor com espa\u00e7o");
  EXPECT_EQ(ambiente("OSKEL_TESTE_VARIAVEL"), "valor com espaço");
  ::SetEnvironmentVariableW(L"OSKEL_TESTE_VARIAVEL", nullptr);
  // A null value removes the variable, and an absent variable reads as nullopt, not as empty text.
  EXPECT_EQ(ambiente("OSKEL_TESTE_VARIAVEL"), std::nullopt);
}

TEST(PastasWindows, AsPropriasVariaveisDoSistema) {
  ::SetEnvironmentVariableW(L"PROGRAMDATA", L"C:\\Dados da M\u00e1quina");
  EXPECT_EQ(pasta_do_sistema("PROGRAMDATA"), "C:\\Dados da Máquina");
  ::SetEnvironmentVariableW(L"PROGRAMDATA", L"");
  // Unlike an absent variable, this one exists but is empty; it too must give no folder.
  EXPECT_EQ(pasta_do_sistema("PROGRAMDATA"), std::nullopt);
  ::SetEnvironmentVariableW(L"PROGRAMDATA", L"C:\\ProgramData");
  EXPECT_FALSE(pasta_pessoal().empty());
}

TEST(PastasWindows, CaminhoComparavelIgnoraCaixaESeparadores) {
  // Case, slash direction, \"..\" steps and a final separator must not matter, and accented
  // capitals are lowered too. The root keeps its separator, because \"c:\" alone means the current
  // folder of that drive.
  struct Caso {
    const char* caminho;
    const char* esperado;
  } casos[] = {
      {"C:\\Program Files\\Oskel\\", "c:\\program files\\oskel"},
      {"c:/PROGRAM FILES/oskel/../Oskel", "c:\\program files\\oskel"},
      {"C:\\", "c:\\"},
      {"D:\\Condomínio SÃO\\", "d:\\condomínio são"},
  };
  for (const auto& c : casos) EXPECT_EQ(caminho_comparavel(caminho_utf8(c.caminho)), c.esperado) << c.caminho;
}

TEST(CaminhosWindows, NomesComAcentoChegamAoSistema) {
  auto pasta = pasta_temporaria("acentos");
  auto arquivo = pasta / caminho_utf8("Condomínio São José.txt");
  { std::ofstream(arquivo) << "ok"; }
  // The name the system holds is the UTF-16 of the UTF-8 text, not its ANSI reading.
  EXPECT_TRUE(std::filesystem::exists(pasta / L"Condom\u00ednio S\u00e3o Jos\u00e9.txt"));
  // The way back: texto_utf8 has to undo caminho_utf8 exactly.
  EXPECT_EQ(texto_utf8(arquivo.filename()), "Condomínio São José.txt");
  std::filesystem::remove_all(pasta);
}

TEST(ExecutavelWindows, CaminhoAbsolutoDesteProcesso) {
  auto p = executavel();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(p));
  // Tied to the name of the test binary; renaming it means changing this line.
  EXPECT_EQ(p.filename(), "oskel_testes_unit.exe");
}

TEST(SistemaWindows, DiscoMemoriaTerminalEUsuario) {
  auto livre = espaco_livre(std::filesystem::temp_directory_path());
  ASSERT_TRUE(livre.has_value());
  EXPECT_GT(*livre, 0u);
  // A failed query must give nothing, not zero free bytes. Drive Q: is taken not to exist.
  EXPECT_FALSE(espaco_livre(caminho_utf8("Q:\\nao\\existe")).has_value());
  EXPECT_GT(pico_memoria(), 1024u * 1024u);
  // NUL is a character device: the C runtime's isatty says yes, a console it is not.
  std::FILE* nulo = ::_wfopen(L"NUL", L"w");
  ASSERT_NE(nulo, nullptr);
  EXPECT_FALSE(preparar_terminal(nulo));
  std::fclose(nulo);
  // rfind limited to position 0 is a prefix test; \"S-1-\" begins the text form of a SID.
  EXPECT_EQ(id_usuario().rfind("S-1-", 0), 0u) << id_usuario();
}

TEST(SegredoWindows, DpapiDaMaquinaIdaEVolta) {
  const std::string entropia = "entropia-de-teste-20";
  std::string erro;
  auto a = proteger_na_maquina("chave do hub ç", entropia, "CorvexaPro", &erro);
  ASSERT_TRUE(a.has_value()) << erro;
  auto b = proteger_na_maquina("chave do hub ç", entropia, "CorvexaPro");
  ASSERT_TRUE(b.has_value());
  EXPECT_NE(*a, *b);  // salted: the same text twice gives two blobs
  EXPECT_EQ(desproteger_na_maquina(*a, entropia), "chave do hub ç");
  EXPECT_EQ(desproteger_na_maquina(*b, entropia), "chave do hub ç");
  // Another entropy, or a damaged blob, reads as nothing, with the reason.
  EXPECT_FALSE(desproteger_na_maquina(*a, "outra entropia", &erro).has_value());
  EXPECT_EQ(erro.rfind("DPAPI falhou (erro ", 0), 0u) << erro;
  // The blob ends with its signature over the ciphered bytes before it.
  auto estragado = *a;
  // XOR with a nonzero value is sure to change the byte, where assigning a fixed one might match
  // what was there.
  estragado[estragado.size() - 8] ^= 0x55;
  EXPECT_FALSE(desproteger_na_maquina(estragado, entropia).has_value());
}

TEST(InstanciaUnicaWindows, MutexGlobalSoUmaVez) {
  // The Global prefix makes the name visible across sessions, and the process id keeps
  // simultaneous test runs from blocking each other.
  const std::string nome = "Global\\OskelTeste" + std::to_string(id_processo());
  EXPECT_EQ(ajudante({"mutex", nome}).codigo, 0);  // free: the helper got it, and let it go
  ASSERT_EQ(segurar_instancia_unica(nome, {}), EstadoTrava::obtida);
  EXPECT_EQ(ajudante({"mutex", nome}).codigo, 1);
  // A Windows mutex lets its owning thread in again, so a plain wait would succeed here; a second
  // request from the same process must still be told ocupada.
  EXPECT_EQ(segurar_instancia_unica(nome, {}), EstadoTrava::ocupada);
}

TEST(RedeWindows, IcmpSendEchoAoLoopback) {
  auto r = ping_sem_socket("127.0.0.1", 2000);
  if (!r && teste::sob_wine()) GTEST_SKIP() << "Wine só envia ICMP com root";
  ASSERT_TRUE(r.has_value());
  // Zero is a valid time: ICMP replies are timed in whole milliseconds, and the loopback answers
  // faster than that.
  EXPECT_GE(*r, 0.0);
  EXPECT_FALSE(ping_sem_socket("nao-e-ip", 500).has_value());
}

TEST(RedeWindows, SendArpNaoResolveOLoopback) {
  // A real neighbour is not to be had in a test; the loopback has no MAC, and Wine answers
  // ERROR_NOT_SUPPORTED for every address: both give empty text, at once.
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(mac_por_sendarp("127.0.0.1"), "");
  EXPECT_EQ(mac_por_sendarp("nao-e-ip"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
}

TEST(RedeWindows, TabelasDoIpHelper) {
  for (const auto& l : tabela_arp_sistema()) {
    // Six bytes as hexadecimal digits without separators. An empty table passes, as a machine may
    // have no neighbours.
    EXPECT_EQ(l.mac.size(), 12u) << l.ip;
    EXPECT_FALSE(l.ip.empty());
  }
  auto interfaces = interfaces_ipv4();
  ASSERT_FALSE(interfaces.empty());
  bool com_endereco = false;
  for (const auto& i : interfaces) {
    com_endereco |= i.ip != 0;
    // Some interfaces have no hardware address, so the text is compared just for those that do.
    if (!i.mac.empty()) EXPECT_EQ(i.mac_texto, hex_maiusculo(i.mac));
  }
  EXPECT_TRUE(com_endereco);
  for (const auto& r : rotas_ipv4()) EXPECT_EQ(r.destino & r.mascara, r.destino);
}

TEST(RedeWindows, MotorConectaPorSocketsDaCamada) {
  // Sockets opened by the layer, handed to Asio's completion port: a connect that is
  // accepted is open, one to a closed port is refused.
  asio::io_context ctx;
  // Port 0 lets the system choose a free one. No accept call is needed, as the system completes
  // the handshake for a listening socket.
  asio::ip::tcp::acceptor aceitador(ctx, {asio::ip::address_v4::loopback(), 0});
  int aberta = aceitador.local_endpoint().port();
  int fechada;
  {
    // Listens just long enough to learn a free port number; the acceptor closes at the end of the
    // block, leaving that port with no listener.
    asio::ip::tcp::acceptor a(ctx, {asio::ip::address_v4::loopback(), 0});
    fechada = a.local_endpoint().port();
  }
  rede::Motor m;
  // The coroutine reads the ports through the lambda's captures, so the lambda needs a name that
  // outlives the run; a temporary would be gone before the coroutine resumed.
  auto teste = [&](rede::Motor& mm) -> asio::awaitable<std::pair<rede::Estado, rede::Estado>> {
    auto a = co_await rede::tcp_conectar(mm, "127.0.0.1", aberta, 2s);
    auto f = co_await rede::tcp_conectar(mm, "127.0.0.1", fechada, 2s);
    co_return std::pair{a, f};
  };
  auto corpo = teste(m);
  auto [a, f] = m.rodar(std::move(corpo));
  EXPECT_EQ(a, rede::Estado::sucesso);
  EXPECT_EQ(f, rede::Estado::recusado);
}

}  // namespace
}  // namespace oskel::plataforma
