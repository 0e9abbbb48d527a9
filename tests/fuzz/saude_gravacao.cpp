// A recorder's IP channels: the Dahua remote devices, camera list, states and titles (key=value
// answers split at 0x1E), and Hikvision's input-proxy channels and status (XML, the two split
// likewise); then crossed with a small scan. No password of the answers reaches a channel.
#include "comum.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "core/saude/gravacao.hpp"

using namespace oskel;

namespace {
void conferir(const std::vector<gravacao::Canal>& canais) {
  OSKEL_PROMETE(canais.size() <= gravacao::CANAIS_MAXIMOS);
  for (const auto& c : canais) {
    OSKEL_PROMETE(c.canal >= 1);
    OSKEL_PROMETE(c.porta >= 0 && c.porta <= 65535);
    OSKEL_PROMETE(c.mac.empty() || c.mac.size() == 12);
    for (const auto* t : {&c.titulo, &c.protocolo, &c.serial, &c.modelo, &c.estado}) fuzz::promete_curto(*t, 64);
  }
  std::vector<Dispositivo> scan = {{{"ip", "10.0.0.11"}, {"tipo", "Câmera IP"}, {"mac", "001A3F1E0011"}},
                                   {{"ip", "10.0.0.2"}, {"tipo", "NVR"}, {"apelido", "NVR"}}};
  gravacao::Gravador g{1, "NVR (10.0.0.2)", "intelbras", "ok", canais};
  auto r = gravacao::cruzar({g}, scan, [](std::string_view ip) { return ip.substr(0, 7) == "10.0.0."; });
  for (const auto& a : r.achados) {
    OSKEL_PROMETE(a.indice < scan.size());
    fuzz::promete_utf8(a.texto);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto entrada = fuzz::como_texto(dados, n);
  auto p = fuzz::partes(entrada, 4);
  p.resize(4);
  using intelbras::detalhe::kv;
  auto utf8 = [](std::string_view s) { return texto_util::utf8_valido(s); };
  conferir(gravacao::ler_dahua(kv(utf8(p[0])), kv(utf8(p[1])), kv(utf8(p[2])), kv(utf8(p[3]))));
  auto x = fuzz::partes(entrada, 2);
  x.resize(2);
  conferir(gravacao::ler_isapi(x[0], x[1]));
  return 0;
}
