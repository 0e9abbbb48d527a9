// What units announce beyond the identification rules: the vendor discovery readers, the
// mDNS service details, hostile bytes, and the merge rule (a rules' value is never replaced).
#include "core/identificacao/fingerprint/anuncios.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/identificacao/nomeador.hpp"

namespace oskel::fingerprint {
namespace {

using namespace std::string_literals;

// ---- byte builders ----------------------------------------------------------------------

std::string le32(std::uint32_t v) {
  std::string s;
  // Least significant byte first, so 32 becomes 20 00 00 00. The shift and mask make the result
  // independent of the host's byte order.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A DHIP packet: the 32-byte header with `tamanho` as the body length, then the body.
std::string dhip(const std::string& corpo, std::optional<std::uint32_t> tamanho = std::nullopt) {
  // `tamanho` lets a test declare a body length that differs from the real one. Without it the
  // header agrees with the body.
  const auto n = tamanho.value_or(static_cast<std::uint32_t>(corpo.size()));
  // The body length is written twice, at offsets 16 and 24. The eight four-byte fields add up to
  // the 32 announced in the first one, so the body starts at offset 32.
  return le32(32) + "DHIP" + le32(0) + le32(0) + le32(n) + le32(0) + le32(n) + le32(0) + corpo;
}

// The MAC sits beside `params`, not inside `deviceInfo`, so a test can empty it separately from
// the address to take away one of the two ways of knowing a unit.
std::string notificacao(const Json& info, const std::string& mac = "3c:ef:8c:14:00:20") {
  return Json{{"mac", mac}, {"method", "client.notifyDevInfo"}, {"params", {{"deviceInfo", info}}}}.dump();
}

// Shared by several tests, which copy it before changing a field. The address is nested one level
// deeper than the other values.
const Json INFO_DH = {{"DeviceType", "MHDX 3116"},
                      {"DeviceClass", "DVR"},
                      {"SerialNo", "5K0A2D3PAZ0031"},
                      {"Version", "4.001.00IB000.0.R"},
                      {"MachineName", "DVR Garagem"},
                      {"Vendor", "Intelbras"},
                      {"IPv4Address",
                       {{"IPAddress", "192.168.1.108"}, {"SubnetMask", "255.255.255.0"}, {"DefaultGateway", "192.168.1.1"}}}};

// Wraps the given elements in an otherwise valid answer, so a case that fails does so because of
// `corpo` and not because of the envelope.
std::string probe_match(const std::string& corpo) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch><Uuid>X</Uuid><Types>inquiry</Types>" + corpo +
         "</ProbeMatch>";
}

// One complete answer from a unit not yet activated. The MAC uses dashes and lower case on
// purpose: the reader is expected to return it as twelve upper-case digits.
const std::string SADP_COMPLETO = probe_match(
    "<DeviceDescription>DS-2CD1043G2-I</DeviceDescription><DeviceSN>DS-2CD1043G2-I20240105AAWRL555</DeviceSN>"
    "<MAC>c0-56-e3-0e-00-64</MAC><IPv4Address>192.168.1.64</IPv4Address><IPv4SubnetMask>255.255.255.0"
    "</IPv4SubnetMask><IPv4Gateway>192.168.1.1</IPv4Gateway><SoftwareVersion>V5.7.15 build 240108</SoftwareVersion>"
    "<Activated>false</Activated>");

// Appends in network order, high byte first, the opposite of `le32`. Bits above the low 16 are
// dropped, so a length must stay below 65536.
void u16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}

// Lays out one DNS resource record: owner, type, class 1 (IN), a 32-bit TTL of 120 written as the
// halves 0 and 120, then the data length and the data. The types used here are 12 (PTR) and 16
// (TXT).
std::string registro(const std::string& dono, unsigned tipo, const std::string& dados) {
  std::string r = detalhe::codificar_nome_dns(dono);
  u16(r, tipo);
  u16(r, 1);
  u16(r, 0);
  u16(r, 120);
  u16(r, static_cast<unsigned>(dados.size()));
  return r + dados;
}

// Each item is preceded by a single length byte, so an item may have at most 255 bytes.
std::string txt(std::initializer_list<std::string> itens) {
  std::string r;
  for (const auto& i : itens) r += static_cast<char>(i.size()) + i;
  return r;
}

// An mDNS answer with no question and these records as answers.
std::string resposta_mdns(const std::vector<std::string>& registros) {
  // The header takes 12 bytes: id, flags 0x8400 (an authoritative response), then four counts. The
  // answer count occupies bytes 6 and 7, which is why tests that append records by hand patch
  // index 7 afterwards.
  std::string r;
  u16(r, 0);
  u16(r, 0x8400);
  u16(r, 0);
  u16(r, static_cast<unsigned>(registros.size()));
  u16(r, 0);
  u16(r, 0);
  for (const auto& x : registros) r += x;
  return r;
}

// A PTR record that names the instance, followed by the TXT record that instance owns. The
// instance label ends in 32 hexadecimal digits, so it serves as an example of a name that is only
// an identifier.
std::string instancia_googlecast(std::initializer_list<std::string> itens) {
  const std::string nome = "Chromecast-8d1f2c3b4a5e6f708192a3b4c5d6e7f8._googlecast._tcp.local";
  return resposta_mdns({registro("_googlecast._tcp.local", 12, detalhe::codificar_nome_dns(nome)),
                        registro(nome, 16, txt(itens))});
}

// ---- vendor discovery readers -----------------------------------------------------------

TEST(Sadp, ProbeMatchDaTodosOsCampos) {
  auto r = detalhe::ler_sadp(SADP_COMPLETO);
  // The whole object is compared, so an extra or missing key fails too. `nome` is present but
  // empty because this answer carries no name, and `ativado` is a real boolean, not the text
  // "false".
  EXPECT_EQ(r, (Json{{"protocolo", "SADP"},
                     {"fabricante", "Hikvision"},
                     {"modelo", "DS-2CD1043G2-I"},
                     {"serial", "DS-2CD1043G2-I20240105AAWRL555"},
                     {"mac", "C056E30E0064"},
                     {"ip", "192.168.1.64"},
                     {"mascara", "255.255.255.0"},
                     {"gateway", "192.168.1.1"},
                     {"firmware", "V5.7.15 build 240108"},
                     {"nome", ""},
                     {"ativado", false}}));
}

TEST(Sadp, OQueNaoEhRespostaDeUmaUnidadeDaVazio) {
  // An answer counts only when it yields a valid address or a valid MAC. The last case has both
  // elements, but 999 is no octet and "zz" no MAC, so it is as empty as the one that omits them.
  const std::string casos[] = {
      detalhe::sonda_sadp(),  // our own probe, heard back from the group
      "",
      "<ProbeMatch>",
      probe_match("<DeviceDescription>X</DeviceDescription>"),  // neither address nor MAC
      probe_match("<IPv4Address>999.1.1.1</IPv4Address><MAC>zz</MAC>"),
  };
  for (const auto& c : casos) EXPECT_TRUE(detalhe::ler_sadp(c).empty()) << c;
}

TEST(Sadp, CamposHostisSaoLimposECortados) {
  // There is no MAC here, so the padded address is what makes this a unit at all. It has to be
  // trimmed before it is validated.
  auto r = detalhe::ler_sadp(probe_match("<IPv4Address> 192.168.1.64 </IPv4Address><DeviceDescription>DS\x01-2CD"
                                         "\x1b[31m&#7;X\xe2\x80\xae</DeviceDescription><DeviceSN>" +
                                         std::string(5000, 'A') + "</DeviceSN><Activated>talvez</Activated>"
                                         "<IPv4Gateway>1.2.3</IPv4Gateway>"));
  EXPECT_EQ(texto(r, "ip"), "192.168.1.64");
  // Only the control characters go: the printable rest of the escape sequence, "[31m", stays as
  // plain text. The BEL was written as the entity `&#7;`, so cleaning has to come after entities
  // are decoded.
  EXPECT_EQ(texto(r, "modelo"), "DS-2CD[31mX");  // ESC, BEL and the right-to-left override gone
  EXPECT_EQ(texto(r, "serial").size(), 64u);
  // An unrecognised word gives null, not false, so "unknown" is never mistaken for "not
  // activated".
  EXPECT_TRUE(r["ativado"].is_null());
  // Three octets make no address. The bad gateway is blanked on its own and the rest of the unit
  // is kept.
  EXPECT_EQ(texto(r, "gateway"), "");
}

TEST(Dhdiscover, SondaTemCabecalhoDeTamanhoCertoECorpoDeBusca) {
  auto s = detalhe::sonda_dhdiscover();
  ASSERT_GT(s.size(), 32u);
  EXPECT_EQ(s.substr(4, 4), "DHIP");
  // The length at offset 16 counts the body alone, without the 32 header bytes.
  EXPECT_EQ(s.substr(16, 4), le32(static_cast<std::uint32_t>(s.size() - 32)));
  auto corpo = Json::parse(s.substr(32));
  EXPECT_EQ(texto(corpo, "method"), "DHDiscover.search");
  // The framing is valid, so it is the content, a search instead of a `client.notifyDevInfo`, that
  // makes the reader ignore it.
  EXPECT_TRUE(detalhe::ler_dhdiscover(s).empty());  // our own search, heard back
}

TEST(Dhdiscover, NotificacaoDaTodosOsCampos) {
  // The three NUL bytes are counted in the declared length, so the reader has to tolerate padding
  // after the JSON.
  auto r = detalhe::ler_dhdiscover(dhip(notificacao(INFO_DH) + std::string(3, '\0')));
  EXPECT_EQ(texto(r, "protocolo"), "DHDiscover");
  EXPECT_EQ(texto(r, "fabricante"), "Intelbras");
  EXPECT_EQ(texto(r, "modelo"), "MHDX 3116");
  EXPECT_EQ(texto(r, "serial"), "5K0A2D3PAZ0031");
  EXPECT_EQ(texto(r, "mac"), "3CEF8C140020");
  EXPECT_EQ(texto(r, "ip"), "192.168.1.108");
  EXPECT_EQ(texto(r, "mascara"), "255.255.255.0");
  EXPECT_EQ(texto(r, "gateway"), "192.168.1.1");
  EXPECT_EQ(texto(r, "firmware"), "4.001.00IB000.0.R");
  EXPECT_EQ(texto(r, "nome"), "DVR Garagem");
  EXPECT_EQ(texto(r, "classe"), "DVR");
  // Without a vendor of its own the unit is the protocol's maker.
  Json sem = INFO_DH;
  // Works on a copy, since `INFO_DH` is shared with the other tests.
  sem.erase("Vendor");
  EXPECT_EQ(texto(detalhe::ler_dhdiscover(dhip(notificacao(sem))), "fabricante"), "Dahua");
}

TEST(Dhdiscover, PacotesQuebradosOuHostisDaoVazio) {
  const std::string bom = notificacao(INFO_DH);
  std::string profundo(6000, '[');
  // Each case must give an empty result without throwing. 31 bytes is one short of a header.
  // 0xFFFFFFFF added to 32 wraps to 31 in 32-bit arithmetic, so a careless bounds check would
  // accept it. In the last case the declared length is still right, and only the total size gives
  // it away.
  const std::string casos[] = {
      "",
      std::string(31, '\0'),
      "\x20\0\0\0DHIX"s + std::string(24, '\0') + bom,       // wrong magic
      dhip(bom, static_cast<std::uint32_t>(bom.size() + 1)),  // length past the end
      dhip(bom, 0xFFFFFFFFu),
      dhip(bom.substr(0, bom.size() / 2)),                    // cut JSON
      dhip(profundo),                                         // deep nesting, never completed
      dhip(R"({"method":"client.notifyDevInfo","params":{"deviceInfo":"x"}})"),
      dhip(R"({"method":"client.notifyDevInfo","params":[]})"),
      dhip(notificacao({{"DeviceType", "X"}}, "")),           // neither address nor MAC
      dhip(bom) + std::string(9000, 'x'),                     // larger than any answer
  };
  for (const auto& c : casos) EXPECT_TRUE(detalhe::ler_dhdiscover(c).empty());
}

TEST(Dhdiscover, ValoresDeTipoErradoOuLongosNaoPassam) {
  Json info = INFO_DH;
  // One bad value costs only its own field. An array has no text form and gives "", while the
  // numeric serial below is accepted and turned into text.
  info["DeviceType"] = Json::array({1, 2});
  info["SerialNo"] = 12345;
  info["MachineName"] = "Nome\tcom\ncontrole\x7f e " + std::string(200, 'n');
  // An address with anything after it is rejected whole, not cut back to its valid beginning.
  info["IPv4Address"]["IPAddress"] = "192.168.1.108\r\nX";
  auto r = detalhe::ler_dhdiscover(dhip(notificacao(info)));
  EXPECT_EQ(texto(r, "modelo"), "");
  EXPECT_EQ(texto(r, "serial"), "12345");
  // `rfind` from position 0 tests for a prefix. The tab and the newline became spaces, so the
  // words stay apart, and the DEL left no trace.
  EXPECT_EQ(texto(r, "nome").rfind("Nome com controle e nnn", 0), 0u);
  EXPECT_LE(texto(r, "nome").size(), 48u);
  EXPECT_EQ(texto(r, "ip"), "");
  EXPECT_EQ(texto(r, "mac"), "3CEF8C140020");  // still a unit, known by its MAC
}

// ---- mDNS service details ------------------------------------------------------------------

TEST(ServicosMdns, PerguntaPedeAsQuatroListasDeInstancias) {
  auto q = detalhe::pergunta_servicos_mdns();
  // Bytes 4 and 5 of the header hold the question count. The low byte is enough for so short a
  // list.
  EXPECT_EQ(static_cast<unsigned char>(q[5]), std::size(SERVICOS_DETALHADOS));
  // After each encoded name come type 12 (PTR) and class IN with its top bit set, which in mDNS
  // asks for a unicast reply. The `s` suffix is needed because the literal starts with a NUL.
  for (auto tipo : SERVICOS_DETALHADOS)
    EXPECT_NE(q.find(detalhe::codificar_nome_dns(tipo) + "\x00\x0c\x80\x01"s), std::string::npos) << tipo;
}

TEST(ServicosMdns, InstanciaETxtComPonteiros) {
  // The TXT record's owner written as a pointer to the PTR's target, as responders compress.
  std::string r = resposta_mdns({});
  // Both records are appended by hand below, so the answer count is patched from 0 to 2.
  r[7] = 2;
  // Offset of the PTR's data: 12 header bytes, 17 for the encoded owner and 10 for type, class,
  // TTL and length, which gives 39. The pointer must match it exactly or the TXT belongs to no
  // known instance.
  const std::size_t alvo = r.size() + detalhe::codificar_nome_dns("_ipp._tcp.local").size() + 10;
  // The target is spelled out in bytes because its first label, 14 bytes long, contains a dot. In
  // a dotted string that dot would read as a separator.
  r += registro("_ipp._tcp.local", 12, "\x0eImpressora 2.o"s + "\x04_ipp\x04_tcp\x05local\x00"s);
  // A compression pointer sets the two top bits and keeps 14 bits of offset, so 39 becomes C0 27.
  std::string ponteiro = {static_cast<char>(0xC0 | (alvo >> 8)), static_cast<char>(alvo & 0xFF)};
  std::string txt_reg = ponteiro;
  u16(txt_reg, 16);
  u16(txt_reg, 1);
  u16(txt_reg, 0);
  u16(txt_reg, 120);
  const auto dados = txt({"ty=HP LaserJet MFP M428fdw", "product=(HP LaserJet MFP M428fdw)", "txtvers=1", "flag"});
  u16(txt_reg, static_cast<unsigned>(dados.size()));
  r += txt_reg + dados;
  auto s = detalhe::ler_servicos_mdns(r);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].tipo, "_ipp._tcp.local");
  EXPECT_EQ(s[0].instancia, "Impressora 2.o");  // a dot inside the label stays
  ASSERT_EQ(s[0].txt.size(), 3u);                // the bare flag carries no value
  EXPECT_EQ(s[0].txt[0], (std::pair<std::string, std::string>{"ty", "HP LaserJet MFP M428fdw"}));
}

