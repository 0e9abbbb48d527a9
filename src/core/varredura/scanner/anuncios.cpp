#include "core/varredura/scanner/anuncios.hpp"

#include "core/base/ipv4.hpp"
#include "core/varredura/oui_db.hpp"

namespace oskel::scanner::detalhe {

namespace {

bool fora(const std::string& ip, const std::function<bool(std::uint32_t)>& no_alvo) {
  auto v = ipv4::ler(ip);
  return v && !no_alvo(*v);
}

}  // namespace

fingerprint::Achados achados_de_fabricante(const Dispositivo& d, const ponte::Multicast& mc) {
  const Json* r = fingerprint::resposta_do_registro(d, mc.fabricantes);
  return r ? fingerprint::achados_fabricante(*r) : fingerprint::Achados{};
}

std::vector<Json> fora_da_faixa(const ponte::Multicast& mc, const std::function<bool(std::uint32_t)>& no_alvo) {
  std::vector<Json> lista;
  for (const auto& r : mc.fabricantes)
    if (fora(texto(r, "ip"), no_alvo)) fingerprint::juntar_fora_da_faixa(lista, r);
  for (const auto& [ip, onvif] : mc.onvif)
    if (fora(ip, no_alvo))
      fingerprint::juntar_fora_da_faixa(lista, {{"ip", ip},
                                                {"modelo", texto(onvif, "hardware")},
                                                {"fabricante", texto(onvif, "nome")},
                                                {"protocolo", std::string(fingerprint::PROTOCOLO_ONVIF)}});
  for (const auto& [ip, ssdp] : mc.ssdp)
    if (fora(ip, no_alvo))
      fingerprint::juntar_fora_da_faixa(lista, {{"ip", ip}, {"protocolo", std::string(fingerprint::PROTOCOLO_SSDP)}});
  for (auto& f : lista)
    if (texto(f, "fabricante").empty() && !texto(f, "mac").empty())
      f["fabricante"] = oui_db::fabricante(texto(f, "mac")).first;
  fingerprint::ordenar_fora_da_faixa(lista);
  return lista;
}

}  // namespace oskel::scanner::detalhe
