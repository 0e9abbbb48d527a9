#pragma once
// The warnings given while one lives, kept for the test instead of going to standard error.
#include <mutex>
#include <string>
#include <vector>

#include "core/base/avisos.hpp"

namespace oskel::teste {

class AvisosCapturados {
 public:
  AvisosCapturados() {
    anterior_ = avisos::definir_destino([this](const std::string& linha) {
      std::lock_guard lk(trava_);
      linhas_.push_back(linha);
    });
  }
  ~AvisosCapturados() { avisos::definir_destino(anterior_); }
  AvisosCapturados(const AvisosCapturados&) = delete;
  AvisosCapturados& operator=(const AvisosCapturados&) = delete;

  std::vector<std::string> linhas() {
    std::lock_guard lk(trava_);
    return linhas_;
  }

 private:
  std::mutex trava_;
  std::vector<std::string> linhas_;
  avisos::Destino anterior_;
};

}  // namespace oskel::teste
