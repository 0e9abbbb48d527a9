#include "core/identificacao/codigo_produto.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "core/base/regex.hpp"
#include "core/base/texto.hpp"

namespace oskel::codigo_produto {

namespace {

using std::string_view;
using texto_util::minusculas;

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool maiuscula(char c) { return c >= 'A' && c <= 'Z'; }
bool minuscula(char c) { return c >= 'a' && c <= 'z'; }
bool digito(char c) { return c >= '0' && c <= '9'; }
bool alfanumerico(char c) { return letra(c) || digito(c); }
bool hex(char c) { return digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Lista>
bool em(string_view s, const Lista& lista) {
  return std::find(std::begin(lista), std::end(lista), s) != std::end(lista);
}

std::size_t digitos(string_view s) { return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), digito)); }
bool tem_letra(string_view s) { return std::any_of(s.begin(), s.end(), letra); }

// Words that say what a thing is, where it is or how it talks: never which product it is.
constexpr string_view VOCABULARIO[] = {
    "access",   "ap",        "band",      "bridge",    "cam",      "camera",       "channel",   "client",
    "color",    "configuration", "connect", "console",  "control",  "device",       "devices",   "digital",
    "dome",     "dual",      "for",       "from",      "ftp",      "gateway",      "gigabit",   "home",
    "http",     "https",     "internet",  "ip",        "login",    "media",        "mesh",      "model",
    "network",  "nvr",       "dvr",       "page",      "point",    "port",         "portal",    "printer",
    "ready",    "recorder",  "router",    "rtsp",      "series",   "server",       "service",   "smart",
    "software", "ssh",       "station",   "switch",    "system",   "telnet",       "the",       "to",
    "video",    "viewer",    "web",       "welcome",   "wifi",     "wi-fi",        "wireless",  "and",
    "of",       "on",        "with",      "sdk",       "upnp",     "dlna",         "rom",       "pager",
    "webs",     "webserver", "storage",   "diskstation", "rackstation", "techwin",  "vision",    "security",
    "surveillance", "encoder", "decoder", "terminal",  "doorbell", "intercom",     "unspecified", "embedded",
    "portable", "mfp",       "all-in-one", "multifunction", "laser", "inkjet",     "scanner",   "fax",
    "sala",     "bloco",     "portaria",  "garagem",   "casa",     "room",         "office",    "floor"};
// Makers' names: the maker is the record's vendor, never part of its model.
constexpr string_view FABRICANTES[] = {
    "hp",       "hewlett",   "packard",   "brother",   "canon",     "epson",    "xerox",     "ricoh",
    "lexmark",  "kyocera",   "netgear",   "tp-link",   "tplink",    "d-link",   "dlink",     "synology",
    "qnap",     "axis",      "hikvision", "dahua",     "intelbras", "samsung",  "hanwha",    "panasonic",
    "bosch",    "sony",      "cisco",     "ubiquiti",  "unifi",     "mikrotik", "avm",       "edimax",
    "belkin",   "wemo",      "philips",   "linksys",   "asus",      "zyxel",    "huawei",    "zte",
    "tenda",    "mercusys",  "apple",     "google",    "amazon",    "microsoft", "grandstream", "yealink",
    "amcrest",  "foscam",    "reolink",   "uniview",   "vivotek",   "mobotix",  "honeywell", "lg",
    "tcl",      "xiaomi",    "cellvision", "fritz",    "zkteco",    "henry",    "controlid", "giga",
    "ezviz",    "imou",      "tapo",      "arris",     "technicolor", "sagemcom", "nokia",   "motorola"};
// Product-line qualifiers that may stand between a line and its number ("OfficeJet Pro 8710").
constexpr string_view QUALIFICADORES[] = {"pro", "plus", "mfp", "max", "mini", "ultra", "lite", "color", "colour"};
// After these words, to the end of their part of the text, come serials, versions, dates and
// addresses, never a model.
constexpr string_view SALTO[] = {"serial", "sn", "s/n", "mac", "firmware", "fw",    "version", "ver",
                                 "versão", "build", "built", "rev", "revision", "hw", "hardware", "uuid",
                                 "udn",    "id",    "date",  "data", "asic",  "kernel", "bios",   "boot"};
