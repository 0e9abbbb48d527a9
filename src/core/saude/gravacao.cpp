/*
 * Turns recorder answers into channel lists and crosses those lists with the devices found on the
 * network, producing findings and a map of which channels record which device. Two readers, one
 * for key=value maps and one for XML, fill the same Canal record, in which an empty field means
 * "not known" and is not held against a channel later. The crossing indexes devices by address,
 * MAC and serial, then runs three passes: channels, channels held back for a match by title, and
 * finally cameras. Each later pass uses what the earlier ones recorded, so their order matters.
 * Nothing is kept between calls.
 */
#include "core/saude/gravacao.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/monitoramento/identificacao_autenticada.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "core/saude/xml_simples.hpp"

namespace oskel::gravacao {

namespace {

constexpr std::size_t TEXTO_MAXIMO = 64;
// Longer answers are cut rather than refused, so the channels before the cut can still be read.
constexpr std::size_t XML_MAXIMO = 512 * 1024;

// Text sent by a recorder ends up inside the sentences of findings, so titles, models, serials,
// protocols and state words pass through here before they are stored.
std::string limpo(std::string_view s) { return fingerprint::detalhe::limpar_campo(s, TEXTO_MAXIMO); }

// Gives a number when the whole trimmed text is one: "12" gives 12, while an empty text, "12a" or
// a value too large for long long gives nullopt.
std::optional<long long> numero(std::string_view s) {
  long long v = 0;
  auto t = texto_util::aparar(s);
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character that is not a digit without reporting an error, so the
  // end must be compared too.
  if (ec != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return v;
}

// The address is kept as text because cruzar looks it up by string among the devices' "ip" fields.
// Anything that ipv4::ler refuses becomes empty, which means "no address".
std::string ip_valido(std::string_view s) {
  auto t = texto_util::aparar(s);
  return ipv4::ler(t) ? t : std::string();
}

// 0 stands for "not known", which lets preencher try a later source. 65535 is accepted; 65536, 0
// and negative numbers give 0.
int porta_valida(std::string_view s) {
  auto n = numero(s);
  return n && *n > 0 && *n <= 65535 ? static_cast<int>(*n) : 0;
}

// A missing key reads the same as an empty value, so callers need a single emptiness test.
std::string valor(const std::map<std::string, std::string>& m, const std::string& chave) {
  auto it = m.find(chave);
  return it == m.end() ? std::string() : it->second;
}

// An absent "Enable" reads as empty and is not "false", so an entry is dropped when the recorder
// says so explicitly and kept when it says nothing.
bool falso(std::string_view s) { return texto_util::minusculas(texto_util::aparar(s)) == "false"; }

// Three outcomes: a word outside both lists gives nullopt, and cruzar then raises no disconnection
// finding from it.
std::optional<bool> conexao(std::string_view palavra) {
  auto p = texto_util::minusculas(texto_util::aparar(palavra));
  if (p == "connected" || p == "connect" || p == "true" || p == "online") return true;
  if (p == "unconnected" || p == "disconnected" || p == "unconnect" || p == "false" || p == "offline" ||
      p == "connectfailed" || p == "notconnect")
    return false;
  return std::nullopt;
}

// The trailing number of a remote device's id ("uuid:System_CONFIG_NETCAMERA_INFO_3" gives 3).
std::optional<long long> numero_final(std::string_view id) {
  std::size_t i = id.size();
  while (i > 0 && id[i - 1] >= '0' && id[i - 1] <= '9') --i;
  // At most 6 digits are accepted, so the value stays at or below 999999 and the +1 and the
  // narrowing to int in ler_dahua cannot overflow.
  if (i == id.size() || id.size() - i > 6) return std::nullopt;
  return numero(id.substr(i));
}

// Writes just the fields that are still empty, so the source read first wins and later ones fill
// gaps. The prefix adapts the keys: "" reads "Address", "DeviceInfo." reads "DeviceInfo.Address".
void preencher(Canal& c, const std::map<std::string, std::string>& campos, std::string_view prefixo) {
  auto v = [&](std::string_view campo) { return valor(campos, std::string(prefixo) + std::string(campo)); };
  if (c.ip.empty()) c.ip = ip_valido(v("Address"));
  if (!c.porta) c.porta = porta_valida(v("Port"));
  if (c.protocolo.empty()) c.protocolo = limpo(v("ProtocolType"));
  if (c.mac.empty()) c.mac = mac_utils::limpar(v("Mac"));
  if (c.serial.empty()) c.serial = limpo(v("SerialNo"));
  if (c.modelo.empty()) c.modelo = limpo(v("DeviceType"));
  // The name of the first video input is preferred; the device's own name is used when that leaves
  // the title empty.
  if (c.titulo.empty()) c.titulo = limpo(v("VideoInputs[0].Name"));
  if (c.titulo.empty()) c.titulo = limpo(v("Name"));
}

// The leading space lets callers append the result directly after the channel number, with or
// without a title.
std::string titulo_exibido(const Canal& c) { return c.titulo.empty() ? std::string() : " (" + c.titulo + ")"; }

// Joins whatever is known of maker, type and MAC, skipping empty and unknown values, so a finding
// can say what now answers at an address.
std::string descricao(const Dispositivo& d) {
  std::vector<std::string> partes;
  for (auto campo : {"fabricante", "tipo"})
    if (auto t = texto(d, campo); !t.empty() && t != classifier::DESCONHECIDO) partes.push_back(t);
  if (auto mac = mac_utils::formatos(texto(d, "mac")); mac.is_object() && mac.contains("colon"))
    partes.push_back("MAC " + texto(mac, "colon"));
  return partes.empty() ? std::string("não identificado") : texto_util::juntar(partes, ", ");
}

std::string familia_do_dispositivo(const Dispositivo& d) { return identificacao_autenticada::familia(d); }

}  // namespace

namespace detalhe {

bool mesmo_nome(std::string_view a, std::string_view b) {
  // Both names are reduced the same way before comparing: "Câmera-01" and "camera 01" both become
  // "camera01". Two names made of separators alone would also match, so callers check for empty
  // names first.
  auto normal = [](std::string_view s) {
    std::string r;
    for (char c : texto_util::sem_acentos(texto_util::minusculas_utf8(s)))
      if (c != ' ' && c != '-' && c != '_' && c != '.') r += c;
    return r;
  };
  return normal(a) == normal(b);
}

std::string familia_do_canal(const Canal& c) {
  auto p = texto_util::minusculas(c.protocolo + " " + c.modelo);
  // The "ds-" prefix is tested on the model alone because p starts with the protocol. This test
  // comes first, so it wins if the text also matches the other family.
  if (texto_util::contem(p, "hikvision") || texto_util::comeca_com(texto_util::minusculas(c.modelo), "ds-"))
    return "hikvision";
  if (texto_util::contem(p, "dahua") || texto_util::contem(p, "private") || texto_util::contem(p, "intelbras") ||
      texto_util::comeca_com(p, "vip ") || texto_util::comeca_com(p, "ipc-"))
    return "intelbras";
  // Empty means "no opinion": a neutral protocol such as "Onvif" with an unrecognised model must
  // not count as a different maker in cruzar.
  return {};
}

}  // namespace detalhe

// Merges the four maps by 1-based channel number. The first two can create channels, in order of
// precedence; states and titles are applied to channels that already exist.
std::vector<Canal> ler_dahua(const std::map<std::string, std::string>& remotos,
                             const std::map<std::string, std::string>& cameras,
                             const std::map<std::string, std::string>& estados,
                             const std::map<std::string, std::string>& titulos) {
  std::map<int, Canal> por_canal;
  std::set<int> desativados;
  // Remote devices: "table.RemoteDevice.<id>.<field>", each id one channel.
  constexpr std::string_view PREFIXO = "table.RemoteDevice.";
  std::map<std::string, std::map<std::string, std::string>> por_id;
  std::vector<std::string> ordem;
  for (const auto& [chave, v] : remotos) {
    if (!texto_util::comeca_com(chave, PREFIXO)) continue;
    auto resto = std::string_view(chave).substr(PREFIXO.size());
    auto ponto = resto.find('.');
    if (ponto == std::string_view::npos || ponto == 0) continue;
    std::string id(resto.substr(0, ponto));
    // Past the cap new ids are skipped, but further fields of ids already taken are still
    // collected.
    if (!por_id.count(id)) {
      if (por_id.size() >= CANAIS_MAXIMOS) continue;
      ordem.push_back(id);
    }
    // The split is at the first dot after the id, so a field with dots of its own, such as
    // "VideoInputs[0].Name", stays whole.
    por_id[id][std::string(resto.substr(ponto + 1))] = v;
  }
  for (std::size_t k = 0; k < ordem.size(); ++k) {
    const auto& campos = por_id[ordem[k]];
    auto n = numero_final(ordem[k]);
    // Ids count from 0: a trailing 3 is channel 4. An id without a usable number falls back to its
    // position in ordem, so the first one becomes channel 1.
    const int canal = static_cast<int>(n ? *n + 1 : static_cast<long long>(k) + 1);
    if (falso(valor(campos, "Enable"))) {
      // Remembered so that the camera list below cannot bring the channel back.
      desativados.insert(canal);
      continue;
    }
    Canal c;
    c.canal = canal;
    preencher(c, campos, "");
    por_canal[canal] = std::move(c);
  }
  // The camera list: "camera[N].Channel" (0-based) and "camera[N].DeviceInfo.<field>".
  for (const auto& [i, campos] : intelbras::detalhe::indices(cameras, "camera")) {
    (void)i;
    auto ch = numero(valor(campos, "Channel"));
    // The 0-based values 0 to 255 are accepted and become channels 1 to 256.
    if (!ch || *ch < 0 || *ch >= static_cast<long long>(CANAIS_MAXIMOS)) continue;
    const int canal = static_cast<int>(*ch) + 1;
    if (falso(valor(campos, "Enable"))) {
      desativados.insert(canal);
      continue;
    }
    if (desativados.count(canal)) continue;
    // Creates the channel if the remote-device configuration did not have it; otherwise preencher
    // just completes the existing one.
    auto& c = por_canal[canal];
    c.canal = canal;
    preencher(c, campos, "DeviceInfo.");
  }
  for (const auto& [i, campos] : intelbras::detalhe::indices(estados, "states")) {
    (void)i;
    auto ch = numero(valor(campos, "channel"));
    if (!ch) continue;
    // Uses find rather than [], so a state for an unknown channel does not create one.
    auto it = por_canal.find(static_cast<int>(*ch) + 1);
    if (it == por_canal.end()) continue;
    it->second.estado = limpo(valor(campos, "connectionState"));
    it->second.conectado = conexao(it->second.estado);
  }
  for (const auto& [i, campos] : intelbras::detalhe::indices(titulos, "table.ChannelTitle")) {
    // Here the row index itself is the channel, counted from 0: row 2 names channel 3.
    auto it = por_canal.find(static_cast<int>(i) + 1);
    // The channel title replaces a name taken from the remote device, since it is the one shown on
    // the recorder; an empty title leaves that name in place.
    if (it != por_canal.end())
      if (auto t = limpo(valor(campos, "Name")); !t.empty()) it->second.titulo = t;
  }
  std::vector<Canal> r;
  for (auto& [n, c] : por_canal) {
    // Unused channels are dropped: those with no address whose state is "empty" or missing. One
    // without an address but with another state is kept here, and cruzar passes over it.
    if (c.ip.empty() && texto_util::minusculas(c.estado) == "empty") continue;
    if (c.ip.empty() && c.estado.empty()) continue;
    r.push_back(std::move(c));
  }
  return r;
}

std::vector<Canal> ler_isapi(std::string_view canais, std::string_view estados) {
  if (canais.size() > XML_MAXIMO) canais = canais.substr(0, XML_MAXIMO);
  if (estados.size() > XML_MAXIMO) estados = estados.substr(0, XML_MAXIMO);
  std::map<int, Canal> por_canal;
  for (auto e : xml_simples::elementos(canais, "InputProxyChannel", CANAIS_MAXIMOS)) {
    auto id = numero(xml_simples::texto(e, "id"));
    // These ids already count from 1, so they are used without the +1 of the Dahua reader.
    if (!id || *id < 1 || *id > static_cast<long long>(CANAIS_MAXIMOS)) continue;
    Canal c;
    c.canal = static_cast<int>(*id);
    c.titulo = limpo(xml_simples::texto(e, "name"));
    // Without a descriptor the reads below work on an empty view, so the channel gets no address
    // and is left out at the end.
    auto origem = xml_simples::elemento(e, "sourceInputPortDescriptor").value_or(std::string_view());
    c.ip = ip_valido(xml_simples::texto(origem, "ipAddress"));
    c.porta = porta_valida(xml_simples::texto(origem, "managePortNo"));
    c.protocolo = limpo(xml_simples::texto(origem, "proxyProtocol"));
    por_canal[c.canal] = std::move(c);
  }
  for (auto e : xml_simples::elementos(estados, "InputProxyChannelStatus", CANAIS_MAXIMOS)) {
    auto id = numero(xml_simples::texto(e, "id"));
    if (!id) continue;
    auto it = por_canal.find(static_cast<int>(*id));
    if (it == por_canal.end()) continue;
    auto online = xml_simples::texto(e, "online");
    auto detectado = xml_simples::texto(e, "chanDetectResult");
    // The state word prefers the detection result, which is more specific, while the connection
    // flag prefers "online"; each falls back to the other. With online "false" and result
    // "connectfailed", estado is "connectfailed" and conectado is false.
    it->second.estado = limpo(detectado.empty() ? online : detectado);
    it->second.conectado = conexao(online.empty() ? detectado : online);
  }
  std::vector<Canal> r;
  for (auto& [n, c] : por_canal)
    if (!c.ip.empty()) r.push_back(std::move(c));
  return r;
}

bool eh_camera(const Dispositivo& d) { return texto(d, "tipo") == classifier::CAMERA; }

bool eh_gravador(const Dispositivo& d) {
  auto t = texto(d, "tipo");
  return t == classifier::NVR || t == classifier::DVR || t == classifier::GRAVADOR;
}

std::string nome_do(const Dispositivo& d) {
  std::string n = texto(d, "apelido");
  if (n.empty()) n = texto(d, "nome");
  if (n.empty()) n = texto(d, "tipo");
  if (n.empty()) n = "Equipamento";
  auto ip = texto(d, "ip");
  return ip.empty() ? n : n + " (" + ip + ")";
}

// Each Gravador's indice must be a valid position in dispositivos, as it is used directly as a
// subscript. The keys of gravado_por and the indices in findings are positions in that same list.
// no_alvo may be an empty function, which counts as "address not scanned".
Cruzamento cruzar(const std::vector<Gravador>& gravadores, const std::vector<Dispositivo>& dispositivos,
                  const std::function<bool(std::string_view ip)>& no_alvo) {
  Cruzamento r;
  std::map<std::string, std::vector<std::size_t>> por_ip;
  std::map<std::string, std::size_t> por_mac, por_serial;
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    const auto& d = dispositivos[i];
    // Devices left out here are missing from all three indexes, so a channel pointing to one is
    // treated as pointing to an address where nothing answers.
    if (!d.is_object() || flag(d, "offline") || texto(d, "ip").empty()) continue;
    por_ip[texto(d, "ip")].push_back(i);
    // emplace keeps the first device when a MAC or serial appears twice.
    if (auto mac = mac_utils::limpar(texto(d, "mac")); !mac.empty()) por_mac.emplace(mac, i);
    if (auto s = texto(d, "serial"); !s.empty()) por_serial.emplace(texto_util::maiusculas(s), i);
  }
  std::set<std::size_t> com_canal_quebrado;  // cameras a finding of a broken channel already names
  // Looks for the channel's camera by identity, not address: MAC first, then serial if the MAC is
  // unknown or not found. Titles are weaker evidence and wait for the second pass.
  auto achar = [&](const Canal& c) -> std::optional<std::size_t> {
    if (!c.mac.empty())
      if (auto it = por_mac.find(c.mac); it != por_mac.end()) return it->second;
    if (!c.serial.empty())
      if (auto it = por_serial.find(texto_util::maiusculas(c.serial)); it != por_serial.end()) return it->second;
    return std::nullopt;
  };
  // The pointers refer to elements of gravadores, which is const and outlives this call.
  struct Quebrado {
    const Gravador* g;
    const Canal* c;
  };
  std::vector<Quebrado> sem_ninguem;  // channels to nothing, matched by title once all are known
  // One unread recorder is enough to make "no recorder records this camera" impossible to prove,
  // so this flag guards that finding in the last pass.
  bool todos_lidos = !gravadores.empty();
  std::size_t lidos = 0;
  for (const auto& g : gravadores) {
    if (g.leitura != "ok") {
      todos_lidos = false;
      r.achados.push_back({"gravador_nao_lido",
                           "media",
                           g.nome + ": canais não conferidos (" + g.leitura +
                               ") — sem eles não dá para saber quais câmeras ficam sem gravação.",
                           g.indice,
                           g.nome,
                           0,
                           {},
                           texto(dispositivos[g.indice], "ip")});
      continue;
    }
    ++lidos;
    for (const auto& c : g.canais) {
      if (c.ip.empty()) continue;
      const std::string cabeca = g.nome + ": o canal " + std::to_string(c.canal) + titulo_exibido(c);
      auto base = [&](std::string tipo, std::string gravidade, std::string texto_achado) {
        return Achado{
            std::move(tipo), std::move(gravidade), std::move(texto_achado), g.indice, g.nome, c.canal, c.titulo, c.ip};
      };
      auto aqui = por_ip.find(c.ip);
      // Nothing answers at the address. A camera recognised elsewhere has moved; otherwise silence
      // counts if the address was scanned; failing that, the recorder's own state is the remaining
      // evidence.
      if (aqui == por_ip.end()) {
        if (auto outro = achar(c)) {
          com_canal_quebrado.insert(*outro);
          r.achados.push_back(base("camera_mudou", "alta",
                                   cabeca + " aponta para " + c.ip + ", mas a câmera desse canal está agora em " +
                                       texto(dispositivos[*outro], "ip") +
                                       " — corrija o endereço do canal no gravador."));
        } else if (no_alvo && no_alvo(c.ip)) {
          // Held back because a match by title must skip cameras that some channel records, and
          // gravado_por is complete only after this loop.
          sem_ninguem.push_back({&g, &c});
        } else if (c.conectado == std::optional<bool>(false)) {
          r.achados.push_back(base(
              "canal_desconectado", "alta",
              cabeca + ", câmera " + c.ip + ", está desconectado no gravador — essa câmera não está sendo gravada."));
        }
        continue;
      }
      const std::size_t i = aqui->second.front();
      const auto& d = dispositivos[i];
      const auto mac_aqui = mac_utils::limpar(texto(d, "mac"));
      const auto fam_canal = detalhe::familia_do_canal(c), fam_aqui = familia_do_dispositivo(d);
      // Each comparison needs both sides to be known, so a missing MAC or maker on either side is
      // not taken as a mismatch.
      const bool outro_mac = !c.mac.empty() && !mac_aqui.empty() && c.mac != mac_aqui;
      const bool outra_marca = !fam_canal.empty() && !fam_aqui.empty() && fam_canal != fam_aqui;
      const auto tipo_aqui = texto(d, "tipo");
      // Intercoms are accepted as the source of a channel, and a device of unknown type gets the
      // benefit of the doubt.
      const bool nao_camera = !tipo_aqui.empty() && tipo_aqui != classifier::DESCONHECIDO && !eh_camera(d) &&
                              tipo_aqui != classifier::INTERFONE;
      if (outro_mac || outra_marca || nao_camera) {
        // The MAC or serial may lead back to this same device, for example when just the type
        // disagrees; then nothing has moved and the other finding applies.
        if (auto outro = achar(c); outro && *outro != i) {
          com_canal_quebrado.insert(*outro);
          r.achados.push_back(base("camera_mudou", "alta",
                                   cabeca + " aponta para " + c.ip + ", onde agora responde outro equipamento (" +
                                       descricao(d) + "); a câmera desse canal está em " +
                                       texto(dispositivos[*outro], "ip") +
                                       " — corrija o endereço do canal no gravador."));
        } else {
          r.achados.push_back(base("canal_outro_equipamento", "alta",
                                   cabeca + " aponta para " + c.ip + ", onde agora responde outro equipamento (" +
                                       descricao(d) + ") — a câmera desse canal não está sendo gravada."));
        }
        continue;
      }
      // Counted even when the recorder reports the channel as disconnected: that gets its own
      // finding below, and the camera is not reported as unrecorded as well.
      r.gravado_por[i].push_back({{"gravador", g.nome},
                                  {"ip", texto(dispositivos[g.indice], "ip")},
                                  {"canal", c.canal},
                                  {"titulo", c.titulo}});
      if (c.conectado == std::optional<bool>(false))
        r.achados.push_back(
            base("canal_sem_conexao", "alta",
                 cabeca + " não conecta à câmera " + c.ip +
                     ", que responde na rede — confira usuário, senha e protocolo do canal no gravador."));
      // Only a name the technician gave (an automatic one is no name in the project).
      const auto apelido = flag(d, "apelido_automatico") ? std::string() : texto(d, "apelido");
      if (!apelido.empty() && !c.titulo.empty() && !detalhe::mesmo_nome(apelido, c.titulo))
        r.achados.push_back(base("titulo_diferente", "media",
                                 g.nome + ": o canal " + std::to_string(c.canal) + " se chama \"" + c.titulo +
                                     "\", mas a câmera " + c.ip + " está no projeto como \"" + apelido +
                                     "\" — use o mesmo nome para achar as gravações."));
    }
  }
  // A channel to an empty address whose title names a camera no channel records: it moved.
  for (const auto& q : sem_ninguem) {
    std::optional<std::size_t> pelo_nome;
    int candidatos = 0;
    if (!q.c->titulo.empty())
      for (std::size_t i = 0; i < dispositivos.size(); ++i) {
        const auto& d = dispositivos[i];
        // A camera that a working channel already points to cannot be the one this channel lost.
        if (!d.is_object() || flag(d, "offline") || !eh_camera(d) || r.gravado_por.count(i)) continue;
        for (auto campo : {"apelido", "nome_canal"})
          if (auto n = texto(d, campo); !n.empty() && detalhe::mesmo_nome(n, q.c->titulo)) {
            pelo_nome = i;
            ++candidatos;
            // Counts a camera once even if both of its names match the title.
            break;
          }
      }
    const std::string cabeca = q.g->nome + ": o canal " + std::to_string(q.c->canal) + titulo_exibido(*q.c);
    Achado a{"canal_sem_resposta",
             "alta",
             cabeca + " aponta para " + q.c->ip +
                 ", onde nada responde na rede — a câmera desse canal não está sendo gravada.",
             q.g->indice,
             q.g->nome,
             q.c->canal,
             q.c->titulo,
             q.c->ip};
    // The title is believed when exactly one camera carries it. With two cameras called
    // "Portaria", candidatos is 2 and the finding stays "canal_sem_resposta".
    if (candidatos == 1) {
      com_canal_quebrado.insert(*pelo_nome);
      a.tipo = "camera_mudou";
      a.texto = cabeca + " aponta para " + q.c->ip + ", onde nada responde; a câmera \"" + q.c->titulo +
                "\" está agora em " + texto(dispositivos[*pelo_nome], "ip") +
                " — corrija o endereço do canal no gravador.";
    }
    r.achados.push_back(std::move(a));
  }
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    const auto& d = dispositivos[i];
    if (!d.is_object() || flag(d, "offline") || !eh_camera(d) || texto(d, "ip").empty()) continue;
    auto it = r.gravado_por.find(i);
    // Counts channels, so two channels of the same recorder pointing to one camera also qualify.
    if (it != r.gravado_por.end() && it->second.size() > 1) {
      std::vector<std::string> onde;
      for (const auto& g : it->second)
        onde.push_back(texto(g, "gravador") + " canal " + std::to_string(inteiro(g, "canal").value_or(0)));
      r.achados.push_back({"camera_dois_gravadores",
                           "media",
                           nome_do(d) + " é gravada mais de uma vez (" + texto_util::juntar(onde, "; ") +
                               ") — confira se é intencional: ocupa canais e disco em dobro.",
                           i,
                           {},
                           0,
                           {},
                           texto(d, "ip")});
    } else if (it == r.gravado_por.end() && todos_lidos && lidos > 0 && !com_canal_quebrado.count(i)) {
      // Raised when all recorders were read and no broken channel already names this camera; in
      // that case the earlier finding tells the technician what to correct.
      r.achados.push_back({"camera_sem_gravacao",
                           "alta",
                           nome_do(d) + " não é gravada por nenhum gravador — inclua-a num canal de um gravador.",
                           i,
                           {},
                           0,
                           {},
                           texto(d, "ip")});
    }
  }
  return r;
}

}  // namespace oskel::gravacao
