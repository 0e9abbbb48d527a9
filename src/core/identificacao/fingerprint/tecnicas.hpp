#pragma once
// The techniques beyond the identification rules, as a record's `origem_ident` (field →
// technique) and its `evidencias` (what each answer said, by technique) name them.
#include <string_view>

namespace oskel::fingerprint {

inline constexpr std::string_view TECNICA_SSDP_MULTICAST = "ssdp-multicast";
inline constexpr std::string_view TECNICA_MDNS_TXT = "mdns-txt";
inline constexpr std::string_view TECNICA_MDNS_INSTANCIA = "mdns-instancia";
inline constexpr std::string_view TECNICA_SADP = "sadp";
inline constexpr std::string_view TECNICA_DHDISCOVER = "dhdiscover";
// With the site's credentials: the recorder CGI, the Hikvision device information, Axis'
// parameters, and the title a recorder gives the channel of a camera.
inline constexpr std::string_view TECNICA_CGI = "cgi-login";
inline constexpr std::string_view TECNICA_ISAPI = "isapi-login";
inline constexpr std::string_view TECNICA_VAPIX = "vapix-login";
inline constexpr std::string_view TECNICA_CANAL = "canal-gravador";
// The answers the rules read, each by the technique that brought it: the web page's title,
// Server header and realm, the FTP, SSH and Telnet greetings, the RTSP server, the SSDP
// answer to the search sent to the device, its UPnP description, ONVIF, and D-Link's HNAP.
inline constexpr std::string_view TECNICA_HTTP_TITULO = "http-titulo";
inline constexpr std::string_view TECNICA_HTTP_SERVER = "http-server";
inline constexpr std::string_view TECNICA_HTTP_REALM = "http-realm";
inline constexpr std::string_view TECNICA_FTP = "ftp";
inline constexpr std::string_view TECNICA_SSH = "ssh";
inline constexpr std::string_view TECNICA_TELNET = "telnet";
inline constexpr std::string_view TECNICA_RTSP = "rtsp";
inline constexpr std::string_view TECNICA_SSDP = "ssdp";
inline constexpr std::string_view TECNICA_UPNP = "upnp";
inline constexpr std::string_view TECNICA_ONVIF = "onvif";
inline constexpr std::string_view TECNICA_HNAP = "hnap";

}  // namespace oskel::fingerprint
