// Reading what devices answer: every reply format from bytes, real-shaped and malformed.
#include "core/identificacao/fingerprint/protocolos.hpp"

#include <gtest/gtest.h>

#include "core/identificacao/fingerprint/interno.hpp"

#include <random>

namespace oskel::fingerprint {
namespace {

using namespace detalhe;
using namespace std::string_literals;

// Two bytes, high one first, as DNS and NetBIOS messages carry numbers: 300 becomes 01 2C. The
// braces build the string from the two characters, so zero bytes are kept.
std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// One resource record: owner name bytes, type, class, TTL 120, data.
std::string registro(const std::string& dono, unsigned tipo, const std::string& dados) {
  // The owner arrives as raw bytes, so a caller can pass an encoded name or a compression pointer.
  // Class 0x8001 is IN with the top bit that mDNS uses for cache flush. The TTL literal needs its
  // s suffix, since a plain C string would end at its first zero byte.
  return dono + u16(tipo) + u16(0x8001) + "\x00\x00\x00\x78"s + u16(static_cast<unsigned>(dados.size())) + dados;
}

// The fixed 12 bytes that open a DNS message; flags 0x8400 mark an authoritative response. What
// follows therefore starts at offset 12, which is why the pointers in these tests are written C0
// 0C. The counts are free, so a test can declare more records than it adds.
std::string cabecalho_dns(unsigned perguntas, unsigned respostas, unsigned adicionais = 0) {
  return u16(0x1234) + u16(0x8400) + u16(perguntas) + u16(respostas) + u16(0) + u16(adicionais);
}

// ---- DNS names ----

TEST(NomeDns, CodificaEDecodificaRotulos) {
  // Each label is preceded by its length in bytes and a zero byte ends the name. An empty name is
  // that zero byte alone.
  EXPECT_EQ(codificar_nome_dns("_services._dns-sd._udp.local"), "\x09_services\x07_dns-sd\x04_udp\x05local\x00"s);
  EXPECT_EQ(codificar_nome_dns(""), "\x00"s);
  // Reading starts after two foreign bytes and must stop before the two that follow the name.
  auto [nome, pos] = ler_nome_dns("xx"s + codificar_nome_dns("câmera.local") + "yy", 2);
  EXPECT_EQ(nome, "câmera.local");
  // Start 2, then a length byte and 7 bytes for "câmera" (the "â" takes two in UTF-8), a length
  // byte and 5 for "local", and the closing zero: 17.
  EXPECT_EQ(pos, 2u + 1 + 7 + 1 + 5 + 1);
}

TEST(NomeDns, PonteirosDeCompressao) {
  // "local" at 0; "cam" + pointer to 0 at 7.
  std::string msg =
      "\x05local\x00\x03"
      "cam\xC0\x00"s;
  // The name continues at offset 0, but the returned position is the one right after the two
  // pointer bytes, here the end of the message. Going on from the pointer's target would make a
  // caller read the same bytes again.
  auto [nome, pos] = ler_nome_dns(msg, 7);
  EXPECT_EQ(nome, "cam.local");
  EXPECT_EQ(pos, msg.size());
}

TEST(NomeDns, MalformadoNaoTravaNemEstoura) {
  // A name cut short keeps what was read before the cut, such as "ab" from a label that declares
  // three bytes. A pointer that leads back into its own piece of name, or past the end, leaves the
  // name blank instead.
  struct {
    std::string msg;
    std::size_t pos;
    std::string nome;
  } casos[] = {
      {"\xC0\x00"s, 0, ""},  // points at itself
      {"\x03"
       "abc\xC0\x00"s,
       0, ""},  // loop through a label: a pointer must point before its own piece of name
      {"\x03"
       "ab"s,
       0, "ab"},  // label cut by the end of the message
      {"\x03"
       "abc\xC0"s,
       0, "abc"},            // pointer without its second byte
      {"\xC0\xFF"s, 0, ""},  // pointer past the end
      {"\x02"
       "a\xFF\x00"s,
       0, "a"},  // invalid UTF-8 dropped
      {"", 0, ""},
      {"\x01"
       "a"s,
       9, ""},  // start past the end
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ler_nome_dns(c.msg, c.pos).first, c.nome);
  }
}

// A name is at most 255 bytes on the wire, a pointer points before the piece of name it
// ends (so no chain comes back on itself), and the label types DNS never defined end it.
// A bad name reads as empty, and the position still lands after it.
TEST(NomeDns, RegrasDosPonteirosEDoTamanho) {
  // 63 bytes is the longest label DNS allows, so with its length byte each of these takes 64.
  const std::string rotulo63 = "\x3f" + std::string(63, 'a');
  struct {
    const char* nome;
    std::string msg;
    std::size_t pos;
    std::string lido;
    // Where the next field begins, checked even when the name is refused, because a record reader
    // needs it to go on. With three labels of 64 bytes, one of 62 and the final zero, the first
    // case takes exactly 255; one more byte in the last label makes 256 and the name is dropped.
    // In the two-jump case the name starts at 13 and takes 7 bytes, so the position is 20.
    std::size_t depois;
  } casos[] = {
      {"255 bytes cabem", "\x3f" + std::string(63, 'a') + rotulo63 + rotulo63 + "\x3d" + std::string(61, 'b') + "\0"s, 0,
       std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(63, 'a') + "." + std::string(61, 'b'), 255},
      {"256 bytes não", rotulo63 + rotulo63 + rotulo63 + "\x3e" + std::string(62, 'b') + "\0"s + "\x01x\0"s, 0, "", 256},
      {"ponteiro para a frente", "\xC0\x04\x00\x00\x01x\x00"s, 0, "", 2},
      {"ponteiro para o próprio trecho", "\x01x\xC0\x00"s, 0, "", 4},
      {"dois saltos para trás", "\x05local\x00\x03"
                                  "cam\xC0\x00\x04sala\xC0\x07"s, 13, "sala.cam.local", 20},
      {"rótulo de tipo reservado", "\x01x\x41yy\x00"s, 0, "", 6},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto [nome, pos] = ler_nome_dns(c.msg, c.pos);
    EXPECT_EQ(nome, c.lido);
    EXPECT_EQ(pos, c.depois);
  }
}

// ---- mDNS ----

// A reply whose records all point into one long run of labels: followed without the name
// limit, 8 KB made megabytes of service names; now each such name is no name at all.
TEST(RespostaMdns, PonteirosNaoMultiplicamOsNomes) {
  // The run of labels starts right after the header, at offset 12, and takes 6410 bytes with its
  // closing pointer, leaving little of the 8192 for records.
  std::string trecho = "\x02_s\x04_tcp";
  for (int i = 0; i < 100; ++i) trecho += "\x3f" + std::string(63, 'a');
  trecho += "\xC0\x0C"s;  // back to its own start
  std::string registros;
  int n = 0;
  // One such record takes 14 bytes: pointer, type, class, four bytes of TTL, length and a pointer
  // as data. The loop adds records while the message stays within 8192 bytes, which gives 126.
  for (; 12 + trecho.size() + registros.size() + 14 <= 8192; ++n) registros += registro("\xC0\x0C"s, 12, "\xC0\x0C"s);
  auto r = parse_mdns(cabecalho_dns(0, static_cast<unsigned>(n)) + trecho + registros);
  std::size_t bytes = 0;
  for (const auto& v : {r.nomes, r.servicos})
    for (const auto& s : v) bytes += s.size();
  // The texts of names and services are added up, so the test fails on long content as well as on
  // many entries.
  EXPECT_EQ(bytes, 0u);
}

// Distinct services are kept up to a bound per reply and per device.
TEST(RespostaMdns, ServicosDistintosTemTeto) {
  // 300 different services in one reply. The parser keeps the first 64 in the order they came, and
  // the summary for the device then keeps 32.
  std::string msg = cabecalho_dns(0, 300);
  for (int i = 0; i < 300; ++i)
    msg += registro(codificar_nome_dns("_services._dns-sd._udp.local"), 12,
                    codificar_nome_dns("_s" + std::to_string(i) + "._tcp.local"));
  auto r = parse_mdns(msg);
  EXPECT_EQ(r.servicos.size(), 64u);
  EXPECT_EQ(r.servicos.front(), "_s0._tcp.local");
  EXPECT_EQ(resumir_mdns(r).servicos.size(), 32u);
}

TEST(RespostaMdns, NomeEServicos) {
  // The question comes first, so its name sits at offset 12 and the first record can name its
  // owner with C0 0C.
  const std::string pergunta = codificar_nome_dns("10.0.0.5.in-addr.arpa") + u16(12) + u16(0x8001);
  // Three answers and one additional record are declared; the four records below are read as one
  // sequence.
  std::string msg = cabecalho_dns(1, 3, 1) + pergunta;
  msg += registro("\xC0\x0C"s, 12, codificar_nome_dns("MyCam.local"));         // PTR reverse -> name
  msg += registro(codificar_nome_dns("MyCam.local"), 1, "\x0A\x00\x00\x05"s);  // A record
  msg += registro(codificar_nome_dns("_services._dns-sd._udp.local"), 12, codificar_nome_dns("_rtsp._tcp.local"));
  // An SRV record holds priority, weight, port and target. Its owner is a service instance, so it
  // goes to the services.
  msg += registro(codificar_nome_dns("Cam1._http._tcp.local"), 33,
                  u16(0) + u16(0) + u16(80) + codificar_nome_dns("MyCam.local"));  // SRV
  auto r = parse_mdns(msg);
  // The PTR and the A record both give "MyCam.local", yet the name is listed once and without its
  // ".local".
  EXPECT_EQ(r.nomes, (std::vector<std::string>{"MyCam"}));
  EXPECT_EQ(r.servicos, (std::vector<std::string>{"_rtsp._tcp.local", "Cam1._http._tcp.local"}));
}

TEST(RespostaMdns, LimpezaDosNomes) {
  // One byte over the limit: this name of 49 characters is left out of the result, while the one
  // of 48 is kept whole.
  std::string longo(49, 'a');
  std::string msg = cabecalho_dns(0, 4);
  msg += registro(codificar_nome_dns(longo + ".local"), 1, "\x01\x02\x03\x04"s);
  msg += registro(codificar_nome_dns(std::string(48, 'b') + ".local"), 1, "\x01\x02\x03\x04"s);
  msg += registro(codificar_nome_dns("5.0.0.10.in-addr.arpa"), 12, codificar_nome_dns("Impressora.Local"));
  // For type 5, CNAME, the owner "x" is taken as a name, while the target, shaped like a service,
  // goes to the services. The record above it shows that ".Local" is removed whatever its case.
  msg += registro(codificar_nome_dns("x"), 5, codificar_nome_dns("_ipp._tcp.local"));
  auto r = parse_mdns(msg);
  EXPECT_EQ(r.nomes, (std::vector<std::string>{std::string(48, 'b'), "Impressora", "x"}));
  EXPECT_EQ(r.servicos, (std::vector<std::string>{"_ipp._tcp.local"}));
}

TEST(RespostaMdns, TruncadaOuLixoNaoQuebra) {
  std::string msg = cabecalho_dns(1, 2) + codificar_nome_dns("q.local") + u16(12) + u16(1);
  msg += registro(codificar_nome_dns("Um.local"), 1, "\x01\x02\x03\x04"s);
  msg += registro(codificar_nome_dns("Dois.local"), 1, "\x01\x02\x03\x04"s);
  // Every prefix of a good reply: what was complete before the cut stays.
  for (std::size_t n = 0; n <= msg.size(); ++n) {
    // The header still declares two answers in the cut message, so the parser has to stop at the
    // end of the bytes and not trust the count.
    auto r = parse_mdns(msg.substr(0, n));
    EXPECT_LE(r.nomes.size(), 2u);
    if (n == msg.size()) {
      EXPECT_EQ(r.nomes, (std::vector<std::string>{"Um", "Dois"}));
    }
    // Below 12 bytes not even the header is whole, so no name may come out.
    if (n < 12) {
      EXPECT_TRUE(r.nomes.empty());
    }
  }
  // Huge counts and a data length that runs past the end.
  auto r = parse_mdns(cabecalho_dns(0xFFFF, 0xFFFF, 0xFFFF) + registro("\xC0\x0C"s, 12, "\xC0\x0C"s));
  EXPECT_TRUE(r.servicos.empty());
  // The fixed seed repeats the same 2000 messages, of 0 to 299 bytes, on each run. Nothing is
  // asserted about the result: reading them without crashing or hanging is the test.
  std::mt19937 gerador(7);
  for (int i = 0; i < 2000; ++i) {
    std::string lixo(gerador() % 300, '\0');
    for (auto& c : lixo) c = static_cast<char>(gerador());
    parse_mdns(lixo);
  }
}

TEST(RespostaMdns, PerguntaUnicast) {
  EXPECT_EQ(nome_reverso("192.168.1.10"), "10.1.168.192.in-addr.arpa");
  // One question of type 12, PTR. In class 0x8001 the top bit asks for the answer to be sent by
  // unicast, to the one who asks.
  EXPECT_EQ(pergunta_mdns("a.local"),
            "\x12\x34\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01"
            "a\x05local\x00\x00\x0C\x80\x01"s);
}

TEST(RespostaMdns, Resumo) {
  // "cam" is taken instead of the longer "Camera-Portaria" and "Cam2", while "_x", "localhost" and
  // the empty text are passed over. The services come out sorted and without the repeated "_ipp".
  NomesMdns juntos{{"Camera-Portaria", "_x", "localhost", "cam", "", "Cam2"},
                   {"_ipp._tcp.local", "_airplay._tcp.local", "_ipp._tcp.local"}};
  auto r = resumir_mdns(juntos);
  EXPECT_EQ(r.nome, "cam");
  EXPECT_EQ(r.servicos, (std::vector<std::string>{"_airplay._tcp.local", "_ipp._tcp.local"}));
  EXPECT_EQ(r.pista, "AirPlay (Apple TV / iPhone / Mac)");
  EXPECT_EQ(resumir_mdns({}).nome, "");
  // Service types are matched without regard to case. "_rtsp" below has no hint of its own, so the
  // result is blank.
  EXPECT_EQ(pista_mdns({"_HTTP._tcp.local", "_Printer._tcp.local"}), "Impressora");
  EXPECT_EQ(pista_mdns({"_rtsp._tcp.local"}), "");
}

// ---- NetBIOS ----

std::string entrada_netbios(const std::string& nome, unsigned char sufixo, unsigned char flags) {
  // One 18-byte entry of a node status answer: the name filled with spaces to 15 bytes, the suffix
  // that tells the kind of name, and two bytes of flags. A name longer than 15 would be cut by the
  // resize.
  std::string e = nome;
  e.resize(15, ' ');
  return e + static_cast<char>(sufixo) + static_cast<char>(flags) + '\0';
}

// Builds a whole node status answer. declaradas sets the count byte apart from the entries really
// present; the default of -1 declares the true number.
std::string resposta_netbios(const std::vector<std::string>& entradas, int declaradas = -1) {
  std::string r = u16(0x8228) + u16(0x8400) + u16(0) + u16(1) + u16(0) + u16(0);
  // The 34 bytes are the encoded name taken from the query itself: its length, 32 letters and the
  // closing zero. With the fields added next, the count byte lands at offset 56 and the first
  // entry at 57.
  r += consulta_netbios().substr(12, 34);
  r += u16(0x21) + u16(1) + "\x00\x00\x00\x00"s + u16(0);
  r.push_back(static_cast<char>(declaradas < 0 ? entradas.size() : declaradas));
  for (const auto& e : entradas) r += e;
  return r;
}

TEST(NetBios, ConsultaDeCinquentaBytes) {
  auto q = consulta_netbios();
  // 12 bytes of header, 34 of encoded name, and two each for type and class.
  ASSERT_EQ(q.size(), 50u);
  EXPECT_EQ(q.substr(0, 13), "\x82\x28\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x20"s);
  // Each byte of the name is sent as two letters, one per half byte counted from "A". The wildcard
  // "*" is 2A, which gives "C" and "K", and the 15 zero bytes after it give thirty times "A".
  EXPECT_EQ(q.substr(13, 32), "CK" + std::string(30, 'A'));
  EXPECT_EQ(q.substr(45), "\x00\x00\x21\x00\x01"s);
}

TEST(NetBios, PrimeiroNomeUnicoDeEstacao) {
  // The top bit of the flags marks a group name, so "GRUPO" with 0x84 is skipped for the station
  // that follows. Cut to 74 bytes, the single entry lacks its last byte and is not read; cut to
  // 56, even the count is gone.
  struct {
    std::string resposta;
    std::string nome;
  } casos[] = {
      {resposta_netbios({entrada_netbios("GRUPO", 0, 0x84), entrada_netbios("DVR-SALA", 0, 0x04)}), "DVR-SALA"},
      {resposta_netbios({entrada_netbios("SRV", 0x20, 0x04), entrada_netbios("SRV", 0, 0x04)}), "SRV"},
      {resposta_netbios({entrada_netbios("PC\xC7", 0, 0)}), "PCÇ"},  // Latin-1 byte decoded
      {resposta_netbios({entrada_netbios("  ", 0, 0)}), ""},
      {resposta_netbios({entrada_netbios("A", 0, 0)}, 5), "A"},            // count beyond the data
      {resposta_netbios({entrada_netbios("A", 0, 0)}).substr(0, 74), ""},  // entry cut short
      {resposta_netbios({}).substr(0, 56), ""},
      {"", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ler_netbios(c.resposta), c.nome);
  }
}

// ---- SSDP, UPnP ----

TEST(Ssdp, PedidoECabecalhos) {
  EXPECT_EQ(pedido_ssdp("10.0.0.7"),
            "M-SEARCH * HTTP/1.1\r\nHOST: 10.0.0.7:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n");
  // Header names are matched in lower or mixed case and values are trimmed at both ends. "STX"
  // must not be read as "ST", so the whole object is compared and not just the wanted keys.
  auto r = ler_ssdp(
      "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nlocation:  http://10.0.0.7:49152/desc.xml \r\n"
      "Server: Linux/3.10 UPnP/1.0 DVR/1.0\r\nST: upnp:rootdevice\r\nSTX: nao\r\n\r\n");
  EXPECT_EQ(r, (Json{{"server", "Linux/3.10 UPnP/1.0 DVR/1.0"},
                     {"location", "http://10.0.0.7:49152/desc.xml"},
                     {"st", "upnp:rootdevice"}}));
  EXPECT_TRUE(ler_ssdp("").empty());
  EXPECT_TRUE(ler_ssdp("\xff\x00garbage"s).empty());
}

TEST(Upnp, SoEnderecoNumericoEmHttpSimples) {
  // A location that passes is split into the parts pedido_upnp needs, and the query string stays
  // with the path. Without a port, 80 is assumed, as the line further down shows.
  auto l = ler_location("http://10.0.0.7:49152/rootDesc.xml?x=1");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->host, "10.0.0.7");
  EXPECT_EQ(l->porta, 49152);
  EXPECT_EQ(pedido_upnp(*l), "GET /rootDesc.xml?x=1 HTTP/1.0\r\nHost: 10.0.0.7\r\n\r\n");
  EXPECT_EQ(ler_location("http://10.0.0.7/d.xml")->porta, 80);
  // Refused are host names, other schemes, capitals in the scheme, a missing path, empty or
  // impossible ports and octets, and user names. Spaces and line breaks are refused too: a
  // location ending in "\r\nHost: outro" would otherwise add a header of its own to the request.
  for (const char* ruim :
       {"http://camera.local/d.xml", "https://10.0.0.7/d.xml", "HTTP://10.0.0.7/d.xml", "http://10.0.0.7",
        "http://10.0.0.7:/d", "http://10.0.0.7:99999/d", "http://10.0.0.7:80x/d", "http://999.0.0.1/d",
        "http://10.0.0.7/d\r\nHost: outro", "http://10.0.0.7/a b", "http://user@10.0.0.7/d", "ftp://10.0.0.7/d", ""}) {
    SCOPED_TRACE(ruim);
    EXPECT_FALSE(ler_location(ruim));
  }
}

