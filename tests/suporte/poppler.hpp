#pragma once
// Reads a written PDF back with the poppler tools (pdfinfo, pdftotext, pdffonts).
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace oskel::teste {

inline std::string saida_do_comando(const std::string& comando) {
  std::string r;
  if (FILE* f = popen(comando.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) r.append(buf.data(), n);
    pclose(f);
  }
  return r;
}

inline std::string entre_aspas(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::string info_pdf(const std::filesystem::path& pdf) {
  return saida_do_comando("pdfinfo " + entre_aspas(pdf));
}

inline int paginas_pdf(const std::filesystem::path& pdf) {
  std::smatch m;
  auto info = info_pdf(pdf);
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : 0;
}

// The text of one page (from 1), or of the whole document when n is 0.
inline std::string texto_pdf(const std::filesystem::path& pdf, int n = 0) {
  std::string paginas;
  if (n > 0) paginas = "-f " + std::to_string(n) + " -l " + std::to_string(n) + " ";
  return saida_do_comando("pdftotext -q " + paginas + entre_aspas(pdf) + " -");
}

}  // namespace oskel::teste
