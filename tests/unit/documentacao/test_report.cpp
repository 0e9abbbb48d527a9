// The report's document model: what each section holds, in which order, with which look.
#include "core/documentacao/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/analise/importer.hpp"
#include "core/base/csv.hpp"
#include "core/base/imagem.hpp"
#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/classifier.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel {
namespace {

using report::Documento;
using report::Estilo;
using report::Linha;
using report::Paragrafo;
using report::Tabela;

// The separators of the report are surrounded by non-breaking spaces; an ordinary space looks the
// same in a failure message but does not compare equal.
const std::string NB = "\u00a0";

// Flattens a row to plain text. Style is lost on purpose here, so tests that care about bold or
// colour read the runs of the cell themselves.
std::vector<std::string> textos(const Linha& l) {
  std::vector<std::string> r;
  for (const auto& c : l.celulas) r.push_back(c.paragrafo.texto());
  return r;
}

// The data rows of a table (its header rows left out).
std::vector<std::vector<std::string>> linhas(const Tabela& t) {
  std::vector<std::vector<std::string>> r;
  for (std::size_t k = t.linhas_cabecalho; k < t.total_linhas(); ++k) r.push_back(textos(t.linha(k)));
  return r;
}

// Looks only at the top-level blocks of the document; paragraphs inside table cells are not
// included.
std::vector<std::string> paragrafos(const Documento& d, Estilo e) {
  std::vector<std::string> r;
  for (const auto& b : d.blocos)
    if (auto* p = std::get_if<Paragrafo>(&b); p && p->estilo == e) r.push_back(p->texto());
  return r;
}

// Header-only image files: the model reads nothing but the size.
void png(const std::filesystem::path& arq, std::uint32_t w, std::uint32_t h) {
  // The 8-byte signature, a 4-byte length of 13 and the chunk name make 16 bytes. The length is
  // passed explicitly because the literal contains zero bytes, where a plain C string would end.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers with the highest byte first: 1000 is 0x3E8 and is written as 00 00 03 E8.
  for (auto v : {w, h})
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  // Width and height take 8 of the 13 bytes announced; these five complete the header.
  s += std::string(5, '\0');
  std::ofstream(arq, std::ios::binary) << s;
}

// The logo lookup falls back on a file in the program folder, so the tests run with a temporary
// program folder whose data directory is empty. Any logo a test expects has to be written there by
// the test.
class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program folder without the default logo, unless a test puts one there.
    paths::fixar_pasta_programa(pasta.caminho());
    std::filesystem::create_directories(pasta.caminho() / "data");
    tempo::definir_relogio([] { return *tempo::ler_data_hora("21/07/2026 14:05"); });
  }
  void TearDown() override {
    tempo::definir_relogio({});
    paths::fixar_pasta_programa(OSKEL_FONTE);  // as the other suites expect it
  }

  // Credentials are on by default, unlike most other parts, which start empty; a test about
  // leaving them out has to pass false explicitly.
  Documento montar(const std::vector<Dispositivo>& devs, report::Cliente cliente = Json::object(),
                   std::vector<Conflito> conflitos = {}, std::vector<livres::Bloco> blocos = {},
                   bool credenciais = true) {
    return report::montar_documento(cliente, devs, conflitos, blocos, credenciais);
  }
  // Throws when the table is missing, so the test fails with its name instead of crashing on a
  // null pointer. The reference points into d: with a temporary document the caller has to copy
  // the table, as the tests do with auto t.
  const Tabela& tabela(const Documento& d, std::string_view nome) {
    auto* t = d.tabela(nome);
    if (!t) throw std::runtime_error("sem a tabela " + std::string(nome));
    return *t;
  }

  teste::PastaTemporaria pasta;
};

// With nothing to show, the summary falls back to a dash, the conflicts section to a box saying
// there are none and the device table to its header row. Optional sections vanish along with their
// titles.
TEST_F(Relatorio, ListaVaziaDaContagemZeradaResumoTracoETabelaSoComCabecalho) {
  auto d = montar({});
  EXPECT_EQ(paragrafos(d, Estilo::TituloDoc), std::vector<std::string>{"Documentação de Rede"});
  EXPECT_EQ(paragrafos(d, Estilo::Sub), std::vector<std::string>{"0 online" + NB + "|" + NB + "0 de CFTV" + NB + "|" +
                                                                 NB + "0 conflito(s) detectado(s)"});
  EXPECT_EQ(paragrafos(d, Estilo::Corpo), std::vector<std::string>{"—"});
  EXPECT_EQ(d.tabela("resumo"), nullptr);
  const auto& disp = tabela(d, "dispositivos");
  EXPECT_EQ(disp.total_linhas(), 1u);
  EXPECT_EQ(disp.linhas_cabecalho, 1);
  EXPECT_EQ(d.tabela("credenciais"), nullptr);
  EXPECT_EQ(d.tabela("livres"), nullptr);
  EXPECT_EQ(d.tabela("empresa"), nullptr);  // no company data and no default logo
  EXPECT_EQ(paragrafos(d, Estilo::Secao),
            (std::vector<std::string>{"Resumo por tipo de dispositivo", "Conflitos de IP", "Dispositivos da rede"}));
  const auto& ok = tabela(d, "sem_conflitos");
  EXPECT_EQ(linhas(ok), (std::vector<std::vector<std::string>>{{"Nenhum conflito de IP detectado."}}));
  EXPECT_EQ(ok.larguras_mm, std::vector<double>{208});
  EXPECT_EQ(ok.fundo, report::VERDE);
  EXPECT_EQ(ok.contorno.espessura_pt, 0.5);
  EXPECT_EQ(ok.contorno.cor, "#8bc34a");
  EXPECT_EQ(d.pagina.largura_mm, 297);
  // The right side of the footer is a function of the page number, since the pages are not known
  // while the document is built.
  EXPECT_EQ(d.rodape.direita(3), "Página 3");
  EXPECT_EQ(d.titulo, "Documentação de Rede");
}

TEST_F(Relatorio, LinhaDeContagemComNovosOfflineCftvEConflitos) {
  std::vector<Dispositivo> devs = {{{"ip", "10.0.0.1"}, {"tipo", "DVR"}, {"novo", true}},
                                   {{"ip", "10.0.0.2"}, {"tipo", "Roteador"}, {"offline", true}},
                                   {{"ip", "10.0.0.3"}, {"tipo", "Câmera IP"}, {"offline", true}, {"novo", true}}};
  auto d = montar(devs, {}, {{{"ip", "10.0.0.9"}}, {{"ip", "10.0.0.8"}}});
  // The count line follows directly after the title when there is no company header.
  const auto* p = std::get_if<Paragrafo>(&d.blocos[1]);
  ASSERT_TRUE(p);
  // Three devices minus two offline leave one online. New and offline overlap, as the camera
  // counts in both, so the numbers need not add up to the total. The recorder and the camera make
  // the two CFTV devices.
  EXPECT_EQ(p->texto(), "1 online" + NB + "|" + NB + "2 novo(s)" + NB + "|" + NB + "2 offline" + NB + "|" + NB +
                            "2 de CFTV" + NB + "|" + NB + "2 conflito(s) detectado(s)");
  // The new count and the offline count are runs of their own, at positions 2 and 4, because each
  // has its own colour.
  ASSERT_EQ(p->trechos.size(), 6u);
  EXPECT_EQ(p->trechos[2].cor, "#12456e");
  EXPECT_EQ(p->trechos[4].cor, "#b00020");
}

