// The simulated site itself and a scan of it through the command line, checked against the
// site description. Runs inside the site's scanner namespace (see README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "integracao/sitio.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

namespace fs = std::filesystem;

std::string juntar_erros(const std::vector<std::string>& erros) {
  std::string r;
  for (const auto& e : erros) r += "\n  " + e;
  return r;
}

// ---- the checker can fail ----------------------------------------------------------------

// The result a perfect scan of the site would give, built from the truth alone.
Json resultado_ideal(const Sitio& s) {
  Json historico = s.historico_inicial()[s.rede()];
  Json dispositivos = Json::array();
  std::set<std::string> vistos;
  for (const auto& e : s.enderecos()) {
    std::string mac = e.eh_scanner ? "" : e.macs.front();
    std::vector<int> abertas;
    for (int p : e.portas)
      if (std::find(portas_conhecidas().begin(), portas_conhecidas().end(), p) != portas_conhecidas().end())
        abertas.push_back(p);
    std::string k = mac.empty() ? "IP:" + e.ip : mac;
    vistos.insert(k);
    dispositivos.push_back(
        {{"ip", e.ip},
         {"mac", mac},
         {"mac_aleatorio", !mac.empty() && (std::stoi(mac.substr(0, 2), nullptr, 16) & 2)},
         {"macs_extras", std::vector<std::string>(e.macs.begin() + (e.macs.empty() ? 0 : 1), e.macs.end())},
         {"portas", abertas},
         {"latencia_ms", e.responde_ping ? Json(0.12) : Json(nullptr)},
         {"vivo", true},
         {"apelido", ""},
         {"local", ""},
         {"novo", !historico.contains(k)}});
  }
  for (auto it = historico.begin(); it != historico.end(); ++it) {
    if (vistos.count(it.key())) continue;
    Json d = *it;
    d["offline"] = true;
    d["visto_por_ultimo"] = texto(*it, "visto_em");
    d["vivo"] = false;
    d["latencia_ms"] = nullptr;
    d["apelido"] = "";
    d["local"] = "";
    d["rede"] = s.rede();
    dispositivos.push_back(d);
  }
  return {{"dispositivos", dispositivos}, {"conflitos", s.conflitos_esperados()}};
}

Json& registro(Json& r, const std::string& ip) {
  for (auto& d : r["dispositivos"])
    if (texto(d, "ip") == ip && !flag(d, "offline")) return d;
  throw std::out_of_range(ip);
}

TEST(ConferenciaDoSitio, ResultadoIdealPassaECadaDefeitoAponta) {
  Sitio s = Sitio::de_arquivo(std::string(OSKEL_FONTE) + "/tests/integracao/sitio.json");
  const Json ideal = resultado_ideal(s);
  ASSERT_EQ(juntar_erros(conferir(s, ideal["dispositivos"], ideal["conflitos"])), "");

  const std::string cam = s.dispositivo("cam-hik-2").ip, dup = s.dispositivo("cam-dup-a").ip;
  struct Caso {
    const char* defeito;
    std::function<void(Json&)> estragar;
    std::string trecho;  // what the complaint must mention
  };
  std::vector<Caso> casos = {
      {"porta a menos",
       [&](Json& r) {
         registro(r, cam)["portas"] = {80, 554};
       },
       cam + ": portas"},
      {"MAC trocado", [&](Json& r) { registro(r, cam)["mac"] = "001122334455"; }, cam + ": mac"},
      {"latência de quem não responde ao ping", [&](Json& r) { registro(r, cam)["latencia_ms"] = 1.5; },
       cam + ": latencia_ms presente"},
      {"vivo falso", [&](Json& r) { registro(r, cam)["vivo"] = false; }, cam + ": vivo"},
      {"MAC duplicado sumiu", [&](Json& r) { registro(r, dup)["macs_extras"] = Json::array(); }, dup + ": macs_extras"},
      {"host fantasma",
       [&](Json& r) {
         Json d = registro(r, cam);
         d["ip"] = "198.51.100.199";
         r["dispositivos"].push_back(d);
       },
       "198.51.100.199"},
      {"dispositivo perdido",
       [&](Json& r) {
         auto& l = r["dispositivos"];
         l.erase(std::remove_if(l.begin(), l.end(), [&](const Json& d) { return texto(d, "ip") == cam; }), l.end());
       },
       cam + ": não foi encontrado"},
      {"conflito perdido", [](Json& r) { r["conflitos"].erase(r["conflitos"].begin()); }, "conflitos diferentes"},
      {"offline perdido", [](Json& r) { r["dispositivos"].erase(r["dispositivos"].end() - 1); }, "registros offline"},
  };
  for (const auto& c : casos) {
    Json r = ideal;
    c.estragar(r);
    std::string erros = juntar_erros(conferir(s, r["dispositivos"], r["conflitos"]));
    EXPECT_NE(erros.find(c.trecho), std::string::npos) << c.defeito << ":" << erros;
  }
}