// Operating systems and the like, which some devices give where a model belongs.
constexpr string_view SISTEMAS[] = {"routeros", "linux",   "openwrt", "dd-wrt",  "lede",     "android",
                                    "windows",  "ubuntu",  "debian",  "freebsd", "vxworks",  "ecos",
                                    "darwin",   "macos",   "ios",     "tvos",    "webos",    "tizen",
                                    "busybox",  "dsm",     "qts",     "rtos",    "freertos", "threadx",
                                    "unspecified", "embedded", "upnp", "dlna",   "firmware", "software"};
// Software whose name some devices put where a model belongs.
constexpr string_view SOFTWARE[] = {"minidlna",   "readydlna",   "windows media", "media connect", "twonky",
                                    "serviio",    "plex media",  "universal media server", "mediatomb", "gerbera",
                                    "rygel",      "platinum",    "dlnadoc",       "portable sdk",  "libupnp",
                                    "miniupnp",   "httpd",       "web server",    "webserver",     "http server",
                                    "lighttpd",   "nginx",       "apache",        "goahead",       "boa/",
                                    "microsoft-iis", "microsoft-httpapi", "compatible"};
// Values that say what a device is, not which one.
constexpr string_view GENERICOS[] = {
    "unknown", "default", "none",       "null",          "n/a",        "na",          "model",     "device",
    "camera",  "ip camera", "ipcamera", "ip-camera",     "network camera", "ipc",     "webcam",    "nvr",
    "dvr",     "xvr",     "hvr",        "router",        "gateway",    "switch",      "basic",     "generic",
    "mediaserver", "mediarenderer", "media server", "media renderer", "smart tv", "tv", "printer", "nas",
    "access point", "ap", "bridge",     "basicdevice",   "upnp device", "ip-cam",     "ipcam"};

// What is not a model even when it mixes letters and digits: codecs, radio classes,
// resolutions and sizes, platforms and formats, years, times, dates, package versions.
const regex::Padrao& negados() {
  static const regex::Padrao p(
      R"(^(?:h\.?26[45]\w*|(?:ac|ax|be|n)\d{3,5}|\d+(?:mp|k|p|i|g|ghz|mhz|m|tb|gb|mb|kb|w|v|mm|x|ch)|ipv[46])"
      R"(|http\d*|html5|utf-?8|win(?:32|64|ce\d*|\d+)|x86(?:-64)?|x64|i[3-6]86|amd64|arm(?:v\d+\w*|64)?|aarch64)"
      R"(|mips\w*|mpeg-?\d\w*|mp[34]|sha\d+|md5|ssl\d*|tls\d*|wpa\d|wps\d*|ieee\d+|802\w*|usb\d*|ddr\d*|pcie\d*)"
      R"(|[345]g|lte\w*|(?:19|20)\d\d|\d{4}-\d{2}-\d{2}|\d{1,2}(?:am|pm)|\d{1,2}[a-z]{3}\d{2,4}|deb\d+u\d+)"
      R"(|rc\d+|beta\d*|alpha\d*|ch\d+|cam\d+|canal\d+|channel\d+|ipc\d{0,2}|ir\d+m?|esp(?:32|8266)\S*)$)");
  return p;
}

const regex::Padrao& uuid() {
  static const regex::Padrao p(R"(^(?:uuid:)?[0-9a-f]{8}-[0-9a-f]{4}-)");
  return p;
}

// A D-Link code with its hardware revision glued on: DCS-932LB1 is a DCS-932L, revision B1.
const regex::Padrao& revisao_dlink() {
  static const regex::Padrao p(R"(^(D[A-Z]{2,3}-\d{2,4}[A-Z]*?)[A-F][1-9]$)", false);
  return p;
}