// A key that is present but empty means the field was left blank on purpose and prints as blank; a
// key that is absent prints as a dash.
TEST_F(Relatorio, CabecalhoDoClienteTracoParaChaveAusenteVazioParaChaveVazia) {
  report::Cliente janela = {{"nome", "Condomínio Portal do Sol"},
                            {"endereco", ""},
                            {"contato", ""},
                            {"tecnico", ""},
                            {"rede", ""},
                            {"obs", ""}};
  auto t = tabela(montar({}, janela), "cliente");
  EXPECT_EQ(t.larguras_mm, (std::vector<double>{26, 100, 20, 60}));
  EXPECT_EQ(linhas(t), (std::vector<std::vector<std::string>>{
                           {"Cliente:", "Condomínio Portal do Sol", "Data:", "21/07/2026 14:05"},
                           {"Endereço:", "", "Técnico:", ""},
                           {"Contato:", "", "Rede:", ""},
                           {"Observações:", ""}}));
  // The observations stretch over the three remaining columns, 100 + 20 + 60 = 180 mm.
  EXPECT_EQ(t.linhas[3].celulas[1].colunas, 3);
  EXPECT_TRUE(t.linhas[0].celulas[0].paragrafo.trechos[0].negrito);
  EXPECT_EQ(t.linhas[0].celulas[0].paragrafo.trechos[0].cor, report::AZUL);
  EXPECT_EQ(t.linhas[0].celulas[1].paragrafo.trechos[0].tamanho_pt, 8.5);
  EXPECT_EQ(t.linha_abaixo.espessura_pt, 0.6);

  // The text is taken literally, so the tags are printed and not read as formatting. The client's
  // CNPJ has no row of its own and is joined to the name.
  auto agente = tabela(montar({}, {{"nome", "Loja <b>1</b>"}, {"cnpj_cliente", "12.345.678/0001-90"}}), "cliente");
  EXPECT_EQ(linhas(agente)[0][1], "Loja <b>1</b> — CNPJ 12.345.678/0001-90");
  EXPECT_EQ(linhas(agente)[1][1], "—");
  EXPECT_EQ(linhas(agente)[3][1], "—");
}

// A hand-edited or hostile file with 200,000-character fields: every run of text the
// layout gets is cut at 4,000 characters (an accented one is never cut in half), since one
// unbroken word takes the layout a time that grows with its square.
TEST_F(Relatorio, CampoEnormeCortadoEmCadaTrecho) {
  const std::string enorme(200000, 'x');
  // Each "é" takes two bytes, so this is 100,000 characters in 200,000 bytes, enough to tell a
  // limit in characters from one in bytes.
  std::string acentos;
  for (int k = 0; k < 100000; ++k) acentos += "é";
  report::Cliente cliente = {{"nome", enorme}, {"obs", acentos}, {"tecnico", enorme}, {"empresa", enorme}};
  auto d = montar({{{"ip", enorme}, {"mac", enorme}, {"apelido", enorme}, {"tipo", "DVR"}}}, cliente,
                  {{{"tipo", enorme}, {"ip", enorme}, {"macs", {enorme}}}});
  std::size_t trechos = 0, cortados = 0;
  // The ASSERT inside needs a function returning void and leaves only this lambda, so the walk
  // goes on with the next paragraph after a failure.
  auto conferir = [&](const report::Paragrafo& p) {
    for (const auto& t : p.trechos) {
      ++trechos;
      ASSERT_LE(texto_util::tamanho_utf8(t.texto), 4000u);
      if (t.texto.find(std::string(4000, 'x')) != std::string::npos) ++cortados;
      // 4,000 characters of two bytes each are 8,000 bytes.
      if (t.texto.starts_with("é")) EXPECT_EQ(t.texto, acentos.substr(0, 8000));
    }
  };
  // Text reaches the layout both from free paragraphs and from table cells, so both kinds of block
  // are walked.
  for (const auto& b : d.blocos) {
    if (const auto* p = std::get_if<Paragrafo>(&b)) conferir(*p);
    if (const auto* t = std::get_if<Tabela>(&b))
      for (const auto& l : t->linhas)
        for (const auto& c : l.celulas) conferir(c.paragrafo);
  }
  // Guards against a walk that visited nothing, in which case none of the checks in the lambda
  // would have run.
  EXPECT_GT(trechos, 0u);
  EXPECT_GE(cortados, 4u);  // the client's name and technician, the device's address, the conflict's
  EXPECT_EQ(linhas(tabela(d, "cliente"))[3][1], acentos.substr(0, 8000));
}

TEST_F(Relatorio, ResumoPorContagemEmpatesNaOrdemDoPrimeiroQuatroPorLinha) {
  std::vector<Dispositivo> devs;
  // Ties keep the order the devices came in, not their address order.
  for (auto [ip, tipo] : std::vector<std::pair<const char*, const char*>>{{"1.1.1.9", "Roteador"},
                                                                          {"1.1.1.2", "DVR"},
                                                                          {"1.1.1.8", "Câmera IP"},
                                                                          {"1.1.1.1", "DVR"},
                                                                          {"1.1.1.5", "Impressora"},
                                                                          {"1.1.1.3", "Câmera IP"},
                                                                          {"1.1.1.7", "NVR"}})
    devs.push_back({{"ip", ip}, {"tipo", tipo}});
  auto t = tabela(montar(devs), "resumo");
  // The two types with two devices come first, DVR ahead of the camera because it appeared
  // earlier. Five types fill one row of four, and the second is padded with blank cells so that it
  // has as many columns.
  EXPECT_EQ(linhas(t), (std::vector<std::vector<std::string>>{
                           {"2 — DVR", "2 — Câmera IP", "1 — Roteador", "1 — Impressora"}, {"1 — NVR", "", "", ""}}));
  // The count is a bold run, and the type after it is a normal one.
  EXPECT_TRUE(t.linhas[0].celulas[0].paragrafo.trechos[0].negrito);
  EXPECT_FALSE(t.linhas[0].celulas[0].paragrafo.trechos[1].negrito);
  EXPECT_EQ(t.larguras_mm, (std::vector<double>{52, 52, 52, 52}));
  EXPECT_EQ(t.fundo, report::AZUL_CLARO);
}

