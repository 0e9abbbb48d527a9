#include "core/analise/comparador.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/base/ipv4.hpp"
#include "core/base/ordenacao.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"

namespace oskel::comparador {

namespace {

using texto_util::aparar;

constexpr std::string_view SETA = " → ";
constexpr std::string_view TRACO = "—";

int prioridade(std::string_view situacao) {
  for (const auto& [s, p] : PRIORIDADE)
    if (s == situacao) return p;
  return static_cast<int>(PRIORIDADE.size());
}

std::string ou_traco(const std::string& s) { return s.empty() ? std::string(TRACO) : s; }

std::string primeiro_nao_vazio(const std::string& a, const std::string& b) { return a.empty() ? b : a; }

std::string mac_com_dois_pontos(const std::string& mac) {
  if (mac.empty()) return std::string(TRACO);
  if (mac.size() != 12) return mac;
  auto m = texto_util::maiusculas(mac);
  std::string r;
  for (std::size_t k = 0; k < 12; k += 2) {
    if (k) r.push_back(':');
    r += m.substr(k, 2);
  }
  return r;
}

std::string juntar_portas(const std::vector<int>& ps) {
  std::vector<std::string> t;
  for (int p : ps) t.push_back(std::to_string(p));
  return texto_util::juntar(t, ", ");
}

// Model, type and ports of two records of the same device, in that order.
std::vector<std::string> diferencas(const Dispositivo& antes, const Dispositivo& agora) {
  std::vector<std::string> r;
  for (const char* campo : {"modelo", "tipo"}) {
    auto a = texto(antes, campo), b = texto(agora, campo);
    if (a != b) r.push_back(std::string(campo) + ": " + ou_traco(a) + std::string(SETA) + ou_traco(b));
  }
  auto pa = portas(antes), pb = portas(agora);
  std::set<int> sa(pa.begin(), pa.end()), sb(pb.begin(), pb.end());
  std::vector<int> abriu, fechou;
  std::set_difference(sb.begin(), sb.end(), sa.begin(), sa.end(), std::back_inserter(abriu));
  std::set_difference(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(fechou));
  if (!abriu.empty()) r.push_back("abriu porta(s): " + juntar_portas(abriu));
  if (!fechou.empty()) r.push_back("fechou porta(s): " + juntar_portas(fechou));
  return r;
}

bool troca_manual(const Dispositivo& antes, const Dispositivo& agora) {
  auto definido = texto(agora, "ip_definido_manual");
  if (definido.empty()) definido = texto(antes, "ip_definido_manual");
  return !definido.empty() && aparar(definido) == aparar(texto(agora, "ip"));
}

Linha nova_linha(std::string_view situacao, const Dispositivo& atual, const Dispositivo* antigo, std::string detalhe) {
  static const Dispositivo vazio = Json::object();
  const Dispositivo& velho = antigo ? *antigo : vazio;
  bool substituido = situacao == SUBSTITUIDO;
  auto herdado = [&](const char* campo) {
    return substituido ? primeiro_nao_vazio(texto(velho, campo), texto(atual, campo))
                       : primeiro_nao_vazio(texto(atual, campo), texto(velho, campo));
  };
  Linha l = Json::object();
  l["situacao"] = situacao;
  l["ip"] = texto(atual, "ip");
  l["ip_antigo"] = texto(velho, "ip");
  l["mac"] = texto(atual, "mac");
  l["mac_antigo"] = texto(velho, "mac");
  l["apelido"] = herdado("apelido");
  l["local"] = herdado("local");
  l["tipo"] = primeiro_nao_vazio(texto(atual, "tipo"), texto(velho, "tipo"));
  l["fabricante"] = texto(atual, "fabricante");
  l["modelo"] = texto(atual, "modelo");
  l["detalhe"] = std::move(detalhe);
  return l;
}

// Keys in the order they first occur, each with its last record (a dictionary's order), and
// every address a key was seen at: one MAC may answer at several (a router with two legs).
struct Indice {
  std::vector<std::string> ordem;
  std::unordered_map<std::string, const Dispositivo*> por_chave;
  std::unordered_map<std::string, const Dispositivo*> por_chave_e_ip;
  std::unordered_map<std::string, const Dispositivo*> por_ip;