bool parece_versao(string_view s) {
  // Codes have no dots; versions do (1.0, V5.7.3, 5.50beta3, 4.9.206-axis8, 9.2p1).
  if (s.find('.') != string_view::npos) return true;
  return s.size() >= 2 && (s[0] == 'v' || s[0] == 'V') && digito(s[1]);
}

// An identifier in hexadecimal: 0x…, a MAC or a UUID part, a run of hexadecimal digits too
// long for a model.
bool parece_hexadecimal(string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return true;
  std::size_t corrida = 0, letras = 0, nums = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && hex(s[i])) {
      ++corrida;
      (digito(s[i]) ? nums : letras) += 1;
      continue;
    }
    if (corrida >= 12 || (corrida >= 10 && letras > 0 && nums > 0)) return true;
    corrida = letras = nums = 0;
  }
  return false;
}

// A serial number: a long run of letters and digits mostly digits, or an upper-case code that
// switches between letters and digits again and again (4F07335PAZEEA9B).
bool parece_serial(string_view s) {
  if (!std::all_of(s.begin(), s.end(), alfanumerico)) return false;
  const std::size_t n = s.size(), d = digitos(s);
  if (n >= 10 && d * 10 >= n * 6) return true;
  if (n < 8 || std::any_of(s.begin(), s.end(), minuscula) || d * 10 < n * 4) return false;
  std::size_t trocas = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (digito(s[i]) != digito(s[i - 1])) ++trocas;
  return trocas >= 3;
}

bool ipv4(string_view s) {
  static const regex::Padrao p(R"(^\d{1,3}(?:\.\d{1,3}){3}$)");
  return p.encontra(s);
}

// A code on its own: DCS-935L, MFC-L5900DW, R6100, DS220+.
bool forte(string_view s) {
  if (s.size() < 4 || s.size() > 24 || !alfanumerico(s.front())) return false;
  if (!alfanumerico(s.back()) && s.back() != '+') return false;
  for (char c : s)
    if (!alfanumerico(c) && c != '-' && c != '+' && c != '!') return false;
  if (!std::any_of(s.begin(), s.end(), maiuscula) || digitos(s) < 2) return false;
  if (parece_versao(s) || parece_hexadecimal(s) || parece_serial(s) || negados().encontra(s)) return false;
  return !em(minusculas(s), VOCABULARIO);
}

bool ano(string_view s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), digito) && (s.substr(0, 2) == "19" || s.substr(0, 2) == "20");
}

// A number that needs its product line before it: 7590, 6500, C6, ac2.
bool fraco(string_view s) {
  if (std::all_of(s.begin(), s.end(), digito)) return s.size() >= 4 && s.size() <= 5 && !ano(s);
  return s.size() >= 2 && s.size() <= 3 && std::all_of(s.begin(), s.end(), alfanumerico) && tem_letra(s) &&
         digitos(s) > 0 && !negados().encontra(s);
}

// A product line: FRITZ!Box, Officejet, Archer, hAP.
bool linha_de_produto(string_view s) {
  if (s.size() < 3 || !letra(s.front()) || !letra(s.back())) return false;
  for (char c : s)
    if (!letra(c) && c != '!') return false;
  if (!std::any_of(s.begin(), s.end(), maiuscula)) return false;
  const auto m = minusculas(s);
  return !em(m, VOCABULARIO) && !em(m, FABRICANTES) && !em(m, SISTEMAS) && !em(m, QUALIFICADORES) &&
         !em(m, SALTO) && !em(m, GENERICOS);
}

struct Token {
  std::string texto;
  std::size_t parte;
};

bool separador(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == '/' || c == '_' || c == '=' ||
         c == '\\';
}
bool fronteira(char c) { return c != '\0' && std::strchr(";,|()[]{}\"'<>*", c) != nullptr; }