// The network column appears only when the addresses span more than one network. The empty address
// in the first case does not count as a second network.
TEST_F(Relatorio, UmaOuVariasRedesMudamAsColunas) {
  struct Caso {
    std::vector<std::string> ips;
    std::vector<std::string> colunas;
    std::vector<double> larguras;
  };
  std::vector<Caso> casos = {
      {{"192.168.1.10", "192.168.1.20", ""},
       {"IP", "MAC", "Identificação / Nome", "Local", "Fabricante", "Tipo", "Modelo", "Portas", "Conf."},
       {23, 30, 36, 32, 30, 27, 24, 28, 10}},
      {{"192.168.1.10", "192.168.2.20"},
       {"IP", "Rede", "MAC", "Identificação / Nome", "Local", "Fabricante", "Tipo", "Modelo", "Portas", "Conf."},
       {22, 24, 28, 32, 28, 27, 24, 22, 24, 9}},
  };
  for (const auto& c : casos) {
    std::vector<Dispositivo> devs;
    for (const auto& ip : c.ips) devs.push_back({{"ip", ip}, {"tipo", "DVR"}});
    auto t = tabela(montar(devs), "dispositivos");
    EXPECT_EQ(textos(t.linhas[0]), c.colunas);
    EXPECT_EQ(t.larguras_mm, c.larguras);
    // Adding the network column takes width from the others, so the table stays 240 mm wide in
    // both layouts.
    EXPECT_EQ(t.largura_mm(), 240);
    EXPECT_EQ(t.linhas[0].fundo, report::AZUL);
  }
  auto t = tabela(
      montar({{{"ip", "192.168.2.20"}, {"tipo", "DVR"}}, {{"ip", "192.168.1.10"}, {"tipo", "DVR"}}, {{"tipo", "DVR"}}}),
      "dispositivos");
  // The rows are sorted by address, so the device given second comes first. The one without an
  // address goes last, with its network blank.
  EXPECT_EQ(linhas(t)[0][1], "192.168.1.0/24");
  EXPECT_EQ(linhas(t)[1][1], "192.168.2.0/24");
  EXPECT_EQ(linhas(t)[2][1], "");
}

TEST_F(Relatorio, CelulasDaLinhaDoDispositivo) {
  Dispositivo completo = {{"ip", "10.0.0.5"},
                          {"mac", "a4143712abcd"},
                          {"tipo", "Câmera IP"},
                          {"confianca", 87},
                          {"apelido", "Câmera do portão principal <b>&</b> saída"},
                          {"nome", "ignorado"},
                          {"local", "Guarita de entrada — bloco ç"},
                          {"fabricante", "Zhejiang Dahua Technology Çompany"},
                          {"modelo", "IPC-HFW1230S-S5-ÀÉÎÕÜ"},
                          {"portas", {21, 22, 23, 80, 443, 554, 8000, 8080, 8443, 37777, 37778, 50000}}};
  Dispositivo vazio = {{"ip", "10.0.0.6"}, {"tipo", "Roteador"}, {"mac", "xyz"}, {"confianca", 0}};
  Dispositivo sumido = {
      {"ip", "10.0.0.7"}, {"tipo", "DVR"},  {"novo", true}, {"offline", true}, {"visto_por_ultimo", "05/03/2025 14:07"},
      {"portas", {80}},   {"nome", "dvr-1"}};
  // Given in reverse order, to show the sorting as well.
  auto t = tabela(montar({sumido, vazio, completo}), "dispositivos");
  // Long texts are cut by characters, not bytes: the name stops at 30, the maker at 24 and the
  // model at 20, right after the "Õ". Of twelve ports the first nine are shown. The alias wins
  // over the network name, and a MAC that cannot be read or a confidence of 0 becomes a dash. An
  // offline device shows when it was last seen in place of its ports.
  EXPECT_EQ(linhas(t),
            (std::vector<std::vector<std::string>>{
                {"10.0.0.5", "A4:14:37:12:AB:CD", "Câmera do portão principal <b>", "Guarita de entrada — bloco",
                 "Zhejiang Dahua Technolog", "Câmera IP", "IPC-HFW1230S-S5-ÀÉÎÕ",
                 "21, 22, 23, 80, 443, 554, 8000, 8080, 8443", "87%"},
                {"10.0.0.6", "—", "—", "—", "—", "Roteador", "—", "—", "—"},
                {"10.0.0.7", "—", "dvr-1", "—", "—", "DVR (NOVO) (OFFLINE)", "—", "Visto: 05/03/2025 14:07", "—"}}));
}

TEST_F(Relatorio, OrdemNumericaDosIpsComIpInvalidoNoFim) {
  std::vector<Dispositivo> devs;
  for (auto ip : {"", "10.0.0.10", "abc", "10.0.0.9", "9.255.255.255", "10.0.0.100"})
    devs.push_back({{"ip", ip}, {"tipo", "DVR"}});
  std::vector<std::string> ordem;
  // The document is a temporary, but linhas returns copies of the texts, so the loop does not read
  // from it.
  for (const auto& l : linhas(tabela(montar(devs), "dispositivos"))) ordem.push_back(l[0]);
  EXPECT_EQ(ordem, (std::vector<std::string>{"9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.100", "", "abc"}));
}

// Offline is checked first, then new, then security equipment, and the zebra comes last.
TEST_F(Relatorio, CorDaLinhaPrimeiraRegraQueCasa) {
  std::vector<Dispositivo> devs = {
      {{"ip", "10.0.0.1"}, {"tipo", "Roteador"}},                                     // 1st: white
      {{"ip", "10.0.0.2"}, {"tipo", "Roteador"}},                                     // 2nd: zebra
      {{"ip", "10.0.0.3"}, {"tipo", "Câmera IP"}, {"novo", true}},                    // new beats security
      {{"ip", "10.0.0.4"}, {"tipo", "NVR"}},                                          // security, even row
      {{"ip", "10.0.0.5"}, {"tipo", "Roteador"}, {"novo", true}, {"offline", true}},  // offline first
      {{"ip", "10.0.0.6"}, {"tipo", "Roteador"}},                                     // zebra after coloured rows
  };
  auto t = tabela(montar(devs), "dispositivos");
  std::vector<std::pair<std::string, std::string>> cores;
  for (std::size_t k = 1; k < t.total_linhas(); ++k) cores.emplace_back(t.linha(k).fundo, t.linha(k).cor_texto);
  // The zebra follows the position in the table, not the number of plain rows so far: the sixth
  // row is even and therefore striped, although it is only the third plain one.
  EXPECT_EQ(cores, (std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                     {"#e8eef4", ""},
                                                                     {"#e3f0fc", "#12456e"},
                                                                     {"#e6f4ea", ""},
                                                                     {"#fde8e8", "#8a1c1c"},
                                                                     {"#e8eef4", ""}}));
}

