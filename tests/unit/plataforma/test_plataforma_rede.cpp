// The platform's network pieces: the listings and packets it reads, and the real
// system calls where this machine has them.
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <arpa/inet.h>

#include "suporte/rede_isolada.hpp"
#endif

namespace oskel::plataforma {
namespace {

// The flag picks the Windows form, where the wait after -w is in milliseconds and passes through
// as given, or the Linux form, where -W takes whole seconds. There 600 ms becomes 1, not 0, and
// 2500 ms becomes 2, so the wait can be shorter than the one asked for.
TEST(PingDoSistema, ArgumentosPorSistema) {
  EXPECT_EQ(argumentos_ping("10.0.0.1", 600, true),
            (std::vector<std::string>{"ping", "-n", "1", "-w", "600", "10.0.0.1"}));
  EXPECT_EQ(argumentos_ping("10.0.0.1", 600, false),
            (std::vector<std::string>{"ping", "-c", "1", "-W", "1", "10.0.0.1"}));
  EXPECT_EQ(argumentos_ping("10.0.0.1", 2500, false),
            (std::vector<std::string>{"ping", "-c", "1", "-W", "2", "10.0.0.1"}));
}

// An answer needs both exit code 0 and a TTL, in either case of letters. The time may follow "<"
// or "=", and its decimals may use a point or a comma: "<1ms" counts as 1.0 and "1,5ms" as 1.5.
TEST(PingDoSistema, LatenciaDaSaida) {
  struct Caso {
    int codigo;
    const char* saida;
    // Empty means no answer came; 0.0 is an answer whose line carries a TTL but no time.
    std::optional<double> esperado;
  };
  const Caso casos[] = {
      {0, "Resposta de 10.0.0.1: bytes=32 tempo<1ms TTL=64", 1.0},
      {0, "Reply from 10.0.0.1: bytes=32 time=3ms TTL=64", 3.0},
      {0, "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms", 0.045},
      {0, "Resposta de 10.0.0.1: bytes=32 tempo=1,5ms TTL=128", 1.5},
      {0, "Resposta de 10.0.0.1: bytes=32 TTL=64", 0.0},
      // Unreachable replies may exit 0 but carry no TTL.
      {0, "Resposta de 10.0.0.9: Host de destino inacessível.", std::nullopt},
      {1, "Reply from 10.0.0.1: bytes=32 time=3ms TTL=64", std::nullopt},
      {0, "", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(interpretar_ping(c.codigo, c.saida), c.esperado) << c.saida;
}

// Runs the system's own ping, so the machine needs that command and a loopback that answers.
TEST(PingDoSistema, ComandoRealNoLoopbackERecusaTextoQueNaoEhEndereco) {
  auto ms = ping_comando("127.0.0.1", 1000);
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 0.0);
  // Nothing that could reach ping as an option.
  EXPECT_FALSE(ping_comando("-c9", 1000).has_value());
  // The text must be exactly an address: a trailing space is refused, not trimmed.
  EXPECT_FALSE(ping_comando("127.0.0.1 ", 1000).has_value());
}

TEST(TabelaArp, ArpMenosAEmLinuxEWindows) {
  const char* linux_ =
      "? (192.168.1.1) at 00:11:22:33:44:55 [ether] on eth0\n"
      "? (192.168.1.7) at <incomplete> on eth0\n"
      "? (192.168.1.9) at a4:14:37:12:ab:cd [ether] on eth0\n";
  const char* windows =
      "\r\nInterface: 192.168.1.10 --- 0xb\r\n"
      "  Endereço IP           Endereço físico       Tipo\r\n"
      "  192.168.1.1           00-11-22-33-44-55     dinâmico\r\n"
      "  192.168.1.255         ff-ff-ff-ff-ff-ff     estático\r\n"
      "  224.0.0.22            01-00-5e-00-00-16     estático\r\n";
  // Only lines with both an address and a complete MAC become entries. That drops the <incomplete>
  // neighbour here, and in the Windows listing the "Interface:" line, which has an address of its
  // own.
  auto l = interpretar_arp_a(linux_);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].ip, "192.168.1.1");
  // The MAC keeps the separators of its listing, colons here and dashes from Windows, so whoever
  // compares entries from both must normalise them first.
  EXPECT_EQ(l[0].mac, "00:11:22:33:44:55");
  EXPECT_EQ(l[1].ip, "192.168.1.9");
  auto w = interpretar_arp_a(windows);
  ASSERT_EQ(w.size(), 3u);  // multicast and broadcast are dropped by the scanner, not here
  EXPECT_EQ(w[0].ip, "192.168.1.1");
  EXPECT_EQ(w[0].mac, "00-11-22-33-44-55");
  EXPECT_EQ(w[2].ip, "224.0.0.22");
  EXPECT_TRUE(interpretar_arp_a("lixo sem endereço\n1.2.3\n").empty());
}

// Flags is a set of bits, and 0x2 marks a complete entry. 0x6 has that bit plus another, so it
// must be kept; comparing with 0x2 alone would lose it. The heading and the broken line are
// skipped.
TEST(TabelaArp, ProcNetArpSoEntradasCompletas) {
  const char* texto =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.0.0.1         0x1         0x2         00:11:22:33:44:55     *        eth0\n"
      "10.0.0.2         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.0.0.3         0x1         0x6         a4:14:37:12:ab:cd     *        eth0\n"
      "quebrada\n";
  auto t = interpretar_proc_net_arp(texto);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].ip, "10.0.0.1");
  EXPECT_EQ(t[1].mac, "a4:14:37:12:ab:cd");
}

