#pragma once
// A data folder of its own for each test of the agent's modules, with the secret store's
// log lines kept for the test to look at.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/agente/segredo.hpp"
#include "core/base/paths.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {

class DadosAgente : public ::testing::Test {
 protected:
  void SetUp() override {
    usar_pasta(tmp.caminho() / "dados");
    segredo::definir_log([this](const std::string& linha) {
      std::lock_guard lk(trava_log);
      log_segredo.push_back(linha);
    });
  }
  void TearDown() override {
    segredo::definir_log({});
    plataforma::detalhe::fixar_id_maquina(std::nullopt);
    devices_db::detalhe::usar_arquivo({});
  }
  // Moves the test to another data folder (another computer, for the secret store).
  void usar_pasta(const std::filesystem::path& pasta) {
    std::filesystem::create_directories(pasta);
    paths::fixar_pasta_dados(pasta);
    devices_db::detalhe::usar_arquivo(pasta / "dispositivos.json");
  }
  std::vector<std::string> linhas_segredo() {
    std::lock_guard lk(trava_log);
    return log_segredo;
  }

  PastaTemporaria tmp;
  std::mutex trava_log;
  std::vector<std::string> log_segredo;
};

}  // namespace oskel::teste
