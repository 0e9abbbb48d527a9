/*
 * Turns one device record into a device type, a confidence and the reasons shown for it.
 * `classificar` runs two stages: `detalhe::pontuar` reads the record and collects points per type
 * in a `Placar` together with a list of reasons, then `detalhe::decidir` ranks the points and
 * works out the result. The signals come from the constant tables below, and their points add up,
 * so several weak hints can outweigh one strong hint. The order of the scoring steps matters
 * twice: equal scores go to the type scored first, and only the first six reasons are kept for an
 * identified device.
 */
#include "core/identificacao/classifier.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/base/texto.hpp"
#include "core/identificacao/models_db.hpp"

namespace oskel::classifier {

namespace {

using std::string_view;
using texto_util::contem;

struct Peso {
  string_view tipo;
  int pontos;
};

struct CategoriaPesos {
  string_view categoria;
  std::vector<Peso> pesos;
};

// Points by vendor category; `pontuar` uses the row that equals `categoria_oui`, and a category
// not listed adds nothing. Categories that fit several types spread close weights, so alone they
// give a low confidence: "rede" puts ROTEADOR at 18 and SWITCH at 16, which `decidir` turns into
// 30 + 7.4 + 2.8, or 40.
const std::vector<CategoriaPesos> CATEGORIA_TIPO = {
    {"cftv", {{CAMERA, 22}, {DVR, 16}, {NVR, 16}}},
    {"rede", {{ROTEADOR, 18}, {SWITCH, 16}, {AP, 16}}},
    {"computador", {{PC_WIN, 18}, {PC_LINUX, 12}}},
    {"mobile", {{MOBILE, 45}}},
    {"impressora", {{IMPRESSORA, 45}}},
    {"tv", {{TV, 45}}},
    {"nas", {{NAS, 45}}},
    {"voip", {{VOIP, 45}}},
    {"automacao", {{AUTOMACAO, 40}, {IOT, 20}}},
    {"iot", {{IOT, 40}}},
};

// Searched inside the lower-cased vendor name, so entries must be lower case. One match or
// several, VM gets its 35 points once.
constexpr std::array<string_view, 6> PALAVRAS_VM = {"vmware",    "virtualbox", "parallels",
                                                    "xensource", "qemu",       "microsoft corporation"};

struct PortaPesos {
  int porta;
  std::vector<Peso> pesos;
};

// Every open port found here adds its whole row, so ports that go together build up: 135, 139 and
// 445 give PC_WIN 28 + 22 + 30 = 80 and NAS 12 + 18 = 30. Keep one row per port, since a second
// row for the same port would be added as well.
const std::vector<PortaPesos> PORTAS_PESO = {
    {22, {{PC_LINUX, 20}, {NAS, 10}, {ROTEADOR, 8}}},
    {23, {{SWITCH, 15}, {ROTEADOR, 12}, {DVR, 8}}},
    {53, {{ROTEADOR, 25}}},
    {135, {{PC_WIN, 28}}},
    {139, {{PC_WIN, 22}, {NAS, 12}}},
    {445, {{PC_WIN, 30}, {NAS, 18}}},
    {515, {{IMPRESSORA, 45}}},
    {554, {{CAMERA, 25}, {DVR, 18}, {NVR, 18}}},
    {631, {{IMPRESSORA, 50}}},
    {1723, {{ROTEADOR, 25}}},
    {1883, {{IOT, 40}, {AUTOMACAO, 25}}},
    {3306, {{NAS, 22}, {PC_LINUX, 15}}},
    {3389, {{PC_WIN, 50}}},
    {5000, {{NAS, 25}}},
    {5060, {{VOIP, 55}}},
    {5357, {{PC_WIN, 25}}},
    {5900, {{PC_LINUX, 18}, {PC_WIN, 12}}},
    {8000, {{CAMERA, 14}, {NVR, 16}}},
    {8899, {{DVR, 22}, {NVR, 18}}},
    {9000, {{DVR, 12}, {NVR, 12}}},
    {9100, {{IMPRESSORA, 55}}},
    {34567, {{DVR, 28}, {NVR, 22}}},
    {37777, {{CAMERA, 14}, {DVR, 18}, {NVR, 18}}},
};

struct LinhaBanner {
  string_view tipo;
  int peso;
  std::vector<string_view> palavras;
};

// Keywords are looked for as plain substrings of the lower-cased text from `texto_banner`, so they
// must be lower case, and a blank at the end of one, as in "apc ", is part of the match. A row
// counts once however many of its words appear, but several rows may score for the same device.
// Word order within a row only decides which word the reason quotes.
const std::vector<LinhaBanner> PALAVRAS_BANNER = {
    {CAMERA,
     45,
     {"ipc", "ip camera", "network camera", "webcam", "câmera", "camera", "netsurveillance", "hipcam", "ipcam",
      "video encoder", "web service", "goahead"}},
    {NVR, 50, {"nvr", "network video recorder", "gravador de rede", "nvd"}},
    {DVR, 50, {"dvr", "digital video recorder", "hvr", "xvr", "mhdx", "gravador digital", "dahua rpc"}},
    {ROTEADOR,
     45,
     {"router", "roteador", "gateway", "openwrt", "dd-wrt", "routeros", "mikrotik", "pfsense", "fortigate", "rt-ac",
      "archer", "home gateway", "residential gateway"}},
    {SWITCH, 45, {"switch", "managed switch", "web smart", "dgs-", "des-", "sg300", "catalyst"}},
    {AP, 45, {"access point", "unifi", "wireless ap", "airos", "wap", "ubnt"}},
    {IMPRESSORA,
     55,
     {"printer", "impressora", "laserjet", "officejet", "deskjet", "ecotank", "workforce", "imageclass", "brother",
      "ipp/", "cups", "print server", "mfp", "multifuncional"}},
    {PC_WIN, 35, {"microsoft-httpapi", "microsoft-iis", "windows"}},
    {PC_LINUX, 30, {"apache", "nginx", "ubuntu", "debian", "centos", "openssh", "lighttpd"}},
    {APPLE, 40, {"apple", "macos", "airplay", "airport", "darwin"}},
    {NAS,
     50,
     {"synology", "diskstation", "qnap", "truenas", "freenas", "nas", "openmediavault", "unraid", "rackstation"}},
    {TV,
     45,
     {"roku", "chromecast", "android tv", "smart tv", "webos", "tizen", "dlna", "media renderer", "sonos", "kodi",
      "plex"}},
    {VOIP, 50, {"sip", "voip", "yealink", "grandstream", "asterisk", "pbx", "issabel", "freepbx", "3cx"}},
    {AUTOMACAO,
     45,
     {"plc", "clp", "modbus", "scada", "shelly", "tasmota", "esphome", "espressif", "home assistant", "tuya"}},
    {FACIAL,
     60,
     {"face", "facial", "faceid", "face id", "reconhecimento facial", "face recognition", "facegate", "facestation",
      "terminal facial"}},
    {ACESSO,
     50,
     {"access control", "controle de acesso", "relogio de ponto", "catraca", "turnstile", "biometri", "biometric",
      "inner", "control id", "controlid", "time attendance", "mifare"}},
    {INTERFONE, 50, {"interfone", "videoporteiro", "video door", "doorbell", "intercom", "vto"}},
    {ALARME, 50, {"central de alarme", "alarm panel", "amt "}},
    {NOBREAK, 50, {"ups", "nobreak", "apc ", "smart-ups", "powerchute", "sms "}},
    {VM, 40, {"vmware", "esxi", "proxmox", "hyper-v", "virtualbox", "xenserver"}},
};

struct PalavraEspecifica {
  string_view palavra;
  string_view tipo;
  int peso;
};

// A second pass over the same banner text, adding to what the banner rows gave: "catraca" scores
// ACESSO 50 there and 50 more here. The search stops at the first hit, so the order of the entries
// is their priority.
constexpr std::array<PalavraEspecifica, 14> PALAVRAS_ESPECIFICAS = {{
    {"facial", FACIAL, 60},
    {"face recognition", FACIAL, 60},
    {"reconhecimento facial", FACIAL, 60},
    {"faceid", FACIAL, 45},
    {"controle de acesso", ACESSO, 45},
    {"access control", ACESSO, 45},
    {"catraca", ACESSO, 50},
    {"turnstile", ACESSO, 50},
    {"relógio de ponto", PONTO, 55},
    {"time attendance", PONTO, 55},
    {"interfone", INTERFONE, 45},
    {"porteiro", INTERFONE, 45},
    {"alarme", ALARME, 35},
    {"alarm panel", ALARME, 40},
}};

struct PrefixosModelo {
  std::vector<string_view> prefixos;
  string_view tipo;
};

// Compared with the start of the upper-cased model, so prefixes must be upper case. The first row
// that matches wins and the rest are not tried.
const std::vector<PrefixosModelo>& prefixos_modelo() {
  static const std::vector<PrefixosModelo> t = {
      {{"DS-2CD", "IPC-", "VIP", "VHD", "DS-2DE"}, CAMERA},
      {{"DS-7", "NVD", "NVR", "DHI-NVR"}, NVR},
      {{"MHDX", "XVR", "DVR", "HVR"}, DVR},
      {{"SS", "DS-K1T", "ASI"}, FACIAL},
  };
  return t;
}
constexpr int PESO_PREFIXO_MODELO = 35;
// Above the 110 points at which `decidir` treats strength as full. As the only signal it gives 30
// + 45 + 25 = 100, which is then capped at 98.
constexpr int PESO_MODELO_RECONHECIDO = 120;

struct PadraoNome {
  std::vector<string_view> partes;
  string_view tipo;
  int pontos;
};

// Parts are found anywhere in the lower-cased host name, and every row that matches scores, unlike
// the model prefixes. The 15 points for cameras just reach the minimum in `decidir`: a device
// known only by the name "cam-01" comes out as CAMERA with confidence 61.
const std::vector<PadraoNome>& padroes_nome() {
  static const std::vector<PadraoNome> t = {
      {{"desktop", "laptop", "pc-", "notebook", "win"}, PC_WIN, 25},
      {{"iphone", "ipad", "ipod"}, MOBILE, 55},
      {{"android", "galaxy", "redmi", "xiaomi", "moto", "poco", "oneplus"}, MOBILE, 45},
      {{"macbook", "imac", "mac-mini"}, APPLE, 35},
      {{"printer", "impressora", "epson", "brother"}, IMPRESSORA, 35},
      {{"cam", "ipc", "dvr", "nvr"}, CAMERA, 15},
  };
  return t;
}

// Ports whose presence says "not a phone" when the MAC is randomised.
constexpr std::array<int, 12> PORTAS_NAO_CELULAR = {21, 22, 23, 80, 443, 445, 554, 3389, 8000, 8080, 9100, 37777};

// Accepts lower-case digits only; `tem_hp_hex` gets a name that is already lower-cased.
bool eh_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "hp" followed by six hexadecimal digits, anywhere in the lower-cased name.
bool tem_hp_hex(string_view nome) {
  // Tries each "hp" in turn, because an early one may be followed by other letters. "hp3c52a1"
  // matches.
  for (std::size_t i = nome.find("hp"); i != string_view::npos; i = nome.find("hp", i + 1)) {
    // With fewer than six characters after this "hp", any later one has fewer still. Stopping here
    // also keeps the range read below inside the name.
    if (i + 8 > nome.size()) break;
    if (std::all_of(nome.begin() + i + 2, nome.begin() + i + 8, eh_hex)) return true;
  }
  return false;
}

bool contem_algum(string_view texto, const std::vector<string_view>& partes) {
  return std::any_of(partes.begin(), partes.end(), [&](string_view p) { return contem(texto, p); });
}

// Scores in the order each type got its first points: the stable sort's tie-break.
class Placar {
 public:
  void somar(string_view tipo, int pontos) {
    // A type already present keeps its place when its total grows, which is what preserves the
    // order of first points.
    for (auto& [t, p] : itens_)
      if (t == tipo) {
        p += pontos;
        return;
      }
    itens_.emplace_back(std::string(tipo), pontos);
  }
  void somar(const std::vector<Peso>& pesos) {
    for (const auto& p : pesos) somar(p.tipo, p.pontos);
  }
  const std::vector<std::pair<std::string, int>>& itens() const { return itens_; }