TEST(ServicosMdns, RespostasHostisSaoLimitadas) {
  // A pointer loop, a pointer forward, a label past the end, a record length past the end.
  std::string laco = resposta_mdns({});
  laco[7] = 1;
  // The only record starts at offset 12 and its name is a pointer to offset 12, that is, to
  // itself. A reader that follows pointers without a limit would never return.
  laco += "\xC0\x0C"s;
  EXPECT_TRUE(detalhe::ler_servicos_mdns(laco).empty());
  // Points to offset 64 in a message of 14 bytes.
  std::string adiante = resposta_mdns({"\xC0\x40"s});
  adiante[7] = 1;
  EXPECT_TRUE(detalhe::ler_servicos_mdns(adiante).empty());
  // The label announces 63 bytes and four follow.
  EXPECT_TRUE(detalhe::ler_servicos_mdns(resposta_mdns({"\x3f_ipp"s})).empty());
  auto longo = instancia_googlecast({"fn=TV"});
  // The TXT data is six bytes, the length byte and "fn=TV", so the low byte of the record length
  // is seventh from the end. It goes from 6 to 127.
  longo[longo.size() - 7] = '\x7f';  // the TXT record's length, now past the end
  auto cortada = detalhe::ler_servicos_mdns(longo);
  ASSERT_EQ(cortada.size(), 1u);  // the instance of the PTR record, without the broken TXT
  EXPECT_TRUE(cortada[0].txt.empty());
  EXPECT_TRUE(detalhe::ler_servicos_mdns("").empty());

  // Many instances and many entries: bounded counts, each entry cleaned and cut.
  std::vector<std::string> muitos;
  for (int i = 0; i < 40; ++i)
    muitos.push_back(registro("_ipp._tcp.local", 12, detalhe::codificar_nome_dns("Impressora " + std::to_string(i) +
                                                                                 "._ipp._tcp.local")));
  std::string dados;
  // Each entry stays under the 255 bytes that `txt` can express, and the 100 together stay under
  // the 65535 of a record length, so only the reader's own limits are exercised.
  for (int i = 0; i < 100; ++i) dados += txt({"k" + std::to_string(i) + "=v\x01" + std::string(200, 'x')});
  // Comes after all 40 PTR records, so the TXT must still reach the first instance once the
  // instance limit has been hit.
  muitos.push_back(registro("Impressora 0._ipp._tcp.local", 16, dados));
  auto s = detalhe::ler_servicos_mdns(resposta_mdns(muitos));
  // The limits are 16 instances, 32 entries for an instance and 100 bytes for a value.
  EXPECT_EQ(s.size(), 16u);
  ASSERT_EQ(s[0].txt.size(), 32u);
  EXPECT_EQ(s[0].txt[0].second.size(), 100u);
  EXPECT_EQ(s[0].txt[0].second.find('\x01'), std::string::npos);
}