// ---- the fakes, where a scan alone would not show them ----------------------------------

// One multicast WS-Discovery probe reaches every ONVIF device of the site, each answering by
// unicast: the group stays inside the bridge and every fake joined it.
TEST(SitioSimulado, SondaOnvifMulticastRecebeRespostaDeCadaCamera) {
  OSKEL_SITIO_OU_PULAR(sitio);
  std::set<std::string> esperados;
  for (const auto& d : sitio.dispositivos())
    if (d.entrada.contains("perfil") && d.entrada["perfil"].contains("onvif")) esperados.insert(d.ip);
  // Units outside the site's range hear the group too.
  for (const auto& u : sitio.descricao().value("fora_da_faixa", Json::array()))
    if (u.contains("perfil") && u["perfil"].contains("onvif")) esperados.insert(texto(u, "ip"));

  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  unsigned char ttl = 2;
  ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  const std::string sonda =
      R"(<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
      R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
      R"(xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><e:Header><w:MessageID>uuid:84ede3de-7dec-11d0-c360-f01234567890</w:MessageID>)"
      R"(<w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action e:mustUnderstand="true">)"
      R"(http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter)"
      R"(</d:Types></d:Probe></e:Body></e:Envelope>)";
  sockaddr_in grupo{};
  grupo.sin_family = AF_INET;
  grupo.sin_port = htons(3702);
  inet_pton(AF_INET, "239.255.255.250", &grupo.sin_addr);
  ASSERT_EQ(::sendto(s, sonda.data(), sonda.size(), 0, reinterpret_cast<sockaddr*>(&grupo), sizeof grupo),
            static_cast<ssize_t>(sonda.size()));

  std::set<std::string> responderam;
  auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char buf[9000];
  while (std::chrono::steady_clock::now() < fim) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    sockaddr_in de{};
    socklen_t n = sizeof de;
    ssize_t lidos = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&de), &n);
    if (lidos <= 0) continue;
    std::string resposta(buf, static_cast<std::size_t>(lidos));
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &de.sin_addr, ip, sizeof ip);
    EXPECT_NE(resposta.find("ProbeMatches"), std::string::npos) << ip;
    EXPECT_NE(resposta.find("uuid:84ede3de-7dec-11d0-c360-f01234567890"), std::string::npos) << ip << " sem RelatesTo";
    responderam.insert(ip);
  }
  ::close(s);
  EXPECT_EQ(responderam, esperados);
}

// ---- the command line ----------------------------------------------------------------

struct Saida {
  int codigo = -1;
  std::string texto;
};

