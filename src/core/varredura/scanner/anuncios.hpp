#pragma once
// What the scan driver makes of the multicast answers: the vendor discovery findings for a
// record, and the units that answered from outside the scanned range.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/varredura/scanner/ponte_identificacao.hpp"

namespace oskel::scanner::detalhe {

// The findings of the vendor discovery answer that belongs to the record (by MAC, then by
// address); none when no answer does.
fingerprint::Achados achados_de_fabricante(const Dispositivo& d, const ponte::Multicast& mc);

// Every unit that answered a multicast question with an address outside the target (SADP and
// DHDiscover by the address they announce, ONVIF and SSDP by the address they answered
// from), one entry per unit (by MAC, then address), in address order. The vendor is the
// protocol's, else the vendor base's for the MAC.
std::vector<Json> fora_da_faixa(const ponte::Multicast& mc, const std::function<bool(std::uint32_t)>& no_alvo);

}  // namespace oskel::scanner::detalhe
