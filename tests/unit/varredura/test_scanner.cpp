// Port tables and names, the port sweep, host discovery and the scan driver: on the
// loopback, and on small segments inside network namespaces of the test's own.
#include "core/varredura/scanner.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/base/ipv4.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/base/tempo.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "suporte/rede_isolada.hpp"
#include "suporte/servidores_rede.hpp"

namespace oskel::scanner {
namespace {

using Relogio = std::chrono::steady_clock;

double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

TEST(PortasDoScanner, Alcances) {
  struct Caso {
    std::string_view chave;
    std::size_t total;
  } casos[] = {{ALCANCE_CONHECIDAS, 39},
               {ALCANCE_COMUNS, 1046},
               {ALCANCE_ESTENDIDO, 10003},
               {ALCANCE_COMPLETO, 65535},
               {"outra", 39}};
  for (const auto& c : casos) {
    auto p = portas_do_alcance(c.chave);
    EXPECT_EQ(p.size(), c.total) << c.chave;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << c.chave;
    EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end()) << c.chave;
  }
  auto comuns = portas_do_alcance(ALCANCE_COMUNS);
  std::vector<int> cauda(comuns.end() - 22, comuns.end());
  EXPECT_EQ(cauda, (std::vector<int>{1723, 1883, 1900, 2000, 3306, 3389, 4370, 5000, 5060,  5357,  5900,
                                     8000, 8080, 8090, 8443, 8899, 9000, 9100, 9922, 34567, 37777, 49152}));
  auto padrao = portas_padrao();
  EXPECT_EQ(padrao.front(), 21);
  EXPECT_EQ(std::vector<int>(padrao.end() - 3, padrao.end()), (std::vector<int>{4370, 8090, 9922}));
}

TEST(PortasDoScanner, Nomes) {
  EXPECT_EQ(nome_porta(8090), "Facial/Acesso");  // the known-ports name wins
  EXPECT_EQ(nome_porta(62078), "iPhone-sync");
  EXPECT_EQ(nome_porta(37810), "Dahua-descoberta");
  EXPECT_EQ(nome_porta(12345), "");
  EXPECT_EQ(nome_portas({80, 554}), "80(HTTP), 554(RTSP)");
  EXPECT_EQ(nome_portas({12345, 22}), "12345, 22(SSH)");
  std::vector<int> oito{21, 22, 23, 80, 443, 554, 8000, 8080};
  EXPECT_EQ(nome_portas(oito, 6), "21(FTP), 22(SSH), 23(Telnet), 80(HTTP), 443(HTTPS), 554(RTSP), +2");
  std::vector<int> seis(oito.begin(), oito.begin() + 6);
  EXPECT_EQ(nome_portas(seis, 6), "21(FTP), 22(SSH), 23(Telnet), 80(HTTP), 443(HTTPS), 554(RTSP)");
  EXPECT_EQ(nome_portas({80, 443}, 0), "+2");
  EXPECT_EQ(nome_portas({}), "");
}

TEST(PortasDoScanner, ConexoesAoMesmoTempoPeloTamanhoDaVarredura) {
  const std::pair<std::size_t, std::size_t> casos[] = {{0, 0},       {30, 30},    {60, 60},    {500, 60},
                                                       {501, 200},   {5000, 200}, {5001, 400}, {20000, 400},
                                                       {20001, 600}, {65535, 600}};
  for (auto [n, pool] : casos) EXPECT_EQ(pool_portas(n), pool) << n;
}

TEST(SondarPortas, AbertasEmOrdemComProgressoSoAcimaDe2000) {
  teste::ServidorTcp a, b, c;
  int fechada = teste::porta_fechada();
  std::vector<int> lista{c.porta(), fechada, a.porta(), b.porta(), a.porta()};
  auto esperado = std::vector<int>{a.porta(), b.porta(), c.porta()};
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(sondar_portas("127.0.0.1", lista, 0.5, 2), esperado);
  EXPECT_TRUE(sondar_portas("127.0.0.1", std::vector<int>{}).empty());

  std::vector<std::string> relatos;
  auto anotar = [&](std::size_t, std::size_t, const std::string& m) { relatos.push_back(m); };
  sondar_portas("127.0.0.1", std::vector<int>(2000, fechada), 0.5, std::nullopt, anotar);
  EXPECT_TRUE(relatos.empty());
  std::vector<int> grande(4001, fechada);
  grande[17] = a.porta();
  sondar_portas("127.0.0.1", grande, 0.5, std::nullopt, anotar);
  ASSERT_EQ(relatos.size(), 2u);
  EXPECT_TRUE(std::regex_match(relatos[0], std::regex("127\\.0\\.0\\.1: 2000/4001 portas — [01] aberta\\(s\\)")))
      << relatos[0];
  EXPECT_EQ(relatos[1], "127.0.0.1: 4000/4001 portas — 1 aberta(s)");
}

TEST(SondarPortas, CancelarDevolveOQueAchouSemEsperarOsPrazos) {
  teste::PortaSurda surda;
  teste::ServidorTcp aberta;
  std::vector<int> lista(100, surda.porta());
  lista[0] = aberta.porta();
  auto t0 = Relogio::now();
  auto achadas = sondar_portas("127.0.0.1", lista, 5.0, 10, {}, [&] { return segundos_desde(t0) > 0.2; });
  EXPECT_LT(segundos_desde(t0), 1.0);
  EXPECT_EQ(achadas, std::vector<int>{aberta.porta()});
}

TEST(Descoberta, PortasDeDescobertaNaOrdemDaLista) {
  std::vector<int> rapidas(PORTAS_RAPIDAS.begin(), PORTAS_RAPIDAS.end());
  EXPECT_EQ(portas_de_descoberta(rapidas),
            (std::vector<int>{22, 23, 80, 443, 445, 554, 631, 3389, 8000, 8080, 9100, 34567, 37777}));
  EXPECT_EQ(portas_de_descoberta(portas_padrao()),
            (std::vector<int>{22, 23, 80, 443, 445, 554, 631, 3389, 5000, 8000, 8080, 8899, 9100, 34567, 37777}));
  EXPECT_EQ(portas_de_descoberta({21, 25}), (std::vector<int>{80, 443}));
  EXPECT_EQ(portas_de_descoberta({8899, 22}), (std::vector<int>{8899, 22}));
}

TEST(Descoberta, RepassesMaisLentosEMenores) {
  auto [p2, t2] = detalhe::proximas_esperas(1200, 0.7);
  EXPECT_EQ(p2, 2160);
  EXPECT_DOUBLE_EQ(t2, 1.26);
  auto [p3, t3] = detalhe::proximas_esperas(p2, t2);
  EXPECT_EQ(p3, 3888);
  EXPECT_DOUBLE_EQ(t3, 2.268);
  EXPECT_EQ(detalhe::proximas_esperas(601, 0.35).first, 1081);
  EXPECT_EQ(detalhe::pool_descoberta(120, 1), 120u);
  EXPECT_EQ(detalhe::pool_descoberta(120, 2), 60u);
  EXPECT_EQ(detalhe::pool_descoberta(90, 3), 45u);
  EXPECT_EQ(detalhe::pool_descoberta(40, 2), 24u);
  EXPECT_EQ(detalhe::pool_descoberta(10, 1), 10u);
}

TEST(Descoberta, LoopbackRespondeAoEcoSemMac) {
  auto d = descobrir_host("127.0.0.1", std::nullopt, 600, 0.35);
  EXPECT_TRUE(d.vivo);
  ASSERT_TRUE(d.latencia_ms.has_value());
  EXPECT_EQ(d.mac, "");
  EXPECT_FALSE(descobrir_host("banana").vivo);
}

TEST(Conflitos, IpDuplicadoEMesmoMac) {
  auto c = detalhe::conflitos({{"10.0.0.20", {"AABBCCDDEEFF"}},
                               {"10.0.0.9", {"AABBCCDDEEFF"}},
                               {"10.0.0.5", {"BBBBBBBBBBBB", "AAAAAAAAAAAA"}},
                               {"10.0.0.6", {}},
                               {"10.0.0.7", {"CCCCCCCCCCCC"}}});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]["ip"], "10.0.0.5");
  EXPECT_EQ(c[0]["macs"], Json::array({"AAAAAAAAAAAA", "BBBBBBBBBBBB"}));
  EXPECT_EQ(c[0]["tipo"], "IP duplicado");
  EXPECT_EQ(c[0]["gravidade"], "alta");
  EXPECT_EQ(c[0]["descricao"], "2 equipamentos respondendo pelo IP 10.0.0.5. Corrija o IP fixo de um deles.");
  EXPECT_EQ(c[1]["ip"], "10.0.0.9, 10.0.0.20");
  EXPECT_EQ(c[1]["macs"], Json::array({"AABBCCDDEEFF"}));
  EXPECT_EQ(c[1]["tipo"], "Mesmo MAC em vários IPs");
  EXPECT_EQ(c[1]["gravidade"], "aviso");
  EXPECT_EQ(c[1]["descricao"],
            "Normal em roteador com IP secundário ou cache ARP antigo. Verifique se não é IP duplicado no mesmo "
            "equipamento.");
}