// Builds one 24-byte row as Windows lays it out: interface index, address length, 8 bytes of
// physical address, IPv4 address and type. The index 7 is arbitrary, as no test looks at it.
std::string linha_ipnet(std::uint32_t tamanho, std::string fisico, std::array<unsigned char, 4> ip,
                        std::uint32_t tipo) {
  // Windows stores these numbers with the lowest byte first, so 6 becomes 06 00 00 00 whatever
  // machine runs the test.
  auto le = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The physical field takes 8 bytes even when the length says 6 or 0; without the padding every
  // later field and row would shift.
  fisico.resize(8, '\0');
  return le(7) + le(tamanho) + fisico + std::string(ip.begin(), ip.end()) + le(tipo);
}

TEST(TabelaArp, BufferDoGetIpNetTable) {
  // The leading 4 is the row count. Its length is given explicitly because a plain literal would
  // end at the first zero byte.
  std::string b = std::string("\x04\x00\x00\x00", 4) + linha_ipnet(6, "\xA4\x14\x37\x12\xAB\xCD", {192, 168, 1, 5}, 3) +
                  linha_ipnet(6, "\x00\x11\x22\x33\x44\x55", {192, 168, 1, 6}, 2) +  // invalid entry
                  linha_ipnet(0, "", {192, 168, 1, 7}, 3) +                          // no address yet
                  linha_ipnet(6, "\xFF\xFF\xFF\xFF\xFF\xFF", {192, 168, 1, 255}, 4);
  auto t = interpretar_tabela_ipnet(b);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].ip, "192.168.1.5");
  EXPECT_EQ(t[0].mac, "A4143712ABCD");
  EXPECT_EQ(t[1].mac, "FFFFFFFFFFFF");  // the scanner drops it
  // A count larger than the buffer stops at what is there.
  auto truncado = interpretar_tabela_ipnet(b.substr(0, 4 + 24 + 10));
  // The cut leaves the count, one whole 24-byte row and 10 bytes of the next. The count still says
  // 4, but only the whole row may be read.
  EXPECT_EQ(truncado.size(), 1u);
  EXPECT_TRUE(interpretar_tabela_ipnet("\x01").empty());
}

// The reported length decides: 6 or more yields the first six bytes, so 8 gives the same MAC,
// while 4 gives none. An error code, or a buffer shorter than the six bytes needed, also gives an
// empty string.
TEST(TabelaArp, RespostaDoSendArp) {
  const std::string buffer("\xA4\x14\x37\x12\xAB\xCD\x00\x00", 8);
  EXPECT_EQ(mac_de_sendarp(0, buffer, 6), "A4143712ABCD");
  EXPECT_EQ(mac_de_sendarp(0, buffer, 8), "A4143712ABCD");
  EXPECT_EQ(mac_de_sendarp(0, buffer, 4), "");
  EXPECT_EQ(mac_de_sendarp(67, buffer, 6), "");  // ERROR_BAD_NET_NAME: beyond the segment
  EXPECT_EQ(mac_de_sendarp(0, buffer.substr(0, 3), 6), "");
}

TEST(Rotas, ProcNetRoute) {
  const char* texto =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "eth1\t00000A0A\t00000000\t0000\t0\t0\t100\t0000FFFF\t0\t0\t0\n";
  auto r = interpretar_proc_net_route(texto);
  ASSERT_EQ(r.size(), 2u);  // the route that is not up is left out
  EXPECT_EQ(r[0].gateway, 0xC0A80101u);
  EXPECT_EQ(r[0].mascara, 0u);
  EXPECT_EQ(r[1].destino, 0xC0A80100u);
  EXPECT_EQ(r[1].mascara, 0xFFFFFF00u);
  EXPECT_EQ(r[1].gateway, 0u);
}