// MACs are brought to one notation whatever separators they came with, one per line in the cell.
// Text that is no MAC is printed unchanged, and a conflict without a type gets a general word.
TEST_F(Relatorio, TabelaDeConflitos) {
  std::vector<Conflito> conflitos = {
      {{"tipo", "IP duplicado"}, {"ip", "10.0.0.5"}, {"macs", {"A4143712ABCD", "a4-14-37-12-ab-ce"}}},
      {{"ip", "10.0.0.6"}, {"macs", {"não é mac <x>"}}}};
  auto t = tabela(montar({}, {}, conflitos), "conflitos");
  EXPECT_EQ(textos(t.linhas[0]), (std::vector<std::string>{"Tipo", "IP(s)", "MAC(s) envolvidos"}));
  EXPECT_EQ(t.linhas[0].fundo, report::VERMELHO);
  EXPECT_EQ(t.linhas_cabecalho, 1);
  EXPECT_EQ(t.larguras_mm, (std::vector<double>{38, 70, 100}));
  EXPECT_EQ(linhas(t),
            (std::vector<std::vector<std::string>>{{"IP duplicado", "10.0.0.5", "A4:14:37:12:AB:CD\nA4:14:37:12:AB:CE"},
                                                   {"Conflito", "10.0.0.6", "não é mac <x>"}}));
}

TEST_F(Relatorio, EnderecosLivresSoOsPrimeiros14ENadaSemBlocos) {
  std::vector<livres::Bloco> blocos;
  const char* conf[] = {"alta", "media", "baixa", "outra"};
  // The confidence cycles through four values, so the first four rows show each remark once; the
  // unknown value "outra" gives a blank one.
  for (int k = 0; k < 20; ++k) {
    auto ip = "10.0.0." + std::to_string(k * 2 + 1);
    blocos.push_back({ip, ip, 1, conf[k % 4], ip});
  }
  auto d = montar({}, {}, {}, blocos);
  auto t = tabela(d, "livres");
  EXPECT_EQ(textos(t.linhas[0]), (std::vector<std::string>{"Endereços livres", "Qtd", "Observação"}));
  EXPECT_EQ(t.linhas[0].fundo, "#2e7d5b");
  auto l = linhas(t);
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(l[0], (std::vector<std::string>{"10.0.0.1", "1", "nenhum equipamento respondeu neste endereço"}));
  EXPECT_EQ(l[1][2], "já houve equipamento aqui (pode estar desligado)");
  EXPECT_EQ(l[2][2], "dentro da faixa do DHCP — evite IP fixo");
  EXPECT_EQ(l[3][2], "");
  // The fourteenth row has k = 13, and 13 × 2 + 1 = 27; the other six blocks are left out.
  EXPECT_EQ(l[13][0], "10.0.0.27");
  EXPECT_EQ(paragrafos(d, Estilo::Secao).back(), "Endereços disponíveis");
  EXPECT_EQ(d.tabela("livres")->larguras_mm, (std::vector<double>{62, 20, 126}));
}

// A device is listed when it has a user or a password, and a dash marks the one missing. The
// device at .3 holds only blanks in both and is left out. The rows are sorted by address like the
// device table.
TEST_F(Relatorio, CredenciaisSoQuandoPedidasEPresentes) {
  std::vector<Dispositivo> devs = {
      {{"ip", "10.0.0.9"}, {"tipo", "DVR"}, {"senha", "só senha <&>"}, {"modelo", "MHDX 1108"}},
      {{"ip", "10.0.0.3"}, {"tipo", "DVR"}, {"usuario", "   "}, {"senha", "\t"}},
      {{"ip", "10.0.0.2"}, {"tipo", "DVR"}, {"usuario", "admin"}, {"apelido", "Gravador"}},
      {{"ip", "10.0.0.1"}, {"tipo", "DVR"}, {"usuario", "x"}}};
  auto d = montar(devs);
  auto t = tabela(d, "credenciais");
  EXPECT_EQ(textos(t.linhas[0]),
            (std::vector<std::string>{"IP", "Identificação / Nome", "Modelo", "Usuário", "Senha"}));
  EXPECT_EQ(linhas(t), (std::vector<std::vector<std::string>>{{"10.0.0.1", "—", "—", "x", "—"},
                                                              {"10.0.0.2", "Gravador", "—", "admin", "—"},
                                                              {"10.0.0.9", "—", "MHDX 1108", "—", "só senha <&>"}}));
  // The shading alternates with the row's position, beginning at the second data row.
  EXPECT_EQ(t.linhas[2].fundo, "#efeaf7");
  EXPECT_EQ(t.linhas[3].fundo, "");
  EXPECT_EQ(paragrafos(d, Estilo::Secao).back(), "Acessos dos equipamentos (uso interno)");

  // Without credentials the whole section goes, title included, rather than leaving an empty
  // table.
  auto sem = montar(devs, {}, {}, {}, false);
  EXPECT_EQ(sem.tabela("credenciais"), nullptr);
  EXPECT_EQ(paragrafos(sem, Estilo::Secao).back(), "Dispositivos da rede");
}

TEST_F(Relatorio, TipoAusenteEhClassificadoNaHora) {
  // No type: the classifier decides, for the table, the summary and the count line alike.
  Dispositivo d = {{"ip", "10.0.0.1"}, {"portas", {80, 554}}, {"onvif", true}, {"categoria_oui", "cftv"}};
  auto doc = montar({d});
  auto l = linhas(tabela(doc, "dispositivos"))[0];
  EXPECT_EQ(l[5], "Câmera IP");
  // The confidence comes from the classifier along with the type, as the device brought neither.
  EXPECT_NE(l[8], "—");
  EXPECT_EQ(linhas(tabela(doc, "resumo"))[0][0], "1 — Câmera IP");
  EXPECT_NE(paragrafos(doc, Estilo::Sub)[0].find("1 de CFTV"), std::string::npos);
}