// The findings that fill fields, without the evidence kept beside them.
Achados que_preenchem(const Achados& todos) {
  // Evidence is stored as further findings under its own field, so the tests drop it to count and
  // index the fields alone. The order is kept.
  Achados r;
  for (const auto& a : todos)
    if (a.campo != CAMPO_EVIDENCIAS) r.push_back(a);
  return r;
}

TEST(ServicosMdns, AchadosPreferemFnEModeloQueARegraConhece) {
  auto s = detalhe::ler_servicos_mdns(instancia_googlecast({"id=8d1f", "md=Chromecast Ultra", "fn=TV Quarto"}));
  auto todos = achados_mdns(s);
  auto a = que_preenchem(todos);
  // The friendly name gives two findings, the announced name and the name itself, and the model is
  // the third. `id` gives none.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].campo, "nome_anunciado");
  EXPECT_EQ(a[0].valor, "TV Quarto");
  EXPECT_EQ(a[0].tecnica, TECNICA_MDNS_TXT);
  EXPECT_EQ(a[1].campo, "nome");
  EXPECT_EQ(a[2].campo, "modelo");
  EXPECT_EQ(a[2].valor, "Chromecast Ultra");
  ASSERT_EQ(todos.size(), 4u);  // and the model key as evidence, for the ranking
  EXPECT_EQ(todos[3].valor, (Json{{"tecnica", "mdns-txt"}, {"campo", "md"}, {"valor", "Chromecast Ultra"}}));

  // No fn: the instance name, unless it is an identifier; a model the rules know wins.
  std::vector<InstanciaMdns> v = {
      {"_googlecast._tcp.local", "Chromecast-8d1f2c3b4a5e6f708192", {{"md", "Chromecast"}}},
      {"_ipp._tcp.local", "Impressora do RH", {{"ty", "Laser"}, {"product", "(Intelbras VIP 1220 B)"}}}};
  // The first instance's name is an identifier, so the second one supplies the name. Of
  // "Chromecast", "Laser" and the product, only the product matches a model in the rules, and it
  // is returned without its parentheses and brand.
  a = que_preenchem(achados_mdns(v));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].valor, "Impressora do RH");
  EXPECT_EQ(a[0].tecnica, TECNICA_MDNS_INSTANCIA);
  EXPECT_EQ(a[2].valor, "VIP 1220 B");
  EXPECT_TRUE(achados_mdns({}).empty());
}

