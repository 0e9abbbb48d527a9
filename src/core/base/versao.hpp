/*
 * Holds the program's version as a compile-time string constant.
 */
#pragma once
#include <string_view>

namespace oskel::versao {

inline constexpr std::string_view VERSAO = "9.3.0";

}  // namespace oskel::versao