TEST(TabelaArpDoScanner, SemBroadcastVazioNemMulticast) {
  // The parsers are the platform's; here, what the scanner keeps of the system's own table.
  for (const auto& [ip, mac] : ler_tabela_arp()) {
    EXPECT_EQ(mac.size(), 12u) << ip;
    EXPECT_NE(mac, "FFFFFFFFFFFF");
    EXPECT_NE(mac, "000000000000");
  }
}

// No address at all: nothing (no invented network). An isolated network (no gateway, common
// in CCTV): the interface's own. A default route over a link that leads nowhere: its address.
TEST(MeuIp, PelaRotaOuPelaInterfaceSemEnviarNada) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    if (meu_ip_e_faixa() != std::pair<std::string, std::string>{"", ""}) return 10;
    if (!teste::comandos("ip link set lo up\nip link add d0 type veth peer name d1\nip addr add 10.77.0.5/24 dev d0\n"
                         "ip link set d0 up\nip link set d1 up"))
      return 11;
    if (meu_ip_e_faixa() != std::pair<std::string, std::string>{"10.77.0.5", "10.77.0.0/24"}) return 12;
    if (!teste::comandos("ip addr add 10.99.0.5/24 dev d1\nip route add default via 10.99.0.1 dev d1")) return 13;
    if (meu_ip_e_faixa() != std::pair<std::string, std::string>{"10.99.0.5", "10.99.0.0/24"}) return 14;
    return 0;
  }));
}