  explicit Indice(const std::vector<Dispositivo>& lista) {
    for (const auto& d : lista) {
      if (flag(d, "offline")) continue;
      auto chave = dispositivo::chave_historico(d);
      if (por_chave.emplace(chave, &d).second)
        ordem.push_back(chave);
      else
        por_chave[chave] = &d;
      auto ip = texto(d, "ip");
      por_chave_e_ip[chave + '\n' + ip] = &d;
      if (!ip.empty()) por_ip[ip] = &d;
    }
  }

  // The old record of the key at this address when there is one, else its last record.
  const Dispositivo& anterior(std::unordered_map<std::string, const Dispositivo*>::const_iterator achado,
                              const std::string& ip) const {
    auto mesmo_ip = por_chave_e_ip.find(achado->first + '\n' + ip);
    return mesmo_ip != por_chave_e_ip.end() ? *mesmo_ip->second : *achado->second;
  }
};

}  // namespace

Resultado comparar(const std::vector<Dispositivo>& anteriores, std::vector<Dispositivo>& atuais) {
  Indice velhos(anteriores);
  // A record only remembered (offline) is no sighting: the device it stands for is not in
  // this scan, and its address is free for a replacement.
  std::unordered_set<std::string> chaves_novas, usadas;
  for (const auto& d : atuais)
    if (!flag(d, "offline")) chaves_novas.insert(dispositivo::chave_historico(d));
  // Records already offline before: one the history brings back offline again is the same
  // absence, not new equipment.
  std::unordered_map<std::string, const Dispositivo*> ausentes_antes;
  for (const auto& d : anteriores)
    if (flag(d, "offline")) ausentes_antes[dispositivo::chave_historico(d)] = &d;

  Resultado r;
  // The devices seen first, then the remembered ones: a remembered device replaced by one
  // seen at its address is told once, as the replacement.
  std::vector<Dispositivo*> ordem;
  for (auto& d : atuais)
    if (!flag(d, "offline")) ordem.push_back(&d);
  for (auto& d : atuais)
    if (flag(d, "offline")) ordem.push_back(&d);
  for (auto* atual : ordem) {
    auto& d = *atual;
    auto chave = dispositivo::chave_historico(d);
    auto ip = texto(d, "ip");
    if (flag(d, "offline")) {
      if (usadas.count(chave)) continue;
      if (auto it = velhos.por_chave.find(chave); it != velhos.por_chave.end()) {
        // There in the survey, only remembered now (by the history or the list it joined).
        const Dispositivo& antes = velhos.anterior(it, ip);
        usadas.insert(chave);
        auto visto = texto(d, "visto_por_ultimo");
        if (visto.empty()) visto = texto(antes, "visto_em");
        r.linhas.push_back(nova_linha(SUMIU, d, &antes, "visto por último em " + ou_traco(visto)));
        continue;
      }
      // Missing before and still missing, or never in the survey: nothing changed.
      auto ausente = ausentes_antes.find(chave);
      r.linhas.push_back(nova_linha(IGUAL, d, ausente != ausentes_antes.end() ? ausente->second : nullptr, ""));
      continue;
    }
    if (auto it = velhos.por_chave.find(chave); it != velhos.por_chave.end()) {
      const Dispositivo& antes = velhos.anterior(it, ip);
      usadas.insert(chave);
      auto ip_antes = texto(antes, "ip");
      if (ip_antes != ip) {
        if (troca_manual(antes, d)) {
          r.linhas.push_back(nova_linha(TROCOU_IP, d, &antes,
                                        "IP " + ip_antes + std::string(SETA) + ip + " (alteração manual registrada)"));
        } else {
          auto l = nova_linha(
              IP_DHCP, d, &antes,
              "IP mudou sozinho: " + ip_antes + std::string(SETA) + ip + ". Equipamento provavelmente em DHCP.");
          l["dhcp_suspeito"] = true;
          l["ip_anterior"] = ip_antes;
          d["dhcp_suspeito"] = true;
          d["ip_anterior"] = ip_antes;
          r.linhas.push_back(std::move(l));
        }
      } else {
        auto dif = diferencas(antes, d);
        if (dif.empty())
          r.linhas.push_back(nova_linha(IGUAL, d, &antes, ""));
        else
          r.linhas.push_back(nova_linha(MUDOU, d, &antes, texto_util::juntar(dif, "; ")));
      }
      continue;
    }
    auto no_ip = ip.empty() ? velhos.por_ip.end() : velhos.por_ip.find(ip);
    if (no_ip != velhos.por_ip.end()) {
      const Dispositivo& antes = *no_ip->second;
      auto chave_antes = dispositivo::chave_historico(antes);
      if (!chaves_novas.count(chave_antes)) {
        usadas.insert(chave_antes);
        auto detalhe = "MAC " + mac_com_dois_pontos(texto(antes, "mac")) + std::string(SETA) +
                       mac_com_dois_pontos(texto(d, "mac"));
        auto tipo_antes = texto(antes, "tipo"), tipo_agora = texto(d, "tipo");
        if (!tipo_antes.empty() && !tipo_agora.empty() &&
            texto_util::minusculas_utf8(tipo_antes) != texto_util::minusculas_utf8(tipo_agora))
          detalhe += " | era " + tipo_antes + ", agora " + tipo_agora;
        r.linhas.push_back(nova_linha(SUBSTITUIDO, d, &antes, std::move(detalhe)));
        continue;
      }
    }
    r.linhas.push_back(nova_linha(NOVO, d, nullptr, "não estava na varredura anterior"));
  }

  for (const auto& chave : velhos.ordem) {
    if (usadas.count(chave) || chaves_novas.count(chave)) continue;
    const Dispositivo& antes = *velhos.por_chave[chave];
    auto visto = texto(antes, "visto_em");
    auto l = nova_linha(SUMIU, antes, &antes, "visto por último em " + ou_traco(visto));
    r.linhas.push_back(std::move(l));
  }

  ordenar_por(r.linhas, [](const Linha& l) {
    return std::pair{prioridade(texto(l, "situacao")), ipv4::ordem(texto(l, "ip"))};
  });

  r.resumo = Json::object();
  for (const auto& l : r.linhas) {
    auto s = texto(l, "situacao");
    r.resumo[s] = r.resumo.value(s, 0) + 1;
  }
  r.resumo["data"] = tempo::data_hora(tempo::agora());
  return r;
}

int aplicar_substituicoes(const std::vector<Linha>& linhas, std::vector<Dispositivo>& atuais) {
  std::unordered_map<std::string, Dispositivo*> por_ip;
  for (auto& d : atuais)
    if (!flag(d, "offline")) por_ip[texto(d, "ip")] = &d;
  int n = 0;
  for (const auto& l : linhas) {
    if (texto(l, "situacao") != SUBSTITUIDO) continue;
    auto apelido = texto(l, "apelido"), local = texto(l, "local");
    if (apelido.empty() && local.empty()) continue;
    auto it = por_ip.find(texto(l, "ip"));
    if (it == por_ip.end()) continue;
    Dispositivo& d = *it->second;
    // A name that came from the old device is the technician's, not an automatic guess:
    // leaving the mark would let "remove automatic names" erase it.
    if (texto(d, "apelido") != apelido) {
      d.erase("apelido_automatico");
      d.erase("apelido_origem");
    }
    d["apelido"] = apelido;
    d["local"] = local;
    ++n;
  }
  return n;
}

std::vector<Linha> suspeitos_dhcp(const std::vector<Linha>& linhas) {
  std::vector<Linha> r;
  for (const auto& l : linhas)
    if (flag(l, "dhcp_suspeito")) r.push_back(l);
  return r;
}

std::string texto_dhcp(const std::vector<Linha>& linhas) {
  auto suspeitos = suspeitos_dhcp(linhas);
  if (suspeitos.empty()) return "";
  std::string r = "Estes equipamentos mudaram de IP sozinhos e provavelmente estão em DHCP:";
  for (const auto& l : suspeitos) {
    auto nome = primeiro_nao_vazio(texto(l, "apelido"), texto(l, "tipo"));
    if (nome.empty()) nome = "equipamento";
    r += "\n  • " + nome + " (" + texto(l, "ip_anterior") + std::string(SETA) + texto(l, "ip") + ")";
  }
  r +=
      "\n\nEm CFTV o recomendado é IP fixo ou reserva no DHCP: se o endereço muda, a câmera some da lista do gravador.";
  return r;
}

std::string texto_resumo(const Json& resumo) {
  std::vector<std::string> partes;
  for (auto s : {SUBSTITUIDO, SUMIU, IP_DHCP, NOVO, TROCOU_IP, MUDOU}) {
    auto n = inteiro(resumo, s).value_or(0);
    if (n) partes.push_back(std::to_string(n) + " " + texto_util::minusculas_utf8(s));
  }
  if (partes.empty()) return "Nenhuma alteração desde a última varredura.";
  return "Alterações: " + texto_util::juntar(partes, " | ");
}

}  // namespace oskel::comparador
