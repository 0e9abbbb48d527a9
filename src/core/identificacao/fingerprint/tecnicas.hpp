#pragma once
// The techniques beyond the identification rules, as a record's `origem_ident` (field →
// technique) names them.
#include <string_view>

namespace oskel::fingerprint {

inline constexpr std::string_view TECNICA_SSDP_MULTICAST = "ssdp-multicast";
inline constexpr std::string_view TECNICA_MDNS_TXT = "mdns-txt";
inline constexpr std::string_view TECNICA_MDNS_INSTANCIA = "mdns-instancia";
inline constexpr std::string_view TECNICA_SADP = "sadp";
inline constexpr std::string_view TECNICA_DHDISCOVER = "dhdiscover";
// With the site's credentials: the recorder CGI, the Hikvision device information, and the
// title a recorder gives the channel of a camera.
inline constexpr std::string_view TECNICA_CGI = "cgi-login";
inline constexpr std::string_view TECNICA_ISAPI = "isapi-login";
inline constexpr std::string_view TECNICA_CANAL = "canal-gravador";

}  // namespace oskel::fingerprint