TEST(MeuIp, RedeSemGatewayEscolheAInterfaceEORedeDela) {
  auto interface = [](const char* nome, const char* ip, int prefixo, bool arp) {
    plataforma::InterfaceLocal i;
    i.nome = nome;
    i.ip = *ipv4::ler(ip);
    i.mascara = prefixo == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixo);
    i.resolve_vizinhos = arp;
    return i;
  };
  using Par = std::pair<std::string, std::string>;
  struct Caso {
    std::vector<plataforma::InterfaceLocal> interfaces;
    Par esperado;
  } casos[] = {
      {{}, {"", ""}},
      {{interface("lo", "127.0.0.1", 8, false)}, {"", ""}},
      {{interface("lo", "127.0.0.1", 8, false), interface("tun0", "203.0.113.2", 32, false),
        interface("eth0", "172.16.5.20", 16, true)},
       {"172.16.5.20", "172.16.5.0/24"}},
      {{interface("eth0", "10.0.0.20", 28, true)}, {"10.0.0.20", "10.0.0.16/28"}},
      {{interface("eth0", "169.254.3.4", 16, true), interface("tun0", "203.0.113.2", 32, false)},
       {"203.0.113.2", "203.0.113.0/24"}},
  };
  for (const auto& c : casos) EXPECT_EQ(detalhe::rede_sem_gateway(c.interfaces), c.esperado);
}

