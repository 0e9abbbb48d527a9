// Names by DNS wire format: the name codec, unicast mDNS answers and NetBIOS node status.
#include <algorithm>
#include <cstdint>
#include <set>

#include "core/identificacao/fingerprint/interno.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint {

namespace {

using texto_util::aparar;

// A pointer chain deeper than this is a loop or an attack, never a real name.
constexpr int PROFUNDIDADE_MAXIMA = 8;
// The DNS limit of a whole name on the wire, length bytes included.
constexpr std::size_t TAMANHO_MAXIMO_NOME_DNS = 255;
constexpr std::size_t TAMANHO_MAXIMO_NOME = 48;
constexpr std::size_t MAX_NOME_NETBIOS = 15;
// Distinct names and services kept from one reply, and services kept for a device: a real
// device announces a handful; a hostile one could make every record a new name.
constexpr std::size_t MAX_NOMES_POR_RESPOSTA = 64;
constexpr std::size_t MAX_SERVICOS = 32;

std::uint16_t u16(std::string_view d, std::size_t pos) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(d.at(pos)) << 8) |
                                    static_cast<unsigned char>(d.at(pos + 1)));
}

void anexar_u16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xFF));
}

bool eh_servico(std::string_view s) {
  return texto_util::comeca_com(s, "_") || texto_util::contem(s, "._tcp") || texto_util::contem(s, "._udp");
}

// Dots at both ends and a final ".local" removed; nothing when the name is not worth keeping.
std::optional<std::string> limpar_nome(std::string_view nome) {
  while (!nome.empty() && nome.front() == '.') nome.remove_prefix(1);
  while (!nome.empty() && nome.back() == '.') nome.remove_suffix(1);
  constexpr std::string_view LOCAL = ".local";
  if (nome.size() >= LOCAL.size() && texto_util::minusculas(nome.substr(nome.size() - LOCAL.size())) == LOCAL)
    nome.remove_suffix(LOCAL.size());
  if (nome.empty() || texto_util::termina_com(texto_util::minusculas(nome), "in-addr.arpa") ||
      texto_util::tamanho_utf8(nome) > TAMANHO_MAXIMO_NOME)
    return std::nullopt;
  return std::string(nome);
}

}  // namespace

std::string pista_mdns(const std::vector<std::string>& servicos) {
  const std::string juntos = texto_util::minusculas_utf8(texto_util::juntar(servicos, " "));
  for (const auto& s : SERVICOS_MDNS)
    if (juntos.find(s.fragmento) != std::string::npos) return std::string(s.pista);
  return {};
}

