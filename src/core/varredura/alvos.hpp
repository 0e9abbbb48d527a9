#pragma once
// What the technician types in the network field, turned into the sorted list of IPv4
// addresses to scan: a single address, a range in the last octet or between two
// addresses, a /24 by its first three octets or with a wildcard, a CIDR network, or a
// list of these separated by "," or ";".
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::alvos {

// The most distinct addresses one target text may yield.
inline constexpr std::size_t LIMITE_PADRAO = 65536;

// A target text that cannot be understood; the message is ready for the technician.
class ErroAlvo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Distinct addresses in ascending numeric order. Throws ErroAlvo.
std::vector<std::string> interpretar(std::string_view entrada, std::size_t limite = LIMITE_PADRAO);
// The preview line under the field: "1 endereço: ...", "N endereços: A até B" or the error.
std::string descrever(std::string_view entrada);
// The history key: the /24 of the lowest address, or the trimmed text when it is not a target.
std::string rede_para_historico(std::string_view entrada);

}  // namespace oskel::alvos
