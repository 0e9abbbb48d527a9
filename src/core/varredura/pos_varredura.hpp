#pragma once
// What every driver does with a scan's records before showing or storing them: classify,
// apply the technician's stored data by MAC, name the unnamed automatically, and give
// each device its network. The window's scan tab, the agent's inventory and the command
// line all go through here, so a scan reads the same everywhere.
#include <string>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::pos_varredura {

// Sets `tipo`, `confianca` and `motivos` from the classifier, decided by the clues beyond it
// where it is weak (evidencias::classificar).
void classificar(Dispositivo& d);

// A device without `rede` gets its /24 ("a.b.c.0/24"), else its address, else "—".
void definir_rede(Dispositivo& d);

// The whole finishing, in place and in this order: the computer running the scan marked, the
// model chosen among its sources (evidencias::concluir_modelo), classify, identification
// store, automatic naming (when `nome_automatico`; never over a name), networks. Returns the
// records the automatic naming changed (for its summary line).
std::vector<Dispositivo> preparar(std::vector<Dispositivo>& dispositivos, bool nome_automatico = true);
// The same finishing, naming included, giving only the naming's summary line (the command
// line's: it keeps no list of the names beside a /16's records).
std::string preparar_com_resumo(std::vector<Dispositivo>& dispositivos);

}  // namespace oskel::pos_varredura
