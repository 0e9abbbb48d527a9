#include "integracao/sitio.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"

namespace oskel::teste {

namespace {

std::string mac_canonico(std::string_view mac) {
  std::string r;
  for (char c : mac)
    if (c != ':' && c != '-') r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Locally administered: the second bit of the first octet.
bool mac_local(const std::string& mac) {
  return mac.size() == 12 && (std::stoi(mac.substr(0, 2), nullptr, 16) & 0x02) != 0;
}

std::vector<int> ordenadas(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::string lista(const std::vector<int>& v) {
  std::string r = "[";
  for (std::size_t i = 0; i < v.size(); ++i) r += (i ? ", " : "") + std::to_string(v[i]);
  return r + "]";
}

void rodar(const std::string& comando) {
  if (std::system(comando.c_str()) != 0) throw std::runtime_error("falhou: " + comando);
}

std::string chave(const Json& d) {
  std::string mac = texto(d, "mac");
  return mac.empty() ? "IP:" + texto(d, "ip") : texto_util::maiusculas(mac);
}

}  // namespace

bool vizinho_lembrado(const std::string& ip) {
  auto tem_mac = [&] {
    FILE* p = ::popen(("ip neigh show to " + ip).c_str(), "r");
    if (!p) return false;
    char linha[512];
    bool achou = false;
    while (std::fgets(linha, sizeof linha, p))
      if (std::string_view(linha).find("lladdr") != std::string_view::npos) achou = true;
    ::pclose(p);
    return achou;
  };
  if (tem_mac()) return true;
  // Whether the ping is answered does not matter: only the neighbour entry it leaves.
  [[maybe_unused]] int respondeu = std::system(("ping -c 1 -W 1 " + ip + " >/dev/null 2>&1").c_str());
  return tem_mac();
}

bool em_ci() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

const std::vector<int>& portas_conhecidas() {
  static const std::vector<int> p = {21,   22,   23,   25,   53,   80,   81,   88,    110,   135,   139,  143,  443,
                                     445,  515,  554,  631,  1723, 1883, 1900, 2000,  3306,  3389,  5000, 5060, 5357,
                                     5900, 8000, 8080, 8443, 8899, 9000, 9100, 34567, 37777, 49152, 4370, 8090, 9922};
  return p;
}

const Json& uma_vez(const std::string& chave_calculo, const std::function<Json()>& calcular) {
  static std::mutex trava;
  static std::map<std::string, std::unique_ptr<Json>> feitos;
  std::lock_guard lk(trava);
  auto& lugar = feitos[chave_calculo];
  if (!lugar) lugar = std::make_unique<Json>(calcular());
  return *lugar;
}

const std::vector<int>& portas_rapidas() {
  static const std::vector<int> p = {21,  22,   23,   80,   139,  443,  445,   554,
                                     631, 3389, 4370, 8000, 8080, 9100, 34567, 37777};
  return p;
}

const Sitio* Sitio::atual() {
  static const std::unique_ptr<Sitio> sitio = []() -> std::unique_ptr<Sitio> {
    const char* arquivo = std::getenv("OSKEL_SITIO");
    const char* id = std::getenv("OSKEL_SITIO_ID");
    if (!arquivo || !id) return nullptr;
    try {
      return std::make_unique<Sitio>(de_arquivo(arquivo, id));
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return sitio.get();
}

Sitio Sitio::de_arquivo(const std::string& arquivo, const std::string& id_execucao) {
  auto desc = ler_json(arquivo);
  if (!desc || !desc->is_object() || !(*desc)["dispositivos"].is_array())
    throw std::runtime_error("descrição do sítio ilegível: " + arquivo);
  Sitio s;
  s.descricao_ = *desc;
  s.id_ = id_execucao;
  auto ler = [](const Json& e) {
    DispositivoSimulado d;
    d.id = texto(e, "id");
    d.ip = texto(e, "ip");
    d.ips = {d.ip};
    for (const auto& extra : lista_texto(e, "ips_extras")) d.ips.push_back(extra);
    d.mac = mac_canonico(texto(e, "mac"));
    d.icmp = !(e.contains("icmp") && e["icmp"] == false);
    d.portas = ordenadas(portas(e));
    d.esperado = e.value("esperado", Json::object());
    d.entrada = e;
    return d;
  };
  for (const auto& e : (*desc)["dispositivos"]) s.dispositivos_.push_back(ler(e));
  for (const auto& e : desc->value("remotos", Json::array())) s.remotos_.push_back(ler(e));
  return s;
}

std::string Sitio::alvo() const {
  std::string a = texto(descricao_, "alvo");
  return a.empty() ? texto(descricao_, "rede") : a;
}
std::string Sitio::rede() const { return ipv4::rede24(ip_scanner()); }
std::string Sitio::ip_scanner() const { return texto(descricao_["scanner"], "ip"); }

const DispositivoSimulado& Sitio::dispositivo(std::string_view id) const {
  for (const auto& d : dispositivos_)
    if (d.id == id) return d;
  throw std::out_of_range("dispositivo desconhecido no sítio: " + std::string(id));
}

std::vector<EnderecoEsperado> Sitio::enderecos(const std::set<std::string>& desligados) const {
  std::map<std::uint32_t, EnderecoEsperado> por_ip;
  for (const auto& d : dispositivos_) {
    if (desligados.count(d.id)) continue;
    for (const auto& ip : d.ips) {
      auto& e = por_ip[*ipv4::ler(ip)];
      e.ip = ip;
      if (std::find(e.macs.begin(), e.macs.end(), d.mac) == e.macs.end()) e.macs.push_back(d.mac);
      e.portas.insert(e.portas.end(), d.portas.begin(), d.portas.end());
      e.responde_ping = e.responde_ping || d.icmp;
      e.dispositivos.push_back(&d);
    }
  }
  auto& scanner = por_ip[*ipv4::ler(ip_scanner())];
  scanner.ip = ip_scanner();
  scanner.responde_ping = true;
  scanner.eh_scanner = true;
  std::vector<EnderecoEsperado> r;
  for (auto& [_, e] : por_ip) {
    std::sort(e.macs.begin(), e.macs.end());
    e.portas = ordenadas(e.portas);
    r.push_back(std::move(e));
  }
  return r;
}

std::vector<Json> Sitio::conflitos_esperados(const std::set<std::string>& desligados) const {
  std::vector<Json> r;
  auto enderecos_vivos = enderecos(desligados);
  for (const auto& e : enderecos_vivos) {
    if (e.macs.size() < 2) continue;
    r.push_back({{"ip", e.ip},
                 {"macs", e.macs},
                 {"tipo", "IP duplicado"},
                 {"gravidade", "alta"},
                 {"descricao", std::to_string(e.macs.size()) + " equipamentos respondendo pelo IP " + e.ip +
                                   ". Corrija o IP fixo de um deles."}});
  }
  std::map<std::string, std::vector<std::string>> ips_por_mac;
  for (const auto& e : enderecos_vivos)
    for (const auto& m : e.macs) ips_por_mac[m].push_back(e.ip);
  for (auto& [mac, ips] : ips_por_mac) {
    if (ips.size() < 2) continue;
    ipv4::ordenar(ips);
    r.push_back({{"ip", texto_util::juntar(ips, ", ")},
                 {"macs", {mac}},
                 {"tipo", "Mesmo MAC em vários IPs"},
                 {"gravidade", "aviso"},
                 {"descricao",
                  "Normal em roteador com IP secundário ou cache ARP antigo. Verifique se não é IP duplicado no mesmo "
                  "equipamento."}});
  }
  return r;
}

Json Sitio::historico_inicial() const {
  Json rede_obj = Json::object();
  for (const auto& e : descricao_.value("historico", Json::array())) rede_obj[chave(e)] = e;
  return Json{{rede(), rede_obj}};
}

void Sitio::desligar(std::string_view id, bool esquecer) const {
  const auto& d = dispositivo(id);
  rodar("ip -n osk-" + id_ + "-" + d.id + " link set eth0 down");
  if (esquecer)
    for (const auto& ip : d.ips) rodar("ip neigh flush to " + ip + " dev eth0");
}

void Sitio::religar(std::string_view id) const {
  const auto& d = dispositivo(id);
  rodar("ip -n osk-" + id_ + "-" + d.id + " link set eth0 up");
  // Back once it answers ARP again, so the next scan meets it as before.
  for (int i = 0; i < 5; ++i)
    if (std::system(("arping -q -c 1 -w 1 -I eth0 " + d.ip + " >/dev/null 2>&1").c_str()) == 0) break;
}

std::vector<std::string> conferir(const Sitio& sitio, const Json& dispositivos, const Json& conflitos,
                                  const OpcoesConferencia& op) {
  std::vector<std::string> erros;
  auto erro = [&](const std::string& ip, const std::string& msg) { erros.push_back(ip + ": " + msg); };
  if (!dispositivos.is_array()) return {"a lista de dispositivos não é uma lista"};

  std::vector<int> sondadas = op.portas_sondadas.empty() ? portas_conhecidas() : op.portas_sondadas;
  std::sort(sondadas.begin(), sondadas.end());
  Json historico = op.historico ? sitio.historico_inicial()[sitio.rede()] : Json::object();

  // Scanned records first, in numeric order; remembered ones after them.
  std::vector<const Json*> vistos, offline;
  for (const auto& d : dispositivos) (flag(d, "offline") ? offline : vistos).push_back(&d);
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    if (flag(dispositivos[i], "offline") && i < vistos.size()) {
      erros.push_back("registros offline devem vir depois dos vistos na varredura");
      break;
    }
  }
  for (std::size_t i = 1; i < vistos.size(); ++i)
    if (!ipv4::menor(texto(*vistos[i - 1], "ip"), texto(*vistos[i], "ip")))
      erros.push_back("fora da ordem numérica: " + texto(*vistos[i - 1], "ip") + " antes de " +
                      texto(*vistos[i], "ip"));

  std::map<std::string, const Json*> por_ip;
  for (const Json* d : vistos) {
    std::string ip = texto(*d, "ip");
    if (por_ip.count(ip)) erro(ip, "aparece em mais de um registro");
    por_ip[ip] = d;
  }

  std::set<std::string> chaves_vistas;
  for (const auto& e : sitio.enderecos(op.desligados)) {
    auto it = por_ip.find(e.ip);
    if (it == por_ip.end()) {
      erro(e.ip, "não foi encontrado (esperado vivo)");
      continue;
    }
    const Json& d = *it->second;
    por_ip.erase(it);
    chaves_vistas.insert(chave(d));

    std::string mac = texto(d, "mac");
    auto extras = lista_texto(d, "macs_extras");
    if (e.eh_scanner) {
      if (!mac.empty() && mac != mac_canonico(texto(sitio.descricao()["scanner"], "mac")))
        erro(e.ip, "o próprio scanner com MAC " + mac);
    } else {
      if (mac != e.macs.front()) erro(e.ip, "mac " + mac + ", esperado " + e.macs.front());
      std::vector<std::string> extras_esperados(e.macs.begin() + 1, e.macs.end());
      if (extras != extras_esperados)
        erro(e.ip, "macs_extras " + Json(extras).dump() + ", esperado " + Json(extras_esperados).dump());
    }
    if (flag(d, "mac_aleatorio") != (!mac.empty() && mac_local(mac)))
      erro(e.ip, std::string("mac_aleatorio ") + (flag(d, "mac_aleatorio") ? "true" : "false"));
    if (!flag(d, "vivo")) erro(e.ip, "vivo false (o dispositivo responde na rede)");
    bool tem_latencia = numero(d, "latencia_ms").has_value();
    if (tem_latencia != e.responde_ping)
      erro(e.ip,
           e.responde_ping ? "latencia_ms ausente (responde ao ping)" : "latencia_ms presente (não responde ao ping)");
    if (tem_latencia && *numero(d, "latencia_ms") < 0) erro(e.ip, "latencia_ms negativa");

    std::vector<int> esperadas;
    if (op.sondou_portas)
      std::set_intersection(e.portas.begin(), e.portas.end(), sondadas.begin(), sondadas.end(),
                            std::back_inserter(esperadas));
    if (!d.contains("portas") || !d["portas"].is_array()) {
      erro(e.ip, "sem lista de portas");
    } else if (portas(d) != esperadas) {
      erro(e.ip, "portas " + lista(portas(d)) + ", esperado " + lista(esperadas));
    }
    if (flag(d, "offline")) erro(e.ip, "marcado offline");
    for (const char* campo : {"apelido", "local"}) {
      bool vazio_esperado = std::string_view(campo) == "local" || !op.nomes_automaticos;
      if (!d.contains(campo) || !d[campo].is_string() || texto(d, campo).empty() != vazio_esperado)
        erro(e.ip, std::string(campo) + (vazio_esperado ? " deveria ser texto vazio" : " vazio"));
    }
    if (op.historico) {
      bool conhecido = historico.contains(chave(d)) || op.ja_registrados.count(chave(d));
      if (flag(d, "novo") == conhecido)
        erro(e.ip, conhecido ? "marcado novo, mas o histórico o conhece" : "não marcado novo");
    }
  }
  for (const auto& [ip, d] : por_ip) erro(ip, "encontrado, mas não existe no sítio (mac " + texto(*d, "mac") + ")");

  // Remembered devices that are not there now come back as offline entries.
  std::vector<Json> ausentes;
  if (op.historico)
    for (auto it = historico.begin(); it != historico.end(); ++it)
      if (!chaves_vistas.count(it.key())) ausentes.push_back(*it);
  // An unplugged device is never a find of the scan, whatever the neighbour table kept of it:
  // it comes back offline when a history knew it, else it is not listed at all.
  for (const auto& id : op.desligados) {
    const auto& dsl = sitio.dispositivo(id);
    bool conhecido = (op.historico && historico.contains(dsl.mac)) || op.ja_registrados.count(dsl.mac);
    if (!chaves_vistas.count(dsl.mac) && conhecido) ausentes.push_back({{"ip", dsl.ip}, {"mac", dsl.mac}});
  }
  std::sort(ausentes.begin(), ausentes.end(),
            [](const Json& a, const Json& b) { return ipv4::menor(texto(a, "ip"), texto(b, "ip")); });
  if (offline.size() != ausentes.size())
    erros.push_back(std::to_string(offline.size()) + " registros offline, esperados " +
                    std::to_string(ausentes.size()));
  for (std::size_t i = 0; i < std::min(offline.size(), ausentes.size()); ++i) {
    const Json& d = *offline[i];
    const Json& h = ausentes[i];
    std::string ip = texto(h, "ip");
    if (texto(d, "ip") != ip || texto(d, "mac") != texto(h, "mac"))
      erro(ip, "offline esperado nesta posição, veio " + texto(d, "ip") + " mac " + texto(d, "mac"));
    if (h.contains("visto_em") && texto(d, "visto_por_ultimo") != texto(h, "visto_em"))
      erro(ip, "visto_por_ultimo '" + texto(d, "visto_por_ultimo") + "', esperado '" + texto(h, "visto_em") + "'");
    if (!h.contains("visto_em") && texto(d, "visto_por_ultimo").empty()) erro(ip, "offline sem visto_por_ultimo");
    if (flag(d, "vivo") || !ausente(d, "latencia_ms")) erro(ip, "offline com vivo ou latencia_ms");
    if (h.contains("portas") && portas(d) != portas(h)) erro(ip, "offline com portas " + lista(portas(d)));
    if (!d.contains("portas") || !d["portas"].is_array()) erro(ip, "offline sem lista de portas");
    if (texto(d, "rede") != sitio.rede()) erro(ip, "offline com rede '" + texto(d, "rede") + "'");
    for (const char* campo : {"apelido", "local"})
      if (!d.contains(campo) || !d[campo].is_string()) erro(ip, std::string("offline sem ") + campo);
  }

  auto esperados = sitio.conflitos_esperados(op.desligados);
  Json obtidos = conflitos.is_array() ? conflitos : Json::array();
  // The order of the shared-MAC conflicts among themselves is free: compare them as a set.
  auto texto_conflito = [](const Json& c) {
    return texto(c, "tipo") + " | " + texto(c, "ip") + " | " + Json(lista_texto(c, "macs")).dump() + " | " +
           texto(c, "gravidade") + " | " + texto(c, "descricao");
  };
  std::vector<std::string> a, b;
  for (const auto& c : esperados) a.push_back(texto_conflito(c));
  for (const auto& c : obtidos) b.push_back(texto_conflito(c));
  std::size_t duplicados =
      std::count_if(obtidos.begin(), obtidos.end(), [](const Json& c) { return texto(c, "tipo") == "IP duplicado"; });
  for (std::size_t i = 0; i < obtidos.size(); ++i)
    if (texto(obtidos[i], "tipo") == "IP duplicado" && i >= duplicados)
      erros.push_back("conflitos de IP duplicado devem vir antes dos de MAC compartilhado");
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) {
    std::string msg = "conflitos diferentes do esperado.\n  esperados:";
    for (const auto& s : a) msg += "\n    " + s;
    msg += "\n  obtidos:";
    for (const auto& s : b) msg += "\n    " + s;
    erros.push_back(msg);
  }
  return erros;
}

std::string alvo_remotos(const Sitio& sitio) {
  std::vector<std::string> ips;
  for (const auto& d : sitio.remotos()) ips.push_back(d.ip);
  if (ips.empty()) return "";
  ipv4::ordenar(ips);
  return ips.front() + "-" + ips.back().substr(ips.back().rfind('.') + 1);
}

std::vector<std::string> conferir_remotos(const Sitio& sitio, const Json& dispositivos,
                                          const std::vector<int>& portas_sondadas) {
  std::vector<std::string> erros;
  auto erro = [&](const std::string& ip, const std::string& msg) { erros.push_back(ip + ": " + msg); };
  std::map<std::string, const Json*> por_ip;
  for (const auto& d : dispositivos)
    if (!flag(d, "offline")) por_ip[texto(d, "ip")] = &d;
  std::vector<int> sondadas = ordenadas(portas_sondadas);
  for (const auto& r : sitio.remotos()) {
    auto it = por_ip.find(r.ip);
    if (it == por_ip.end()) {
      erro(r.ip, "não foi encontrado (esperado vivo, atrás do túnel)");
      continue;
    }
    const Json& d = *it->second;
    por_ip.erase(it);
    if (!flag(d, "vivo")) erro(r.ip, "vivo false");
    if (!texto(d, "mac").empty()) erro(r.ip, "mac " + texto(d, "mac") + " atrás de um túnel sem ARP");
    if (numero(d, "latencia_ms").has_value() != r.icmp)
      erro(r.ip, r.icmp ? "latencia_ms ausente (responde ao ping)" : "latencia_ms presente (não responde ao ping)");
    std::vector<int> esperadas;
    std::set_intersection(r.portas.begin(), r.portas.end(), sondadas.begin(), sondadas.end(),
                          std::back_inserter(esperadas));
    if (portas(d) != esperadas) erro(r.ip, "portas " + lista(portas(d)) + ", esperado " + lista(esperadas));
  }
  for (const auto& [ip, d] : por_ip) erro(ip, "encontrado, mas não existe atrás do túnel");
  return erros;
}

}  // namespace oskel::teste