 private:
  std::vector<std::pair<std::string, int>> itens_;
};

// Includes the host name and the model, so both can score in the banner rows as well as in their
// own steps. A name such as "dvr-sala" gives DVR 50 here and CAMERA 15 in the host-name step. The
// blank between fields keeps the end of one from joining the start of the next into a false
// keyword.
std::string texto_banner(const Dispositivo& d) {
  std::vector<std::string> partes;
  for (const char* campo : {"server", "title", "realm", "rtsp", "extra", "nome", "modelo", "fabricante_fp"})
    partes.push_back(texto(d, campo));
  return texto_util::minusculas_utf8(texto_util::juntar(partes, " "));
}

// What the model rules read while identifying: the banners, without the model.
std::string texto_dos_banners(const Dispositivo& d) {
  // Leaves out `nome` too, and keeps the original case, unlike `texto_banner`.
  std::vector<std::string> partes;
  for (const char* campo : {"server", "title", "realm", "rtsp", "extra", "fabricante_fp"})
    partes.push_back(texto(d, campo));
  return texto_util::juntar(partes, " ");
}

std::string texto_portas(const std::set<int>& abertas) {
  std::vector<std::string> primeiras;
  for (int p : abertas) {
    // The set is ascending, so the eight lowest ports are shown. This shortens the reason only;
    // scoring uses all of them.
    if (primeiras.size() == 8) break;
    primeiras.push_back(std::to_string(p));
  }
  return "Portas: " + texto_util::juntar(primeiras, ", ");
}

// Works in two levels: a type from the model rules gives 120 points and ends the step; otherwise
// the model's prefix may give 35. With neither a type nor a model it adds nothing, not even a
// reason.
void pontuar_modelo(const Dispositivo& d, Placar& placar, std::vector<std::string>& motivos) {
  auto modelo = texto_util::maiusculas_utf8(texto(d, "modelo"));
  auto tipo_modelo = texto(d, "tipo_modelo");
  // A model that only ONVIF or UPnP gave never went through the model rules, which read the
  // banners: when the banners match no rule, ask them about the model itself, so that a
  // facial terminal of a camera brand is not taken for a camera.
  if (tipo_modelo.empty() && !modelo.empty() && models_db::identificar_modelo(texto_dos_banners(d)).vazio())
    tipo_modelo = models_db::identificar_modelo(texto(d, "modelo")).tipo;
  if (!tipo_modelo.empty()) {
    placar.somar(tipo_modelo, PESO_MODELO_RECONHECIDO);
    auto nome = modelo.empty() ? texto(d, "desc_modelo") : modelo;
    // Goes to the front because `decidir` cuts the list to six; added at the end, the strongest
    // reason could be lost.
    motivos.insert(motivos.begin(), "Modelo reconhecido: " + nome + " → " + tipo_modelo);
    return;
  }
  if (modelo.empty()) return;
  motivos.push_back("Modelo: " + modelo);
  for (const auto& linha : prefixos_modelo()) {
    bool casa = std::any_of(linha.prefixos.begin(), linha.prefixos.end(),
                            [&](string_view p) { return texto_util::comeca_com(modelo, p); });
    if (casa) {
      placar.somar(linha.tipo, PESO_PREFIXO_MODELO);
      return;
    }
  }
}

// The checks are independent except for the first pair: a device announcing both a mobile service
// and AirPlay counts as MOBILE only, so AirPlay on a phone does not feed APPLE and TV.
void pontuar_mdns(const Dispositivo& d, Placar& placar, std::vector<std::string>& motivos) {
  auto servicos = texto_util::minusculas_utf8(texto_util::juntar(lista_texto(d, "servicos_mdns"), " "));
  if (contem_algum(servicos, {"_apple-mobdev", "_companion-link", "_touch-able"})) {
    placar.somar(MOBILE, 70);
    motivos.push_back("mDNS: serviço de aparelho Apple móvel");
  } else if (contem_algum(servicos, {"_airplay", "_raop"})) {
    placar.somar(APPLE, 40);
    placar.somar(TV, 25);
    motivos.push_back("mDNS: AirPlay");
  }
  if (contem_algum(servicos, {"_googlecast", "_androidtvremote"})) {
    placar.somar(TV, 55);
    motivos.push_back("mDNS: Chromecast/Android TV");
  }
  if (contem_algum(servicos, {"_ipp", "_printer", "_pdl-datastream"})) {
    placar.somar(IMPRESSORA, 60);
    motivos.push_back("mDNS: serviço de impressora");
  }
  if (contem(servicos, "_workstation")) placar.somar(PC_LINUX, 25);

  auto pista = texto(d, "pista_mdns");
  // The hint is used as a reason only when no earlier reason mentions mDNS, and it never adds
  // points. `_workstation` scores without a reason, so the hint can still appear after it.
  if (!pista.empty() && !motivos_tem(motivos, "mDNS")) motivos.push_back("mDNS: " + pista);
}

}  // namespace

namespace detalhe {

// Looks at the fraction above the floor, so the result does not depend on the floating-point
// rounding mode: 62.5 gives 62 and 63.5 gives 64.
long arredondar_par(double x) {
  double piso = std::floor(x);
  double resto = x - piso;
  if (resto > 0.5) return static_cast<long>(piso) + 1;
  if (resto < 0.5) return static_cast<long>(piso);
  long p = static_cast<long>(piso);
  return (p % 2 == 0) ? p : p + 1;
}

// Each step only adds points or reasons and none takes any away, so a new signal can be added on
// its own. Where it is placed still affects ties and which reasons survive the cut.
Pontuacao pontuar(const Dispositivo& d) {
  Placar placar;
  std::vector<std::string> motivos;

  // 1. Vendor category.
  auto categoria = texto(d, "categoria_oui");
  for (const auto& linha : CATEGORIA_TIPO)
    if (linha.categoria == categoria) {
      placar.somar(linha.pesos);
      motivos.push_back("Fabricante: " + texto(d, "fabricante"));
      break;
    }

  // 2-3. Vendor-name tests.
  auto fabricante = texto_util::minusculas_utf8(texto(d, "fabricante"));
  if (contem(fabricante, "apple")) {
    placar.somar(APPLE, 40);
    motivos.push_back("Fabricante Apple");
  }
  if (std::any_of(PALAVRAS_VM.begin(), PALAVRAS_VM.end(), [&](string_view p) { return contem(fabricante, p); }))
    placar.somar(VM, 35);

  // 4. Open ports, each counted once, visited in ascending order.
  auto lista = portas(d);
  // The set removes repeated ports, which would otherwise score twice, and fixes the visiting
  // order whatever the order in the record.
  std::set<int> abertas(lista.begin(), lista.end());
  for (int p : abertas)
    for (const auto& linha : PORTAS_PESO)
      if (linha.porta == p) placar.somar(linha.pesos);
  if (!abertas.empty()) motivos.push_back(texto_portas(abertas));

  // 5. Banner rows: each row once, on its first keyword found.
  auto banner = texto_banner(d);
  for (const auto& linha : PALAVRAS_BANNER)
    for (auto palavra : linha.palavras)
      if (contem(banner, palavra)) {
        placar.somar(linha.tipo, linha.peso);
        motivos.push_back("Sinal '" + std::string(palavra) + "' no banner");
        break;
      }

  // 6. ONVIF.
  if (flag(d, "onvif")) {
    // Recorders get a share too, since ONVIF support does not single out a camera; other signals
    // then have to separate them.
    placar.somar(CAMERA, 40);
    placar.somar(NVR, 25);
    placar.somar(DVR, 20);
    motivos.push_back("Responde ONVIF");
  }

  // 7. Model rules, else the model prefixes.
  pontuar_modelo(d, placar, motivos);

  // 8. Specific words: only the first one found counts.
  for (const auto& e : PALAVRAS_ESPECIFICAS)
    if (contem(banner, e.palavra)) {
      placar.somar(e.tipo, e.peso);
      motivos.push_back("Sinal '" + std::string(e.palavra) + "'");
      break;
    }

  // 9. ZKTeco's port.
  if (abertas.count(4370)) {
    // This port has no row in `PORTAS_PESO`, so it is scored here only, with a reason of its own.
    placar.somar(ACESSO, 45);
    placar.somar(PONTO, 30);
    motivos.push_back("Porta 4370 (ZKTeco)");
  }

  // 10-11. mDNS services and hint.
  pontuar_mdns(d, placar, motivos);

  // 12. Randomised MAC: a phone, unless it serves like a fixed device.
  if (flag(d, "mac_aleatorio")) {
    motivos.push_back("MAC aleatório (privacidade) — típico de celular");
    // Ports typical of fixed equipment weaken the phone guess step by step: none open gives MOBILE
    // 55, one or two (80 and 443, say) give 25, three or more give nothing. The reason above is
    // recorded in all these cases.
    auto servidas = std::count_if(PORTAS_NAO_CELULAR.begin(), PORTAS_NAO_CELULAR.end(),
                                  [&](int p) { return abertas.count(p) > 0; });
    if (servidas == 0)
      placar.somar(MOBILE, 55);
    else if (servidas <= 2)
      placar.somar(MOBILE, 25);
  }

  // 13. Host name.
  auto nome = texto(d, "nome");
  if (!nome.empty()) {
    motivos.push_back("Nome: " + nome);
    auto minusculo = texto_util::minusculas_utf8(nome);
    for (const auto& linha : padroes_nome()) {
      bool casa = contem_algum(minusculo, linha.partes) || (linha.tipo == IMPRESSORA && tem_hp_hex(minusculo));
      if (casa) placar.somar(linha.tipo, linha.pontos);
    }
  }

  return {placar.itens(), std::move(motivos)};
}

Classificacao decidir(Pontuacao p) {
  auto& motivos = p.motivos;
  // Reasons can exist without points, for instance open ports that no table lists. They are kept,
  // and the stock message is added only when there are none.
  if (p.pontos.empty()) {
    if (motivos.empty()) motivos.push_back("Sem sinais suficientes");
    return {std::string(DESCONHECIDO), 5, motivos};
  }

  auto ordem = p.pontos;
  // Must be stable: equal totals keep the order in which the types first scored, which settles the
  // winner.
  std::stable_sort(ordem.begin(), ordem.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string vencedor = ordem.front().first;
  int topo = ordem.front().second;
  auto pontos_de = [&](string_view tipo) {
    for (const auto& [t, n] : ordem)
      if (t == tipo) return n;
    return 0;
  };
  int dvr = pontos_de(DVR);
  int nvr = pontos_de(NVR);
  // When the two recorder types are within 6 points, the evidence does not tell them apart and the
  // joint type is given. Port 8899 alone gives DVR 22 and NVR 18, so GRAVADOR. Only the name
  // changes: the lead is still measured between the two, here 30 + 9 + 4.5, or 44.
  if ((vencedor == DVR || vencedor == NVR) && dvr > 0 && std::abs(dvr - nvr) <= 6) vencedor = GRAVADOR;

  // Too little evidence to name a type, so the score itself becomes the confidence, from 8 to 14.
  // Port 9000 alone gives 12 points to DVR and to NVR, hence DESCONHECIDO with 12.
  if (topo < 15) return {std::string(DESCONHECIDO), std::max(8, topo), motivos};

  int vice = ordem.size() > 1 ? ordem[1].second : 0;
  // Share of the top score by which the winner leads: 1 when no other type scored, 0 on a tie.
  double margem = static_cast<double>(topo - vice) / std::max(topo, 1);
  double forca = std::min(1.0, topo / 110.0);
  // A base of 30, up to 45 for strength, full from 110 points, and up to 25 for the lead over the
  // runner-up.
  long confianca = detalhe::arredondar_par(30 + 45 * forca + 25 * margem);
  confianca = std::clamp(confianca, 25L, 98L);
  // Drops the reasons of the latest steps first, as they are appended in step order.
  if (motivos.size() > 6) motivos.resize(6);
  return {vencedor, static_cast<int>(confianca), motivos};
}

}  // namespace detalhe

Classificacao classificar(const Dispositivo& d) { return detalhe::decidir(detalhe::pontuar(d)); }

// Compares the exact type text, so a type typed by the technician is not counted unless it is
// spelled like one in the list.
bool eh_cftv(string_view tipo) { return std::find(TIPOS_CFTV.begin(), TIPOS_CFTV.end(), tipo) != TIPOS_CFTV.end(); }

// Both sides are lower-cased with the UTF-8 version, so accented letters are handled alike in
// each.
bool motivos_tem(const std::vector<std::string>& motivos, string_view texto) {
  auto procurado = texto_util::minusculas_utf8(texto);
  return std::any_of(motivos.begin(), motivos.end(),
                     [&](const std::string& m) { return contem(texto_util::minusculas_utf8(m), procurado); });
}

// The search covers the extras already added, so repeats among them are dropped as well. It is
// case-sensitive: "dvr" would be listed beside "DVR".
std::vector<std::string> tipos_para_menu(const std::vector<std::string>& extras) {
  std::vector<std::string> r(TIPOS_DISPONIVEIS.begin(), TIPOS_DISPONIVEIS.end());
  for (const auto& e : extras)
    if (!e.empty() && std::find(r.begin(), r.end(), e) == r.end()) r.push_back(e);
  return r;
}

}  // namespace oskel::classifier