TEST(Upnp, ElementosDaDescricao) {
  // The description mixes what the reader must cope with. Tag names match in any case, entities
  // are decoded and the invalid byte disappears. A prefixed "u:modelName" does not count, so
  // modelo is blank. Of the two deviceType elements the first, outer one is kept.
  auto r = ler_upnp(
      "HTTP/1.1 200 OK\r\n\r\n<root><device><friendlyName>\n  NVR Portaria &amp; Hall\n</friendlyName>"
      "<MANUFACTURER>Intelbras</MANUFACTURER><u:modelName>NVD 1304</u:modelName>"
      "<modelDescription>Gravador \xff digital</modelDescription><serialNumber>ABC123</serialNumber>"
      "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><modelNumber>DS220+</modelNumber>"
      "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType></device></deviceList>"
      "</device></root>");
  EXPECT_EQ(r, (Json{{"fabricante", "Intelbras"},
                     {"modelo", ""},
                     {"descricao", "Gravador  digital"},
                     {"nome", "NVR Portaria & Hall"},
                     {"serial", "ABC123"},
                     {"numero_modelo", "DS220+"},
                     {"tipo_upnp", "urn:schemas-upnp-org:device:MediaServer:1"}}));
  // When an element is repeated the first one counts. In the next check an element without its end
  // is ignored, but the result still holds each of its keys with a blank text, so callers need not
  // test for them.
  EXPECT_EQ(texto(ler_upnp("<modelName>X</modelName><modelName>Y</modelName>"), "modelo"), "X");
  EXPECT_EQ(ler_upnp("<modelName>sem fim"), (Json{{"fabricante", ""},
                                                  {"modelo", ""},
                                                  {"descricao", ""},
                                                  {"nome", ""},
                                                  {"serial", ""},
                                                  {"numero_modelo", ""},
                                                  {"tipo_upnp", ""}}));
}

