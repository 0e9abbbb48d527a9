#include "core/base/avisos.hpp"

#include <iostream>
#include <mutex>
#include <set>

namespace oskel::avisos {

namespace {

struct Estado {
  std::mutex trava;
  Destino destino;
  std::set<std::string> ditos;
};

Estado& estado() {
  static Estado e;
  return e;
}

void entregar(Estado& e, const std::string& linha) {
  if (e.destino)
    e.destino(linha);
  else
    std::cerr << "Aviso: " << linha << "\n" << std::flush;
}

}  // namespace

void avisar(std::string_view linha) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  entregar(e, std::string(linha));
}

void avisar_uma_vez(std::string_view linha) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  if (e.ditos.insert(std::string(linha)).second) entregar(e, std::string(linha));
}

Destino definir_destino(Destino destino) {
  auto& e = estado();
  std::lock_guard lk(e.trava);
  std::swap(e.destino, destino);
  return destino;
}

}  // namespace oskel::avisos
