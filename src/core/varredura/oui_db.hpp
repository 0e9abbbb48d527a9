#pragma once
// The manufacturer of a network interface from its MAC address, through the complete IEEE
// registry (MA-L, MA-M, MA-S) shipped as data/oui.dat.gz, and the likely kind of device
// that the manufacturer's name suggests.
#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace oskel::oui_db {

// Category words, stored as they are in the record's `categoria_oui`.
inline constexpr std::string_view CFTV = "cftv";
inline constexpr std::string_view REDE = "rede";
inline constexpr std::string_view COMPUTADOR = "computador";
inline constexpr std::string_view MOBILE = "mobile";
inline constexpr std::string_view IMPRESSORA = "impressora";
inline constexpr std::string_view TV = "tv";
inline constexpr std::string_view IOT = "iot";
inline constexpr std::string_view NAS = "nas";
inline constexpr std::string_view VOIP = "voip";
inline constexpr std::string_view AUTOMACAO = "automacao";
inline constexpr std::string_view DESCONHECIDO = "desconhecido";

inline constexpr std::string_view NOME_DESCONHECIDO = "Desconhecido";
inline constexpr std::string_view NOME_ALEATORIO = "MAC aleatório (privacidade)";

namespace detalhe {
// clang-format off
inline constexpr std::string_view PALAVRAS_CFTV[] = {
    "hikvision", "dahua", "intelbras", "axis communications", "uniview", "zhejiang uniview", "vivotek",
    "hanwha", "samsung techwin", "bosch security", "reolink", "amcrest", "lorex", "swann", "geovision", "acti ",
    "mobotix", "pelco", "avigilon", "milesight", "tiandy", "xiongmai", "hanbang", "provision-isr", "arecont",
    "digital watchdog", "speco", "vikylin", "annke", "ezviz", "imou", "foscam", "wanscam", "sricam", "jovision",
    "cctv", "surveillance", "video recorder", "ip camera", "network camera", "security camera", "giga security",
    "vip vision", "hdl "};
inline constexpr std::string_view PALAVRAS_REDE[] = {
    "cisco", "ubiquiti", "mikrotik", "tp-link", "d-link", "netgear", "aruba", "juniper", "huawei technolog",
    "zyxel", "ruckus", "extreme networks", "fortinet", "sophos", "watchguard", "meraki", "engenius", "edimax",
    "trendnet", "arris", "technicolor", "sagemcom", "zte", "nokia", "alcatel", "askey", "commscope", "calix",
    "adtran", "allied telesis", "datacom", "furukawa", "pace", "actiontec", "belkin", "linksys", "buffalo",
    "hewlett packard enterprise", "brocade", "h3c", "tenda", "totolink", "mercusys", "fiberhome", "raisecom"};
inline constexpr std::string_view PALAVRAS_COMPUTADOR[] = {
    "dell", "hewlett packard", "hp inc", "lenovo", "asustek", "acer", "micro-star", "msi", "gigabyte",
    "intel corporate", "realtek", "asrock", "supermicro", "fujitsu", "toshiba", "apple", "vmware", "microsoft",
    "parallels", "virtualbox", "oracle", "xensource", "qemu", "positivo", "itautec", "compal", "quanta",
    "wistron", "pegatron", "clevo", "elitegroup", "biostar"};
inline constexpr std::string_view PALAVRAS_MOBILE[] = {
    "samsung electro", "xiaomi", "oneplus", "oppo", "vivo mobile", "motorola mobility", "google",
    "huawei device", "honor device", "realme", "meizu", "lg electronics", "nothing technology",
    "guangdong oppo", "transsion", "infinix", "tecno"};
inline constexpr std::string_view PALAVRAS_IMPRESSORA[] = {
    "brother", "canon", "epson", "seiko epson", "lexmark", "ricoh", "kyocera", "xerox", "sharp corp",
    "konica minolta", "oki ", "zebra technolog", "bematech", "elgin", "daruma", "printer"};
inline constexpr std::string_view PALAVRAS_TV[] = {
    "roku", "chromecast", "vizio", "tcl", "hisense", "philips", "panasonic", "sony interactive", "nintendo",
    "sonos", "bose", "sceptre", "element electronics", "smart tv", "aoc "};
inline constexpr std::string_view PALAVRAS_NAS[] = {
    "synology", "qnap", "western digital", "seagate", "netapp", "drobo", "terramaster", "asustor"};
inline constexpr std::string_view PALAVRAS_VOIP[] = {
    "yealink", "grandstream", "polycom", "snom", "avaya", "mitel", "fanvil", "khomp", "audiocodes", "digium"};
inline constexpr std::string_view PALAVRAS_AUTOMACAO[] = {
    "control4", "crestron", "lutron", "somfy", "shelly", "sonoff", "itead", "tuya", "espressif", "arduino",
    "raspberry pi", "particle", "z-wave", "zigbee", "nest labs", "ecobee", "schneider electric", "siemens",
    "rockwell", "allen-bradley", "wago", "beckhoff", "phoenix contact", "weg ", "hi tecnologia"};
inline constexpr std::string_view PALAVRAS_IOT[] = {
    "amazon", "signify", "wyze", "eufy", "anker", "govee", "broadlink", "sengled", "yeelight", "smart", "iot"};
// clang-format on
}  // namespace detalhe

struct LinhaCategoria {
  std::string_view categoria;
  std::span<const std::string_view> palavras;
};

// A name's category is the first row with a keyword inside the lower-cased name (a plain
// substring test; some keywords end in a blank on purpose).
inline constexpr std::array<LinhaCategoria, 10> PALAVRA_CATEGORIA = {{
    {CFTV, detalhe::PALAVRAS_CFTV},
    {REDE, detalhe::PALAVRAS_REDE},
    {COMPUTADOR, detalhe::PALAVRAS_COMPUTADOR},
    {MOBILE, detalhe::PALAVRAS_MOBILE},
    {IMPRESSORA, detalhe::PALAVRAS_IMPRESSORA},
    {TV, detalhe::PALAVRAS_TV},
    {NAS, detalhe::PALAVRAS_NAS},
    {VOIP, detalhe::PALAVRAS_VOIP},
    {AUTOMACAO, detalhe::PALAVRAS_AUTOMACAO},
    {IOT, detalhe::PALAVRAS_IOT},
}};

// (vendor name, category) for a canonical MAC or just its leading digits: the MA-S, then
// MA-M, then MA-L prefix; else "MAC aleatório (privacidade)" / "mobile" for a locally
// administered address; else "Desconhecido" / "desconhecido".
std::pair<std::string, std::string> fabricante(std::string_view mac_limpo);
std::string categoria_do_nome(std::string_view nome);
// Locally administered: the bit of value 2 of the second hexadecimal digit.
bool eh_mac_aleatorio(std::string_view mac_limpo);
bool eh_cftv(std::string_view categoria);
// Entries loaded (loads the base when needed); 0 when the file is missing or damaged.
std::size_t total_fabricantes();

namespace detalhe {
// Replaces the process's base by the content of another file (tests).
void carregar_de(const std::filesystem::path& arquivo);
}  // namespace detalhe

}  // namespace oskel::oui_db