// ---- ONVIF ----

std::string probe_match(const std::string& escopos, const std::string& xaddrs) {
  // Wraps the given scopes and addresses in a discovery answer. Both are inserted as they are, so
  // tests can pass odd spacing and percent codes.
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
         "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>" +
         escopos + "</d:Scopes><d:XAddrs>" + xaddrs +
         "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST(Onvif, EscoposEEndereco) {
  auto r =
      parse_onvif(probe_match("onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/type/ptz\n"
                              "ONVIF://www.onvif.org/Hardware/IPC_HFW1230S onvif://www.onvif.org/name/Dahua%20Camera "
                              "onvif://www.onvif.org/location/Port%C3%A3o_Norte",
                              " http://10.0.0.9/onvif/device_service http://[fe80::1]/onvif/device_service "));
  EXPECT_EQ(r, (Json{{"onvif", true},
                     {"nome", "Dahua Camera"},
                     {"hardware", "IPC HFW1230S"},
                     {"local", "Portão Norte"},
                     {"tipo_onvif", "video encoder"},
                     {"xaddr", "http://10.0.0.9/onvif/device_service"}}));
}

TEST(Onvif, RespostasIncompletasOuEstranhas) {
  // Once an answer is recognised, xaddr is present even if blank, while name and hardware appear
  // just when a scope gives them.
  EXPECT_EQ(parse_onvif(probe_match("", "")), (Json{{"onvif", true}, {"xaddr", ""}}));
  EXPECT_EQ(parse_onvif("<a:XAddrs>http://x/</a:XAddrs>"), (Json{{"onvif", true}, {"xaddr", "http://x/"}}));
  EXPECT_EQ(parse_onvif("<Scopes>onvif://www.onvif.org/name/ABC</Scopes>"),
            (Json{{"onvif", true}, {"nome", "ABC"}, {"xaddr", ""}}));
  for (const char* vazio : {"", "<html>nada</html>", "\xff\xfe\x00"}) EXPECT_TRUE(parse_onvif(vazio).empty());
  // A scope outside the Scopes element does not count.
  EXPECT_FALSE(parse_onvif("<XAddrs/>onvif://www.onvif.org/name/Fora").contains("nome"));
}

