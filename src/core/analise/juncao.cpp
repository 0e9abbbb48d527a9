#include "core/analise/juncao.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/base/ipv4.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/varredura/alvos.hpp"

namespace oskel::juncao {

namespace {

// Empty values a scan reports do not erase stored ones.
bool vazio(const Json& v) {
  return v.is_null() || (v.is_string() && v.get<std::string>().empty()) || (v.is_array() && v.empty());
}

bool da_varredura(std::string_view campo) {
  return std::find(DA_VARREDURA.begin(), DA_VARREDURA.end(), campo) != DA_VARREDURA.end();
}

// A known device refreshed by the scan's record of it.
void atualizar(Dispositivo& d, const Dispositivo& n, const std::string& agora) {
  Json manuais = Json::object();
  for (auto campo : MANUAIS)
    if (auto v = d.find(campo); v != d.end() && !vazio(*v)) manuais[std::string(campo)] = *v;
  if (flag(d, "apelido_automatico")) manuais.erase("apelido");
  for (auto campo : DA_VARREDURA) d.erase(std::string(campo));
  for (auto campo = n.begin(); campo != n.end(); ++campo)
    if (!vazio(campo.value()) || da_varredura(campo.key())) d[campo.key()] = campo.value();
  if (!manuais.contains("apelido")) {
    d["apelido"] = texto(n, "apelido");
  } else {
    d.erase("apelido_automatico");
    d.erase("apelido_origem");
  }
  for (auto campo = manuais.begin(); campo != manuais.end(); ++campo) d[campo.key()] = campo.value();
  // A type or model set by hand is the one shown, whatever the scan classified.
  if (auto tipo = texto(d, "tipo_manual"); !tipo.empty()) {
    d["tipo"] = tipo;
    d["confianca"] = 100;
  }
  if (auto modelo = texto(d, "modelo_manual"); !modelo.empty()) d["modelo"] = modelo;
  d["offline"] = false;
  d["visto_por_ultimo"] = agora;
}

void marcar_offline(Dispositivo& d) {
  d["offline"] = true;
  d["vivo"] = false;
  d["latencia_ms"] = nullptr;
  d.erase("novo");
  d.erase("macs_extras");
}

// The known devices by key; one MAC may answer at several addresses (a router's two legs),
// each its own record.
struct Indice {
  std::map<std::string, std::vector<std::size_t>> por_chave, por_ip;

  void incluir(const Dispositivo& d, std::size_t i) {
    if (auto chave = dispositivo::chave_grupo(d); !chave.empty()) por_chave[chave].push_back(i);
    if (auto ip = texto(d, "ip"); !ip.empty()) por_ip[ip].push_back(i);
  }

