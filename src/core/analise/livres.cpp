/*
 * Works out which addresses of a scanned range look unused and grades each by how likely it is to
 * be really free. A target text is expanded into addresses, which are checked against the listed
 * devices, the network's history and the DHCP range. The resulting list then feeds the grouping
 * into blocks, the suggestion and the one-line summary. Grouping and suggestion first sort it by
 * numeric address, since both depend on neighbours being adjacent.
 */
#include "core/analise/livres.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "core/varredura/alvos.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"

namespace oskel::livres {

namespace {

std::optional<std::uint32_t> numero_ip(std::string_view s) { return ipv4::ler(texto_util::aparar(s)); }

void juntar_ip(std::unordered_set<std::uint32_t>& conjunto, std::string_view ip) {
  if (auto n = numero_ip(ip)) conjunto.insert(*n);
}

// The pointers lead into the caller's vector, which must outlive the result and stay unchanged
// meanwhile. Entries whose address cannot be read are dropped.
std::vector<std::pair<std::uint32_t, const Livre*>> por_endereco(const std::vector<Livre>& livres) {
  std::vector<std::pair<std::uint32_t, const Livre*>> r;
  for (const auto& l : livres)
    if (auto n = numero_ip(l.ip)) r.emplace_back(*n, &l);
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return r;
}

}  // namespace

std::vector<Livre> calcular_enderecos(const std::vector<std::string>& enderecos,
                                      const std::vector<Dispositivo>& dispositivos, const Json& historico_rede,
                                      const std::optional<FaixaDhcp>& faixa_dhcp) {
  std::vector<Livre> r;
  if (enderecos.empty()) return r;
  std::unordered_set<std::uint32_t> ocupados, usados_antes;
  // An offline device counts as past use, not as occupation; if another record shows the same
  // address online, occupation wins because it is tested first.
  for (const auto& d : dispositivos) juntar_ip(flag(d, "offline") ? usados_antes : ocupados, texto(d, "ip"));
  if (historico_rede.is_object())
    for (const auto& [chave, entrada] : historico_rede.items()) juntar_ip(usados_antes, texto(entrada, "ip"));

  // Only the /24 of the first address: its network and broadcast addresses.
  std::optional<std::uint32_t> base = numero_ip(enderecos.front());
  // Zero means no range: an unreadable start switches the DHCP test off, and an unreadable end
  // leaves no address able to pass it.
  std::uint32_t dhcp_ini = 0, dhcp_fim = 0;
  if (faixa_dhcp) {
    dhcp_ini = numero_ip(faixa_dhcp->first).value_or(0);
    dhcp_fim = numero_ip(faixa_dhcp->second).value_or(0);
  }

  for (const auto& ip : enderecos) {
    auto n = numero_ip(ip);
    if (!n || ocupados.count(*n)) continue;
    if (base && (*n == (*base & 0xFFFFFF00u) || *n == (*base | 0xFFu))) continue;
    // History is tested before DHCP, so an address with both gets MEDIA.
    if (usados_antes.count(*n))
      r.push_back({ip, std::string(MEDIA), "já teve equipamento aqui (pode estar desligado)"});
    else if (dhcp_ini != 0 && *n >= dhcp_ini && *n <= dhcp_fim)
      r.push_back({ip, std::string(BAIXA), "dentro da faixa do DHCP"});
    else
      r.push_back({ip, std::string(ALTA), "nunca respondeu nada neste endereço"});
  }
  return r;
}

std::vector<Livre> calcular(std::string_view alvo, const std::vector<Dispositivo>& dispositivos,
                            const Json& historico_rede, const std::optional<FaixaDhcp>& faixa_dhcp) {
  std::vector<std::string> enderecos;
  try {
    enderecos = alvos::interpretar(alvo);
  } catch (const alvos::ErroAlvo&) {
    return {};
  }
  return calcular_enderecos(enderecos, dispositivos, historico_rede, faixa_dhcp);
}

std::vector<Bloco> agrupar_em_blocos(const std::vector<Livre>& livres) {
  std::vector<Bloco> r;
  std::uint32_t anterior = 0;
  for (const auto& [n, l] : por_endereco(livres)) {
    // A gap, a repeated address or a change of grade starts a new block: .5 and .6 ALTA followed
    // by .7 MEDIA give two blocks.
    if (!r.empty() && n == anterior + 1 && r.back().confianca == l->confianca) {
      r.back().fim = l->ip;
      ++r.back().quantidade;
    } else {
      r.push_back({l->ip, l->ip, 1, l->confianca, ""});
    }
    anterior = n;
  }
  for (auto& b : r) b.texto = b.quantidade == 1 ? b.inicio : b.inicio + " a " + b.fim;
  return r;
}

std::vector<Livre> sugerir(const std::vector<Livre>& livres, int quantidade) {
  if (livres.empty()) return {};
  std::vector<Livre> altas;
  for (const auto& l : livres)
    if (l.confianca == ALTA) altas.push_back(l);
  auto q = static_cast<std::size_t>(std::max(quantidade, 1));
  // With fewer ALTA entries than requested, every grade competes: asking for 4 with 3 ALTA
  // searches the whole list.
  auto candidatos = por_endereco(altas.size() < q ? livres : altas);
  if (candidatos.empty()) return {};
  std::vector<Livre> r;
  if (q == 1) return {*candidatos.front().second};
  std::size_t inicio = 0;
  bool achou = false;
  for (std::size_t i = 0; i + q <= candidatos.size(); ++i) {
    // In sorted, distinct addresses, a window of q entries spanning q - 1 has no gap: .20, .21,
    // .22 span 2 for q = 3. The lowest such run wins.
    if (candidatos[i + q - 1].first - candidatos[i].first == q - 1) {
      inicio = i;
      achou = true;
      break;
    }
  }
  // Without a run, the lowest q candidates are taken, or all when there are fewer.
  std::size_t fim = achou ? inicio + q : std::min(q, candidatos.size());
  for (std::size_t i = inicio; i < fim; ++i) r.push_back(*candidatos[i].second);
  return r;
}

std::string resumo(const std::vector<Livre>& livres) {
  if (livres.empty()) return "Nenhum endereço livre encontrado na faixa varrida.";
  std::size_t alta = 0, media = 0, baixa = 0;
  for (const auto& l : livres) {
    if (l.confianca == ALTA)
      ++alta;
    else if (l.confianca == MEDIA)
      ++media;
    else if (l.confianca == BAIXA)
      ++baixa;
  }
  // The total comes from the list itself, and grades with no entries are left out.
  std::vector<std::string> partes{std::to_string(livres.size()) + " endereço(s) livre(s)"};
  if (alta) partes.push_back(std::to_string(alta) + " sem histórico");
  if (media) partes.push_back(std::to_string(media) + " já usados antes");
  if (baixa) partes.push_back(std::to_string(baixa) + " na faixa do DHCP");
  return texto_util::juntar(partes, " | ");
}

}  // namespace oskel::livres