TEST(Onvif, SondaWsDiscovery) {
  EXPECT_TRUE(WS_PROBE.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // The fixed parts a WS-Discovery probe for video transmitters needs. They are searched for
  // separately, so this test does not fix their order.
  for (const char* parte :
       {"<w:MessageID>uuid:84ede3de-7dec-11d0-c360-f01234567890</w:MessageID>",
        "<w:To e:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>",
        "<w:Action e:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>",
        "<d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe>",
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""})
    EXPECT_NE(WS_PROBE.find(parte), std::string_view::npos) << parte;
}

// ---- Banners ----

TEST(BannerHttp, CabecalhosETitulo) {
  EXPECT_EQ(pedido_banner_http("10.0.0.3"),
            "GET / HTTP/1.1\r\nHost: 10.0.0.3\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n\r\n");
  // The answer carries traps: two WWW-Authenticate lines, two titles and a "Server:" line inside
  // the body. The first of each pair counts and the body line does not. In the title the lone byte
  // E2 is read as Latin-1 "â", "&amp;" is decoded and the line breaks shrink to single spaces.
  auto r = ler_banner_http(
      "HTTP/1.1 401 Unauthorized\r\nserver:  App-webs/ \r\nWWW-Authenticate: Digest realm=\"DS-7608NI\", "
      "nonce=\"x\"\r\n"
      "WWW-Authenticate: Basic realm=\"outro\"\r\n\r\n<html><TITLE id=\"t\">\n  C\xe2mera \n  &amp; DVR </TITLE>"
      "<title>segundo</title>\nServer: do corpo\n");
  EXPECT_EQ(
      r,
      (Json{{"server", "App-webs/"}, {"realm", "Digest realm=\"DS-7608NI\", nonce=\"x\""}, {"title", "Câmera & DVR"}}));
  // "titlex" merely begins like the wanted tag and must not be taken for it.
  EXPECT_EQ(ler_banner_http("HTTP/1.0 200 OK\r\n\r\n<titlex>a</titlex><title>Olá</title>"), (Json{{"title", "Olá"}}));
  EXPECT_TRUE(ler_banner_http("").empty());
  EXPECT_TRUE(ler_banner_http("<title>sem fim").empty());
}

TEST(BannerHttp, LimitesDeTamanho) {
  auto r = ler_banner_http("HTTP/1.1 200 OK\r\nServer: " + std::string(200, 's') +
                           "\r\nWWW-Authenticate: " + std::string(200, 'r') + "\r\n\r\n<title>" + std::string(30, 'x') +
                           "   " + std::string(100, 't') + "</title>");
  EXPECT_EQ(texto(r, "server"), std::string(90, 's'));
  EXPECT_EQ(texto(r, "realm"), std::string(90, 'r'));
  // 30 letters, one space and 49 more make 80. The three spaces are reduced to one before the cut;
  // done the other way round, just 47 of the last letters would remain.
  EXPECT_EQ(texto(r, "title"), std::string(30, 'x') + " " + std::string(49, 't'));
}

TEST(BannerRtspESaudacoes, PrimeiraLinhaUtil) {
  EXPECT_EQ(pedido_rtsp("10.0.0.3"), "OPTIONS rtsp://10.0.0.3/ RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  EXPECT_EQ(ler_banner_rtsp("RTSP/1.0 200 OK\r\nCSeq: 1\r\nSERVER: Rtsp Server/3.0\r\nPublic: OPTIONS\r\n\r\n"),
            "Rtsp Server/3.0");
  // The answer stops without the blank line that ends the headers, and the server is still read,
  // cut to 80.
  EXPECT_EQ(ler_banner_rtsp("RTSP/1.0 200 OK\r\nServer: " + std::string(100, 'a') + "\r\n"), std::string(80, 'a'));
  EXPECT_EQ(ler_banner_rtsp("RTSP/1.0 404\r\n\r\n"), "");
  // The greeting is the first line with something in it. Telnet negotiation, the sequences that
  // begin with FF, is removed first, so a device that sent nothing else has no greeting. The
  // binary key exchange after an SSH version line must not reach the text.
  struct {
    std::string bytes;
    std::string saudacao;
  } casos[] = {
      {"220 (vsFTPd 3.0.3)\r\n", "220 (vsFTPd 3.0.3)"},
      {"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n\x00\x00\x04\x2c\x0a\x14\xff\xfe"s,
       "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"},
      {"\xff\xfd\x18\xff\xfd\x20\xff\xfa\x18\x01\xff\xf0\xff\xfb\x01\r\nDebian GNU/Linux 12\r\nlogin: "s,
       "Debian GNU/Linux 12"},
      {"\xff\xfd\x18\xff\xfd\x20"s, ""},
      {"  \r\n  login: ", "login:"},
      {std::string(100, 'b') + "\n", std::string(80, 'b')},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ler_saudacao(c.bytes), c.saudacao);
}

TEST(PaginaHttp, StatusCabecalhoECorpo) {
  EXPECT_EQ(pedido_get("10.0.0.3", "/ISAPI/System/deviceInfo"),
            "GET /ISAPI/System/deviceInfo HTTP/1.1\r\nHost: 10.0.0.3\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\n"
            "Connection: close\r\n\r\n");
  // The body starts after the first blank line and keeps the ones that come later.
  auto r = ler_resposta_http("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ntype=DVR\r\n\r\nmais");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cabecalho, "HTTP/1.1 200 OK\r\nContent-Type: text/plain");
  EXPECT_EQ(r.corpo, "type=DVR\r\n\r\nmais");
  EXPECT_EQ(ler_resposta_http("HTTP/1.0   404 Not Found\r\n\r\n").status, 404);
  // A status is read just from the "HTTP/1.x" form seen above. Anything else gives 0, which
  // modelo_das_paginas treats as a page that does not count.
  EXPECT_EQ(ler_resposta_http("HTTP/2 200\r\n\r\nx").status, 0);
  EXPECT_EQ(ler_resposta_http("RTSP/1.0 200 OK\r\n\r\n").status, 0);
  auto sem_fim = ler_resposta_http("HTTP/1.1 200 OK\r\nServer: x");
  EXPECT_EQ(sem_fim.status, 200);
  EXPECT_EQ(sem_fim.corpo, "");
  // The body is cut to 4000 bytes, however much the device sent.
  EXPECT_EQ(ler_resposta_http("HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'c')).corpo.size(), 4000u);
}

// The header text is the same for any status, so a case with status 0 is decided by the number
// alone.
RespostaHttp pagina(const std::string& corpo, int status = 200) { return {status, "HTTP/1.1 200 OK", corpo}; }

TEST(PaginasDeModelo, RegrasPadroesEPalavras) {
  struct {
    const char* nome;
    std::vector<RespostaHttp> paginas;
    // An empty object means that nothing was found; a model that no rule knows comes with blank
    // type and description instead. "type=DH-XVR5108HS-X" matches a rule and becomes "XVR5108HS"
    // with type DVR. A rule found anywhere in the text beats the value of the "Model" member. A
    // blank deviceType ends the search, so the "XYZ-900" after it is not used.
    Json esperado;
  } casos[] = {
      {"cgi chave=valor",
       {pagina("<html>login</html>"), pagina("type=DH-XVR5108HS-X\r\n")},
       {{"modelo", "XVR5108HS"}, {"tipo_modelo", "DVR"}, {"desc_modelo", "Dahua XVR"}}},
      {"deviceType desconhecido",
       {pagina("deviceType = \"Cam Pro 200\r\n")},
       {{"modelo", "Cam Pro 200"}, {"tipo_modelo", ""}, {"desc_modelo", ""}}},
      {"elemento model",
       {pagina("<DeviceInfo><model>XYZ-900</model></DeviceInfo>")},
       {{"modelo", "XYZ-900"}, {"tipo_modelo", ""}, {"desc_modelo", ""}}},
      {"membro json model",
       {pagina(R"({"name": "cam", "model" : " Cam X 10 "})")},
       {{"modelo", "Cam X 10"}, {"tipo_modelo", ""}, {"desc_modelo", ""}}},
      {"regra no texto todo",
       {pagina(R"({"Model": "ipc 2231 t", "x": " vip 3230 b "})")},
       {{"modelo", "VIP 3230 B"}, {"tipo_modelo", "Câmera IP"}, {"desc_modelo", "Intelbras VIP"}}},
      {"deviceModel",
       {pagina("deviceModel: QX-77\n")},
       {{"modelo", "QX-77"}, {"tipo_modelo", ""}, {"desc_modelo", ""}}},
      {"palavra completa o tipo",
       {pagina("<model>Terminal X1</model> reconhecimento facial")},
       {{"modelo", "Terminal X1"}, {"tipo_modelo", "Terminal Facial"}, {"desc_modelo", "detectado por 'facial'"}}},
      {"so palavra",
       {pagina("Sistema de Controle de Acesso")},
       {{"tipo_modelo", "Controle de acesso"}, {"desc_modelo", "detectado por 'controle de acesso'"}}},
      {"modelo curto demais", {pagina("<model>AB</model>")}, Json::object()},
      {"primeiro padrao em branco decide", {pagina("deviceType=   \n<model>XYZ-900</model>")}, Json::object()},
      {"pagina sem status nao conta", {pagina("NVD 3116", 0)}, Json::object()},
      {"nada", {}, Json::object()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(modelo_das_paginas(c.paginas), c.esperado);
  }
}

// ---- Merging ----

TEST(Mesclagem, PortaWebPorPreferencia) {
  // The web port follows a preference and not the order of the list: 8080 wins although 443 comes
  // first. The scheme goes with the chosen port.
  EXPECT_EQ(mapa_inicial({443, 8080})["porta_web"], 8080);
  EXPECT_EQ(mapa_inicial({443, 8080})["esquema_web"], "http");
  EXPECT_EQ(mapa_inicial({22, 8443})["esquema_web"], "https");
  auto nada = mapa_inicial({22, 554});
  EXPECT_TRUE(nada["porta_web"].is_null());
  // The initial map already holds all its 16 keys, with null for a missing web port. With no web
  // port there is also nothing to probe, even though the model is unknown.
  EXPECT_EQ(nada.size(), 16u);
  EXPECT_FALSE(precisa_sondar(nada));
}

TEST(Mesclagem, PrecedenciaDoNome) {
  struct {
    // Each row removes the strongest source left, so the next one has to supply the name. From the
    // DNS name the first label alone is used: "host" out of "host.empresa.lan".
    std::string netbios, mdns, dns, onvif, upnp, esperado;
  } casos[] = {
      {"PC-RECEPCAO", "mac-mini", "host.empresa.lan", "Hikvision", "UPnP", "PC-RECEPCAO"},
      {"", "mac-mini", "host.empresa.lan", "Hikvision", "UPnP", "mac-mini"},
      {"", "", "host.empresa.lan", "Hikvision", "UPnP", "host"},
      {"", "", "", "Hikvision", "UPnP", "Hikvision"},
      {"", "", "", "", "UPnP", "UPnP"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    Coleta col;
    col.netbios = c.netbios;
    col.dns = c.dns;
    col.mdns = ResultadoMdns{c.mdns, {}, ""};
    // The ONVIF map is left empty in the last row, as when the device did not answer there; a map
    // with a blank name would be another case.
    if (!c.onvif.empty()) col.onvif = {{"onvif", true}, {"nome", c.onvif}, {"xaddr", ""}};
    col.ssdp = {{"st", "upnp:rootdevice"}};
    col.upnp = {{"nome", c.upnp}, {"fabricante", "Fab"}};
    auto res = mapa_inicial({});
    mesclar(res, col);
    EXPECT_EQ(res["nome"], c.esperado);
    // The ONVIF name also serves as the manufacturer, ahead of the one UPnP gives. "Fab" shows up
    // just in the row without ONVIF.
    EXPECT_EQ(res["fabricante_fp"], c.onvif.empty() ? "Fab" : c.onvif);
  }
}

TEST(Mesclagem, CameraOnvifComBanners) {
  Coleta col;
  col.mdns = ResultadoMdns{"", {"_rtsp._tcp.local"}, ""};
  col.onvif = {{"onvif", true},
               {"nome", "HIKVISION"},
               {"hardware", "DS-2CD2143G0-I"},
               {"tipo_onvif", "video encoder"},
               {"xaddr", ""}};
  col.ssdp = {{"server", std::string(100, 'S')}, {"location", "http://10.0.0.2/d.xml"}};
  col.upnp = {{"modelo", "outro"}, {"fabricante", "outro"}, {"nome", "cam-upnp"}};
  // The title names another model than the ONVIF hardware does. The model stays with ONVIF, while
  // the blank type and description are filled from the title.
  col.http = {{"server", "App-webs/"}, {"title", "NVR DS-7608NI-K2"}};
  col.rtsp = "Hikvision RTSP";
  col.saudacoes = {"220 ready", "", "login:"};
  auto res = mapa_inicial({80, 554});
  mesclar(res, col);
  EXPECT_EQ(res["onvif"], true);
  EXPECT_EQ(res["nome"], "HIKVISION");
  EXPECT_EQ(res["modelo"], "DS-2CD2143G0-I");      // ONVIF hardware stays ahead of the banners' model
  EXPECT_EQ(res["server"], std::string(80, 'S'));  // SSDP's server, cut, ahead of HTTP's
  EXPECT_EQ(res["title"], "NVR DS-7608NI-K2");
  EXPECT_EQ(res["realm"], "");
  EXPECT_EQ(res["rtsp"], "Hikvision RTSP");
  EXPECT_EQ(res["extra"], "ONVIF: video encoder");  // greetings only when extra is still empty
  EXPECT_EQ(res["tipo_modelo"], "NVR");             // type and description of the banners' match
  EXPECT_EQ(res["desc_modelo"], "Hikvision DS-76xx - NVR");
  EXPECT_EQ(res["servicos_mdns"], Json::array({"_rtsp._tcp.local"}));
  // Port 80 is open, but a model is already known, so the web pages are not asked.
  EXPECT_FALSE(precisa_sondar(res));
}

TEST(Mesclagem, SaudacoesPalavrasESondagem) {
  Coleta col;
  col.saudacoes = {"220 ready", "", "login:"};
  col.http = {{"title", "Controle de Acesso"}};
  auto res = mapa_inicial({21, 23, 80});
  mesclar(res, col);
  // The blank greeting is skipped and does not leave an empty piece between the separators.
  EXPECT_EQ(res["extra"], "220 ready | login:");
  EXPECT_EQ(res["tipo_modelo"], "Controle de acesso");
  EXPECT_EQ(res["desc_modelo"], "detectado por 'controle de acesso'");
  ASSERT_TRUE(precisa_sondar(res));  // no model yet
  // Probing fills what is still blank. The model is taken, but the type that came from the title's
  // words is not replaced.
  aplicar_sondagem(res, {{"modelo", "SS 3430"}, {"tipo_modelo", "Terminal Facial"}, {"desc_modelo", "x"}});
  EXPECT_EQ(res["modelo"], "SS 3430");
  EXPECT_EQ(res["tipo_modelo"], "Controle de acesso");  // an earlier type stays
  auto outro = mapa_inicial({80});
  // A probe result may bring a type without a model or a description; the missing keys leave the
  // record's blank values as they are.
  aplicar_sondagem(outro, {{"tipo_modelo", "DVR"}});
  EXPECT_EQ(outro["tipo_modelo"], "DVR");
  EXPECT_EQ(outro["desc_modelo"], "");
}

TEST(Mesclagem, NadaRespondeuDaMapaCompleto) {
  auto res = mapa_inicial({8000});
  // With nothing collected, merging must leave the initial map as it was: keys are neither removed
  // nor added, and the web port stays.
  mesclar(res, Coleta{});
  auto esperado = mapa_inicial({8000});
  EXPECT_EQ(res, esperado);
  EXPECT_EQ(res["porta_web"], 8000);
}

// What a device says is cut to a stated length in every field it fills.
TEST(CamposDoDispositivo, TemTetoDeTamanho) {
  // Far longer than the limits, so the exact sizes below show that the text is cut and not
  // dropped. Names and models stop at 80 bytes, addresses and the raw SSDP values at 255.
  const std::string enorme(100000, 'x');
  auto onvif = parse_onvif(probe_match("onvif://www.onvif.org/name/" + enorme + " onvif://www.onvif.org/hardware/" +
                                           enorme + " onvif://www.onvif.org/location/" + enorme,
                                       "http://10.0.0.9/" + enorme));
  for (auto campo : {"nome", "hardware", "local"}) EXPECT_EQ(texto(onvif, campo).size(), 80u) << campo;
  EXPECT_LE(texto(onvif, "xaddr").size(), 255u);
  auto upnp = ler_upnp("<friendlyName>" + enorme + "</friendlyName><modelName>" + enorme + "</modelName>" +
                       "<manufacturer>" + enorme + "</manufacturer><serialNumber>" + enorme + "</serialNumber>");
  for (auto campo : {"nome", "modelo", "fabricante", "serial"}) EXPECT_EQ(texto(upnp, campo).size(), 80u) << campo;
  auto ssdp = ler_ssdp("HTTP/1.1 200 OK\r\nSERVER: " + enorme + "\r\nLOCATION: http://10.0.0.7/" + enorme + "\r\n\r\n");
  EXPECT_EQ(texto(ssdp, "server").size(), 255u);
  EXPECT_EQ(texto(ssdp, "location").size(), 255u);
}

// Control characters from a device never reach a record: ESC sequences would drive the
// technician's terminal, NUL bytes cut texts short in the CSV and the PDF.
TEST(CamposDoDispositivo, SemCaracteresDeControle) {
  // Tabs and line breaks become a space, with "\r\n" giving just one, while the other control
  // characters vanish without leaving a gap. The C1 controls, C2 80 to C2 9F in UTF-8, are removed
  // as well, but C2 A0, the no-break space, is kept.
  struct {
    std::string entrada;
    std::string limpo;
  } casos[] = {
      {"Sala\x1b[2J\x1b[H", "Sala[2J[H"},
      {"NVR\x00\x07\x08\x7f"
       "01"s,
       "NVR01"},
      {"a\tb\nc\r\nd", "a b c d"},
      {"CSI \xc2\x9b"
       "31m e NEL \xc2\x85"
       "fim",
       "CSI 31m e NEL fim"},
      {"Recepção \xc2\xa0 ☃ 🎥", "Recepção \xc2\xa0 ☃ 🎥"},  // no-break space and the rest are text
      {"\xff\xfeok", "ok"},
      {"\x1b\x1b", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(interno::limpar_campo(c.entrada), c.limpo) << c.entrada;
  // The ends are trimmed before the cut. Cutting to three first would leave two spaces and a
  // single letter.
  EXPECT_EQ(interno::limpar_campo("  abcdef  ", 3), "abc");

  const std::string sujo = "Cam\x1b]0;pwn\x07\x00X";
  // Checks bytes on its own, without limpar_campo, so both cannot share a mistake. It refuses
  // bytes below 20, 7F, and a C2 followed by a byte up to 9F; other UTF-8 sequences pass.
  auto limpo = [](const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 || c == 0x7F) return false;
      if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
    }
    return true;
  };
  // Pairs of reader and text read, gathered here so that one loop can put the same check to each
  // format.
  std::vector<std::pair<std::string, std::string>> lidos;
  auto upnp = ler_upnp("<friendlyName>" + sujo + "</friendlyName><modelName>" + sujo + "\xc2\x9b</modelName>");
  lidos.emplace_back("upnp nome", texto(upnp, "nome"));
  lidos.emplace_back("upnp modelo", texto(upnp, "modelo"));
  // The control characters of the name are written as percent codes, so cleaning has to come after
  // decoding; done before, "%1B" would pass as plain text and turn into ESC later.
  auto onvif = parse_onvif(probe_match("onvif://www.onvif.org/name/Cam%1B%5B2J%00X onvif://www.onvif.org/hardware/" + sujo, ""));
  lidos.emplace_back("onvif nome", texto(onvif, "nome"));
  lidos.emplace_back("onvif hardware", texto(onvif, "hardware"));
  auto http = ler_banner_http("HTTP/1.1 200 OK\r\nServer: " + sujo + "\r\nWWW-Authenticate: " + sujo +
                              "\r\n\r\n<title>" + sujo + "\x9b</title>");
  for (auto campo : {"server", "realm", "title"}) lidos.emplace_back(campo, texto(http, campo));
  lidos.emplace_back("rtsp", ler_banner_rtsp("RTSP/1.0 200 OK\r\nServer: " + sujo + "\r\n\r\n"));
  lidos.emplace_back("saudação", ler_saudacao("220 " + sujo + "\x9b\r\n"));
  lidos.emplace_back("netbios", ler_netbios(resposta_netbios({entrada_netbios("PC\x1b[2J\x00", 0, 0)})));
  lidos.emplace_back("ssdp", texto(ler_ssdp("HTTP/1.1 200 OK\r\nSERVER: " + sujo + "\r\n\r\n"), "server"));
  auto mdns = parse_mdns(cabecalho_dns(0, 2) + registro(codificar_nome_dns("Cam\x1b[2J.local"), 1, "\x01\x02\x03\x04"s) +
                         registro(codificar_nome_dns("_services._dns-sd._udp.local"), 12,
                                  codificar_nome_dns("_x\x1b[31m._tcp.local")));
  for (const auto& n : mdns.nomes) lidos.emplace_back("mdns nome", n);
  for (const auto& n : mdns.servicos) lidos.emplace_back("mdns serviço", n);
  auto pagina = modelo_das_paginas({ler_resposta_http("HTTP/1.1 200 OK\r\n\r\n{\"model\": \"X\x1b[2J9\"}")});
  lidos.emplace_back("página", texto(pagina, "modelo"));
  // Two of the entries depend on what parse_mdns returned. If it gave nothing their loops would
  // add nothing, and the checks below would pass without having looked at mDNS.
  ASSERT_EQ(lidos.size(), 14u);
  for (const auto& [onde, valor] : lidos) {
    EXPECT_TRUE(limpo(valor)) << onde << ": " << valor;
    // A reader that threw away the whole text would also be free of control characters, so each
    // value must still hold something.
    EXPECT_FALSE(valor.empty()) << onde;
  }
  EXPECT_EQ(texto(onvif, "nome"), "Cam[2JX");
  // Index 9 is the NetBIOS entry, so new readings have to be appended after it or this number
  // changed.
  EXPECT_EQ(lidos[9].second, "PC[2J");
}

TEST(UrlAcesso, EsquemaEPorta) {
  // The port is left out when it is the usual one for the scheme: 80 for http, 443 for https. Port
  // 443 without a stored scheme is read as http, so it has to be written out. Whenever address,
  // port or scheme is unusable the result is empty, with no attempt to repair it.
  struct {
    Json d;
    std::string url;
  } casos[] = {
      {{{"ip", "10.0.0.5"}, {"porta_web", 80}, {"esquema_web", "http"}}, "http://10.0.0.5"},
      {{{"ip", "10.0.0.5"}, {"porta_web", 8443}, {"esquema_web", "https"}}, "https://10.0.0.5:8443"},
      {{{"ip", "10.0.0.5"}, {"porta_web", 443}, {"esquema_web", "https"}}, "https://10.0.0.5"},
      {{{"ip", "10.0.0.5"}, {"porta_web", 443}}, "http://10.0.0.5:443"},
      {{{"ip", "10.0.0.5"}, {"porta_web", nullptr}}, ""},
      {{{"porta_web", 80}}, ""},
      // What a project file may hold instead: never an address for the system's opener.
      {{{"ip", "10.0.0.5"}, {"porta_web", 80}, {"esquema_web", "file"}}, ""},
      {{{"ip", "10.0.0.5"}, {"porta_web", 80}, {"esquema_web", "ms-msdt"}}, ""},
      {{{"ip", "alert(1)//"}, {"porta_web", 80}, {"esquema_web", "javascript"}}, ""},
      {{{"ip", "\\\\servidor\\c$"}, {"porta_web", 80}, {"esquema_web", "http"}}, ""},
      {{{"ip", "10.0.0.5/../x"}, {"porta_web", 80}}, ""},
      {{{"ip", "evil.example@10.0.0.5"}, {"porta_web", 80}}, ""},
      {{{"ip", "10.0.0.5"}, {"porta_web", 0}}, ""},
      {{{"ip", "10.0.0.5"}, {"porta_web", 70000}}, ""},
      {{{"ip", "10.0.0.5"}, {"porta_web", 80}, {"esquema_web", "HTTP"}}, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(url_acesso(c.d), c.url) << c.d.dump();
}

TEST(UrlDeEquipamento, SoHttpParaUmIpEUmaPorta) {
  // Accepted is http or https in small letters, a numeric address, an optional port from 1 to
  // 65535 and at most a final slash.
  for (const char* u : {"http://10.0.0.5", "https://10.0.0.5:8443", "http://10.0.0.5:80/", "http://192.168.1.64:65535"})
    EXPECT_TRUE(url_de_equipamento(u)) << u;
  for (const char* u : {"file:///etc/passwd", "file://10.0.0.5/c$", "\\\\10.0.0.5\\c$", "ms-msdt:/id PCWDiagnostic",
                        "javascript:alert(1)", "http://10.0.0.5/../x", "http://user@10.0.0.5", "http://10.0.0.5:0",
                        "http://10.0.0.5:65536", "http://10.0.0.5:080", "http://010.0.0.5", "http://example.com",
                        "http://10.0.0.5:80/pagina", "HTTP://10.0.0.5", "http://10.0.0.5:", " http://10.0.0.5"})
    EXPECT_FALSE(url_de_equipamento(u)) << u;
}

}  // namespace
}  // namespace oskel::fingerprint