// A logo is scaled to fit a box of 45 × 16 mm with its proportions kept. At 1000 × 100 the width
// is the limit, giving 45 × 4.5; at 100 × 100 the height is, giving 16 × 16. A path that leads
// nowhere or to something unreadable falls back on the default logo, and without that there is no
// logo.
TEST_F(Relatorio, CabecalhoDaEmpresaELogo) {
  auto largo = pasta.caminho() / "largo.png";
  auto quadrado = pasta.caminho() / "quadrado.png";
  auto ruim = pasta.caminho() / "ruim.png";
  png(largo, 1000, 100);
  png(quadrado, 100, 100);
  std::ofstream(ruim) << "não é imagem";
  struct Caso {
    std::string logo;
    bool padrao;
    std::optional<std::pair<double, double>> tamanho;  // mm
    std::filesystem::path arquivo;
  };
  std::vector<Caso> casos = {
      {largo.string(), false, {{45, 4.5}}, largo},
      {quadrado.string(), false, {{16, 16}}, quadrado},
      {(pasta.caminho() / "sumiu.png").string(), true, {{24, 16}}, pasta.caminho() / "data" / "logo_oskel.jpg"},
      {(pasta.caminho() / "sumiu.png").string(), false, std::nullopt, {}},
      // A file that is no image: the default logo, with a warning.
      {ruim.string(), true, {{24, 16}}, pasta.caminho() / "data" / "logo_oskel.jpg"},
      {ruim.string(), false, std::nullopt, {}},
  };
  teste::AvisosCapturados avisos;
  for (const auto& c : casos) {
    // Removed on each round, so a default logo left by an earlier case does not serve the next
    // one.
    std::filesystem::remove(pasta.caminho() / "data" / "logo_oskel.jpg");
    // At the full width of 45 mm this picture would be 30 mm high, so the height decides: 16 mm,
    // and 16 × 300 / 200 = 24 mm wide.
    if (c.padrao) png(pasta.caminho() / "data" / "logo_oskel.jpg", 300, 200);  // 24 × 16 mm
    auto img = report::detalhe::carregar_logo(c.logo);
    ASSERT_EQ(img.has_value(), c.tamanho.has_value()) << c.logo;
    if (!img) continue;
    EXPECT_EQ(img->arquivo, c.arquivo);
    EXPECT_DOUBLE_EQ(img->largura_mm, c.tamanho->first) << c.logo;
    EXPECT_DOUBLE_EQ(img->altura_mm, c.tamanho->second) << c.logo;
  }
  // This name hides the helper function linhas for the rest of the test, which is why the rows
  // below are read with textos.
  auto linhas = avisos.linhas();
  auto sobre_o_ruim = std::count_if(linhas.begin(), linhas.end(), [](const std::string& l) {
    return l.find("ruim.png não pôde ser lido como imagem") != std::string::npos;
  });
  // One warning for each of the two cases that use the unreadable file, whether or not a default
  // logo was there to replace it.
  EXPECT_EQ(sobre_o_ruim, 2);

  // The loop may have left a default logo behind, which would otherwise appear once the client's
  // own is erased below.
  std::filesystem::remove(pasta.caminho() / "data" / "logo_oskel.jpg");
  report::Cliente cli = {{"empresa", "Seg <Tec>"},
                         {"cnpj", "00.000.000/0001-00"},
                         {"telefone_empresa", "(11) 4000-0000"},
                         {"email_empresa", "a@b.com"},
                         {"logo", quadrado.string()}};
  auto d = montar({}, cli);
  ASSERT_TRUE(std::holds_alternative<Tabela>(d.blocos[0]));
  // The gap belongs to the company header: a document without one starts directly with its title.
  ASSERT_TRUE(std::holds_alternative<report::Espaco>(d.blocos[1]));
  EXPECT_EQ(std::get<report::Espaco>(d.blocos[1]).pt, 6);
  auto t = tabela(d, "empresa");
  // 48 + 158 = 206, the same total as the single cell used when there is no logo.
  EXPECT_EQ(t.larguras_mm, (std::vector<double>{48, 158}));
  ASSERT_TRUE(t.linhas[0].celulas[0].imagem);
  const auto& p = t.linhas[0].celulas[1].paragrafo;
  // The name and the details share one paragraph of two runs, parted by a line break. Only the
  // fields that are set are joined with bullets.
  EXPECT_EQ(p.texto(),
            "Seg <Tec>\nCNPJ: 00.000.000/0001-00" + NB + "•" + NB + "Tel.: (11) 4000-0000" + NB + "•" + NB + "a@b.com");
  EXPECT_EQ(p.trechos[0].tamanho_pt, 12);
  EXPECT_TRUE(p.trechos[0].negrito);
  EXPECT_EQ(p.trechos[1].tamanho_pt, 8);
  EXPECT_EQ(p.trechos[1].cor, report::CINZA);
  EXPECT_EQ(t.linha_abaixo.espessura_pt, 1);

  // Without a logo the text takes one wide cell.
  cli.erase("logo");
  auto sem_logo = tabela(montar({}, cli), "empresa");
  EXPECT_EQ(sem_logo.larguras_mm, std::vector<double>{206});
  // Only the e-mail set: kept in the header rather than lost.
  EXPECT_NE(montar({}, {{"email_empresa", "a@b.com"}}).tabela("empresa"), nullptr);
  // Nothing set but the default logo: the header holds the logo and an empty cell.
  png(pasta.caminho() / "data" / "logo_oskel.jpg", 300, 200);
  // The text cell stays, though empty, so the layout with a logo has two columns in every case.
  auto so_logo = tabela(montar({}), "empresa");
  EXPECT_EQ(textos(so_logo.linhas[0]), (std::vector<std::string>{"", ""}));
}

// Only headers are given, without picture data, so a reader that tried to decode the image would
// fail these cases.
TEST(TamanhoDeImagem, LeOsQuatroFormatosPeloCabecalho) {
  teste::PastaTemporaria pasta;
  auto gravar = [&](const char* nome, const std::string& bytes) {
    auto arq = pasta.caminho() / nome;
    std::ofstream(arq, std::ios::binary) << bytes;
    return arq;
  };
  // JPEG: an APP0 segment to skip, fill bytes, then the frame header (height 0x00F0, width 0x02D0).
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x06JFIF\xFF\xFF\xC0\x00\x11\x08\x00\xF0\x02\xD0\x03", 21);
  // GIF stores the low byte first: 40 01 is 0x0140 = 320 and C8 00 is 200.
  std::string gif("GIF89a\x40\x01\xC8\x00", 10);
  // Fourteen bytes of file header, then the size of the next header, 40. Width 20 03 00 00 is 800;
  // height 38 FF FF FF is -200 as a signed number, and its sign tells only the row order, so 200
  // is expected.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\x20\x03\0\0\x38\xFF\xFF\xFF", 12);
  struct Caso {
    const char* nome;
    std::string bytes;
    std::optional<std::pair<int, int>> tamanho;
  };
  // Cut at 15 bytes, the JPEG ends just before the size fields. A height of zero is refused as
  // well, since scaling would divide by it.
  std::vector<Caso> casos = {
      {"a.jpg", jpeg, {{720, 240}}},
      {"a.gif", gif, {{320, 200}}},
      {"a.bmp", bmp, {{800, 200}}},  // negative height: stored top-down
      {"cortado.jpg", jpeg.substr(0, 15), std::nullopt},
      {"zero.gif", std::string("GIF89a\x40\x01\x00\x00", 10), std::nullopt},
      {"texto.png", "isto não é uma imagem", std::nullopt},
  };
  for (const auto& c : casos) {
    auto t = imagem::tamanho(gravar(c.nome, c.bytes));
    ASSERT_EQ(t.has_value(), c.tamanho.has_value()) << c.nome;
    if (t) {
      EXPECT_EQ(std::make_pair(t->largura, t->altura), *c.tamanho) << c.nome;
    }
  }
  png(pasta.caminho() / "a.png", 1000, 100);
  auto t = imagem::tamanho(pasta.caminho() / "a.png");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->largura, 1000);
  // A missing file gives no size, the same answer as an unreadable one.
  EXPECT_EQ(imagem::tamanho(pasta.caminho() / "nao_existe.png"), std::nullopt);
  // The logo shipped with the program reads as what was drawn.
  auto logo = imagem::tamanho(std::filesystem::path(OSKEL_FONTE) / "data" / "logo_oskel.jpg");
  ASSERT_TRUE(logo);
  EXPECT_EQ(std::make_pair(logo->largura, logo->altura), std::make_pair(720, 240));
}

}  // namespace
}  // namespace oskel