// ---- names that name nothing ---------------------------------------------------------------

TEST(NomeSemSentido, UuidESerialNaoSaoNomes) {
  struct Caso {
    const char* nome;
    bool sem_sentido;
  };
  // The first group covers UUIDs, bare hexadecimal and serials that mix letters and digits. The
  // second shows what must survive: words, words with a number at the end, and letters alone. An
  // empty name is not "meaningless"; it is simply absent.
  const Caso casos[] = {
      {"8d1f2c3b-4a5e-6f70-8192-a3b4c5d6e7f8", true},
      {"uuid:8D1F2C3B-4A5E-6F70-8192-A3B4C5D6E7F8", true},
      {"8d1f2c3b4a5e6f708192a3b4c5d6e7f8", true},
      {"C07ZK1LJQ6L4", true},
      {"HP3CD92B3C0060", true},
      {"3a7f21c9d0e4", true},
      {"RECEPCAO-PC", false},
      {"PORTARIA2024", false},
      {"SERVIDOR01", false},
      {"iPhone-de-Ana", false},
      {"Chromecast-Sala", false},
      {"NAS-CONDOMINIO", false},
      {"ABCDEFGH", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(nome_sem_sentido(c.nome), c.sem_sentido) << c.nome;
}

// ---- the merge rule ------------------------------------------------------------------------

TEST(AplicarAchados, RegraNuncaEhSobrescrita) {
  Dispositivo d = {{"ip", "10.0.0.5"}, {"nome", "CAM-PORTARIA"}, {"modelo", "DS-2CD2143G2-I"}, {"serial", ""},
                   {"tipo_modelo", ""}};
  // Two fields are already filled, one is offered twice, one comes with an empty value and one is
  // false. Order matters, since earlier findings have priority.
  Achados a = {{"modelo", "OUTRO", "sadp"},
               {"nome", "Outro nome", "mdns-txt"},
               {"serial", "ABC123", "sadp"},
               {"serial", "SEGUNDO", "dhdiscover"},
               {"firmware", "", "sadp"},
               {"ativado", false, "sadp"}};
  auto preenchidos = aplicar_achados(d, a);
  // `false` is a value, so `ativado` is filled although the record did not have the key. The empty
  // firmware fills nothing and, as checked below, does not create its key either.
  EXPECT_EQ(preenchidos, (std::vector<std::string>{"serial", "ativado"}));
  EXPECT_EQ(texto(d, "modelo"), "DS-2CD2143G2-I");
  EXPECT_EQ(texto(d, "nome"), "CAM-PORTARIA");
  EXPECT_EQ(texto(d, "serial"), "ABC123");  // the first technique that fills wins
  EXPECT_FALSE(d.contains("firmware"));
  EXPECT_EQ(d["origem_ident"], (Json{{"serial", "sadp"}, {"ativado", "sadp"}}));
}

TEST(AplicarAchados, ModeloTrazTipoDaRegraENomeInutilEhTrocado) {
  Dispositivo d = {{"ip", "10.0.0.5"}, {"nome", "8d1f2c3b-4a5e-6f70-8192-a3b4c5d6e7f8"}, {"modelo", ""}};
  // The fourth member marks a name that may only replace a meaningless one. The UUID qualifies, so
  // "TV Quarto" takes its place.
  aplicar_achados(d, {{"modelo", "DS-7608NI-K2", "sadp"}, {"nome", "TV Quarto", "mdns-txt", true}});
  EXPECT_EQ(texto(d, "modelo"), "DS-7608NI-K2");
  // No finding carried the type: it follows from the model that was just filled in, and is
  // credited to the same technique.
  EXPECT_EQ(texto(d, "tipo_modelo"), "NVR");
  EXPECT_FALSE(texto(d, "desc_modelo").empty());
  EXPECT_EQ(texto(d, "nome"), "TV Quarto");
  EXPECT_EQ(d["origem_ident"], (Json{{"modelo", "sadp"}, {"tipo_modelo", "sadp"}, {"nome", "mdns-txt"}}));
  // The mDNS name only replaces a name that names nothing: an empty one stays empty, and a
  // real one stays. A recorder's channel title fills an empty one.
  Dispositivo sem = {{"nome", ""}};
  EXPECT_TRUE(aplicar_achados(sem, {{"nome", "TV", "mdns-txt", true}}).empty());
  Dispositivo real = {{"nome", "TV-SALA"}};
  EXPECT_TRUE(aplicar_achados(real, {{"nome", "TV", "mdns-txt", true}}).empty());
  // Depends on the call above having left `sem` with an empty name. The channel title is not under
  // the same restriction, so it fills the name and also goes into `nome_canal`.
  EXPECT_EQ(aplicar_achados(sem, achados_canal("Guarita")), (std::vector<std::string>{"nome", "nome_canal"}));
  EXPECT_EQ(texto(sem, "nome"), "Guarita");
  EXPECT_EQ(sem["origem_ident"]["nome"], "canal-gravador");
}

TEST(AplicarAchados, RespostaDoFabricantePorMacDepoisPorEndereco) {
  std::vector<Json> respostas = {{{"mac", "AA"}, {"ip", "10.0.0.9"}, {"modelo", "A"}},
                                 {{"mac", "BB"}, {"ip", "10.0.0.5"}, {"modelo", "B"}},
                                 {{"mac", "CC"}, {"ip", "10.0.0.7"}, {"modelo", "C"}}};
  // The two keys disagree on purpose: the MAC belongs to the third answer and the address to the
  // second. The MAC wins, since addresses can change hands.
  Dispositivo por_mac = {{"mac", "CC"}, {"ip", "10.0.0.5"}};
  EXPECT_EQ(texto(*resposta_do_registro(por_mac, respostas), "modelo"), "C");
  // No answer has this MAC, so the address decides.
  Dispositivo por_ip = {{"mac", "DD"}, {"ip", "10.0.0.5"}};
  EXPECT_EQ(texto(*resposta_do_registro(por_ip, respostas), "modelo"), "B");
  EXPECT_EQ(resposta_do_registro({{"mac", "DD"}, {"ip", "10.0.0.6"}}, respostas), nullptr);
}

// ---- automatic naming ----------------------------------------------------------------------

TEST(NomeAnunciado, NomeiaDepoisDasFontesDasRegras) {
  // The rules would say "Câmera IP - ..." (their name is a brand); the unit's own name wins.
  Dispositivo d = {{"ip", "10.0.0.62"},
                   {"tipo", "Câmera IP"},
                   {"nome", "Dahua"},
                   {"modelo", "IPC-HFW2431S"},
                   {"nome_anunciado", "Portão Fundos"},
                   {"origem_ident", {{"nome_anunciado", "dhdiscover"}}}};
  auto s = nomeador::sugerir(d);
  EXPECT_EQ(s.nome, "Portão Fundos");
  // The origin follows the technique recorded for `nome_anunciado` in `origem_ident`, here a
  // vendor protocol.
  EXPECT_EQ(s.origem, nomeador::ORIGEM_FABRICANTE);
  // A useful name of the rules still comes first.
  d["nome"] = "CAM-ENTRADA";
  EXPECT_EQ(nomeador::sugerir(d).nome, "CAM-ENTRADA");
  // A name the mDNS details put in place says where it came from.
  Dispositivo tv = {{"ip", "10.0.0.91"}, {"nome", "TV Quarto"}, {"onvif", true},
                    {"origem_ident", {{"nome", "mdns-txt"}}}};
  // The record also says `onvif`, but the recorded origin of the name takes precedence.
  EXPECT_EQ(nomeador::sugerir(tv).origem, nomeador::ORIGEM_MDNS);
}

// ---- units outside the range ---------------------------------------------------------------

TEST(ForaDaFaixa, MesmaUnidadeJuntaProtocolosPorMacEDepoisEndereco) {
  std::vector<ForaDaFaixa> l;
  juntar_fora_da_faixa(l, detalhe::ler_sadp(SADP_COMPLETO));
  // Has no MAC, so it joins the SADP entry by address. Its protocol is appended and its different
  // model is ignored.
  juntar_fora_da_faixa(l, {{"ip", "192.168.1.64"}, {"modelo", "outro"}, {"protocolo", "ONVIF"}});
  juntar_fora_da_faixa(l, {{"ip", "10.1.1.2"}, {"protocolo", "SSDP"}});
  // A repeated announcement neither adds an entry nor repeats the protocol in the list.
  juntar_fora_da_faixa(l, {{"ip", "10.1.1.2"}, {"protocolo", "SSDP"}});
  // Two units on one factory address, told apart by their MACs.
  juntar_fora_da_faixa(l, {{"ip", "192.168.1.108"}, {"mac", "AA0000000001"}, {"protocolo", "DHDiscover"}});
  juntar_fora_da_faixa(l, {{"ip", "192.168.1.108"}, {"mac", "AA0000000002"}, {"protocolo", "DHDiscover"}});
  juntar_fora_da_faixa(l, {{"protocolo", "SSDP"}});  // nothing to know it by
  ordenar_fora_da_faixa(l);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(texto(l[0], "ip"), "10.1.1.2");
  EXPECT_EQ(texto(l[0], "protocolo"), "SSDP");
  EXPECT_EQ(texto(l[1], "ip"), "192.168.1.64");
  EXPECT_EQ(texto(l[1], "protocolo"), "SADP, ONVIF");
  EXPECT_EQ(texto(l[1], "modelo"), "DS-2CD1043G2-I");  // the first to say it
  EXPECT_EQ(l[1]["ativado"], false);
  EXPECT_EQ(texto(l[2], "mac"), "AA0000000001");
  EXPECT_EQ(texto(l[3], "mac"), "AA0000000002");
  // Even an entry known only by address and protocol has all nine keys, so code that reads the
  // list need not test for them.
  for (const auto& f : l)
    for (auto campo : {"ip", "mascara", "gateway", "mac", "fabricante", "modelo", "serial", "ativado", "protocolo"})
      EXPECT_TRUE(f.contains(campo)) << campo;
}

// ---- with the site's credentials -----------------------------------------------------------

TEST(Isapi, InformacaoDoDispositivoEHostil) {
  auto r = detalhe::ler_isapi_dispositivo(
      "<DeviceInfo xmlns=\"x\"><deviceName>Camera &amp; Guarita\x07</deviceName><model>DS-2CD2347G2-LU</model>"
      "<serialNumber>" + std::string(300, 'S') + "</serialNumber><firmwareVersion>V5.7.12</firmwareVersion>"
      "<firmwareReleasedDate>build 230314</firmwareReleasedDate></DeviceInfo>");
  // The entity is decoded and the BEL dropped.
  EXPECT_EQ(texto(r, "nome"), "Camera & Guarita");
  EXPECT_EQ(texto(r, "modelo"), "DS-2CD2347G2-LU");
  EXPECT_EQ(texto(r, "serial").size(), 64u);
  // The version and the release date come from separate elements and are joined with a space.
  EXPECT_EQ(texto(r, "firmware"), "V5.7.12 build 230314");
  // A factory name says what the unit is, not which one: no name.
  auto fabrica = achados_login(detalhe::ler_isapi_dispositivo("<deviceName> Access Controller </deviceName>"),
                               TECNICA_ISAPI);
  // The name is recognised as generic even with spaces around it, and nothing else was answered,
  // so no finding remains.
  EXPECT_TRUE(fabrica.empty());
  // An unclosed element counts as absent, and an error page gives no findings instead of an error.
  for (const char* ruim : {"", "<DeviceInfo><model>sem fim", "<html>401</html>", "\xff\xfe<model>\x00</model>"}) {
    auto v = detalhe::ler_isapi_dispositivo(ruim);
    EXPECT_TRUE(achados_login(v, TECNICA_ISAPI).empty()) << ruim;
  }
}

TEST(Canais, TitulosPorEnderecoSemOsGenericos) {
  std::vector<Json> canais = {{{"nome", "Guarita"}, {"ip", "10.0.0.13"}},
                              {{"nome", "Canal 2"}, {"ip", "10.0.0.14"}},
                              {{"nome", "CAM 3"}, {"ip", "10.0.0.15"}},
                              {{"nome", "D4"}, {"ip", "10.0.0.16"}},
                              {{"nome", "Portão\x1b[2J social"}, {"ip", "10.0.0.30"}},
                              {{"nome", "Sem endereço"}, {"ip", ""}},
                              {{"nome", "Endereço ruim"}, {"ip", "10.0.0.300"}},
                              {{"nome", "Segundo canal"}, {"ip", "10.0.0.13"}}};
  // Titles are cleaned like any other announced text: the escape byte goes and "[2J" stays.
  EXPECT_EQ(titulos_por_endereco(canais),
            (std::map<std::string, std::string>{{"10.0.0.13", "Guarita"}, {"10.0.0.30", "Portão[2J social"}}));
}

}  // namespace
}  // namespace oskel::fingerprint
