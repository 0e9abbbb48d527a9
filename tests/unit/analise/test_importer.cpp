/*
 * Feeds device lists in many layouts and encodings to the importer and checks the records that
 * come out. A free reader finds an IP and a MAC in any text, through importar_texto and
 * importar_arquivo; a column reader goes by the header, through ler_csv_completo and
 * importar_csv_completo; ler_lista chooses between them. Failures travel differently: the free
 * reader throws ErroImportacao, the ler_ functions return the reason in erro, and
 * importar_csv_completo gives an empty list. Vendor and category are looked up by MAC in a base
 * loaded before the tests, and detectar_conflitos works on the finished records.
 */
#include "core/analise/importer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/base/csv.hpp"
#include "core/base/texto.hpp"
#include "core/varredura/oui_db.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel {
namespace {

using importer::IpComMacs;
using importer::MacComIps;

// ip and mac of each record, as "ip|mac".
std::vector<std::string> pares(const std::vector<Dispositivo>& r) {
  std::vector<std::string> v;
  for (const auto& d : r) v.push_back(texto(d, "ip") + "|" + texto(d, "mac"));
  return v;
}

// The vendor base is loaded once, before the first test, since expected vendors and categories
// come from it. gtest builds a new fixture for each test, so files do not pass from one test to
// the next.
class Importer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { oui_db::detalhe::carregar_de(std::filesystem::path(OSKEL_FONTE) / "data/oui.dat.gz"); }

  std::filesystem::path arquivo(const std::string& nome, const std::string& conteudo) {
    auto p = pasta.caminho() / nome;
    // Binary mode keeps line ends and byte-order marks as given, and the temporary stream is
    // closed at the end of the statement, before a reader opens the file. A name used again in a
    // loop replaces the earlier content.
    std::ofstream(p, std::ios::binary) << conteudo;
    return p;
  }
  teste::PastaTemporaria pasta;
};

TEST_F(Importer, ListaDeOutroProgramaComConflitoDeIp) {
  // The list calls .10 Intelbras, but the free reader looks the vendor up by the MAC, so the
  // record says Hikvision. The repeated address stays as a record of its own, and
  // detectar_conflitos reports it.
  auto r = importer::importar_texto(
      "IP,Fabricante,MAC address\n192.168.1.10,Intelbras,A4-14-37-12-AB-CD\n"
      "192.168.1.11,Hikvision,44:19:0B:11:22:33\n192.168.1.10,Outro,00-11-22-33-44-55\n");
  EXPECT_EQ(pares(r), (std::vector<std::string>{"192.168.1.10|A4143712ABCD", "192.168.1.11|44190B112233",
                                                "192.168.1.10|001122334455"}));
  EXPECT_EQ(r[0].dump(), Json::parse(R"({"ip": "192.168.1.10", "mac": "A4143712ABCD",
      "fabricante": "Hangzhou Hikvision Digital Technology Co.,Ltd.", "categoria_oui": "cftv",
      "cftv_fabricante": true, "origem": "colado"})")
                             .dump());
  auto c = importer::detectar_conflitos(r);
  EXPECT_EQ(c.ips, (std::vector<IpComMacs>{{"192.168.1.10", {"001122334455", "A4143712ABCD"}}}));
  EXPECT_TRUE(c.macs.empty());
}