// A device that drops ICMP but has a port open: alive through TCP, no latency, no MAC (the
// loopback is no segment). Without the port: dead after one wait, not the sum of them.
TEST(Descoberta, SemIcmpPelaPortaTcp) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    if (!teste::comandos("ip link set lo up\nsysctl -qw net.ipv4.icmp_echo_ignore_all=1")) return 10;
    teste::ServidorTcp rtsp;
    auto vivo = descobrir_host("127.0.0.1", std::vector<int>{rtsp.porta()}, 300, 0.2);
    if (!vivo.vivo || vivo.latencia_ms || !vivo.mac.empty()) return 11;
    teste::PortaSurda s1, s2, s3;
    auto t0 = Relogio::now();
    auto morto = descobrir_host("127.0.0.1", std::vector<int>{s1.porta(), s2.porta(), s3.porta()}, 300, 0.2);
    if (morto.vivo) return 12;
    if (segundos_desde(t0) > 0.6) return 13;  // one after another it would be 0.9 s
    return 0;
  }));
}

// A small site on a bridge: A answers everything and has two addresses, B drops ICMP and
// has no port, C and D share one address, .4 is nobody. Then B goes away: the history
// brings it back as offline, and C and D are still both seen though the neighbour table
// now holds one of them.
TEST(Varrer, SegmentoComVizinhosEHistorico) {
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    teste::PastaTemporaria pasta;
    historico::detalhe::usar_arquivo(pasta.caminho() / "historico.json");
    auto a = std::make_unique<teste::Vizinho>(std::vector<int>{80});
    auto b = std::make_unique<teste::Vizinho>();
    teste::Vizinho c, d;
    if (!a->pronto() || !b->pronto() || !c.pronto() || !d.pronto() || !teste::criar_ponte("10.77.3.1/24")) return 10;
    if (!teste::ligar(c, 3, "02:00:00:00:00:0d", "10.77.3.8/24") ||
        !teste::ligar(d, 4, "02:00:00:00:00:0c", "10.77.3.8/24"))
      return 13;
    if (!teste::ligar(*a, 1, "02:00:00:00:00:0a", "10.77.3.2/24 10.77.3.6/24")) return 11;
    if (!teste::ligar(*b, 2, "02:00:00:00:00:0b", "10.77.3.3/24", "sysctl -qw net.ipv4.icmp_echo_ignore_all=1"))
      return 12;
    for (int i = 0; i < 50 && !descobrir_host("10.77.3.2", std::nullopt, 200, 0.1).latencia_ms; ++i) {
    }

    OpcoesVarredura op;
    op.portas = std::vector<int>{22, 80};
    op.fingerprint_completo = false;
    op.descoberta_timeout_ping = 300;
    op.descoberta_timeout_tcp = 0.2;
    std::vector<std::string> textos;
    op.progresso = [&](std::size_t, std::size_t, const std::string& t) { textos.push_back(t); };
    auto r = varrer("10.77.3.2-9", op);
    if (r.dispositivos.size() != 4) return 20;
    const auto& da = r.dispositivos[0];
    const auto& db = r.dispositivos[1];
    const auto& da2 = r.dispositivos[2];
    auto duplicado = [](const Dispositivo& x) {
      return texto(x, "ip") == "10.77.3.8" && texto(x, "mac") == "02000000000C" &&
             x["macs_extras"] == Json::array({"02000000000D"});
    };
    if (!duplicado(r.dispositivos[3])) return 19;
    if (texto(da, "ip") != "10.77.3.2" || texto(da, "mac") != "02000000000A" || !flag(da, "vivo")) return 21;
    if (!numero(da, "latencia_ms") || portas(da) != std::vector<int>{80}) return 22;
    if (texto(db, "ip") != "10.77.3.3" || texto(db, "mac") != "02000000000B" || !flag(db, "vivo")) return 23;
    if (!db["latencia_ms"].is_null() || !portas(db).empty()) return 24;
    if (texto(da2, "ip") != "10.77.3.6" || texto(da2, "mac") != "02000000000A") return 25;
    if (texto(da, "fabricante") != "MAC aleatório (privacidade)" || !flag(da, "mac_aleatorio")) return 26;
    if (r.conflitos.size() != 2 || texto(r.conflitos[0], "tipo") != "IP duplicado" ||
        texto(r.conflitos[0], "ip") != "10.77.3.8" || texto(r.conflitos[1], "ip") != "10.77.3.2, 10.77.3.6")
      return 27;
    // Discovery first, the ARP table, the identification behind discovery beside it on the
    // line, and last the identification alone.
    auto comeca = [](const std::string& t, std::string_view p) { return t.rfind(p, 0) == 0; };
    if (textos.empty() || !comeca(textos.front(), "Descoberta: ") ||
        std::none_of(textos.begin(), textos.end(), [&](const auto& t) { return comeca(t, "Lendo tabela ARP do sistema..."); }) ||
        textos.back() != "Identificando: 4/4")
      return 28;
    if (historico::total("10.77.3.0/24") != 3) return 29;  // A is one entry for its two addresses

    // Deleting our end takes both ends at once; a namespace whose process ended keeps
    // answering until the kernel gets round to removing it.
    if (!teste::comandos("ip link del vb2\nip neigh flush dev br0")) return 30;
    b.reset();
    auto depois = varrer("10.77.3.2-9", op);
    if (depois.dispositivos.size() != 4) return 31;
    if (!duplicado(depois.dispositivos[2])) return 36;
    const auto& off = depois.dispositivos.back();
    if (texto(off, "ip") != "10.77.3.3" || !flag(off, "offline") || flag(off, "vivo")) return 32;
    if (texto(off, "rede") != "10.77.3.0/24" || texto(off, "visto_por_ultimo").empty()) return 33;
    if (!off["portas"].is_array() || !off.contains("apelido") || !off["latencia_ms"].is_null()) return 34;

    // A cancelled scan returns what it had and leaves the history alone.
    historico::limpar_rede("10.77.3.0/24");
    op.cancelar = [] { return true; };
    auto cancelada = varrer("10.77.3.2-9", op);
    if (!cancelada.dispositivos.empty() || historico::total("10.77.3.0/24") != 0) return 35;
    return 0;
  }));
}

