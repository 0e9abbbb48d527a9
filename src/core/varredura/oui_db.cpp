#include "core/varredura/oui_db.hpp"

#include <zlib.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/base/paths.hpp"
#include "core/base/texto.hpp"

namespace oskel::oui_db {

namespace {

using Base = std::unordered_map<std::string, std::string>;

struct Estado {
  std::once_flag carregado;
  std::mutex trava;
  std::shared_ptr<const Base> base = std::make_shared<Base>();
  std::mutex trava_categorias;
  std::unordered_map<std::string, std::string> categorias;
};

Estado& estado() {
  static Estado e;
  return e;
}

// One "PREFIX<tab>Name" line; a line without a tab is ignored, a later prefix wins.
void ler_linha(std::string_view linha, Base& base) {
  if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
  auto tab = linha.find('\t');
  if (tab == std::string_view::npos) return;
  base[std::string(linha.substr(0, tab))] = std::string(linha.substr(tab + 1));
}

// Whatever is read before a failure (missing file, damaged compression, text that is not
// UTF-8, a file that is not gzip at all) stays; nothing is thrown.
std::shared_ptr<const Base> ler_arquivo(const std::filesystem::path& arquivo) {
  auto base = std::make_shared<Base>();
#ifdef _WIN32
  gzFile gz = ::gzopen_w(arquivo.c_str(), "rb");  // any name, not only the ANSI ones
#else
  gzFile gz = ::gzopen(arquivo.c_str(), "rb");
#endif
  if (!gz) return base;
  std::string pendente;
  char buf[1 << 16];
  bool primeiro = true;
  for (;;) {
    int n = ::gzread(gz, buf, sizeof buf);
    if (n <= 0) break;  // end, or a damaged stream
    if (primeiro && ::gzdirect(gz)) break;
    primeiro = false;
    pendente.append(buf, static_cast<std::size_t>(n));
    std::size_t inicio = 0;
    bool valido = true;
    for (std::size_t fim; (fim = pendente.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
      std::string_view linha(pendente.data() + inicio, fim - inicio);
      if (texto_util::utf8_valido(linha) != linha) {
        valido = false;
        break;
      }
      ler_linha(linha, *base);
    }
    if (!valido) break;
    pendente.erase(0, inicio);
  }
  // A last line without its line feed still counts when the stream ended cleanly.
  int erro = Z_OK;
  ::gzerror(gz, &erro);
  if (erro == Z_OK && !pendente.empty() && texto_util::utf8_valido(pendente) == pendente) ler_linha(pendente, *base);
  ::gzclose(gz);
  return base;
}

std::shared_ptr<const Base> base() {
  auto& e = estado();
  std::call_once(e.carregado, [&e] {
    auto lida = ler_arquivo(paths::recurso("data/oui.dat.gz"));
    std::lock_guard lock(e.trava);
    e.base = std::move(lida);
  });
  std::lock_guard lock(e.trava);
  return e.base;
}

}  // namespace

std::pair<std::string, std::string> fabricante(std::string_view mac_limpo) {
  if (mac_limpo.empty()) return {std::string(NOME_DESCONHECIDO), std::string(DESCONHECIDO)};
  auto mac = texto_util::maiusculas(mac_limpo);
  auto b = base();
  for (std::size_t n : {9, 7, 6}) {
    if (n > mac.size()) continue;
    auto it = b->find(mac.substr(0, n));
    if (it != b->end() && !it->second.empty()) return {it->second, categoria_do_nome(it->second)};
  }
  if (eh_mac_aleatorio(mac)) return {std::string(NOME_ALEATORIO), std::string(MOBILE)};
  return {std::string(NOME_DESCONHECIDO), std::string(DESCONHECIDO)};
}

std::string categoria_do_nome(std::string_view nome) {
  if (nome.empty()) return std::string(DESCONHECIDO);
  auto minusculo = texto_util::minusculas_utf8(nome);
  auto& e = estado();
  {
    std::lock_guard lock(e.trava_categorias);
    if (auto it = e.categorias.find(minusculo); it != e.categorias.end()) return it->second;
  }
  std::string categoria(DESCONHECIDO);
  for (const auto& linha : PALAVRA_CATEGORIA) {
    bool achou = false;
    for (auto palavra : linha.palavras) achou = achou || minusculo.find(palavra) != std::string::npos;
    if (achou) {
      categoria = linha.categoria;
      break;
    }
  }
  std::lock_guard lock(e.trava_categorias);
  e.categorias.emplace(std::move(minusculo), categoria);
  return categoria;
}

bool eh_mac_aleatorio(std::string_view mac_limpo) {
  if (mac_limpo.size() < 2) return false;
  char c = mac_limpo[1];
  int v;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else
    return false;
  return (v & 2) != 0;
}

bool eh_cftv(std::string_view categoria) { return categoria == CFTV; }

std::size_t total_fabricantes() { return base()->size(); }

namespace detalhe {

void carregar_de(const std::filesystem::path& arquivo) {
  auto& e = estado();
  std::call_once(e.carregado, [] {});  // the shipped file is no longer wanted
  auto lida = ler_arquivo(arquivo);
  std::lock_guard lock(e.trava);
  e.base = std::move(lida);
}

}  // namespace detalhe

}  // namespace oskel::oui_db