TEST_F(Importer, ArpDoLinuxEDoWindows) {
  const std::string linux_arp =
      "? (192.168.1.1) at a4:14:37:12:ab:cd [ether] on eth0\n"
      "camera-portaria.lan (192.168.1.64) at 58:10:8c:11:22:33 [ether] on eth0\n"
      "? (192.168.1.77) at <incomplete> on eth0\n";
  // The incomplete entry becomes a record with an empty MAC and an unknown vendor; it is not
  // dropped.
  auto r = importer::importar_texto(linux_arp);
  EXPECT_EQ(pares(r),
            (std::vector<std::string>{"192.168.1.1|A4143712ABCD", "192.168.1.64|58108C112233", "192.168.1.77|"}));
  EXPECT_EQ(texto(r[1], "fabricante"), "Intelbras");
  EXPECT_EQ(texto(r[2], "fabricante"), "Desconhecido");
  EXPECT_EQ(texto(r[2], "categoria_oui"), "desconhecido");
  EXPECT_FALSE(flag(r[2], "cftv_fabricante"));

  // A Portuguese Windows, pasted with its leading empty line: the "Interface:" heading (this
  // computer), the column headings, the broadcast and the multicast entries are no devices.
  const std::string windows_arp =
      "\r\nInterface: 192.168.1.5 --- 0xb\r\n"
      "  Endereço IP           Endereço físico       Tipo\r\n"
      "  192.168.1.1           a4-14-37-12-ab-cd     dinâmico\r\n"
      "  192.168.1.108         3c-ef-8c-aa-bb-cc     dinâmico\r\n"
      "  192.168.1.255         ff-ff-ff-ff-ff-ff     estático\r\n"
      "  224.0.0.22            01-00-5e-00-00-16     estático\r\n"
      "  239.255.255.250       01-00-5e-7f-ff-fa     estático\r\n"
      "  255.255.255.255       ff-ff-ff-ff-ff-ff     estático\r\n";
  r = importer::importar_texto(windows_arp);
  EXPECT_EQ(pares(r), (std::vector<std::string>{"192.168.1.1|A4143712ABCD", "192.168.1.108|3CEF8CAABBCC"}));
  EXPECT_EQ(texto(r[1], "categoria_oui"), "cftv");
}

TEST_F(Importer, LeitorLivreEscolheODelimitadorPelaPrimeiraLinha) {
  struct Caso {
    const char* nome;
    std::string texto;
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {"colado da planilha, com tabulação",
       "Status\tNome\tIP\tFabricante\tEndereço MAC\nAtivo\tDVR Portaria\t192.168.1.20\tIntelbras\t58:10:8C:11:22:33\n"
       "Ativo\tcam\t192.168.1.21\t\t\n",
       {"192.168.1.20|58108C112233", "192.168.1.21|"}},
      {"ponto e vírgula com célula de várias linhas",
       "Nome;IP;MAC\n\"Câmera\nportão\";192.168.1.30;AABB.CCDD.EEFF\n",
       {"192.168.1.30|AABBCCDDEEFF"}},
      {"aspas sem fechamento voltam à leitura por linha",
       "ip,nome\n10.0.0.1,\"Câmera\n10.0.0.2,ok\n",
       {"10.0.0.1|", "10.0.0.2|"}},
      {"sem delimitador, linha por linha",
       "host 10.0.0.7 mac 00:1b:c5:00:0a:bc\nnada aqui\n10.0.0.8\n",
       {"10.0.0.7|001BC5000ABC", "10.0.0.8|"}},
      {"endereços grudados em palavras não contam", "x10.0.0.1 10.0.0.2a 1.2.3.4.5 999.1.1.1\n", {"1.2.3.4|"}},
      {"octeto acima de 255 é aceito", "999.1.1.1 fim\n", {"999.1.1.1|"}},
      {"MAC logo depois do IP ou de um nome terminado em dígitos",
       "IP,Nome,MAC\n192.168.1.10,,A4:14:37:12:AB:CD\n192.168.1.11,Câmera 02,58-10-8C-11-22-33\n",
       {"192.168.1.10|A4143712ABCD", "192.168.1.11|58108C112233"}},
      {"exportação com linhas de título antes do cabeçalho",
       "Gerado por Angry IP Scanner 3.9.1\nhttps://angryip.org\n\nIP,Ping,Nome do host,Portas,Endereço MAC\n"
       "192.168.1.1,2 ms,roteador.lan,\"80,443\",A4:14:37:12:AB:CD\n192.168.1.2,[n/a],[n/s],[n/s],[n/s]\n",
       {"192.168.1.1|A4143712ABCD", "192.168.1.2|"}},
      {"exportação com vírgula dentro de aspas",
       "Status,Nome,IP,Fabricante,Endereço MAC,Comentários\n"
       "Ativo,\"NVR, portaria\",192.168.1.100,\"Hangzhou Hikvision Digital Technology Co.,Ltd.\",44:19:B6:01:02:03,\n",
       {"192.168.1.100|4419B6010203"}},
      {"MAC separado por brancos", "192.168.1.10 A4 14 37 12 AB CD\n", {"192.168.1.10|A4143712ABCD"}},
      {"só brancos", " \n\t\n", {}},
      {"com marca de ordem de bytes",
       "\xEF\xBB\xBF"
       "10.0.0.9",
       {"10.0.0.9|"}},
  };
  for (const auto& c : casos) EXPECT_EQ(pares(importer::importar_texto(c.texto)), c.esperado) << c.nome;
}

