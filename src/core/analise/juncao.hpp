#pragma once
// A scan joined to a list already known (the list on screen, a project the agent keeps up to
// date): devices are matched by key (MAC, else address), refreshed with what the scan saw,
// keep what the technician typed (names, places, logins, group), new ones are added, and
// only the devices the scan looked at and did not find are marked offline. A scan of part of
// the site therefore says nothing of the rest, and the comparison with the project covers
// only what it looked at.
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/analise/comparador.hpp"
#include "core/base/dispositivo.hpp"

namespace oskel::juncao {

// Fields a scan never overwrites once they hold a value: the technician's.
inline constexpr std::array<std::string_view, 9> MANUAIS = {
    "apelido", "local", "usuario", "senha", "grupo", "obs_disp", "modelo_manual", "tipo_manual", "ip_definido_manual"};
// What a scan says of the moment it ran: a device the scan saw takes these from it, even
// empty, so an address conflict or a latency never outlives the scan that found it.
inline constexpr std::array<std::string_view, 10> DA_VARREDURA = {
    "macs_extras", "latencia_ms",        "vivo",          "novo", "visto_primeira_vez", "dhcp_suspeito", "ip_anterior",
    "motivos",     "apelido_automatico", "apelido_origem"};

// Whether the scan looked at an address (its target holds it).
using Olhado = std::function<bool(std::string_view ip)>;
// The addresses of a target text (alvos::interpretar); throws alvos::ErroAlvo.
Olhado olhado_por(std::string_view alvo);

// The known devices in their order (a key shared by two keeps the later one at the first's
// place), refreshed by the scan's records, then the new ones in scan order. A record the scan
// only remembered (`offline`, from the history) is no sighting: it refreshes nothing. A known
// device the scan did not find is marked offline when the scan looked at its address (always,
// without `olhado`); the others stay as they were. An automatic name (`apelido_automatico`)
// is no typed name: the scan's name replaces it.
std::vector<Dispositivo> mesclar(std::vector<Dispositivo> antigos, const std::vector<Dispositivo>& novos,
                                 const Olhado& olhado = {});

// The known conflicts about addresses the scan did not look at, then the scan's own.
std::vector<Conflito> mesclar_conflitos(const std::vector<Conflito>& antigos, const std::vector<Conflito>& novos,
                                        const Olhado& olhado);

struct Comparacao {
  comparador::Resultado resultado;
  int transferidos = 0;  // names and places carried to replacements
};
// The comparison of the project as opened (`base`) with the merged list, over what the scan
// looked at: the records at its addresses and those of the keys it found, on both sides. The
// DHCP marks and the carried names land in `lista`.
Comparacao comparar_olhados(const std::vector<Dispositivo>& base, std::vector<Dispositivo>& lista,
                            const std::vector<Dispositivo>& novos, const Olhado& olhado);

}  // namespace oskel::juncao