Saida rodar(const std::string& comando) {
  Saida r;
  FILE* p = ::popen(comando.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.texto.append(buf, n);
  int st = ::pclose(p);
  r.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A copy of the executable in a folder of its own: that folder is its data folder, so the
// scan's history is the one the test wrote and no other run's.
fs::path copiar_executavel(const fs::path& pasta) {
  fs::copy_file(OSKEL_EXECUTAVEL, pasta / "oskel-scanner");
  fs::create_directory_symlink(fs::path(OSKEL_FONTE) / "data", pasta / "data");
  std::ofstream(pasta / "portable.txt") << "\n";
  return pasta / "oskel-scanner";
}

// Who runs the command line: root (as CI does) or a technician's ordinary account. Without
// root no ICMP socket opens in the scanner's namespace (its ping_group_range is the stock
// "1 0") and no packet socket either, so echoes go through the system's ping and the
// neighbour table is read as any user can.
enum class Conta { root, sem_root };

constexpr int NINGUEM = 65534;

// The command that runs `exe` with `args` as that account, with a home of its own, standard
// error into `erros`.
std::string comando_como(Conta conta, const fs::path& pasta, const fs::path& exe, const std::string& args,
                         const fs::path& erros, const std::string& caminho = "") {
  std::string c;
  if (conta == Conta::sem_root) {
    c = "setpriv --reuid " + std::to_string(NINGUEM) + " --regid " + std::to_string(NINGUEM) + " --clear-groups ";
  }
  c += "env HOME=" + (pasta / "casa").string() + " XDG_DATA_HOME=" + (pasta / "casa" / "dados").string();
  if (!caminho.empty()) c += " PATH=" + caminho;
  return c + " " + exe.string() + " " + args + " 2>" + erros.string();
}

// The folder (the copied executable's data folder and the home) handed over to the account.
bool entregar(Conta conta, const fs::path& pasta) {
  fs::create_directories(pasta / "casa" / "dados");
  if (conta != Conta::sem_root) return true;
  bool ok = ::lchown(pasta.c_str(), NINGUEM, NINGUEM) == 0;
  for (const auto& e : fs::recursive_directory_iterator(pasta))
    ok = ok && ::lchown(e.path().c_str(), NINGUEM, NINGUEM) == 0;
  return ok;
}

struct VarreduraPelaLinhaDeComando {
  Json resultado;
  std::string erros;                // its standard error
  std::vector<std::string> falhas;  // every difference from the site
};

// `--varrer` of the whole site in quick mode, with JSON and CSV, as `conta`, checked with
// `op`; `caminho` replaces PATH (to leave a program out).
VarreduraPelaLinhaDeComando varrer_o_sitio(const Sitio& sitio, Conta conta, OpcoesConferencia op = {},
                                           const std::string& caminho = "") {
  VarreduraPelaLinhaDeComando v;
  PastaTemporaria pasta;
  fs::path exe = copiar_executavel(pasta.caminho());
  if (!gravar_json(pasta.caminho() / "historico.json", sitio.historico_inicial()) || !entregar(conta, pasta.caminho()))
    return {Json(), "", {"a pasta do teste não pôde ser preparada"}};

  fs::path csv = pasta.caminho() / "sitio.csv";
  fs::path arquivo_erros = pasta.caminho() / "erros.txt";
  Saida s = rodar(comando_como(conta, pasta.caminho(), exe,
                               "--varrer " + sitio.alvo() + " --modo rapido --json - --csv " + csv.string(),
                               arquivo_erros, caminho));
  v.erros = ler_texto(arquivo_erros).value_or("");
  if (s.codigo != 0) return {Json(), v.erros, {"saiu com " + std::to_string(s.codigo) + ": " + v.erros}};
  v.resultado = Json::parse(s.texto, nullptr, false);
  if (!v.resultado.is_object()) return {Json(), v.erros, {"a saída não é JSON:\n" + s.texto.substr(0, 2000)}};
  if (texto(v.resultado, "alvo") != sitio.alvo()) v.falhas.push_back("alvo " + texto(v.resultado, "alvo"));
  op.portas_sondadas = portas_rapidas();
  op.nomes_automaticos = true;
  auto diferencas = conferir(sitio, v.resultado["dispositivos"], v.resultado["conflitos"], op);
  v.falhas.insert(v.falhas.end(), diferencas.begin(), diferencas.end());

  auto conteudo = ler_texto(csv);
  if (!conteudo) v.falhas.push_back("o CSV não foi escrito");
  for (const auto& e : sitio.enderecos(op.desligados))
    if (conteudo && conteudo->find(e.ip) == std::string::npos) v.falhas.push_back(e.ip + " ausente do CSV");
  return v;
}

std::size_t vezes(const std::string& texto_todo, std::string_view trecho) {
  std::size_t n = 0;
  for (auto p = texto_todo.find(trecho); p != std::string::npos; p = texto_todo.find(trecho, p + 1)) ++n;
  return n;
}

constexpr std::string_view AVISO_DUPLICADOS = "sem privilégio para detectar IP duplicado";

TEST(LinhaDeComando, VarreduraRapidaDoSitioEmJsonECsv) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto v = varrer_o_sitio(sitio, Conta::root);
  EXPECT_EQ(juntar_erros(v.falhas), "");
  EXPECT_EQ(vezes(v.erros, AVISO_DUPLICADOS), 0u) << v.erros;
}

// The same scan by a technician without root sees the same site, the duplicate address
// included (through arping, which may send ARP without root).
TEST(LinhaDeComando, VarreduraRapidaDoSitioSemRoot) {
  OSKEL_SITIO_OU_PULAR(sitio);
  auto v = varrer_o_sitio(sitio, Conta::sem_root);
  EXPECT_EQ(juntar_erros(v.falhas), "");
  EXPECT_EQ(vezes(v.erros, AVISO_DUPLICADOS), 0u) << v.erros;
}

// Without root and without arping nothing can hear the second device of an address: the
// scan says so, once, instead of passing the duplicate over in silence.
TEST(LinhaDeComando, SemRootNemArpingDizQueNaoVeIpDuplicado) {
  OSKEL_SITIO_OU_PULAR(sitio);
  PastaTemporaria programas;
  fs::create_directory_symlink("/usr/bin/ping", programas.caminho() / "ping");  // the echo fallback stays
  ::chmod(programas.caminho().c_str(), 0755);
  auto v = varrer_o_sitio(sitio, Conta::sem_root, {}, programas.caminho().string());
  EXPECT_EQ(vezes(v.erros, AVISO_DUPLICADOS), 1u) << v.erros;
  EXPECT_EQ(v.resultado.value("avisos", Json::array()), Json::array({AVISO_DUPLICADOS})) << v.resultado.dump();
  // Only what the duplicate shows may differ, and a device seen through ARP alone (no echo,
  // no port) whose entry an earlier scan left: nothing can ask it again, and an entry no
  // answer confirmed is no find. The rest of the site is seen as ever.
  std::set<std::string> podem_diferir = {sitio.dispositivo("cam-dup-a").ip + ":", "conflitos diferentes"};
  for (const auto& e : sitio.enderecos()) {
    bool alguma_porta = std::find_first_of(e.portas.begin(), e.portas.end(), portas_rapidas().begin(),
                                           portas_rapidas().end()) != e.portas.end();
    // Its entry unconfirmed in this scan, it is no find of it: not listed at all.
    if (!e.responde_ping && !alguma_porta) {
      podem_diferir.insert(e.ip + ": não foi encontrado");
      podem_diferir.insert(e.ip + " ausente do CSV");
    }
  }
  std::vector<std::string> outras;
  for (const auto& f : v.falhas)
    if (std::none_of(podem_diferir.begin(), podem_diferir.end(),
                     [&](const std::string& p) { return f.rfind(p, 0) == 0; }))
      outras.push_back(f);
  EXPECT_EQ(juntar_erros(outras), "");
  ASSERT_TRUE(v.resultado.is_object());
  for (const auto& c : v.resultado["conflitos"]) EXPECT_NE(texto(c, "tipo"), "IP duplicado");
}

// Without root the system's own resolution answers, and a MAC it kept from the last scan
// is no answer: a camera unplugged a moment ago is not alive.
TEST(LinhaDeComando, SemRootDesligadoHaPoucoNaoViveDaEntradaAntiga) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const std::string saiu = "cam-intelbras-1";
  ASSERT_TRUE(vizinho_lembrado(sitio.dispositivo(saiu).ip));
  Desligado fora(sitio, saiu, false);
  ASSERT_TRUE(vizinho_lembrado(sitio.dispositivo(saiu).ip)) << "a entrada sumiu antes da varredura";
  OpcoesConferencia op;
  op.desligados = {saiu};
  auto v = varrer_o_sitio(sitio, Conta::sem_root, op);
  EXPECT_EQ(juntar_erros(v.falhas), "");
}

