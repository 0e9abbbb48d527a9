#include "core/varredura/pos_varredura.hpp"

#include "core/conhecimento/devices_db.hpp"
#include "core/base/ipv4.hpp"
#include "core/identificacao/evidencias.hpp"
#include "core/identificacao/nomeador.hpp"
#include "core/varredura/oui_db.hpp"

namespace oskel::pos_varredura {

void classificar(Dispositivo& d) {
  auto c = evidencias::classificar(d);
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

namespace {

template <class Nomear>
void finalizar(std::vector<Dispositivo>& dispositivos, Nomear nomear) {
  evidencias::marcar_este_computador(dispositivos);
  for (auto& d : dispositivos)
    if (d.is_object() && flag(d, "este_computador") && !texto(d, "mac").empty() &&
        texto(d, "fabricante") == oui_db::NOME_DESCONHECIDO) {
      // Its MAC came from the interface just now: the maker follows it.
      auto [fabricante, categoria] = oui_db::fabricante(texto(d, "mac"));
      d["fabricante"] = fabricante;
      d["categoria_oui"] = categoria;
      d["mac_aleatorio"] = oui_db::eh_mac_aleatorio(texto(d, "mac"));
    }
  for (auto& d : dispositivos)
    if (d.is_object()) {
      evidencias::concluir_modelo(d);
      classificar(d);
    }
  devices_db::aplicar(dispositivos);
  nomear();
  for (auto& d : dispositivos)
    if (d.is_object()) definir_rede(d);
}

}  // namespace

std::vector<Dispositivo> preparar(std::vector<Dispositivo>& dispositivos, bool nome_automatico) {
  std::vector<Dispositivo> nomeados;
  finalizar(dispositivos, [&] {
    if (nome_automatico) nomeados = nomeador::aplicar(dispositivos, /*sobrescrever=*/false);
  });
  return nomeados;
}

std::string preparar_com_resumo(std::vector<Dispositivo>& dispositivos) {
  nomeador::Contagem c;
  finalizar(dispositivos, [&] { c = nomeador::aplicar_contando(dispositivos, /*sobrescrever=*/false); });
  return nomeador::resumo(c);
}

}  // namespace oskel::pos_varredura