namespace detalhe {

std::string codificar_nome_dns(std::string_view nome) {
  std::string r;
  for (const auto& rotulo : texto_util::dividir(nome, '.')) {
    // An empty label would end the name early; a label has at most 63 bytes on the wire.
    if (rotulo.empty()) continue;
    auto n = std::min<std::size_t>(rotulo.size(), 63);
    r.push_back(static_cast<char>(n));
    r.append(rotulo, 0, n);
  }
  r.push_back('\0');
  return r;
}

std::pair<std::string, std::size_t> ler_nome_dns(std::string_view dados, std::size_t pos, int profundidade) {
  if (profundidade > PROFUNDIDADE_MAXIMA) return {"", pos};
  std::string nome;
  std::size_t bytes = 1;  // the root's zero byte
  bool valido = true;
  std::size_t fim = std::string_view::npos;  // where the name ends in the message
  // A pointer must point before the piece of name it ends: no chain can come back on itself.
  std::size_t inicio_trecho = pos;
  std::size_t p = pos;
  int saltos = profundidade;
  while (fim == std::string_view::npos || valido) {
    if (p >= dados.size()) {  // cut short: what was read stays
      if (fim == std::string_view::npos) fim = p;
      break;
    }
    auto n = static_cast<unsigned char>(dados[p]);
    if (n == 0) {
      if (fim == std::string_view::npos) fim = p + 1;
      break;
    }
    if ((n & 0xC0) == 0xC0) {
      if (p + 1 >= dados.size()) {
        if (fim == std::string_view::npos) fim = dados.size();
        break;
      }
      std::size_t alvo = (static_cast<std::size_t>(n & 0x3F) << 8) | static_cast<unsigned char>(dados[p + 1]);
      if (fim == std::string_view::npos) fim = p + 2;
      if (alvo >= inicio_trecho || ++saltos > PROFUNDIDADE_MAXIMA) {
        valido = false;
        break;
      }
      inicio_trecho = p = alvo;
      continue;
    }
    if ((n & 0xC0) != 0) {  // 0x40..0xBF: label types DNS never gave a meaning
      valido = false;
      if (fim == std::string_view::npos) fim = dados.size();
      break;
    }
    bytes += 1 + n;
    // Past 255 bytes it is no name; the walk only goes on to find where it ends.
    if (bytes > TAMANHO_MAXIMO_NOME_DNS) valido = false;
    if (valido) {
      auto rotulo = texto_util::sem_utf8_invalido(dados.substr(p + 1, n));
      if (!rotulo.empty()) {
        if (!nome.empty()) nome.push_back('.');
        nome += rotulo;
      }
    }
    p += 1 + n;
  }
  return {valido ? nome : std::string(), fim};
}

NomesMdns parse_mdns(std::string_view d) {
  NomesMdns r;
  std::vector<std::string> nomes, servicos;  // distinct, in the order read
  std::set<std::string> vistos;
  auto guardar = [&](std::string s, bool servico) {
    auto& onde = servico ? servicos : nomes;
    if (onde.size() < MAX_NOMES_POR_RESPOSTA && vistos.insert(s).second) onde.push_back(std::move(s));
  };
  try {
    const unsigned perguntas = u16(d, 4);
    const unsigned registros = static_cast<unsigned>(u16(d, 6)) + u16(d, 8) + u16(d, 10);
    std::size_t pos = 12;
    for (unsigned i = 0; i < perguntas && pos < d.size(); ++i) pos = ler_nome_dns(d, pos).second + 4;
    for (unsigned i = 0; i < registros; ++i) {
      if (nomes.size() >= MAX_NOMES_POR_RESPOSTA && servicos.size() >= MAX_NOMES_POR_RESPOSTA) break;
      auto [dono, p] = ler_nome_dns(d, pos);
      if (p > d.size() || d.size() - p < 10) break;
      const unsigned tipo = u16(d, p);
      const std::size_t tamanho = u16(d, p + 8);
      const std::size_t dados = p + 10;
      if (tipo == 12 || tipo == 5 || tipo == 33) {
        auto [alvo, _] = ler_nome_dns(d, dados + (tipo == 33 ? 6 : 0));
        alvo = interno::limpar_campo(alvo);
        if (!alvo.empty()) guardar(alvo, eh_servico(alvo));
      }
      dono = interno::limpar_campo(dono);
      if (!dono.empty() && dono.front() != '_')
        guardar(dono, texto_util::contem(dono, "._tcp") || texto_util::contem(dono, "._udp"));
      pos = dados + tamanho;
    }
  } catch (const std::out_of_range&) {
    // A truncated reply keeps what was read before the cut.
  }
  for (const auto& n : nomes)
    if (auto l = limpar_nome(n)) r.nomes.push_back(std::move(*l));
  r.servicos = std::move(servicos);
  return r;
}

std::string nome_reverso(std::string_view ip) {
  auto partes = texto_util::dividir(ip, '.');
  std::reverse(partes.begin(), partes.end());
  return texto_util::juntar(partes, ".") + ".in-addr.arpa";
}

std::string pergunta_mdns(std::string_view nome) {
  std::string q;
  anexar_u16(q, 0x1234);  // id
  anexar_u16(q, 0);       // flags
  anexar_u16(q, 1);       // one question
  anexar_u16(q, 0);
  anexar_u16(q, 0);
  anexar_u16(q, 0);
  q += codificar_nome_dns(nome);
  anexar_u16(q, 12);      // PTR
  anexar_u16(q, 0x8001);  // IN, unicast reply wanted
  return q;
}

ResultadoMdns resumir_mdns(const NomesMdns& juntos) {
  ResultadoMdns r;
  for (const auto& n : juntos.nomes) {
    if (n.empty() || n.front() == '_' || texto_util::comeca_com_sem_caixa(n, "local")) continue;
    // Equally short names: the first one gathered stays.
    if (r.nome.empty() || texto_util::tamanho_utf8(n) < texto_util::tamanho_utf8(r.nome)) r.nome = n;
  }
  std::set<std::string> distintos(juntos.servicos.begin(), juntos.servicos.end());
  for (const auto& s : distintos) {
    if (r.servicos.size() >= MAX_SERVICOS) break;
    r.servicos.push_back(s);
  }
  r.pista = pista_mdns(r.servicos);
  return r;
}

std::string consulta_netbios() {
  std::string q;
  anexar_u16(q, 0x8228);
  anexar_u16(q, 0x0000);
  anexar_u16(q, 1);
  anexar_u16(q, 0);
  anexar_u16(q, 0);
  anexar_u16(q, 0);
  q.push_back(0x20);
  q += "CK";
  q.append(30, 'A');
  q.push_back('\0');
  anexar_u16(q, 0x0021);  // NBSTAT
  anexar_u16(q, 0x0001);  // IN
  return q;
}

std::string ler_netbios(std::string_view d) {
  constexpr std::size_t INICIO = 57, ENTRADA = 18;
  if (d.size() < INICIO) return {};
  const std::size_t n = static_cast<unsigned char>(d[56]);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t off = INICIO + i * ENTRADA;
    if (off + ENTRADA > d.size()) break;
    std::string nome = interno::limpar_campo(texto_util::de_latin1(d.substr(off, 15)), MAX_NOME_NETBIOS);
    auto sufixo = static_cast<unsigned char>(d[off + 15]);
    auto flags = static_cast<unsigned char>(d[off + 16]);
    if (!nome.empty() && !(flags & 0x80) && sufixo == 0x00) return nome;
  }
  return {};
}

}  // namespace detalhe
}  // namespace oskel::fingerprint
