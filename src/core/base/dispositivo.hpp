#pragma once
// Layer base: what every module leans on — the device record, JSON files written
// atomically, text and accents, time, IPv4 arithmetic, MAC forms, regular expressions, CSV,
// images and the data folder. It uses only the platform layer and the libraries.
//
// The device record: an open map of named fields. Readers treat a missing field as its
// empty value (see json_util.hpp); each stage adds only the fields it knows.
#include <array>
#include <string>
#include <string_view>

#include "core/base/json_util.hpp"

namespace oskel {

using Dispositivo = Json;
using Conflito = Json;

namespace dispositivo {

// The fields a project file keeps, in the order they are written. Six come from the
// identification beyond the rules (what a unit announces, what its login shows, and which
// technique gave each value), so a reopened project still tells them apart; the next two
// keep an automatic name automatic (shown with ✨, stored only when the technician confirms);
// then the model's runner-up, which the details window shows; the last, the site's health
// as the last check left it (the report's "Saúde do sítio").
inline constexpr std::array<std::string_view, 46> CAMPOS_PERSISTIDOS = {
    "ip",          "mac",      "mac_aleatorio", "fabricante",    "categoria_oui", "tipo",
    "confianca",   "modelo",   "tipo_modelo",   "desc_modelo",   "nome",          "apelido",
    "local",       "portas",   "porta_web",     "esquema_web",   "onvif",         "server",
    "title",       "realm",    "rtsp",          "extra",         "offline",       "visto_por_ultimo",
    "latencia_ms", "vivo",     "macs_extras",   "servicos_mdns", "pista_mdns",    "usuario",
    "senha",       "obs_disp", "modelo_manual", "tipo_manual",   "rede",          "grupo",
    "serial",      "firmware", "ativado",       "nome_anunciado", "nome_canal",   "origem_ident",
    "apelido_automatico", "apelido_origem", "modelo_alternativo", "saude"};

// Only the persisted fields, in their order; a field whose value is none is left out.
Json para_arquivo(const Dispositivo& d);
// A record read from a project file: `portas` defaults to an empty list and `apelido`,
// `local` and `grupo` to empty text. Anything that is not an object gives an empty record.
Dispositivo de_arquivo(const Json& j);

// History, comparison and import-merge key: the upper-case MAC, else "IP:" and the address.
std::string chave_historico(const Dispositivo& d);
// Group and hub key: the MAC without ":" and "-" in upper case, else the bare address.
std::string chave_grupo(const Dispositivo& d);

// The device's network as tables and exports show it: its `rede` field when set, else the /24
// of an address with four parts ("172.16.12.0/24"), else the address itself, "—" without one.
std::string rede_do(const Dispositivo& d);

}  // namespace dispositivo
}  // namespace oskel
