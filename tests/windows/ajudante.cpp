// A child program for the Windows process tests:
//   args ...        prints each argument as it arrived, followed by "|"
//   grande          3,000,000 bytes on standard output, then "fim" on standard error
//   codigo N        exits with N after "ola" on output and "falhou" on error
//   dormir MS       sleeps
//   neto            starts "dormir 30000" as its own child, prints its id and waits for it
//   mutex NOME      exits 0 when it could hold the single-instance name, 1 otherwise
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "plataforma/plataforma.hpp"

using namespace oskel::plataforma;

int main(int argc, char** argv) {
  iniciar_processo();
  auto args = argumentos_do_processo(argc, argv);
  if (args.empty()) return 100;
  const auto& modo = args[0];
  if (modo == "args") {
    for (std::size_t i = 1; i < args.size(); ++i) std::cout << args[i] << "|";
    return 0;
  }
  if (modo == "grande") {
    std::string bloco(1000, 'x');
    for (int i = 0; i < 3000; ++i) std::cout << bloco;
    std::cout.flush();
    std::cerr << "fim";
    return 0;
  }
  if (modo == "codigo" && args.size() > 1) {
    std::cout << "ola\n";
    std::cerr << "falhou\n";
    return std::atoi(args[1].c_str());
  }
  if (modo == "dormir" && args.size() > 1) {
    ::Sleep(static_cast<DWORD>(std::atoi(args[1].c_str())));
    return 0;
  }
  if (modo == "neto") {
    std::wstring linha = L"\"" + executavel().wstring() + L"\" dormir 30000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
      return 101;
    std::cout << pi.dwProcessId << std::endl;
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    return 0;
  }
  if (modo == "mutex" && args.size() > 1) return segurar_instancia_unica(args[1], {}) == EstadoTrava::obtida ? 0 : 1;
  return 100;
}