// The words of a text, each with the part of the text it sits in (parts end at punctuation
// and at a dash between blanks).
std::vector<Token> tokens(string_view t) {
  std::vector<Token> r;
  std::size_t parte = 0;
  std::string atual;
  auto fechar = [&] {
    // Punctuation around a word is not part of it ("ready.", "!"), but a model's "+" is.
    std::size_t i = 0, f = atual.size();
    while (i < f && !alfanumerico(atual[i])) ++i;
    while (f > i && !alfanumerico(atual[f - 1]) && atual[f - 1] != '+') --f;
    const bool traco = atual == "-" || atual == "\xE2\x80\x93" || atual == "\xE2\x80\x94";
    if (traco)
      ++parte;
    else if (f > i)
      r.push_back({atual.substr(i, f - i), parte});
    atual.clear();
  };
  for (char c : t) {
    if (fronteira(c)) {
      fechar();
      ++parte;
    } else if (separador(c)) {
      fechar();
    } else {
      atual.push_back(c);
    }
  }
  fechar();
  return r;
}

std::string sem_revisao(const std::string& codigo) {
  if (auto m = revisao_dlink().buscar(codigo)) return m->grupos[1];
  return codigo;
}

}  // namespace

std::string chave(string_view modelo) {
  std::string r;
  for (char c : modelo)
    if (alfanumerico(c)) r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return r;
}

std::string extrair(string_view texto) {
  const auto ts = tokens(texto);
  // What follows a serial, version or address word, to the end of its part, is no model;
  // the same value elsewhere in the text is not one either.
  std::vector<bool> saltado(ts.size(), false);
  std::set<std::string> proibidos;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (!em(minusculas(ts[i].texto), SALTO)) continue;
    for (std::size_t j = i; j < ts.size() && ts[j].parte == ts[i].parte; ++j) {
      saltado[j] = true;
      proibidos.insert(chave(ts[j].texto));
    }
  }
  auto livre = [&](std::size_t i, std::size_t parte) {
    return i < ts.size() && ts[i].parte == parte && !saltado[i] && !proibidos.count(chave(ts[i].texto));
  };
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (!livre(i, ts[i].parte)) continue;
    const auto& t = ts[i].texto;
    if (linha_de_produto(t)) {
      std::size_t j = i + 1;
      std::string frase = t;
      if (livre(j, ts[i].parte) && em(minusculas(ts[j].texto), QUALIFICADORES)) frase += " " + ts[j++].texto;
      if (livre(j, ts[i].parte) && fraco(ts[j].texto)) {
        frase += " " + ts[j].texto;
        for (std::size_t k = j + 1; livre(k, ts[i].parte) && (forte(ts[k].texto) || fraco(ts[k].texto)); ++k)
          frase += " " + ts[k].texto;
        return frase;
      }
    }
    if (forte(t)) return sem_revisao(t);
  }
  return {};
}

bool eh_software(string_view valor) {
  const auto m = minusculas(texto_util::aparar(valor));
  for (auto s : SOFTWARE)
    if (texto_util::contem(m, s)) return true;
  // An operating system named alone, maybe with its version.
  const auto ts = tokens(m);
  if (ts.empty() || !em(ts.front().texto, SISTEMAS)) return false;
  return std::all_of(ts.begin() + 1, ts.end(),
                     [](const Token& t) { return !tem_letra(t.texto) || parece_versao(t.texto); });
}

bool eh_modelo(string_view bruto) {
  const auto v = texto_util::aparar(bruto);
  if (v.size() < 2 || v.size() > 64 || !tem_letra(v)) return false;
  const auto m = minusculas(v);
  if (eh_software(v) || em(m, GENERICOS) || em(m, FABRICANTES) || em(m, SISTEMAS)) return false;
  if (uuid().encontra(v) || ipv4(v) || parece_hexadecimal(v)) return false;
  static const regex::Padrao VERSAO(R"(^[vV]?\d+(?:[._-]\d+)+\b)");
  if (VERSAO.encontra(v)) return false;
  if (v.find(' ') == std::string::npos && parece_serial(v)) return false;
  return true;
}

}  // namespace oskel::codigo_produto
