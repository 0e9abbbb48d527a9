#pragma once
// The site's project kept up to date with nobody at the screen: the same full scan as the
// window's scan tab over the site's networks, classified and named, merged into the
// project. Later inventories add new devices and refresh what a scan knows (address,
// model, ports) but never erase what the technician typed; a device no longer found stays,
// marked offline.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agente/sync_hub.hpp"
#include "core/analise/juncao.hpp"
#include "core/base/dispositivo.hpp"
#include "core/varredura/scanner.hpp"

namespace oskel::inventario {

// Fields a scan never overwrites once they hold a value.
inline constexpr const auto& MANUAIS = juncao::MANUAIS;
// The quick list followed by 1900, 5060, 5357, 8899, 8000, 37777, 34567 and 554, each once.
const std::vector<int>& portas();

using Log = sync_hub::Log;

// An inventory that could not finish; the message is ready for the log.
class ErroInventario : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The configured networks, else this computer's own /24.
std::string redes_alvo(const Json& cfg);

struct Varredura {
  std::vector<Dispositivo> dispositivos;
  std::vector<Conflito> conflitos;
};
// Scans, classifies, applies the identification store and names automatically. Throws
// alvos::ErroAlvo for a target that cannot be read.
Varredura varrer(const std::string& alvo, scanner::Cancelar cancelar = {}, Log log = {});

// The project's devices merged with a scan (juncao::mesclar): in their order, then the new
// ones in scan order; records the scan only remembered from the history (offline) are no
// sighting. Only devices at addresses the scan looked at (`olhado`; all without it) are
// marked offline when it missed them.
std::vector<Dispositivo> mesclar(std::vector<Dispositivo> antigos, const std::vector<Dispositivo>& novos,
                                 const juncao::Olhado& olhado = {});

// The whole inventory of project `nome` with the agent configuration `cfg`: scan, merge,
// save; returns the project read back from disk. Scan and save failures are thrown, and a
// cancelled scan saves nothing (ErroInventario).
Json atualizar_projeto(std::string_view nome, const Json& cfg, scanner::Cancelar cancelar = {}, Log log = {});

}  // namespace oskel::inventario
