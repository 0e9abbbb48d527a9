#pragma once
// A device list written as a JSON array, for tests that read better with the records inline.
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::teste {

inline std::vector<Dispositivo> lista_json(const char* json) {
  std::vector<Dispositivo> r;
  for (auto& d : Json::parse(json)) r.push_back(d);
  return r;
}

}  // namespace oskel::teste