TEST(Eco, MontaELePacotes) {
  auto pedido = montar_pedido_eco(0x1234, 0xBEEF, "dados");
  // Eight header bytes plus the five of "dados". The odd size is deliberate ground for the
  // checksum, which must treat the last byte as the high half of a word padded with zero.
  ASSERT_EQ(pedido.size(), 13u);
  // The checksum of a correct packet sums to all ones.
  std::uint32_t soma = 0;
  for (std::size_t i = 0; i < pedido.size(); i += 2) {
    std::uint32_t alto = static_cast<unsigned char>(pedido[i]) << 8;
    std::uint32_t baixo = i + 1 < pedido.size() ? static_cast<unsigned char>(pedido[i + 1]) : 0;
    soma += alto | baixo;
  }
  while (soma >> 16) soma = (soma & 0xFFFF) + (soma >> 16);
  EXPECT_EQ(soma, 0xFFFFu);

  auto lido = ler_eco(pedido, false);
  ASSERT_TRUE(lido);
  EXPECT_EQ(lido->tipo, 8);
  EXPECT_EQ(lido->identificador, 0x1234);
  EXPECT_EQ(lido->sequencia, 0xBEEF);
  EXPECT_EQ(lido->dados, "dados");

  // A reply as a raw socket sees it: IP header (here 24 bytes, with options) first.
  std::string resposta = pedido;
  // Only the type changes, from request (8) to reply (0). The checksum is still the request's, so
  // the reads below also show that the reader accepts a packet whose checksum does not match.
  resposta[0] = 0;
  std::string ip(24, '\0');
  // Version 4 and a header of 6 words of 4 bytes, 24 in all. A reader that assumed the usual 20
  // would take the options for the ICMP header. Byte 9 is the protocol, 1 for ICMP, and bytes 12
  // to 15 are the source, 10.0.0.7.
  ip[0] = 0x46;
  ip[9] = 1;
  ip[12] = 10, ip[13] = 0, ip[14] = 0, ip[15] = 7;
  auto bruto = ler_eco(ip + resposta, true);
  ASSERT_TRUE(bruto);
  EXPECT_EQ(bruto->tipo, 0);
  EXPECT_EQ(bruto->origem, 0x0A000007u);
  EXPECT_EQ(bruto->dados, "dados");

  std::string inalcancavel = resposta;
  inalcancavel[0] = 3;
  std::string ip_tcp = ip;
  ip_tcp[9] = 6;
  std::string ip_longo = ip;
  // Announces 15 words, 60 bytes of header, while the packet built from it has only 25, so the
  // reader must check the announced length against the real size.
  ip_longo[0] = 0x4F;
  const std::pair<std::string, bool> malformados[] = {
      {"", false},
      {resposta.substr(0, 7), false},
      {inalcancavel, false},
      {ip.substr(0, 19), true},
      {ip_tcp + resposta, true},
      {ip_longo + "x", true},
      {ip, true},
  };
  for (const auto& [pacote, com_ip] : malformados) EXPECT_FALSE(ler_eco(pacote, com_ip)) << pacote.size();
}

TEST(PacotesArp, PedidoEResposta) {
  const std::string mac("\x02\x00\x00\x00\x00\x0A", 6);
  auto pedido = montar_pedido_arp(mac, 0x0A4D0301, 0x0A4D0308);
  // Eight fixed bytes, then MAC and IPv4 address of the sender (6 + 4) and of the target (6 + 4).
  // The target address therefore starts at byte 24.
  ASSERT_EQ(pedido.size(), 28u);
  auto lido = ler_arp(pedido);
  ASSERT_TRUE(lido);
  EXPECT_EQ(lido->operacao, 1);
  EXPECT_EQ(lido->mac_origem, "02000000000A");
  EXPECT_EQ(lido->ip_origem, 0x0A4D0301u);
  EXPECT_EQ(pedido.substr(24), std::string("\x0A\x4D\x03\x08", 4));  // whom it asks for

  std::string resposta = pedido;
  // Byte 7 is the low half of the operation: 1 asks, 2 answers.
  resposta[7] = 2;
  EXPECT_EQ(ler_arp(resposta + "enchimento")->operacao, 2);  // Ethernet padding after it
  std::string outro_protocolo = pedido;
  // Bytes 2 and 3 name the protocol, 0x0800 for IPv4; this makes it 0x8600. Byte 4, changed below,
  // is the length of the hardware address, which must be 6.
  outro_protocolo[2] = 0x86;
  std::string tamanho_errado = pedido;
  tamanho_errado[4] = 8;
  for (const auto& p : {pedido.substr(0, 27), outro_protocolo, tamanho_errado, std::string()})
    EXPECT_FALSE(ler_arp(p)) << p.size();
}

