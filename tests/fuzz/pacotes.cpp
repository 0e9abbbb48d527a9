// What the scan engine takes off the wire itself: ARP packets (the raw listener) and ICMP
// echo replies, with and without the IP header.
#include "comum.hpp"
#include "plataforma/plataforma.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto pacote = fuzz::como_texto(dados, n);
  if (auto arp = plataforma::ler_arp(pacote)) {
    OSKEL_PROMETE(arp->mac_origem.size() == 12);
    OSKEL_PROMETE(arp->mac_origem.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  }
  for (bool com_ip : {false, true})
    if (auto eco = plataforma::ler_eco(pacote, com_ip)) {
      OSKEL_PROMETE(eco->tipo == 0 || eco->tipo == 8);
      OSKEL_PROMETE(eco->dados.size() < n);
      if (!com_ip) OSKEL_PROMETE(eco->origem == 0);
    }
  // What we send reads back as sent.
  if (n >= 4) {
    std::uint16_t id = dados[0] << 8 | dados[1], seq = dados[2] << 8 | dados[3];
    auto eco = plataforma::ler_eco(plataforma::montar_pedido_eco(id, seq, pacote.substr(4)), false);
    OSKEL_PROMETE(eco && eco->tipo == 8 && eco->identificador == id && eco->sequencia == seq);
    OSKEL_PROMETE(eco->dados == pacote.substr(4));
  }
  return 0;
}
