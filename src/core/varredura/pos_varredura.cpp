#include "core/varredura/pos_varredura.hpp"

#include "core/identificacao/classifier.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/base/ipv4.hpp"
#include "core/identificacao/nomeador.hpp"

namespace oskel::pos_varredura {

void classificar(Dispositivo& d) {
  auto c = classifier::classificar(d);
  d["tipo"] = c.tipo;
  d["confianca"] = c.confianca;
  d["motivos"] = c.motivos;
}

void definir_rede(Dispositivo& d) {
  if (!texto(d, "rede").empty()) return;
  auto ip = texto(d, "ip");
  auto rede = ipv4::rede24(ip);
  d["rede"] = !rede.empty() ? rede : (!ip.empty() ? ip : std::string("—"));
}

std::vector<Dispositivo> preparar(std::vector<Dispositivo>& dispositivos, bool nome_automatico) {
  for (auto& d : dispositivos)
    if (d.is_object()) classificar(d);
  devices_db::aplicar(dispositivos);
  std::vector<Dispositivo> nomeados;
  if (nome_automatico) nomeados = nomeador::aplicar(dispositivos, /*sobrescrever=*/false);
  for (auto& d : dispositivos)
    if (d.is_object()) definir_rede(d);
  return nomeados;
}

}  // namespace oskel::pos_varredura