TEST(TabelaArp, RespostasDoArping) {
  // Two devices on one address each answer the broadcast request.
  const char* saida =
      "ARPING 10.0.0.8 from 10.0.0.250 eth0\n"
      "Unicast reply from 10.0.0.8 [00:1A:3F:1E:02:08]  0.774ms\n"
      "Unicast reply from 10.0.0.8 [00:1A:3F:1E:01:08]  0.795ms\n"
      "Unicast reply from 10.0.0.9 [00:1A:3F:1E:09:09]  0.801ms\n"
      "Sent 1 probes (1 broadcast(s))\nReceived 2 response(s)\n";
  auto r = interpretar_arping(saida, "10.0.0.8");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].mac, "00:1A:3F:1E:02:08");
  EXPECT_EQ(r[1].mac, "00:1A:3F:1E:01:08");
  EXPECT_TRUE(interpretar_arping("Sent 2 probes (2 broadcast(s))\nReceived 0 response(s)\n", "10.0.0.8").empty());
  EXPECT_EQ(argumentos_arping("eth0", "10.0.0.8", 3, 1),
            (std::vector<std::string>{"arping", "-b", "-c", "3", "-w", "1", "-I", "eth0", "10.0.0.8"}));
  // Nothing that is not a dotted address or our own interface name reaches the program.
  for (auto [interface, alvo] :
       {std::pair{"eth0", "-c9"}, {"eth0", "10.0.0.8 "}, {"-f", "10.0.0.8"}, {"", "10.0.0.8"}}) {
    auto nada = arping(interface, alvo, 1, std::chrono::seconds(1));
    // A refused input gives an empty list, not an empty optional, so the caller sees it as nobody
    // answering.
    EXPECT_TRUE(nada && nada->empty()) << interface << alvo;
  }
}

#ifndef _WIN32
// The neighbour table with its states, as any user reads it, and which links resolve
// neighbours at all: a veth does, the loopback and a tun do not.
TEST(TabelaDeVizinhos, EstadosETempoDaConfirmacao) {
  // Each step returns its own code, 10 to 18, to tell which one failed; 0 means all passed.
  OSKEL_VEREDITO_ISOLADO(teste::em_rede_isolada([] {
    if (!teste::comandos("ip link set lo up\nip link add d0 type veth peer name d1\n"
                         "ip addr add 10.77.9.1/24 dev d0\nip link set d0 up\nip link set d1 up\n"
                         "ip tuntap add t0 mode tun\nip addr add 10.77.10.1/24 dev t0\n"
                         "ip neigh add 10.77.9.2 lladdr 02:00:00:00:09:02 dev d0 nud reachable\n"
                         "ip neigh add 10.77.9.3 lladdr 02:00:00:00:09:03 dev d0 nud stale\n"
                         "ip neigh add 10.77.9.4 dev d0 nud incomplete 2>/dev/null || true"))
      return 10;
    auto v = vizinhos_ipv4();
    if (!v) return 11;
    auto achar = [&](const char* ip) -> const Vizinho* {
      // inet_addr gives network order, while the table holds host order, hence the conversion. The
      // pointer returned points into the table, so it lasts only as long as v is left alone.
      std::uint32_t n = ntohl(::inet_addr(ip));
      for (const auto& e : *v)
        if (e.ip == n) return &e;
      return nullptr;
    };
    const Vizinho* alcancavel = achar("10.77.9.2");
    const Vizinho* antigo = achar("10.77.9.3");
    if (!alcancavel || alcancavel->mac != "020000000902" || alcancavel->interface != "d0") return 12;
    if (alcancavel->estado != EstadoVizinho::alcancavel || !alcancavel->confirmado_ha) return 13;
    if (*alcancavel->confirmado_ha > std::chrono::seconds(5)) return 14;
    // Never confirmed: as old as the system makes a new entry.
    if (!antigo || antigo->estado != EstadoVizinho::antigo || antigo->mac != "020000000903") return 15;
    if (!antigo->confirmado_ha || *antigo->confirmado_ha <= *alcancavel->confirmado_ha) return 16;
    // The setup tolerates failing to add this neighbour, so it may be absent; if it is listed, it
    // must have no MAC.
    if (const Vizinho* sem = achar("10.77.9.4"); sem && !sem->mac.empty()) return 17;

    auto interfaces = interfaces_ipv4();
    auto resolve = [&](const char* nome) {
      auto it = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.nome == nome; });
      // A missing interface gives -1, so it fails the check below instead of passing as one that
      // does not resolve neighbours.
      return it == interfaces.end() ? -1 : int(it->resolve_vizinhos);
    };
    if (resolve("d0") != 1 || resolve("lo") != 0 || resolve("t0") != 0) return 18;
    return 0;
  }));
}
#endif

TEST(DescritoresDoProcesso, LimiteElevadoAoMaximo) {
  auto limite = elevar_limite_descritores();
  EXPECT_GE(limite, 1024u);
  // A second call has nothing left to raise and must report the same limit.
  EXPECT_EQ(elevar_limite_descritores(), limite);
}

}  // namespace
}  // namespace oskel::plataforma
