#pragma once
// The real executable for command-line tests: a copy in a folder of its own, run with a
// clean environment whose home is also in that folder, so nothing of the machine or of
// the build folder is touched (the copy runs in portable mode: its data stay beside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {

class Executavel : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(tmp.caminho() / "programa");
    fs::create_directories(tmp.caminho() / "casa");
    exe = tmp.caminho() / "programa" / "oskel-scanner";
    fs::copy_file(OSKEL_EXECUTAVEL, exe);
    fs::permissions(exe, fs::perms::owner_all);
  }

  plataforma::ResultadoProcesso rodar(const std::vector<std::string>& args,
                                      std::chrono::milliseconds prazo = std::chrono::seconds(20)) {
    std::vector<std::string> argv{"env", "-i", "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                                  "HOME=" + (tmp.caminho() / "casa").string(), exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = plataforma::executar(argv, prazo);
    EXPECT_TRUE(r.iniciou);
    EXPECT_FALSE(r.expirou);
    return r;
  }

  PastaTemporaria tmp;
  std::filesystem::path exe;
};

}  // namespace oskel::teste