namespace oskel {
namespace {

// Undoes the export step by step: the byte order mark goes first so it does not stick to the first
// heading, then the text is split at semicolons, and last the protection of values that a
// spreadsheet would run as formulas is removed. The check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value.
std::vector<csv::Linha> ler_csv(const std::string& texto) {
  auto t = csv::ler(csv::sem_bom(texto), ';');
  EXPECT_FALSE(t.falha.has_value());
  for (auto& l : t.linhas)
    for (auto& c : l) c = csv::desproteger(c);
  return t.linhas;
}

// Looks at the raw text instead of reading it back, because a reader would hide the quoting, the
// line ends and the mark at the start.
TEST(ExportacaoCsv, FormatoDoArquivo) {
  auto texto = report::texto_csv({{{"ip", "10.0.0.1"}, {"apelido", "Portão; \"entrada\"\nbloco B"}}}, true);
  ASSERT_TRUE(texto_util::comeca_com(texto, "\xEF\xBB\xBF"));
  auto fim_cabecalho = texto.find("\r\n");
  ASSERT_NE(fim_cabecalho, std::string::npos);
  // The mark takes three bytes, so the header begins at 3.
  auto cabecalho = texto.substr(3, fim_cabecalho - 3);
  EXPECT_EQ(cabecalho,
            "IP;Rede;MAC;MAC plano;Identificação;Local;Observações;Fabricante;Tipo;Confiança;Modelo;Nome na rede;"
            "Portas;Acesso web;ONVIF;Usuário;Senha");
  auto registro = texto.substr(fim_cabecalho + 2);
  // The network is derived from the address, and the two blanks after it are the MAC in both
  // notations. The semicolon, quotes and line break force quoting, with inner quotes doubled. The
  // break inside the value stays a bare \n, while records end in \r\n.
  EXPECT_TRUE(texto_util::comeca_com(registro, "10.0.0.1;10.0.0.0/24;;;\"Portão; \"\"entrada\"\"\nbloco B\";"))
      << registro;
  // The user and password are empty even though credentials were asked for: columns are kept
  // whatever the values.
  EXPECT_TRUE(texto_util::termina_com(registro, ";;\r\n")) << registro;
}

TEST(ExportacaoCsv, ValoresDeCadaColuna) {
  std::vector<Dispositivo> devs = {
      {{"ip", "192.168.1.10"},
       {"mac", "a4:14:37:12:ab:cd"},
       {"apelido", "Câmera portão"},
       {"local", "Guarita"},
       {"obs_disp", "trocar lente"},
       {"fabricante", "Intelbras"},
       {"tipo", "Câmera IP"},
       {"confianca", 92},
       {"modelo", "VIP 3230"},
       {"nome", "cam-01"},
       {"portas", {80, 554, 8000}},
       {"porta_web", 80},
       {"esquema_web", "http"},
       {"onvif", true},
       {"usuario", "admin"},
       {"senha", "=1+2"},
       {"rede", "VLAN 20"}},
      {{"ip", "192.168.1.11"}, {"mac", "não é mac"}, {"porta_web", 443}, {"esquema_web", "https"}, {"tipo", "NVR"}},
      {{"ip", "192.168.1.12"}, {"porta_web", 8080}, {"tipo", "DVR"}, {"confianca", 0}},
      {{"mac", "A4143712ABCE"}, {"portas", {554}}, {"categoria_oui", "cftv"}, {"onvif", false}},
  };
  auto l = ler_csv(report::texto_csv(devs, true));
  ASSERT_EQ(l.size(), 5u);
  // A network given on the device wins over the one derived from its address. The MAC is written
  // both with colons and plain, the ports are separated by spaces, and address, port and scheme
  // are joined into one link.
  EXPECT_EQ(l[1], (csv::Linha{"192.168.1.10", "VLAN 20", "A4:14:37:12:AB:CD", "A4143712ABCD", "Câmera portão",
                              "Guarita", "trocar lente", "Intelbras", "Câmera IP", "92", "VIP 3230", "cam-01",
                              "80 554 8000", "http://192.168.1.10:80", "Sim", "admin", "=1+2"}));
  // Text that is no MAC leaves both MAC columns blank, where the conflict table would print it. An
  // absent onvif is blank rather than a "no", since nothing is known about it.
  EXPECT_EQ(l[2], (csv::Linha{"192.168.1.11", "192.168.1.0/24", "", "", "", "", "", "", "NVR", "", "", "", "",
                              "https://192.168.1.11:443", "", "", ""}));
  EXPECT_EQ(l[3][13], "http://192.168.1.12:8080");  // no scheme: http
  // Here a confidence of 0 is written as a number, although the document shows a dash for it.
  EXPECT_EQ(l[3][9], "0");
  // No address, no type: the network is "—" and the type comes from the classifier.
  EXPECT_EQ(l[4][0], "");
  EXPECT_EQ(l[4][1], "—");
  EXPECT_EQ(l[4][8], classifier::classificar(devs[3]).tipo);
  // Without an address or a web port there is no link to build.
  EXPECT_EQ(l[4][13], "");

  // The credential columns stay but are blank, so the positions of columns are the same in both
  // kinds of export.
  auto sem = ler_csv(report::texto_csv(devs, false));
  EXPECT_EQ(sem[1][15], "");
  EXPECT_EQ(sem[1][16], "");
  EXPECT_EQ(sem[0].size(), 17u);
}

// Each value is awkward in its own way: separators, quotes, line breaks, a leading sign that
// starts a formula, outer blanks, and an apostrophe that was there before and must not be mistaken
// for the added protection.
TEST(ExportacaoCsv, VoltaPeloLeitorSemPerda) {
  const std::vector<std::string> dificeis = {
      "a;b", "aspas \"duplas\"",  "linha\r\nquebrada", "=SOMA(A1:A9)", "-5", "+55 11",
      "@x",  "'já com apóstrofo", "  espaços  ",       "emoji 📷",      ""};
  std::vector<Dispositivo> devs;
  for (const auto& v : dificeis)
    devs.push_back({{"ip", "10.0.0.1"},
                    {"apelido", v},
                    {"local", v},
                    {"obs_disp", v},
                    {"modelo", v},
                    {"nome", v},
                    {"fabricante", v},
                    {"tipo", "DVR"},
                    {"usuario", v},
                    {"senha", v}});
  auto l = ler_csv(report::texto_csv(devs, true));
  ASSERT_EQ(l.size(), dificeis.size() + 1);
  for (std::size_t k = 0; k < dificeis.size(); ++k) {
    // A value that broke the quoting would shift the columns, so the count is checked before any
    // index is used.
    ASSERT_EQ(l[k + 1].size(), 17u) << dificeis[k];
    // These are the free-text columns: name, place, notes, maker, model, network name, user and
    // password.
    for (int c : {4, 5, 6, 7, 10, 11, 15, 16}) EXPECT_EQ(l[k + 1][c], dificeis[k]) << "coluna " << c;
  }
}

TEST(ExportacaoCsv, GravaOuFalhaComErro) {
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "dispositivos_rede.csv";
  report::gravar_csv(arq, {{{"ip", "10.0.0.1"}}}, false);
  EXPECT_EQ(ler_texto(arq), report::texto_csv({{{"ip", "10.0.0.1"}}}, false));
  // An ordinary file used as a folder makes the path impossible to create, which forces the write
  // to fail.
  std::ofstream(pasta.caminho() / "arquivo") << "x";
  EXPECT_THROW(report::gravar_csv(pasta.caminho() / "arquivo" / "x.csv", {}, false), report::ErroRelatorio);
}

TEST(ExportacaoCsv, ComCredenciaisSoParaODono) {
  // The check on permission bits makes sense only where they decide who can read the file.
  if (plataforma::EH_WINDOWS) GTEST_SKIP() << "no Windows os arquivos herdam as permissões do perfil";
  teste::PastaTemporaria pasta;
  auto com = pasta.caminho() / "com.csv";
  auto sem = pasta.caminho() / "sem.csv";
  std::vector<Dispositivo> devs = {{{"ip", "10.0.0.1"}, {"usuario", "admin"}, {"senha", "s3nh@"}}};
  report::gravar_csv(com, devs, true);
  report::gravar_csv(sem, devs, false);
  auto direitos = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
  };
  EXPECT_EQ(direitos(com), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Without them, the rights any new file gets.
  std::ofstream(pasta.caminho() / "referencia") << "x";
  EXPECT_EQ(direitos(sem), direitos(pasta.caminho() / "referencia"));
}

}  // namespace
}  // namespace oskel