// The state the scanner's neighbour table holds for an address ("REACHABLE", "STALE"...).
std::string estado_vizinho(const std::string& ip) {
  Saida s = rodar("ip neigh show to " + ip);
  for (const char* e : {"REACHABLE", "STALE", "DELAY", "PROBE", "FAILED", "INCOMPLETE", "PERMANENT"})
    if (s.texto.find(e) != std::string::npos) return e;
  return "";
}

// A camera unplugged seconds before a scan, its neighbour entry still REACHABLE from the scan
// before: nothing answered for it in this scan, so it is no find of it. The history brings it
// back offline with the date it was last seen, and the summary adds up (active + offline =
// listed). As root and as an ordinary user, each in a data folder of its own.
TEST(LinhaDeComando, DesligadoHaPoucoVoltaOfflineEOResumoFecha) {
  OSKEL_SITIO_OU_PULAR(sitio);
  const auto& cam = sitio.dispositivo("cam-intelbras-1");
  for (Conta conta : {Conta::root, Conta::sem_root}) {
    SCOPED_TRACE(conta == Conta::root ? "root" : "sem root");
    PastaTemporaria pasta;
    fs::path exe = copiar_executavel(pasta.caminho());
    ASSERT_TRUE(gravar_json(pasta.caminho() / "historico.json", sitio.historico_inicial()));
    ASSERT_TRUE(entregar(conta, pasta.caminho()));
    fs::path erros = pasta.caminho() / "erros.txt", antes = pasta.caminho() / "antes.json",
             depois = pasta.caminho() / "depois.json";
    auto varrer = [&](const fs::path& json) {
      return rodar(comando_como(conta, pasta.caminho(), exe,
                                "--varrer " + sitio.alvo() + " --modo rapido --json " + json.string(), erros));
    };
    Saida s1 = varrer(antes);
    ASSERT_EQ(s1.codigo, 0) << ler_texto(erros).value_or("");
    std::set<std::string> registrados;
    Json r1 = Json::parse(ler_texto(antes).value_or(""), nullptr, false);
    ASSERT_TRUE(r1.is_object());
    for (const auto& d : r1["dispositivos"])
      if (!flag(d, "offline")) registrados.insert(texto(d, "mac").empty() ? "IP:" + texto(d, "ip") : texto(d, "mac"));
    ASSERT_TRUE(registrados.count(cam.mac)) << "a primeira varredura não viu a câmera";

    Desligado fora(sitio, cam.id, false);
    ASSERT_EQ(estado_vizinho(cam.ip), "REACHABLE") << "a entrada deveria seguir como a varredura anterior a deixou";
    Saida s2 = varrer(depois);
    ASSERT_EQ(s2.codigo, 0) << ler_texto(erros).value_or("");
    Json r2 = Json::parse(ler_texto(depois).value_or(""), nullptr, false);
    ASSERT_TRUE(r2.is_object());
    OpcoesConferencia op;
    op.portas_sondadas = portas_rapidas();
    op.nomes_automaticos = true;
    op.desligados = {cam.id};
    op.ja_registrados = registrados;
    EXPECT_EQ(juntar_erros(conferir(sitio, r2["dispositivos"], r2["conflitos"], op)), "");
    for (const auto& d : r2["dispositivos"])
      if (texto(d, "ip") == cam.ip) {
        EXPECT_TRUE(flag(d, "offline")) << d.dump();
        EXPECT_EQ(texto(d, "visto_por_ultimo").empty(), false) << d.dump();
      }

    // "N dispositivo(s): A ativo(s), O offline; ..."
    std::size_t n = 0, ativos = 0, offline = 0;
    auto p = s2.texto.rfind(" dispositivo(s): ");
    ASSERT_NE(p, std::string::npos) << s2.texto;
    auto inicio = s2.texto.rfind('\n', p);
    inicio = inicio == std::string::npos ? 0 : inicio + 1;
    ASSERT_EQ(std::sscanf(s2.texto.c_str() + inicio, "%zu dispositivo(s): %zu ativo(s), %zu offline", &n, &ativos,
                          &offline),
              3)
        << s2.texto.substr(inicio, 120);
    EXPECT_EQ(ativos + offline, n) << s2.texto.substr(inicio, 120);
    EXPECT_EQ(n, r2["dispositivos"].size());
  }
}

