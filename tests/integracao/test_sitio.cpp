// The simulated site itself and a scan of it through the command line, checked against the
// site description. Runs inside the site's scanner namespace (see README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

TEST(LinhaDeComando, VarreduraRapidaDoSitioEmJsonECsv) {
  OSKEL_SITIO_OU_PULAR(sitio);
  PastaTemporaria pasta;
  fs::path exe = copiar_executavel(pasta.caminho());
  if (rodar(exe.string() + " --varrer 127.0.0.1 2>&1").texto.find("ainda não tem o comando --varrer") !=
      std::string::npos)
    GTEST_SKIP() << "esta versão ainda não tem --varrer";
  ASSERT_TRUE(gravar_json(pasta.caminho() / "historico.json", sitio.historico_inicial()));

  fs::path csv = pasta.caminho() / "sitio.csv";
  Saida s = rodar(exe.string() + " --varrer " + sitio.alvo() + " --modo rapido --json - --csv " + csv.string());
  ASSERT_EQ(s.codigo, 0) << s.texto;
  Json r = Json::parse(s.texto, nullptr, false);
  ASSERT_TRUE(r.is_object()) << "a saída não é JSON:\n" << s.texto.substr(0, 2000);
  EXPECT_EQ(texto(r, "alvo"), sitio.alvo());
  OpcoesConferencia op;
  op.portas_sondadas = portas_rapidas();
  op.nomes_automaticos = true;
  std::string erros = juntar_erros(conferir(sitio, r["dispositivos"], r["conflitos"], op));
  EXPECT_TRUE(erros.empty()) << erros;

  auto conteudo = ler_texto(csv);
  ASSERT_TRUE(conteudo.has_value()) << "o CSV não foi escrito";
  for (const auto& e : sitio.enderecos())
    EXPECT_NE(conteudo->find(e.ip), std::string::npos) << e.ip << " ausente do CSV";
}

}  // namespace
}  // namespace oskel::teste
