#include "core/base/dispositivo.hpp"

#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"

namespace oskel::dispositivo {

Json para_arquivo(const Dispositivo& d) {
  Json r = Json::object();
  if (!d.is_object()) return r;
  for (auto campo : CAMPOS_PERSISTIDOS) {
    auto it = d.find(campo);
    if (it == d.end() || it->is_null()) continue;
    r[std::string(campo)] = *it;
  }
  return r;
}

Dispositivo de_arquivo(const Json& j) {
  Dispositivo d = j.is_object() ? j : Json::object();
  if (!d.contains("portas") || !d["portas"].is_array()) d["portas"] = Json::array();
  for (const char* campo : {"apelido", "local", "grupo"})
    if (!d.contains(campo) || !d[campo].is_string()) d[campo] = "";
  return d;
}

std::string chave_historico(const Dispositivo& d) {
  auto mac = texto_util::maiusculas(texto(d, "mac"));
  if (!mac.empty()) return mac;
  return "IP:" + texto(d, "ip");
}

std::string chave_grupo(const Dispositivo& d) {
  auto mac = texto_util::substituir_todos(texto_util::substituir_todos(texto(d, "mac"), ":", ""), "-", "");
  mac = texto_util::maiusculas(mac);
  if (!mac.empty()) return mac;
  return texto(d, "ip");
}

std::string rede_do(const Dispositivo& d) {
  if (auto rede = texto(d, "rede"); !rede.empty()) return rede;
  auto ip = texto(d, "ip");
  if (auto rede = ipv4::rede24(ip); !rede.empty()) return rede;
  return ip.empty() ? "—" : ip;
}

}  // namespace oskel::dispositivo