// ---- the pipeline against the former order -----------------------------------------------

// One full scan of the site through the driver as `conta`, with the pipeline or the former
// order (discovery to its end by waves, then identification), in a data folder of its own.
Json varrer_pelo_driver(const Sitio& sitio, Conta conta, const std::string& ordem) {
  PastaTemporaria pasta;
  fs::copy_file(OSKEL_AJUDANTE_VARREDURA, pasta.caminho() / "ajudante");
  fs::create_directory_symlink(fs::path(OSKEL_FONTE) / "data", pasta.caminho() / "data");
  fs::create_directories(pasta.caminho() / "dados");
  if (!entregar(conta, pasta.caminho())) return Json();
  fs::path erros = pasta.caminho() / "erros.txt";
  Saida s = rodar(comando_como(conta, pasta.caminho(), pasta.caminho() / "ajudante",
                               sitio.alvo() + " " + ordem + " completo " + (pasta.caminho() / "dados").string(), erros));
  Json r = Json::parse(s.texto, nullptr, false);
  if (s.codigo != 0 || !r.is_object()) {
    ADD_FAILURE() << ordem << " saiu com " << s.codigo << ": " << ler_texto(erros).value_or("");
    return Json();
  }
  return r;
}

// What the two orders must agree on, one line per device seen, then the conflicts.
std::vector<std::string> achados(const Json& r) {
  std::vector<std::string> linhas;
  for (const auto& d : r.value("dispositivos", Json::array())) {
    if (flag(d, "offline")) continue;
    linhas.push_back(texto(d, "ip") + " mac=" + texto(d, "mac") + " extras=" + d.value("macs_extras", Json()).dump() +
                     " vivo=" + (flag(d, "vivo") ? "s" : "n") + " eco=" + (numero(d, "latencia_ms") ? "s" : "n") +
                     " portas=" + Json(portas(d)).dump() + " nome=" + texto(d, "nome") + " modelo=" + texto(d, "modelo") +
                     " tipo=" + texto(d, "tipo") + " tipo_modelo=" + texto(d, "tipo_modelo") +
                     " onvif=" + (flag(d, "onvif") ? "s" : "n"));
  }
  for (const auto& c : r.value("conflitos", Json::array())) linhas.push_back("conflito " + c.dump());
  return linhas;
}

