#pragma once
// A site of n devices as a scan and the technician leave it: cameras, recorders, network gear
// and computers, some new, some offline, some with a login, names with accents and with the
// characters that markup uses. Shared by the report's tests and benchmark.
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::teste {

inline std::vector<Dispositivo> amostra_site(int n, int redes = 1) {
  struct Modelo {
    const char* tipo;
    const char* fabricante;
    const char* modelo;
    std::vector<int> portas;
  };
  const std::vector<Modelo> modelos = {
      {"Câmera IP", "Intelbras", "VIP 3230 B", {80, 554, 8000}},
      {"Câmera IP", "Hikvision", "DS-2CD1023", {80, 443, 554}},
      {"NVR", "Intelbras", "NVD 1416", {80, 554, 37777}},
      {"Roteador", "TP-Link", "Archer C6", {53, 80, 443}},
      {"Computador Windows", "Dell", "", {135, 139, 445, 3389}},
      {"Terminal Facial", "Control iD", "iDFace", {80, 443}},
      {"Switch gerenciável", "D-Link", "DGS-1210", {22, 23, 80}},
  };
  std::vector<Dispositivo> r;
  for (int k = 0; k < n; ++k) {
    const auto& m = modelos[k % modelos.size()];
    int rede = k % redes;
    int host = 2 + (k / redes) % 250;
    int terceiro = 1 + rede + 10 * ((k / redes) / 250);
    char mac[16];
    std::snprintf(mac, sizeof mac, "A41437%06X", k + 1);
    Dispositivo d = {{"ip", "192.168." + std::to_string(terceiro) + "." + std::to_string(host)},
                     {"mac", mac},
                     {"fabricante", m.fabricante},
                     {"tipo", m.tipo},
                     {"confianca", 60 + k % 40},
                     {"modelo", m.modelo},
                     {"nome", "host-" + std::to_string(k)},
                     {"apelido", k % 5 == 0 ? "Câmera portão <b>" + std::to_string(k) + "</b> & 'saída'" : ""},
                     {"local", k % 3 == 0 ? "Recepção — térreo" : ""},
                     {"portas", m.portas}};
    if (k % 11 == 4) {
      d["offline"] = true;
      d["visto_por_ultimo"] = "05/03/2025 14:07";
    }
    if (k % 13 == 6) d["novo"] = true;
    if (k % 4 == 1) {
      d["usuario"] = "admin";
      d["senha"] = "s3nh@#" + std::to_string(k);
    }
    r.push_back(std::move(d));
  }
  return r;
}

}  // namespace oskel::teste
