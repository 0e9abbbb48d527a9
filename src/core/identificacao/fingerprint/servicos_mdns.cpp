// The details of the mDNS services a device announces: the instance names (PTR records of
// a service type) and their TXT records ("key=value" strings), from one answer's bytes.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"

namespace oskel::fingerprint::detalhe {

namespace {

// Bounds on the work and memory one answer can demand: the counts and lengths in a packet are only
// the sender's claims, so the loops below stop at these limits whatever the packet says.
constexpr int PROFUNDIDADE_MAXIMA = 8;
constexpr std::size_t MAX_ROTULOS = 32;
constexpr std::size_t MAX_REGISTROS = 128;
constexpr std::size_t MAX_INSTANCIAS = 16;
constexpr std::size_t MAX_TXT = 32;
constexpr std::size_t MAX_CHAVE = 32;
constexpr std::size_t MAX_VALOR = 100;
constexpr std::size_t MAX_INSTANCIA = 63;
constexpr unsigned T_PTR = 12, T_TXT = 16;

// `u16` does not check its bounds, so call `ok(pos, 2)` or a wider check first. `ok` tests `pos`
// before subtracting, so neither a position past the end nor a large `n` can wrap around.
struct Leitor {
  std::string_view d;
  bool ok(std::size_t pos, std::size_t n) const { return pos <= d.size() && d.size() - pos >= n; }
  unsigned u16(std::size_t pos) const {
    return (static_cast<unsigned>(static_cast<unsigned char>(d[pos])) << 8) | static_cast<unsigned char>(d[pos + 1]);
  }
};

// The labels of the name at `pos`, as they are on the wire (a label may hold dots), and the
// position after the name; nothing when the name is broken.
std::optional<std::pair<std::vector<std::string>, std::size_t>> rotulos(const Leitor& l, std::size_t pos,
                                                                        int profundidade = 0) {
  if (profundidade > PROFUNDIDADE_MAXIMA) return std::nullopt;
  std::vector<std::string> r;
  while (l.ok(pos, 1)) {
    auto n = static_cast<unsigned char>(l.d[pos]);
    if (n == 0) return std::pair{std::move(r), pos + 1};
    if ((n & 0xC0) == 0xC0) {
      if (!l.ok(pos, 2)) return std::nullopt;
      // The low six bits and the next byte form an offset from the start of the message: bytes C0
      // 0C point to 12, right after the header.
      std::size_t alvo = (static_cast<std::size_t>(n & 0x3F) << 8) | static_cast<unsigned char>(l.d[pos + 1]);
      // Only backwards: a pointer forward or to itself is a loop in the making.
      if (alvo >= pos) return std::nullopt;
      auto resto = rotulos(l, alvo, profundidade + 1);
      if (!resto) return std::nullopt;
      for (auto& s : resto->first) r.push_back(std::move(s));
      if (r.size() > MAX_ROTULOS) return std::nullopt;
      // A pointer ends the name, so reading resumes two bytes after it, not where the target's
      // labels ended.
      return std::pair{std::move(r), pos + 2};
    }
    // Lengths 64 to 191 are neither a label nor a pointer, so they break the name.
    if (n > 63 || !l.ok(pos + 1, n)) return std::nullopt;
    r.emplace_back(l.d.substr(pos + 1, n));
    if (r.size() > MAX_ROTULOS) return std::nullopt;
    pos += 1 + n;
  }
  return std::nullopt;
}

// Lowercased because DNS names compare without regard to case. Dots inside a label are not
// escaped, so the joined text cannot be split back into labels.
std::string juntar_rotulos(const std::vector<std::string>& r, std::size_t desde = 0) {
  std::string s;
  for (std::size_t i = desde; i < r.size(); ++i) {
    if (!s.empty()) s.push_back('.');
    s += texto_util::minusculas(r[i]);
  }
  return s;
}

// The type a full instance name belongs to: what follows its first label, when that is one of
// the detailed types.
std::optional<std::string> tipo_detalhado(const std::vector<std::string>& nome) {
  // {"Sala", "_http", "_tcp", "local"} is looked up as "_http._tcp.local". Entries of the table
  // must be lowercase to match.
  if (nome.size() < 2) return std::nullopt;
  auto tipo = juntar_rotulos(nome, 1);
  for (auto t : SERVICOS_DETALHADOS)
    if (tipo == t) return tipo;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ler_txt(std::string_view dados) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t pos = 0;
  while (pos < dados.size() && r.size() < MAX_TXT) {
    std::size_t n = static_cast<unsigned char>(dados[pos]);
    // A length running past the data is cut to what is left; `pos` then lands beyond the end and
    // the loop stops.
    auto item = dados.substr(pos + 1, std::min(n, dados.size() - pos - 1));
    pos += 1 + n;
    // Only the first "=" separates, so "path=/a=b" gives the value "/a=b".
    auto igual = item.find('=');
    if (igual == 0 || igual == std::string_view::npos) continue;  // a bare flag carries no value
    auto chave = texto_util::minusculas(limpar_campo(item.substr(0, igual), MAX_CHAVE));
    auto valor = limpar_campo(item.substr(igual + 1), MAX_VALOR);
    if (chave.empty() || valor.empty()) continue;
    r.emplace_back(std::move(chave), std::move(valor));
  }
  return r;
}

}  // namespace

std::string pergunta_servicos_mdns() {
  std::string q;
  auto u16 = [&q](unsigned v) {
    q.push_back(static_cast<char>((v >> 8) & 0xFF));
    q.push_back(static_cast<char>(v & 0xFF));
  };
  u16(0x4d53);  // id
  u16(0);
  // The question count comes from the same table as the loop below, so header and body cannot
  // disagree.
  u16(static_cast<unsigned>(std::size(SERVICOS_DETALHADOS)));
  u16(0);
  u16(0);
  u16(0);
  for (auto tipo : SERVICOS_DETALHADOS) {
    q += codificar_nome_dns(tipo);
    u16(T_PTR);
    u16(0x8001);  // IN, unicast reply wanted
  }
  return q;
}

// Records are read until one is broken or the cap is reached; instances found before that point
// are still returned.
std::vector<InstanciaMdns> ler_servicos_mdns(std::string_view dados) {
  Leitor l{dados};
  std::vector<InstanciaMdns> r;
  if (!l.ok(0, 12)) return r;
  const unsigned perguntas = l.u16(4);
  // Answer, authority and additional records share one layout and are walked as one run, since TXT
  // records often travel in the additional section.
  const std::size_t registros =
      std::min<std::size_t>(MAX_REGISTROS, static_cast<std::size_t>(l.u16(6)) + l.u16(8) + l.u16(10));
  std::size_t pos = 12;
  for (unsigned i = 0; i < perguntas; ++i) {
    auto n = rotulos(l, pos);
    // A broken question hides where the records start, so nothing can be read. The 4 bytes are its
    // type and class.
    if (!n || !l.ok(n->second, 4)) return r;
    pos = n->second + 4;
  }
  // Finds or adds the instance. The pointer is valid only until the next addition, which may move
  // the vector's storage. At the cap, known instances are still found but new ones are refused.
  auto instancia = [&r](const std::vector<std::string>& nome) -> InstanciaMdns* {
    auto tipo = tipo_detalhado(nome);
    if (!tipo) return nullptr;
    auto rotulo = limpar_campo(nome.front(), MAX_INSTANCIA);
    if (rotulo.empty()) return nullptr;
    for (auto& s : r)
      if (s.tipo == *tipo && s.instancia == rotulo) return &s;
    if (r.size() >= MAX_INSTANCIAS) return nullptr;
    r.push_back({*tipo, rotulo, {}});
    return &r.back();
  };
  for (std::size_t i = 0; i < registros; ++i) {
    auto dono = rotulos(l, pos);
    // Ten fixed bytes follow the owner: type (2), class (2), TTL (4) and data length (2), hence
    // the length at p + 8.
    if (!dono || !l.ok(dono->second, 10)) break;
    const std::size_t p = dono->second;
    const unsigned tipo = l.u16(p);
    const std::size_t tamanho = l.u16(p + 8);
    const std::size_t inicio = p + 10;
    if (!l.ok(inicio, tamanho)) break;
    if (tipo == T_PTR) {
      // The target is read from the whole message because its pointers are message offsets, yet it
      // must end inside this record's data. The call matters for registering the instance; its
      // result is not needed.
      if (auto alvo = rotulos(l, inicio); alvo && alvo->second <= inicio + tamanho) instancia(alvo->first);
    } else if (tipo == T_TXT) {
      // The owner of a TXT record is the instance itself, so it is registered here even when no
      // PTR came before.
      if (auto* s = instancia(dono->first)) {
        for (auto& par : ler_txt(dados.substr(inicio, tamanho)))
          if (s->txt.size() < MAX_TXT) s->txt.push_back(std::move(par));
      }
    }
    // Advancing by the declared length skips other record types and keeps an unusable PTR target
    // from upsetting the records after it.
    pos = inicio + tamanho;
  }
  return r;
}

}  // namespace oskel::fingerprint::detalhe
