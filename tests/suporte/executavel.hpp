#pragma once
// The real executable in a folder of its own, run with a clean environment whose home is also
// in that folder, so nothing of the machine or of the build folder is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {

class Executavel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp.caminho() / "programa");
    std::filesystem::create_directories(tmp.caminho() / "casa");
    exe = tmp.caminho() / "programa" / "oskel-scanner";
    std::filesystem::copy_file(OSKEL_EXECUTAVEL, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    // The resources beside it, as an installed copy has them.
    std::filesystem::create_directory_symlink(std::filesystem::path(OSKEL_FONTE) / "data", programa() / "data");
  }

  plataforma::ResultadoProcesso rodar(const std::vector<std::string>& args,
                                      std::chrono::milliseconds prazo = std::chrono::seconds(20)) {
    // The system's service goes to a folder standing for "/": no test installs a real one.
    std::vector<std::string> argv = prefixo;
    std::vector<std::string> base{"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (tmp.caminho() / "casa").string(),
                                  "OSKEL_RAIZ_SISTEMA=" + (tmp.caminho() / "raiz").string()};
    argv.insert(argv.end(), base.begin(), base.end());
    argv.insert(argv.end(), ambiente.begin(), ambiente.end());
    argv.push_back(exe.string());
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = plataforma::executar(argv, prazo);
    EXPECT_TRUE(r.iniciou);
    EXPECT_FALSE(r.expirou);
    return r;
  }

  std::filesystem::path programa() const { return exe.parent_path(); }

  PastaTemporaria tmp;
  std::filesystem::path exe;
  std::vector<std::string> ambiente;  // further NAME=value pairs for every run
  std::vector<std::string> prefixo;   // a command the program runs under (e.g. setpriv)
};

}  // namespace oskel::teste
