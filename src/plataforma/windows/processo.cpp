// The program's own path, the environment, and child processes with a time limit, no
// console window and captured output.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;

std::filesystem::path executavel() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) return {};
    if (n < caminho.size()) {
      caminho.resize(n);
      return std::filesystem::path(caminho);
    }
    caminho.resize(caminho.size() * 2);  // truncated: long paths are allowed
  }
}

std::optional<std::string> ambiente(const std::string& nome) {
  auto n = largo(nome);
  std::wstring valor(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD tamanho = ::GetEnvironmentVariableW(n.c_str(), valor.data(), static_cast<DWORD>(valor.size()));
    if (tamanho == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (tamanho < valor.size()) {
      valor.resize(tamanho);
      return estreito(valor);
    }
    valor.resize(tamanho);  // the size it needs, with the final null
  }
}

namespace {

using Relogio = std::chrono::steady_clock;

// One pipe end read to its end on a thread of its own (both pipes must be drained at
// once, or a child that fills one blocks forever).
struct Leitor {
  HANDLE tubo = nullptr;
  std::string dados;
  std::mutex trava;  // the reading thread appends while the caller may look
  std::atomic<bool> acabou{false};
  HANDLE linha = nullptr;

  static DWORD WINAPI ler(void* p) {
    auto* l = static_cast<Leitor*>(p);
    char buf[8192];
    DWORD n = 0;
    while (::ReadFile(l->tubo, buf, sizeof buf, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> g(l->trava);
      l->dados.append(buf, n);
    }
    l->acabou = true;
    return 0;
  }
  std::string copia() {
    std::lock_guard<std::mutex> g(trava);
    return dados;
  }
  bool iniciar() {
    linha = ::CreateThread(nullptr, 0, &Leitor::ler, this, 0, nullptr);
    return linha != nullptr;
  }
  // Waits until the end of the stream or the moment given; false when it is still open.
  bool esperar(Relogio::time_point limite) {
    if (!linha) return true;
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    return ::WaitForSingleObject(linha, static_cast<DWORD>(std::max<long long>(resta, 0))) == WAIT_OBJECT_0;
  }
  ~Leitor() { terminar(); }
  void terminar() {
    if (linha) {
      // Whoever still holds the pipe was killed; a read still blocked is cancelled.
      if (::WaitForSingleObject(linha, 2000) != WAIT_OBJECT_0) {
        ::CancelSynchronousIo(linha);
        ::WaitForSingleObject(linha, INFINITE);
      }
      ::CloseHandle(linha);
      linha = nullptr;
    }
    if (tubo) ::CloseHandle(tubo);
    tubo = nullptr;
  }
};

// A pipe whose read end stays ours and whose write end the child inherits.
bool abrir_tubo(HANDLE& leitura, HANDLE& escrita) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!::CreatePipe(&leitura, &escrita, &sa, 0)) return false;
  ::SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Children inherit exactly the handles listed. Where the list cannot be given, handle
// inheritance goes one process creation at a time, so no child takes another's pipes.
std::mutex criacao;

struct Criado {
  PROCESS_INFORMATION pi{};
  bool ok = false;
};

Criado criar(const std::vector<std::string>& argv, DWORD flags, HANDLE entrada, HANDLE saida, HANDLE erros) {
  Criado c;
  auto linha = largo(linha_de_comando_windows(argv));
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  const bool herda = entrada != nullptr;
  if (herda) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = entrada;
    si.StartupInfo.hStdOutput = saida;
    si.StartupInfo.hStdError = erros;
  }
  HANDLE lista[3] = {entrada, saida, erros};
  std::vector<char> atributos;
  SIZE_T tamanho = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
  atributos.resize(tamanho);
  auto* lista_atr = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(atributos.data());
  bool com_lista = herda && tamanho > 0 && ::InitializeProcThreadAttributeList(lista_atr, 1, 0, &tamanho) &&
                   ::UpdateProcThreadAttribute(lista_atr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, lista, sizeof lista,
                                               nullptr, nullptr);
  if (com_lista) {
    si.lpAttributeList = lista_atr;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  {
    std::lock_guard trava(criacao);
    c.ok = ::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, herda ? TRUE : FALSE, flags, nullptr, nullptr,
                            &si.StartupInfo, &c.pi) != 0;
  }
  if (com_lista) ::DeleteProcThreadAttributeList(lista_atr);
  return c;
}

}  // namespace

ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo) {
  return executar(argv, prazo, Encurtar{});
}

ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo,
                           const Encurtar& encurtar) {
  ResultadoProcesso r;
  if (argv.empty() || argv[0].empty()) return r;

  HANDLE saida_l = nullptr, saida_e = nullptr, erro_l = nullptr, erro_e = nullptr;
  if (!abrir_tubo(saida_l, saida_e)) return r;
  Leitor saida, erros;
  saida.tubo = saida_l;
  Alca saida_escrita(saida_e);
  if (!abrir_tubo(erro_l, erro_e)) return r;
  erros.tubo = erro_l;
  Alca erro_escrita(erro_e);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Alca nulo(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!nulo) return r;

  // A job holds the child and everything it starts, so the time limit ends them all.
  Alca trabalho(::CreateJobObjectW(nullptr, nullptr));
  auto criado = criar(argv, CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nulo.h, saida_e, erro_e);
  saida_escrita.fechar();
  erro_escrita.fechar();
  nulo.fechar();
  if (!criado.ok) return r;
  r.iniciou = true;
  Alca processo(criado.pi.hProcess), linha(criado.pi.hThread);
  bool no_trabalho = trabalho && ::AssignProcessToJobObject(trabalho.h, processo.h);
  ::ResumeThread(linha.h);
  saida.iniciar();
  erros.iniciar();

  auto limite = Relogio::now() + prazo;
  // With a caller that may end it early, its output is looked at every few milliseconds.
  constexpr long long OLHAR_MS = 10;
  bool acabou = false;
  std::size_t lidos = 0;
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    if (resta <= 0) break;
    auto espera = encurtar ? std::min(resta, OLHAR_MS) : resta;
    acabou = ::WaitForSingleObject(processo.h, static_cast<DWORD>(espera)) == WAIT_OBJECT_0;
    if (acabou || !encurtar) break;
    auto agora = saida.copia();
    if (agora.size() > lidos) {
      lidos = agora.size();
      if (auto mais = encurtar(agora)) limite = std::min(limite, Relogio::now() + *mais);
    }
  }
  // Past the limit nothing of the job survives: the child, or what it left holding our pipes.
  bool tubos_fechados = acabou && saida.esperar(limite) && erros.esperar(limite);
  if (!acabou || !tubos_fechados) {
    if (no_trabalho)
      ::TerminateJobObject(trabalho.h, 1);
    else
      ::TerminateProcess(processo.h, 1);
    ::WaitForSingleObject(processo.h, 5000);
  }
  r.expirou = !acabou;
  DWORD codigo = 0;
  if (acabou && ::GetExitCodeProcess(processo.h, &codigo)) r.codigo = static_cast<int>(codigo);
  saida.terminar();
  erros.terminar();
  r.saida = texto_de_console(saida.dados);
  r.erros = texto_de_console(erros.dados);
  return r;
}

}  // namespace oskel::plataforma