// The history step fails (here its clock) after the records were handed to it: the scan
// still returns them as they were.
TEST(Varrer, HistoricoQueFalhaNaoLevaOsRegistros) {
  teste::PastaTemporaria pasta;
  historico::detalhe::usar_arquivo(pasta.caminho() / "historico.json");
  struct Relogio {
    Relogio() {
      tempo::definir_relogio([]() -> tempo::Instante { throw std::runtime_error("relógio parado"); });
    }
    ~Relogio() { tempo::definir_relogio({}); }
  } parado;
  OpcoesVarredura op;
  op.sondar = false;
  op.fingerprint_completo = false;
  auto r = varrer("127.0.0.1", op);
  ASSERT_EQ(r.dispositivos.size(), 1u);
  EXPECT_EQ(texto(r.dispositivos[0], "ip"), "127.0.0.1");
  EXPECT_TRUE(flag(r.dispositivos[0], "vivo"));
  EXPECT_EQ(texto(r.dispositivos[0], "fabricante"), "Desconhecido");
}

TEST(Varrer, AlvoInvalidoLancaAntesDeEnviar) {
  EXPECT_THROW(varrer("banana"), std::runtime_error);
  EXPECT_THROW(varrer(""), std::runtime_error);
}

}  // namespace
}  // namespace oskel::scanner