namespace oskel {
namespace {

// Goes through the program's own importer, which recognises columns by itself, instead of the bare
// CSV reader. It therefore covers the headings and the removal of the formula protection together.
TEST(ExportacaoCsv, OLeitorDeColunasTrazDeVoltaOQueFoiExportado) {
  // The columns the import brings back, with values that need quoting or formula protection.
  std::vector<Dispositivo> devs = {
      {{"ip", "192.168.1.10"},
       {"mac", "A4143712ABCD"},
       {"apelido", "Portão; \"principal\""},
       {"local", "=Guarita"},
       {"obs_disp", "linha 1\nlinha 2"},
       {"fabricante", "Intelbras"},
       {"tipo", "Câmera IP"},
       {"modelo", "-VIP 3230"},
       {"nome", "cam-01"}},
      {{"ip", "192.168.1.11"},
       {"mac", ""},
       {"apelido", "@sala"},
       {"local", "+térreo"},
       {"tipo", "NVR"},
       {"fabricante", "Hikvision"},
       {"modelo", "DS-7608"},
       {"nome", "'nvr'"},
       {"obs_disp", ""}},
  };
  teste::PastaTemporaria pasta;
  auto arq = pasta.caminho() / "dispositivos_rede.csv";
  report::gravar_csv(arq, devs, false);
  // Credentials were not exported, so only the descriptive fields are compared.
  auto lidos = importer::importar_csv_completo(arq);
  ASSERT_EQ(lidos.size(), devs.size());
  for (std::size_t k = 0; k < devs.size(); ++k)
    for (const char* campo : {"ip", "mac", "apelido", "local", "obs_disp", "fabricante", "tipo", "modelo", "nome"})
      EXPECT_EQ(texto(lidos[k], campo), texto(devs[k], campo)) << "dispositivo " << k << ", " << campo;
}

// Units heard outside the scanned range form a table of their own. No ordinary device is given
// here, which shows that the section does not depend on them.
TEST_F(Relatorio, EquipamentosForaDaFaixaDepoisDosDispositivos) {
  std::vector<Json> fora = {
      {{"ip", "192.168.1.64"}, {"mascara", "255.255.255.0"}, {"gateway", "192.168.1.1"}, {"mac", "C056E30E0064"},
       {"fabricante", "Hikvision"}, {"modelo", "DS-2CD1043G2-I"}, {"serial", "DS-2CD1043G2-I2024"},
       {"ativado", false}, {"protocolo", "SADP"}},
      {{"ip", "10.20.30.40"}, {"mascara", ""}, {"gateway", ""}, {"mac", ""}, {"fabricante", "UNV"},
       {"modelo", "IPC322LB"}, {"serial", ""}, {"ativado", nullptr}, {"protocolo", "ONVIF, SSDP"}}};
  auto d = report::montar_documento(Json::object(), {}, {}, {}, true, fora);
  const auto& t = tabela(d, "fora_da_faixa");
  EXPECT_EQ(textos(t.linhas[0]), (std::vector<std::string>{"IP", "Máscara", "Gateway", "MAC", "Fabricante", "Modelo",
                                                           "Serial", "Situação", "Protocolo"}));
  // Only an explicit false counts as not activated; null means unknown and gives a dash and no
  // colour. Blank fields become dashes and the MAC gets its colons. Rows keep the order they came
  // in.
  EXPECT_EQ(linhas(t), (std::vector<std::vector<std::string>>{
                           {"192.168.1.64", "255.255.255.0", "192.168.1.1", "C0:56:E3:0E:00:64", "Hikvision",
                            "DS-2CD1043G2-I", "DS-2CD1043G2-I2024", "NÃO ATIVADO", "SADP"},
                           {"10.20.30.40", "—", "—", "—", "UNV", "IPC322LB", "—", "—", "ONVIF, SSDP"}}));
  EXPECT_EQ(t.linhas[1].fundo, report::VERMELHO_CLARO);  // the unit waiting for activation stands out
  EXPECT_EQ(t.linhas[2].fundo, "");
  auto secoes = paragrafos(d, Estilo::Secao);
  auto dispositivos = std::find(secoes.begin(), secoes.end(), "Dispositivos da rede");
  ASSERT_NE(dispositivos, secoes.end());
  // Sections are compared by their titles in document order, so the next title has to be this one.
  EXPECT_EQ(*(dispositivos + 1), "Equipamentos fora da faixa");
  // Nothing heard outside the range: no section.
  auto vazio = report::montar_documento(Json::object(), {}, {}, {}, true);
  EXPECT_EQ(vazio.tabela("fora_da_faixa"), nullptr);
  auto s = paragrafos(vazio, Estilo::Secao);
  EXPECT_EQ(std::find(s.begin(), s.end(), "Equipamentos fora da faixa"), s.end());
}

}  // namespace
}  // namespace oskel

