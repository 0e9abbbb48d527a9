#pragma once
// What comes after the identification rules: the model and the kind of a device from every
// answer it gave (the record's `evidencias`, kept by the identification techniques), and the
// computer the scan runs on. The rules' own results stay: a model a rule knows is never
// replaced, and a confident type of the classifier is kept.
//
// Model: every source that names one is a candidate — the rules' value, what the techniques
// beyond them found, the UPnP modelName and modelNumber, an HNAP ModelName, the mDNS TXT model
// keys, a vendor CGI answer, and the product code (codigo_produto) in titles, realms, Server
// headers, greetings and friendly names. A specific product code from the device's own
// answers beats a generic software string; sources that agree add up. The choice goes into
// `modelo` (its technique into `origem_ident`) when the record had none or had a string that
// names no product; the best other value into `modelo_alternativo`, with its technique too.
//
// Kind: where the classifier is weak or tied, the clues the classifier does not read decide —
// the model's family, the UPnP device type, the mDNS services, HNAP, words in titles and
// realms, the makers the answers name —, with the vendor's category as the weakest; the
// reasons are listed as the classifier lists them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/identificacao/classifier.hpp"

namespace oskel::evidencias {

// Chooses the model and its runner-up, in place.
void concluir_modelo(Dispositivo& d);

// A technique as the technician reads it ("título da página", "descrição UPnP"…).
std::string nome_da_tecnica(std::string_view tecnica);
// The model's choice as the details window shows it, one line each: where the model was read
// ("Modelo lido em: título da página") and the runner-up ("Outra leitura do modelo: RouterOS
// (descrição UPnP)"); empty text when there is neither.
std::string texto_da_escolha(const Dispositivo& d);

// The classifier's type, confidence and reasons, decided by the other clues where it is weak.
classifier::Classificacao classificar(const Dispositivo& d);

// The computer running the scan: the record whose address is one of `enderecos` (this
// machine's IPv4 addresses) is marked `este_computador`, with the machine's own name in `nome`
// when it has one, and its kind (this system's) as `tipo`, certain; a record without MAC takes
// the one `macs` gives for its address (the scan never hears its own), so a name the
// technician types for it is kept like any other. Returns whether it found it.
bool marcar_este_computador(std::vector<Dispositivo>& dispositivos, const std::vector<std::string>& enderecos,
                            const std::string& nome_da_maquina,
                            const std::map<std::string, std::string>& macs = {});
// The same with this machine's addresses and name.
bool marcar_este_computador(std::vector<Dispositivo>& dispositivos);
inline constexpr const char* MOTIVO_ESTE_COMPUTADOR = "Este computador (o que fez a varredura)";

namespace detalhe {

// One source's model, with how much it is worth.
struct Candidato {
  std::string valor;
  std::string tecnica;  // "regras" for the rules' own value
  int forca = 0;        // 0: names no product
};
std::vector<Candidato> candidatos_modelo(const Dispositivo& d);

// One clue of the kind: its type, its weight and its reason.
struct Pista {
  std::string tipo;
  int pontos = 0;
  std::string motivo;
};
std::vector<Pista> pistas_de_tipo(const Dispositivo& d);
// The type a model's family says (DCS- cameras, DS2xx NAS, FRITZ!Box routers…), or empty text.
std::string tipo_da_familia(const std::string& modelo);

}  // namespace detalhe

}  // namespace oskel::evidencias