TEST_F(Importer, ArquivoLeComoUtf8ETemOrigem) {
  auto p = arquivo("lista.txt", "Câmera\xFF 192.168.1.10 a4:14:37:12:ab:cd\n");
  auto r = importer::importar_arquivo(p);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(texto(r[0], "origem"), p.string());
  EXPECT_THROW(importer::importar_arquivo(pasta.caminho() / "nao_existe.txt"), importer::ErroImportacao);
  // A folder is no list: it cannot be opened as one.
  try {
    importer::importar_arquivo(pasta.caminho());
    ADD_FAILURE() << "leu uma pasta";
  } catch (const importer::ErroImportacao& e) {
    EXPECT_EQ(std::string(e.what()), "Não consegui abrir o arquivo " + pasta.caminho().string() + ".");
  }
  EXPECT_EQ(importer::ler_lista(pasta.caminho()).erro,
            "Não consegui abrir o arquivo " + pasta.caminho().string() + ".");
}

// UTF-16 bytes of an ASCII-and-Latin text, in either byte order.
std::string utf16(const std::u16string& s, bool little_endian) {
  std::string r;
  for (char16_t c : s) {
    char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
    // With braces the string is made of these two bytes; with parentheses the first would be taken
    // as a count. "ç" (U+00E7) comes out as E7 00 in little endian and 00 E7 in big endian.
    r += little_endian ? std::string{baixo, alto} : std::string{alto, baixo};
  }
  return r;
}

TEST_F(Importer, ListasSalvasPorProgramasDoWindows) {
  const std::u16string lista =
      u"IP;MAC;Identificação;Local\r\n192.168.1.10;A4:14:37:12:AB:CD;Câmera Portão;Recepção\r\n";
  // The same one-device list in six encodings, with one expected result. The two in UTF-16 without
  // a mark have to be recognised by their bytes alone.
  struct Caso {
    const char* nome;
    std::string bytes;
  } casos[] = {
      // A spreadsheet's "CSV" on a Portuguese Windows: the ANSI code page.
      {"Windows-1252",
       "IP;MAC;Identifica\xE7\xE3o;Local\r\n192.168.1.10;A4:14:37:12:AB:CD;C\xE2mera Port\xE3o;"
       "Recep\xE7\xE3o\r\n"},
      {"UTF-16 LE com marca", "\xFF\xFE" + utf16(lista, true)},
      {"UTF-16 BE com marca", "\xFE\xFF" + utf16(lista, false)},
      {"UTF-16 LE sem marca", utf16(lista, true)},
      {"UTF-16 BE sem marca", utf16(lista, false)},
      {"UTF-8 com marca",
       "\xEF\xBB\xBFIP;MAC;Identificação;Local\r\n192.168.1.10;A4:14:37:12:AB:CD;Câmera Portão;"
       "Recepção\r\n"},
  };
  for (const auto& c : casos) {
    auto p = arquivo("lista.csv", c.bytes);
    auto l = importer::ler_csv_completo(p);
    EXPECT_TRUE(l.erro.empty()) << c.nome << ": " << l.erro;
    ASSERT_EQ(l.registros.size(), 1u) << c.nome;
    const auto& d = l.registros[0];
    EXPECT_EQ(texto(d, "ip"), "192.168.1.10") << c.nome;
    EXPECT_EQ(texto(d, "mac"), "A4143712ABCD") << c.nome;
    EXPECT_EQ(texto(d, "apelido"), "Câmera Portão") << c.nome;
    EXPECT_EQ(texto(d, "local"), "Recepção") << c.nome;
    // The forgiving reader sees the same addresses.
    EXPECT_EQ(pares(importer::importar_arquivo(p)), (std::vector<std::string>{"192.168.1.10|A4143712ABCD"})) << c.nome;
  }
  // Windows-1252's own letters above Latin-1: the euro sign and the curly quotes.
  EXPECT_EQ(texto_util::decodificar_arquivo_texto("\x80 \x93ok\x94"), "€ “ok”");
}

