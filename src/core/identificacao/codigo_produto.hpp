#pragma once
// Product codes in what a device says about itself: the shapes makers give their models
// (letters and digits with dashes: DCS-935L, WV-NS202A, MFC-L5900DW, NDC-455-P, TL-WR841N,
// DS218, R6100; a product line with its number: FRITZ!Box 7590, Officejet 6500 E709n,
// hAP ac2), and never what is not one: firmware versions, web servers and their versions,
// operating systems, serial numbers, UUIDs, names made from a MAC, the generic strings of
// DLNA servers. A wrong model is worse than none: every doubt gives nothing. Pure; safe
// from any thread.
#include <string>
#include <string_view>

namespace oskel::codigo_produto {

// The first product code a free text names (a page title, a realm, a Server header, a
// greeting, a UPnP friendly name); empty text when it names none. The maker's name is not
// part of it ("NETGEAR Router R6100" gives "R6100"); a D-Link hardware revision glued to the
// code is ("DCS-932LB1" gives "DCS-932L").
std::string extrair(std::string_view texto);

// Whether a value a device gives as its model (a UPnP modelName, an mDNS TXT model, an HNAP
// ModelName, a CGI answer) names a product: false for software, versions, serials,
// identifiers, makers' names, digits alone and generic descriptions ("IP Camera").
bool eh_modelo(std::string_view valor);

// Software that describes itself where a model belongs: a DLNA server ("Windows Media
// Connect compatible (MiniDLNA)"), an operating system ("RouterOS", "Linux 4.4"), a web
// server.
bool eh_software(std::string_view valor);

// The key that two spellings of one model share: its letters and digits, in upper case.
std::string chave(std::string_view modelo);

}  // namespace oskel::codigo_produto