namespace oskel {
namespace {

// Adds nothing; it only gives the health tests a suite name of their own with the same set-up.
class RelatorioSaude : public Relatorio {};

// Findings are gathered from all devices into one table, and then each checked camera gets a line
// with its recorder, video and clock.
TEST_F(RelatorioSaude, AchadosPrimeiroDepoisUmaLinhaPorCamera) {
  // The mild finding is listed before the serious one, so the order expected below cannot come
  // from the input.
  Dispositivo nvr = {{"ip", "10.0.0.2"}, {"tipo", "NVR"}, {"apelido", "NVR Portaria"},
                     {"saude", {{"verificado_em", "21/07/2026 13:50"},
                                {"achados", {{{"tipo", "titulo_diferente"}, {"gravidade", "media"},
                                              {"texto", "NVR Portaria: o canal 2 se chama \"Hall\"..."}},
                                             {{"tipo", "canal_sem_resposta"}, {"gravidade", "alta"},
                                              {"texto", "NVR Portaria: o canal 3 aponta para 10.0.0.44..."}}}}}}};
  Dispositivo cam = {{"ip", "10.0.0.11"}, {"tipo", "Câmera IP"}, {"apelido", "Portão"},
                     {"saude", {{"verificado_em", "21/07/2026 14:00"},
                                {"video", {{"texto", "vídeo OK (H.264, 1920×1080)"}}},
                                {"relogio", {{"texto", "relógio 7 min atrasado"}, {"ntp", false}}},
                                {"gravado_por", {{{"gravador", "NVR Portaria (10.0.0.2)"}, {"canal", 1}, {"titulo", "Portão"}}}},
                                {"achados", {{{"tipo", "relogio"}, {"gravidade", "alta"},
                                              {"texto", "Portão (10.0.0.11): relógio 7 min atrasado: as gravações ficam com a hora errada"}}}}}}};
  Dispositivo sem = {{"ip", "10.0.0.12"}, {"tipo", "Câmera IP"}, {"usuario", "admin"}, {"senha", "segredo"}};
  // The camera at .11 is passed before the recorder at .2, and the credentials are switched off.
  auto d = montar({cam, nvr, sem}, Json::object(), {}, {}, false);
  auto secoes = paragrafos(d, Estilo::Secao);
  ASSERT_NE(std::find(secoes.begin(), secoes.end(), "Saúde do sítio"), secoes.end());
  auto sub = paragrafos(d, Estilo::Sub);
  // The two checks ran at 13:50 and 14:00; the section quotes the later one.
  EXPECT_NE(std::find_if(sub.begin(), sub.end(),
                         [](const std::string& s) { return texto_util::comeca_com(s, "Conferido em 21/07/2026 14:00:"); }),
            sub.end());
  const auto& a = tabela(d, "saude_achados");
  // Serious first, then by the device's address.
  EXPECT_EQ(linhas(a), (std::vector<std::vector<std::string>>{
                           {"alta", "NVR Portaria: o canal 3 aponta para 10.0.0.44..."},
                           {"alta", "Portão (10.0.0.11): relógio 7 min atrasado: as gravações ficam com a hora errada"},
                           {"média", "NVR Portaria: o canal 2 se chama \"Hall\"..."}}));
  // Row 0 is the header, so rows 1 and 3 are the first serious finding and the mild one.
  EXPECT_EQ(a.linha(1).fundo, report::VERMELHO_CLARO);
  EXPECT_EQ(a.linha(3).fundo, "#fff4e0");
  for (const auto& b : d.blocos)  // the credentials were not asked for: no password anywhere
    if (auto* t = std::get_if<Tabela>(&b)) {
      for (std::size_t k = 0; k < t->total_linhas(); ++k)
        for (const auto& c : textos(t->linha(k))) {
          // The unchecked camera carries the password, and no cell of any table may contain it,
          // even as part of a longer text.
          EXPECT_EQ(c.find("segredo"), std::string::npos);
        }
    }
  // Cameras only, the unchecked one left out.
  EXPECT_EQ(linhas(tabela(d, "saude_cameras")),
            (std::vector<std::vector<std::string>>{{"10.0.0.11", "Portão", "NVR Portaria (10.0.0.2), canal 1 (Portão)",
                                                    "vídeo OK (H.264, 1920×1080)", "relógio 7 min atrasado (sem NTP)"}}));
}

// A check that found nothing still has to be reported, so a box takes the place of the findings
// table. Here the achados key is absent altogether, which counts as no findings.
TEST_F(RelatorioSaude, SemAchadoUmaCaixaVerdeESemVerificacaoNenhumaSecao) {
  Dispositivo cam = {{"ip", "10.0.0.11"}, {"tipo", "Câmera IP"},
                     {"saude", {{"verificado_em", "21/07/2026 14:00"}, {"video", {{"texto", "vídeo OK (H.264)"}}}}}};
  auto d = montar({cam});
  EXPECT_EQ(linhas(tabela(d, "saude_sem_achados"))[0][0],
            "Nenhum achado: cada câmera conferida está gravada, com vídeo e relógio certo.");
  // Without health data neither the table nor the box appears: a site that was not checked must
  // not read as one without problems.
  cam.erase("saude");
  auto sem = montar({cam});
  EXPECT_EQ(sem.tabela("saude_achados"), nullptr);
  EXPECT_EQ(sem.tabela("saude_sem_achados"), nullptr);
  auto secoes = paragrafos(sem, Estilo::Secao);
  EXPECT_EQ(std::find(secoes.begin(), secoes.end(), "Saúde do sítio"), secoes.end());
}

}  // namespace
}  // namespace oskel
