#pragma once
// IPv4 addresses as 32-bit numbers: compared, sorted and stepped numerically, never as text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::ipv4 {

// Strict dotted-decimal: four octets 0-255, no leading zeros, no blanks.
std::optional<std::uint32_t> ler(std::string_view s);
std::string texto(std::uint32_t ip);
bool eh_valido(std::string_view s);

// Sort key of an address text: its four numbers; text that does not convert sorts last
// as (999, 999, 999, 999).
std::array<int, 4> ordem(std::string_view s);
bool menor(std::string_view a, std::string_view b);
void ordenar(std::vector<std::string>& ips);

// "a.b.c.0/24" of an address with four dot-separated parts; empty text otherwise.
std::string rede24(std::string_view ip);

}  // namespace oskel::ipv4
