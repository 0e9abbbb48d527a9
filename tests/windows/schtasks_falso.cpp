// A stand-in for schtasks.exe, copied next to a copy of oskel-scanner.exe (a program finds
// its own folder's executables first). It keeps the task in its own folder, so a test can
// read what the program asked for:
//   chamadas.txt   one line per call, the arguments joined by " | "
//   tarefa.xml     the bytes of the /XML file given to /Create (deleted by /Delete)
//   recusar.txt    when present, /Create fails with its text on standard error, exit 1
// /Query answers 0 only while tarefa.xml exists, as the real one does for a missing task.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "plataforma/plataforma.hpp"

using namespace oskel::plataforma;
namespace fs = std::filesystem;

namespace {

std::string opcao(const std::vector<std::string>& args, const std::string& nome) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (_stricmp(args[i].c_str(), nome.c_str()) == 0) return args[i + 1];
  return {};
}

bool tem(const std::vector<std::string>& args, const std::string& nome) {
  for (const auto& a : args)
    if (_stricmp(a.c_str(), nome.c_str()) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  iniciar_processo();
  auto args = argumentos_do_processo(argc, argv);
  const fs::path pasta = executavel().parent_path();
  {
    std::ofstream log(pasta / "chamadas.txt", std::ios::app | std::ios::binary);
    for (std::size_t i = 0; i < args.size(); ++i) log << (i ? " | " : "") << args[i];
    log << "\n";
  }
  const fs::path tarefa = pasta / "tarefa.xml";
  std::error_code ec;
  if (tem(args, "/Create")) {
    if (fs::exists(pasta / "recusar.txt")) {
      std::ifstream r(pasta / "recusar.txt");
      std::stringstream s;
      s << r.rdbuf();
      std::cerr << s.str();
      return 1;
    }
    fs::copy_file(caminho_utf8(opcao(args, "/XML")), tarefa, fs::copy_options::overwrite_existing, ec);
    return ec ? 2 : 0;
  }
  if (tem(args, "/Query") || tem(args, "/Run") || tem(args, "/End")) return fs::exists(tarefa) ? 0 : 1;
  if (tem(args, "/Delete")) return fs::remove(tarefa, ec) ? 0 : 1;
  return 3;
}