// The program's own export, as a spreadsheet saves it back: byte-order mark, ";", CR LF.
std::string exportado() {
  // The last row and the ";;;" line added after it are blank and must give no record; the row with
  // a MAC alone must give one. The name holding ";" and the note beginning with "=" check that
  // cells come back unchanged.
  std::vector<csv::Linha> linhas = {
      {"IP", "Rede", "MAC", "MAC plano", "Identificação", "Local", "Observações", "Fabricante", "Tipo", "Confiança",
       "Modelo", "Nome na rede", "Portas", "Acesso web", "ONVIF", "Usuário", "Senha"},
      {"192.168.1.10", "192.168.1.0/24", "A4:14:37:12:AB:CD", "A4143712ABCD", "Câmera 01; entrada", "Portaria",
       "=PoE porta 4", "Hikvision", "Câmera IP", "90", "DS-2CD2143", "cam01", "80 554", "http://192.168.1.10:80", "Sim",
       "admin", "segredo"},
      {"192.168.1.20", "192.168.1.0/24", "", "", "Sem MAC", "", "", "", "DVR", "", "", "", "", "", "", "", ""},
      {"", "", "58:10:8C:11:22:33", "58108C112233", "Só MAC", "", "", "", "", "", "", "", "", "", "", "", ""},
      {" ", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
  };
  auto doc = csv::escrever(linhas);
  return doc + ";;;\r\n";
}

TEST_F(Importer, ColunasDoProprioExportLidasDeVolta) {
  auto r = importer::importar_csv_completo(arquivo("export.csv", exportado()));
  ASSERT_EQ(r.size(), 3u);
  auto p = (pasta.caminho() / "export.csv").string();
  // The vendor is the cell's "Hikvision", not the longer name from the base, while the category is
  // still looked up by MAC. Network, ports, web access, user and password have no key here: those
  // columns are not read.
  Json primeiro = {{"ip", "192.168.1.10"},
                   {"mac", "A4143712ABCD"},
                   {"apelido", "Câmera 01; entrada"},
                   {"local", "Portaria"},
                   {"obs_disp", "=PoE porta 4"},
                   {"fabricante", "Hikvision"},
                   {"tipo", "Câmera IP"},
                   {"modelo", "DS-2CD2143"},
                   {"nome", "cam01"},
                   {"categoria_oui", "cftv"},
                   {"origem", p}};
  EXPECT_EQ(r[0].dump(), primeiro.dump());
  // An empty vendor cell stays empty; a row without MAC gets no category.
  EXPECT_EQ(texto(r[1], "fabricante"), "");
  EXPECT_FALSE(r[1].contains("categoria_oui"));
  EXPECT_EQ(texto(r[2], "mac"), "58108C112233");
  EXPECT_EQ(texto(r[2], "ip"), "");

  // The list reader picks the columns too, because the header has a MAC column.
  auto l = importer::ler_lista(pasta.caminho() / "export.csv");
  EXPECT_TRUE(l.por_colunas);
  EXPECT_EQ(l.registros.size(), 3u);
}

TEST_F(Importer, ColunasSemFabricanteOuComMacIncompleto) {
  // The first row loses its eleven-digit MAC but stays for its IP; the second has neither a valid
  // MAC nor an IP and is dropped; the third keeps its MAC although the next MAC column holds "x".
  // With no vendor column, the vendor comes from the base.
  auto r = importer::importar_csv_completo(arquivo(
      "lista.csv", "ip,Endereço MAC,mac\n10.0.0.1,A4-14-37-12-AB-C,\n,A4143712ABC,\n10.0.0.2,a4143712abcd,x\n"));
  // Eleven digits are no MAC; a later empty-or-invalid MAC column keeps the earlier one.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].contains("mac"));
  EXPECT_EQ(texto(r[1], "mac"), "A4143712ABCD");
  EXPECT_EQ(texto(r[1], "fabricante"), "Hangzhou Hikvision Digital Technology Co.,Ltd.");
}

TEST_F(Importer, CabecalhoNormalizadoEMapaDeColunas) {
  struct Caso {
    std::string celula, campo;
  };
  // Blanks around the text and letter case, accented letters included, do not matter. "Nome" is
  // the device's label, while "Nome na rede" goes to nome. An empty result means that the column
  // is not read, as with the password.
  const std::vector<Caso> casos = {
      {" Identificação ", "apelido"},
      {"IDENTIFICAÇÃO / NOME", "apelido"},
      {"Nome", "apelido"},
      {"Nome na rede", "nome"},
      {"ENDEREÇO MAC", "mac"},
      {"MAC plano", "mac"},
      {"Localização", "local"},
      {"Observações", "obs_disp"},
      {"Tipo identificado", "tipo"},
      {"Rede", ""},
      {"Senha", ""},
      {"Host", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(importer::detalhe::campo_da_coluna(c.celula), c.campo) << c.celula;
}

TEST_F(Importer, DelimitadorDoCabecalho) {
  struct Caso {
    std::string conteudo;
    std::string apelido;
  };
  // The header alone decides. The semicolon wins a tie: "ip;nome;obs,x,y" has two of each. The tab
  // needs to outnumber the semicolons: two against one wins, two against two does not. The signs
  // not chosen stay inside the cells.
  const std::vector<Caso> casos = {
      {"ip;nome\n10.0.0.1;a,b\n", "a,b"},
      {"ip,nome\n10.0.0.1,a;b\n", "a;b"},
      {"ip;nome;obs,x,y\n10.0.0.1;a,b;c\n", "a,b"},  // as many ";" as ",": semicolon
      {"ip\tnome\n10.0.0.1\ta;b\n", "a;b"},
      {"ip\tnome\tz;w\n10.0.0.1\ta;b\tq\n", "a;b"},
      {"ip;nome;a\tb\tc\n10.0.0.1;x\ty;z\n", "x\ty"},  // two tabs are not more than two ";"
  };
  for (const auto& c : casos) {
    auto r = importer::importar_csv_completo(arquivo("d.csv", c.conteudo));
    ASSERT_EQ(r.size(), 1u) << c.conteudo;
    EXPECT_EQ(texto(r[0], "apelido"), c.apelido) << c.conteudo;
  }
}

TEST_F(Importer, ColunasDesconhecidasVaoParaOLeitorLivre) {
  // Neither heading is known, so the column reader hands the file to the free one, which finds
  // both addresses inside a single cell.
  auto p = arquivo("outro.csv", "Host;Address\nportaria;192.168.1.40 / a4:14:37:12:ab:cd\n");
  auto r = importer::importar_csv_completo(p);
  EXPECT_EQ(pares(r), (std::vector<std::string>{"192.168.1.40|A4143712ABCD"}));
  EXPECT_EQ(texto(r[0], "origem"), p.string());
}

TEST_F(Importer, ColunasQueNaoSeLeemDaoListaVaziaEOMotivo) {
  EXPECT_TRUE(importer::importar_csv_completo(arquivo("vazio.csv", "\xEF\xBB\xBF \r\n")).empty());
  EXPECT_TRUE(importer::importar_csv_completo(pasta.caminho() / "nao_existe.csv").empty());
  auto quebrado = arquivo("quebrado.csv", "IP;Identificação\n10.0.0.1;ok\n10.0.0.2;\"sem fim\n10.0.0.3;x\n");
  EXPECT_TRUE(importer::importar_csv_completo(quebrado).empty());
  auto l = importer::ler_csv_completo(quebrado);
  EXPECT_EQ(l.erro, "Aspas sem fechamento a partir da linha 3.");
  // Even with an unknown header, the column reader proper gives nothing for a broken file,
  // while the list reader still reads it line by line.
  auto outro = arquivo("outro.csv", "Host;Endereço\nx;10.0.0.1\n\"y;10.0.0.2\n");
  EXPECT_TRUE(importer::importar_csv_completo(outro).empty());
  EXPECT_EQ(pares(importer::ler_lista(outro).registros), (std::vector<std::string>{"10.0.0.1|", "10.0.0.2|"}));
}

TEST_F(Importer, EntradaHostil) {
  // Binary data: no crash, and every record is valid UTF-8 that serialises.
  std::mt19937 gerador(3);
  std::string lixo(1u << 20, '\0');
  for (auto& c : lixo) c = static_cast<char>(gerador() & 0xFF);
  // The newline ends whatever line the noise left open, so the known entry stands alone and must
  // be the last record.
  lixo += "\n10.1.2.3 00:11:22:33:44:55\n";
  auto binario = arquivo("lixo.bin", lixo);
  auto r = importer::importar_arquivo(binario);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(pares({r.back()}), (std::vector<std::string>{"10.1.2.3|001122334455"}));
  // dump throws on a string that is not valid UTF-8, so this one call checks the texts of all the
  // records.
  EXPECT_NO_THROW(Json(r).dump());
  EXPECT_TRUE(importer::ler_lista(binario).erro.empty());

  // Ten thousand columns, the known ones at the far end.
  std::string cab, linha;
  for (int k = 0; k < 9998; ++k) {
    cab += "c" + std::to_string(k) + ";";
    linha += "v;";
  }
  auto largo = arquivo("largo.csv", cab + "IP;MAC\n" + linha + "10.0.0.1;00:11:22:33:44:55\n");
  auto l = importer::ler_csv_completo(largo);
  EXPECT_EQ(pares(l.registros), (std::vector<std::string>{"10.0.0.1|001122334455"}));

  // Fifty megabytes of a real-looking listing: refused whole, with the reason, not held.
  std::string grande;
  grande.reserve(51u << 20);
  for (std::uint32_t n = 0; grande.size() < (50u << 20); ++n) {
    auto o = [&](int s) { return std::to_string((n >> s) & 255); };
    grande += "? (10." + o(16) + "." + o(8) + "." + o(0) + ") at 00:11:22:33:44:55 [ether] on eth0\n";
  }
  auto enorme = arquivo("enorme.txt", grande);
  const std::string motivo = "A lista tem mais de 65536 equipamentos. Divida o arquivo em partes menores.";
  EXPECT_EQ(importer::ler_lista(enorme).erro, motivo);
  try {
    importer::importar_arquivo(enorme);
    ADD_FAILURE() << "sem erro";
  } catch (const importer::ErroImportacao& e) {
    EXPECT_EQ(std::string(e.what()), motivo);
  }

  // The limit itself is accepted.
  std::string no_limite;
  for (std::uint32_t n = 0; n < importer::LIMITE_REGISTROS; ++n)
    no_limite += "10.0." + std::to_string(n >> 8) + "." + std::to_string(n & 255) + "\n";
  EXPECT_EQ(importer::importar_texto(no_limite).size(), importer::LIMITE_REGISTROS);
  EXPECT_THROW(importer::importar_texto(no_limite + "10.1.0.0\n"), importer::ErroImportacao);

  // Fifty megabytes of one line of hexadecimal digits: one MAC, found at once.
  auto linha_hex = importer::importar_texto(std::string(50u << 20, 'A'));
  EXPECT_EQ(pares(linha_hex), (std::vector<std::string>{"|AAAAAAAAAAAA"}));
}

TEST_F(Importer, ConflitosSoComIpEMacNaOrdemEmQueAparecem) {
  std::vector<Dispositivo> r{
      {{"ip", "10.0.0.9"}, {"mac", "BB"}}, {{"ip", "10.0.0.10"}, {"mac", "AA"}}, {{"ip", "10.0.0.3"}, {"mac", "DD"}},
      {{"ip", "10.0.0.9"}, {"mac", "AA"}}, {{"ip", "10.0.0.9"}, {"mac", "BB"}},  {{"ip", "10.0.0.2"}, {"mac", "AA"}},
      {{"ip", "10.0.0.9"}, {"mac", ""}},   {{"ip", ""}, {"mac", "DD"}},          {{"ip", "10.0.0.3"}, {"mac", "CC"}}};
  auto c = importer::detectar_conflitos(r);
  // The conflicts follow the first appearance of their key, .9 before .3, but the values inside
  // each are sorted.
  EXPECT_EQ(c.ips, (std::vector<IpComMacs>{{"10.0.0.9", {"AA", "BB"}}, {"10.0.0.3", {"CC", "DD"}}}));
  // Sorted as text: .10 before .2 and .9.
  EXPECT_EQ(c.macs, (std::vector<MacComIps>{{"AA", {"10.0.0.10", "10.0.0.2", "10.0.0.9"}}}));
}

}  // namespace
}  // namespace oskel