// Identification streamed behind discovery, the segment asked all at once: the same hosts,
// MACs, ports, names, models, types and conflicts as the former order, as root and as an
// ordinary user, and sooner.
TEST(Esteira, MesmosAchadosQueAOrdemAntigaComESemRoot) {
  OSKEL_SITIO_OU_PULAR(sitio);
  for (Conta conta : {Conta::root, Conta::sem_root}) {
    SCOPED_TRACE(conta == Conta::root ? "root" : "sem root");
    Json antiga = varrer_pelo_driver(sitio, conta, "ondas");
    Json esteira = varrer_pelo_driver(sitio, conta, "esteira");
    ASSERT_TRUE(antiga.is_object() && esteira.is_object());
    auto a = achados(antiga), b = achados(esteira);
    ASSERT_FALSE(a.empty());
    std::string diferencas;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string x = i < a.size() ? a[i] : "(nada)", y = i < b.size() ? b[i] : "(nada)";
      if (x != y) diferencas += "\n  antes: " + x + "\n  agora: " + y;
    }
    EXPECT_EQ(diferencas, "") << "avisos: " << antiga.value("avisos", Json()).dump() << " e "
                              << esteira.value("avisos", Json()).dump();
    OpcoesConferencia op;
    op.historico = false;
    op.nomes_automaticos = true;
    op.portas_sondadas = portas_rapidas();
    op.portas_sondadas.insert(op.portas_sondadas.end(), {1900, 5060, 5357, 8899});  // the full mode's
    EXPECT_EQ(juntar_erros(conferir(sitio, esteira["dispositivos"], esteira["conflitos"], op)), "");

    // Where the time went: every part, and the pipeline ahead of the former order.
    const Json& t = esteira["tempos"];
    for (const char* chave : {"total_s", "descoberta_s", "repasses_s", "descoberta_fim_s", "identificacao", "portas",
                              "mais_lento"})
      EXPECT_TRUE(t.contains(chave)) << chave << " em " << t.dump();
    EXPECT_EQ(t["repasses_s"].size(), 1u) << t.dump();  // the mode's one repass
    EXPECT_LT(t["identificacao"].value("inicio_s", 99.0), t.value("descoberta_fim_s", 0.0)) << t.dump();
    EXPECT_LT(t.value("total_s", 99.0), antiga["tempos"].value("total_s", 0.0)) << t.dump();
    EXPECT_NE(std::find_if(a.begin(), a.end(),
                           [&](const std::string& l) { return l.rfind(texto(t["mais_lento"], "ip") + " ", 0) == 0; }),
              a.end())
        << t.dump();
  }
}

// And without root: the same devices beyond the tunnel.
TEST(LinhaDeComando, SemRootAtrasDeUmTunelPelaPortaTcp) {
  OSKEL_SITIO_OU_PULAR(sitio);
  ASSERT_FALSE(sitio.remotos().empty()) << "o sítio não tem dispositivos atrás de túnel";
  PastaTemporaria pasta;
  fs::path exe = copiar_executavel(pasta.caminho());
  ASSERT_TRUE(entregar(Conta::sem_root, pasta.caminho()));
  fs::path erros = pasta.caminho() / "erros.txt";
  Saida s = rodar(comando_como(Conta::sem_root, pasta.caminho(), exe,
                               "--varrer " + alvo_remotos(sitio) + " --modo rapido --json -", erros));
  ASSERT_EQ(s.codigo, 0) << ler_texto(erros).value_or("");
  Json r = Json::parse(s.texto, nullptr, false);
  ASSERT_TRUE(r.is_object()) << s.texto;
  EXPECT_EQ(juntar_erros(conferir_remotos(sitio, r["dispositivos"], portas_rapidas())), "");
}

}  // namespace
}  // namespace oskel::teste