  // The known record of this key at this address, else one of the key not matched yet; a
  // known record without MAC is the one found at its address with a MAC (an earlier scan
  // that could not read it). A record without MAC is never taken for one with a MAC: the
  // address alone does not tell two devices apart.
  std::optional<std::size_t> achar(const Dispositivo& n, const std::vector<bool>& casado,
                                   const std::vector<Dispositivo>& lista) const {
    const auto chave = dispositivo::chave_grupo(n);
    const auto ip = texto(n, "ip");
    if (auto it = por_chave.find(chave); !chave.empty() && it != por_chave.end()) {
      for (auto i : it->second)
        if (!casado[i] && texto(lista[i], "ip") == ip) return i;
      for (auto i : it->second)
        if (!casado[i]) return i;
    }
    auto mesmo_ip = ip.empty() ? por_ip.end() : por_ip.find(ip);
    if (mesmo_ip == por_ip.end()) return std::nullopt;
    for (auto i : mesmo_ip->second)
      if (!casado[i] && texto(lista[i], "mac").empty()) return i;
    return std::nullopt;
  }
};

std::vector<std::string> ips_do_conflito(const Conflito& c) {
  std::vector<std::string> r;
  for (auto& ip : texto_util::dividir(texto(c, "ip"), ','))
    if (auto limpo = texto_util::aparar(ip); !limpo.empty()) r.push_back(limpo);
  return r;
}

}  // namespace

Olhado olhado_por(std::string_view alvo) {
  auto conjunto = std::make_shared<std::unordered_set<std::uint32_t>>();
  for (const auto& ip : alvos::interpretar(alvo))
    if (auto v = ipv4::ler(ip)) conjunto->insert(*v);
  return [conjunto](std::string_view ip) {
    auto v = ipv4::ler(ip);
    return v && conjunto->count(*v) > 0;
  };
}

std::vector<Dispositivo> mesclar(std::vector<Dispositivo> antigos, const std::vector<Dispositivo>& novos,
                                 const Olhado& olhado) {
  std::vector<Dispositivo> lista;
  Indice indice;
  // The same key at the same address twice: the later record stands, at the first's place.
  std::map<std::string, std::size_t> chave_e_ip;
  for (auto& d : antigos) {
    auto chave = dispositivo::chave_grupo(d);
    if (!chave.empty()) {
      auto [it, nova] = chave_e_ip.emplace(chave + '\n' + texto(d, "ip"), lista.size());
      if (!nova) {
        lista[it->second] = std::move(d);
        continue;
      }
    }
    indice.incluir(d, lista.size());
    lista.push_back(std::move(d));
  }
  std::vector<bool> casado(lista.size(), false), visto(lista.size(), false), ausente(lista.size(), false);
  const auto agora = tempo::data_hora(tempo::agora());
  for (const auto& n : novos) {
    const bool lembrado = flag(n, "offline");
    auto achado = indice.achar(n, casado, lista);
    if (!achado) {
      Dispositivo d = n;
      if (!lembrado) {
        d["offline"] = false;
        d["visto_por_ultimo"] = agora;
      }
      indice.incluir(d, lista.size());
      lista.push_back(std::move(d));
      casado.push_back(true);
      visto.push_back(!lembrado);
      ausente.push_back(lembrado);
      continue;
    }
    casado[*achado] = true;
    auto& d = lista[*achado];
    if (lembrado) {
      // The history says where it was last seen: missing there, whatever the list said.
      ausente[*achado] = true;
      if (texto(d, "visto_por_ultimo").empty() && !texto(n, "visto_por_ultimo").empty())
        d["visto_por_ultimo"] = n["visto_por_ultimo"];
      continue;
    }
    atualizar(d, n, agora);
    visto[*achado] = true;
  }
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (!visto[i] && (ausente[i] || !olhado || olhado(texto(lista[i], "ip")))) marcar_offline(lista[i]);
  return lista;
}

std::vector<Conflito> mesclar_conflitos(const std::vector<Conflito>& antigos, const std::vector<Conflito>& novos,
                                        const Olhado& olhado) {
  std::vector<Conflito> r;
  for (const auto& c : antigos) {
    const auto ips = ips_do_conflito(c);
    if (olhado && std::none_of(ips.begin(), ips.end(), [&](const std::string& ip) { return olhado(ip); }))
      r.push_back(c);
  }
  r.insert(r.end(), novos.begin(), novos.end());
  return r;
}

Comparacao comparar_olhados(const std::vector<Dispositivo>& base, std::vector<Dispositivo>& lista,
                            const std::vector<Dispositivo>& novos, const Olhado& olhado) {
  std::unordered_set<std::string> achadas;
  for (const auto& n : novos)
    if (auto chave = dispositivo::chave_historico(n); !flag(n, "offline")) achadas.insert(chave);
  auto olhou = [&](const Dispositivo& d) {
    return !olhado || olhado(texto(d, "ip")) || achadas.count(dispositivo::chave_historico(d)) > 0;
  };
  std::vector<Dispositivo> antes;
  for (const auto& d : base)
    if (olhou(d)) antes.push_back(d);
  std::vector<std::size_t> lugares;
  std::vector<Dispositivo> agora;
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (olhou(lista[i])) {
      lugares.push_back(i);
      // The marks of an earlier comparison are this one's to give again.
      lista[i].erase("dhcp_suspeito");
      lista[i].erase("ip_anterior");
      agora.push_back(lista[i]);
    }
  Comparacao c;
  c.resultado = comparador::comparar(antes, agora);
  c.transferidos = comparador::aplicar_substituicoes(c.resultado.linhas, agora);
  for (std::size_t k = 0; k < lugares.size(); ++k) lista[lugares[k]] = std::move(agora[k]);
  return c;
}

}  // namespace oskel::juncao
