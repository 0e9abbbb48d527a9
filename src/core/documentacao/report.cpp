/*
 * Turns a survey's records into a report laid out as a list of blocks (paragraphs, spaces, tables)
 * and, separately, into CSV text; nothing is drawn here. montar_documento reads each device once
 * into a small row struct, sorts a copy of those rows by address, and appends the sections in the
 * order they are printed. Section builders that may have nothing to show return an empty optional,
 * and the caller then leaves the section or block out. Device rows are kept as plain texts and
 * become drawable rows only when Tabela::linha asks for them. The CSV path shares the type
 * classification and field readers but none of the layout.
 */
#include "core/documentacao/report.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <system_error>
#include <utility>

#include "core/base/avisos.hpp"
#include "core/base/csv.hpp"
#include "core/base/imagem.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/identificacao/evidencias.hpp"

namespace oskel::report {

// In each row the second figure is 1.2 times the first, for instance 7 and 8.4 or 19 and 22.8;
// change the two together to keep the proportion.
DefinicaoEstilo definicao(Estilo e) {
  switch (e) {
    case Estilo::TituloDoc:
      return {19, 22.8, AZUL, 0, 4, true};
    case Estilo::Sub:
      return {9, 10.8, CINZA, 0, 0, false};
    case Estilo::Secao:
      return {12.5, 15, AZUL, 12, 5, true};
    case Estilo::Corpo:
      return {10, 12, "#000000", 0, 0, false};
    case Estilo::Cel:
      return {7, 8.4, "#000000", 0, 0, false};
    case Estilo::CelB:
      return {7, 8.4, BRANCO, 0, 0, true};
  }
  // A value that matches no case gets the same look as Corpo.
  return {10, 12, "#000000", 0, 0, false};
}

// A run marked nova_linha puts its line break before its own text, not after it; other runs are
// joined with nothing between them, so any space or separator must already be in the runs.
std::string Paragrafo::texto() const {
  std::string r;
  for (const auto& t : trechos) {
    if (t.nova_linha) r += '\n';
    r += t.texto;
  }
  return r;
}

// Stored rows come first, then the ones made on demand, and fazer_linha counts from 0 after the
// stored ones. With one stored header, linha(0) is the header and linha(3) asks for
// fazer_linha(2). The row is returned by value because a deferred row exists nowhere to refer to.
Linha Tabela::linha(std::size_t i) const { return i < linhas.size() ? linhas[i] : fazer_linha(i - linhas.size()); }

// The 0.0 makes the sum run in double; an integer 0 would drop the fraction at each addition.
double Tabela::largura_mm() const { return std::accumulate(larguras_mm.begin(), larguras_mm.end(), 0.0); }

std::string Rodape::direita(int pagina) const { return prefixo_pagina + std::to_string(pagina); }

// Returns the first table of that name, or null when there is none. The pointer leads into blocos,
// so use it before the list of blocks is changed.
const Tabela* Documento::tabela(std::string_view nome) const {
  for (const auto& b : blocos)
    if (auto* t = std::get_if<Tabela>(&b); t && t->nome == nome) return t;
  return nullptr;
}

namespace {

constexpr std::string_view COR_NOVO = "#12456e";
constexpr std::string_view COR_OFFLINE = "#8a1c1c";
constexpr std::string_view COR_GRADE = "#cccccc";
constexpr std::string_view COR_LIVRES = "#2e7d5b";
constexpr std::string_view COR_CREDENCIAIS = "#5a3d8a";
constexpr std::string_view ZEBRA_CREDENCIAIS = "#efeaf7";
constexpr std::string_view BORDA_SEM_CONFLITO = "#8bc34a";

// Height is applied first and the width limit second, in logo_medido. The limit of 45 must stay
// under the 48 mm column that cabecalho_empresa gives the logo.
constexpr double LOGO_ALTURA_MM = 16;
constexpr double LOGO_LARGURA_MAX_MM = 45;
// Rows shown in the table of free addresses; the blocks after the fourteenth are not listed.
constexpr std::size_t MAX_BLOCOS = 14;
// Ports shown per device in the report's table. The CSV lists every port.
constexpr std::size_t MAX_PORTAS = 9;

// ---- Small builders -----------------------------------------------------------------------

// Every run of text is cut at this many characters: far past any field a technician types
// or a device gives, and short enough that one unbroken word (a hand-edited or hostile file)
// never stalls the layout, whose time grows with the square of such a word.
constexpr std::size_t TRECHO_MAX = 4000;

// Text within the limit is moved, not copied; only a longer one goes through the cut. Size and
// line break keep their defaults here, and callers that need others set them on the returned run.
Trecho trecho(std::string texto, std::string_view cor = {}, bool negrito = false) {
  Trecho t;
  t.texto = texto.size() > TRECHO_MAX ? texto_util::cortar_utf8(texto, TRECHO_MAX) : std::move(texto);
  t.cor = std::string(cor);
  t.negrito = negrito;
  return t;
}

Paragrafo paragrafo(Estilo e, std::string texto) { return Paragrafo{e, {trecho(std::move(texto))}}; }

Celula celula(std::string texto, Estilo e = Estilo::Cel) { return Celula{paragrafo(e, std::move(texto)), {}, 1}; }

// CelB writes in BRANCO, so `fundo` has to be a colour on which that can be read.
Linha cabecalho(std::initializer_list<std::string_view> titulos, std::string_view fundo) {
  Linha l;
  for (auto t : titulos) l.celulas.push_back(celula(std::string(t), Estilo::CelB));
  l.fundo = std::string(fundo);
  return l;
}

// `titulos` needs one cell per entry of `larguras`, as does every row added later. The titles
// become row 0, the one counted in linhas_cabecalho, so data rows can simply be appended.
Tabela tabela_com_cabecalho(std::string nome, std::vector<double> larguras, Linha titulos, double grade_pt,
                            double vertical_pt) {
  Tabela t;
  t.nome = std::move(nome);
  t.larguras_mm = std::move(larguras);
  t.linhas.push_back(std::move(titulos));
  t.linhas_cabecalho = 1;
  t.grade = {grade_pt, std::string(COR_GRADE)};
  t.preenchimento = {vertical_pt, vertical_pt, 3, 3};
  t.vertical = Vertical::Meio;
  return t;
}

// Text of a client key: "—" when the key is missing, the value as typed otherwise.
std::string campo_cliente(const Cliente& c, std::string_view chave) {
  if (!c.is_object() || ausente(c, chave)) return std::string(TRACO);
  const auto& v = c.at(std::string(chave));
  // A value that is not a string is shown as its JSON text, so a number 12 typed into the file by
  // hand still prints as 12.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

bool preenchido(const Cliente& c, std::string_view chave) { return !texto(c, chave).empty(); }

// A `corte` of 0 means no cut. The dash replaces only an empty text; one made of spaces stays as
// it is.
std::string ou_traco(std::string s, std::size_t corte = 0) {
  if (s.empty()) return std::string(TRACO);
  return corte ? texto_util::cortar_utf8(s, corte) : s;
}

std::string mac_dois_pontos(const std::string& mac) { return texto(mac_utils::formatos(mac), "colon"); }

// ---- What the report knows about one device ------------------------------------------------

struct Linha_dispositivo {
  // Points into the caller's list of devices and owns nothing, so these rows must not outlive that
  // list. The finished document does not keep them: the tables copy out the texts they need.
  const Dispositivo* d;
  std::string tipo;  // the record's type, or its classified type
  std::optional<std::int64_t> confianca;
  bool offline;
  bool novo;
};

Linha_dispositivo ler_dispositivo(const Dispositivo& d) {
  Linha_dispositivo r{&d, texto(d, "tipo"), inteiro(d, "confianca"), flag(d, "offline"), flag(d, "novo")};
  // Type and confidence are replaced together, so the percentage shown always belongs to the type
  // beside it. A record that already has a type keeps its own confidence, even when that is
  // missing.
  if (r.tipo.empty()) {
    auto c = evidencias::classificar(d);
    r.tipo = c.tipo;
    r.confianca = c.confianca;
  }
  return r;
}

// The nickname wins over the device's own name, and the dash appears only when both are empty.
std::string identificacao(const Dispositivo& d, std::size_t corte) {
  auto s = texto(d, "apelido");
  if (s.empty()) s = texto(d, "nome");
  return ou_traco(s, corte);
}

// ---- Sections -------------------------------------------------------------------------------

std::optional<Tabela> cabecalho_empresa(const Cliente& cliente) {
  auto logo_configurado = texto(cliente, "logo");
  bool tem_dados = preenchido(cliente, "empresa") || preenchido(cliente, "cnpj") ||
                   preenchido(cliente, "telefone_empresa") || preenchido(cliente, "email_empresa") ||
                   !logo_configurado.empty();
  // The default logo alone is enough for a header: without company data it is drawn beside an
  // empty text cell. Only when there is neither data nor that logo does the report start at its
  // title.
  if (!tem_dados && !logo_padrao()) return std::nullopt;

  Paragrafo texto_empresa{Estilo::Corpo, {}};
  if (auto nome = texto(cliente, "empresa"); !nome.empty()) {
    auto t = trecho(nome, AZUL, true);
    t.tamanho_pt = 12;
    texto_empresa.trechos.push_back(t);
  }
  std::vector<std::string> detalhes;
  if (auto v = texto(cliente, "cnpj"); !v.empty()) detalhes.push_back("CNPJ: " + v);
  if (auto v = texto(cliente, "telefone_empresa"); !v.empty()) detalhes.push_back("Tel.: " + v);
  if (auto v = texto(cliente, "email_empresa"); !v.empty()) detalhes.push_back(v);
  if (!detalhes.empty()) {
    auto t = trecho(texto_util::juntar(detalhes, PONTO), CINZA);
    t.tamanho_pt = 8;
    // The break is needed only after a company name. Without one the details are the first run,
    // and a break would leave a blank line above them.
    t.nova_linha = !texto_empresa.trechos.empty();
    texto_empresa.trechos.push_back(t);
  }

  Tabela t;
  t.nome = "empresa";
  Linha linha;
  // With a logo the row has two cells and two widths, without one a single cell and width. Both
  // layouts add up to 206 mm (48 + 158), the width of the client table too, so the blocks line up.
  if (auto logo = detalhe::carregar_logo(logo_configurado)) {
    t.larguras_mm = {48, 158};
    linha.celulas.push_back(Celula{{}, *logo, 1});
  } else {
    t.larguras_mm = {206};
  }
  linha.celulas.push_back(Celula{texto_empresa, {}, 1});
  t.linhas.push_back(std::move(linha));
  t.preenchimento = {2, 6, 0, 0};
  t.vertical = Vertical::Meio;
  t.linha_abaixo = {1, std::string(AZUL)};
  return t;
}

// Online and offline split the devices between them, while new and CFTV overlap both. Ten devices
// with two offline and three new give 8 online, 3 novo(s) and 2 offline. New and offline are left
// out when zero; the CFTV and conflict counts are written even then.
Paragrafo linha_contagem(const std::vector<Linha_dispositivo>& linhas, std::size_t n_conflitos) {
  std::size_t online = 0, novos = 0, offline = 0, cftv = 0;
  for (const auto& l : linhas) {
    online += !l.offline;
    novos += l.novo;
    offline += l.offline;
    cftv += classifier::eh_cftv(l.tipo);
  }
  Paragrafo p{Estilo::Sub, {trecho(std::to_string(online) + " online")}};
  auto barra = std::string(BARRA);
  if (novos) {
    p.trechos.push_back(trecho(barra));
    p.trechos.push_back(trecho(std::to_string(novos) + " novo(s)", COR_NOVO));
  }
  if (offline) {
    p.trechos.push_back(trecho(barra));
    p.trechos.push_back(trecho(std::to_string(offline) + " offline", VERMELHO));
  }
  p.trechos.push_back(trecho(barra + std::to_string(cftv) + " de CFTV" + barra + std::to_string(n_conflitos) +
                             " conflito(s) detectado(s)"));
  return p;
}

// The date is the moment the document is built, not the date of the survey. Missing client fields
// show a dash, so all the labels are printed in each report.
Tabela cabecalho_cliente(const Cliente& c) {
  auto rotulo = [](std::string_view s) {
    auto t = trecho(std::string(s), AZUL, true);
    t.tamanho_pt = 8.5;
    return Celula{Paragrafo{Estilo::Cel, {t}}, {}, 1};
  };
  auto valor = [](std::string s) {
    auto t = trecho(std::move(s));
    t.tamanho_pt = 8.5;
    return Celula{Paragrafo{Estilo::Cel, {t}}, {}, 1};
  };
  auto nome = campo_cliente(c, "nome");
  if (auto cnpj = texto(c, "cnpj_cliente"); !cnpj.empty()) nome += " — CNPJ " + cnpj;

  Tabela t;
  t.nome = "cliente";
  t.larguras_mm = {26, 100, 20, 60};
  t.linhas.push_back({{rotulo("Cliente:"), valor(nome), rotulo("Data:"), valor(tempo::data_hora(tempo::agora()))}});
  t.linhas.push_back({{rotulo("Endereço:"), valor(campo_cliente(c, "endereco")), rotulo("Técnico:"),
                       valor(campo_cliente(c, "tecnico"))}});
  t.linhas.push_back(
      {{rotulo("Contato:"), valor(campo_cliente(c, "contato")), rotulo("Rede:"), valor(campo_cliente(c, "rede"))}});
  auto obs = valor(campo_cliente(c, "obs"));
  // The label takes the first column and this cell the other three, which makes up the table's
  // four columns with two cells.
  obs.colunas = 3;
  t.linhas.push_back({{rotulo("Observações:"), obs}});
  t.preenchimento = {0, 4, 3, 3};
  t.vertical = Vertical::Topo;
  t.linha_abaixo = {0.6, std::string(AZUL_CLARO)};
  return t;
}

// Returns a Bloco because the result may be either kind: a plain dash when there are no devices, a
// table otherwise.
Bloco resumo(const std::vector<Linha_dispositivo>& linhas) {
  if (linhas.empty()) return paragrafo(Estilo::Corpo, std::string(TRACO));
  // Types in order of first appearance, then by count; the stable sort keeps ties in that order.
  std::vector<std::pair<std::string, std::size_t>> contagem;
  for (const auto& l : linhas) {
    auto it = std::find_if(contagem.begin(), contagem.end(), [&](const auto& p) { return p.first == l.tipo; });
    if (it == contagem.end())
      contagem.emplace_back(l.tipo, 1);
    else
      ++it->second;
  }
  std::stable_sort(contagem.begin(), contagem.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  Tabela t;
  t.nome = "resumo";
  t.larguras_mm = {52, 52, 52, 52};
  // Four types to a row, the last row filled up with empty cells so that it has as many cells as
  // there are widths. Five types give two rows, the second with one type and three blanks.
  for (std::size_t k = 0; k < contagem.size(); k += 4) {
    Linha l;
    for (std::size_t j = k; j < k + 4; ++j) {
      if (j < contagem.size()) {
        Paragrafo p{Estilo::Cel,
                    {trecho(std::to_string(contagem[j].second), {}, true), trecho(" — " + contagem[j].first)}};
        l.celulas.push_back(Celula{p, {}, 1});
      } else {
        l.celulas.push_back(celula(""));
      }
    }
    t.linhas.push_back(std::move(l));
  }
  t.fundo = std::string(AZUL_CLARO);
  t.grade = {0.3, std::string(BRANCO)};
  t.preenchimento = {5, 5, 8, 3};
  t.vertical = Vertical::Meio;
  return t;
}

Tabela conflitos_tabela(const std::vector<Conflito>& conflitos) {
  // The all-clear box has its own name, so a search for "conflitos" through Documento::tabela
  // finds nothing when there are no conflicts.
  if (conflitos.empty()) {
    Tabela t;
    t.nome = "sem_conflitos";
    t.larguras_mm = {208};
    t.linhas.push_back({{celula("Nenhum conflito de IP detectado.")}});
    t.fundo = std::string(VERDE);
    t.contorno = {0.5, std::string(BORDA_SEM_CONFLITO)};
    t.preenchimento = {6, 6, 8, 3};
    t.vertical = Vertical::Meio;
    return t;
  }
  auto t = tabela_com_cabecalho("conflitos", {38, 70, 100}, cabecalho({"Tipo", "IP(s)", "MAC(s) envolvidos"}, VERMELHO),
                                0.4, 4);
  for (const auto& c : conflitos) {
    auto tipo = texto(c, "tipo");
    Paragrafo macs{Estilo::Cel, {}};
    for (const auto& m : lista_texto(c, "macs")) {
      auto colon = mac_dois_pontos(m);
      // An address with no colon form is shown as the record has it, so the conflict never loses
      // one of its parties. Each one after the first starts a new line in the same cell.
      auto tr = trecho(colon.empty() ? m : colon);
      tr.nova_linha = !macs.trechos.empty();
      macs.trechos.push_back(tr);
    }
    t.linhas.push_back({{celula(tipo.empty() ? "Conflito" : tipo), celula(texto(c, "ip")), Celula{macs, {}, 1}}});
  }
  return t;
}

// Comparing with the first network found is enough: one that differs already proves there are two.
// Devices whose address gives no network are skipped and do not make the extra column appear.
bool varias_redes(const std::vector<Linha_dispositivo>& linhas) {
  std::string primeira;
  for (const auto& l : linhas) {
    auto rede = ipv4::rede24(texto(*l.d, "ip"));
    if (rede.empty()) continue;
    if (primeira.empty())
      primeira = rede;
    else if (rede != primeira)
      return true;
  }
  return false;
}

std::string portas_texto(const Linha_dispositivo& l) {
  auto visto = texto(*l.d, "visto_por_ultimo");
  // For an offline device the last time it was seen takes the place of the ports. Without that
  // date it falls through to the ports on record, like any other device.
  if (l.offline && !visto.empty()) return "Visto: " + visto;
  auto ps = portas(*l.d);
  if (ps.empty()) return std::string(TRACO);
  std::vector<std::string> partes;
  for (std::size_t k = 0; k < ps.size() && k < MAX_PORTAS; ++k) partes.push_back(std::to_string(ps[k]));
  return texto_util::juntar(partes, ", ");
}

// A device row as its texts and colours: a tenth of the memory of the drawn row, which is
// made from it only as the table is drawn.
struct TextosLinha {
  std::vector<std::string> celulas;
  // These two are views, so give them only constants that last as long as the program: the rows
  // are built from them after montar_documento has returned. Empty means the row sets no colour of
  // its own.
  std::string_view fundo;
  std::string_view cor_texto;
};

// `n` counts from 1 down the table, for the zebra.
TextosLinha textos_dispositivo(const Linha_dispositivo& l, bool redes, std::size_t n) {
  const auto& d = *l.d;
  // The cells below follow the order of the titles in dispositivos_tabela; a column added, moved
  // or removed there must change here too, in both the layouts with and without the network.
  auto ip = texto(d, "ip");
  auto tipo = l.tipo;
  // Both marks may follow the type. They go on a copy, since the CFTV test further down needs the
  // type without them.
  if (l.novo) tipo += " (NOVO)";
  if (l.offline) tipo += " (OFFLINE)";
  // A missing confidence and a confidence of 0 both end up as the dash.
  auto conf = l.confianca.value_or(0);

  TextosLinha r;
  auto& c = r.celulas;
  c.reserve(redes ? 10 : 9);
  c.push_back(ip);
  if (redes) c.push_back(ipv4::rede24(ip));
  c.push_back(ou_traco(mac_dois_pontos(texto(d, "mac"))));
  c.push_back(identificacao(d, 30));
  c.push_back(ou_traco(texto(d, "local"), 26));
  c.push_back(ou_traco(texto(d, "fabricante"), 24));
  c.push_back(tipo);
  c.push_back(ou_traco(texto(d, "modelo"), 20));
  c.push_back(portas_texto(l));
  c.push_back(conf ? std::to_string(conf) + "%" : std::string(TRACO));
  // These strings are held until the document is dropped, one set per device, so spare capacity is
  // given back.
  for (auto& t : c) t.shrink_to_fit();

  // The first match wins: offline, then new, then CFTV, then the zebra. An offline camera is
  // therefore red and not green. Only the first two change the text colour. In the zebra rows 2,
  // 4, 6 are tinted, and the odd ones are left without a background.
  if (l.offline) {
    r.fundo = VERMELHO_CLARO;
    r.cor_texto = COR_OFFLINE;
  } else if (l.novo) {
    r.fundo = AZUL_NOVO;
    r.cor_texto = COR_NOVO;
  } else if (classifier::eh_cftv(l.tipo)) {
    r.fundo = VERDE;
  } else if (n % 2 == 0) {
    r.fundo = AZUL_CLARO;
  }
  return r;
}

Linha linha_de(const TextosLinha& t) {
  Linha l;
  l.celulas.reserve(t.celulas.size());
  for (const auto& c : t.celulas) l.celulas.push_back(celula(c));
  l.fundo = std::string(t.fundo);
  l.cor_texto = std::string(t.cor_texto);
  return l;
}

Tabela dispositivos_tabela(const std::vector<Linha_dispositivo>& linhas) {
  // Decided once and used for both the titles and the rows, so the two cannot disagree on the
  // number of columns. Either set of widths adds up to 240 mm; keep that sum when changing one.
  bool redes = varias_redes(linhas);
  auto t = redes ? tabela_com_cabecalho("dispositivos", {22, 24, 28, 32, 28, 27, 24, 22, 24, 9},
                                        cabecalho({"IP", "Rede", "MAC", "Identificação / Nome", "Local", "Fabricante",
                                                   "Tipo", "Modelo", "Portas", "Conf."},
                                                  AZUL),
                                        0.35, 2.5)
                 : tabela_com_cabecalho("dispositivos", {23, 30, 36, 32, 30, 27, 24, 28, 10},
                                        cabecalho({"IP", "MAC", "Identificação / Nome", "Local", "Fabricante", "Tipo",
                                                   "Modelo", "Portas", "Conf."},
                                                  AZUL),
                                        0.35, 2.5);
  // Shared so that copies of the table, and of the function it carries, use one set of texts
  // instead of duplicating them. The function sees them as const.
  auto textos = std::make_shared<std::vector<TextosLinha>>();
  textos->reserve(linhas.size());
  for (std::size_t k = 0; k < linhas.size(); ++k) textos->push_back(textos_dispositivo(linhas[k], redes, k + 1));
  // Must be read before the next statement, which moves `textos` away and leaves it null. The
  // header is not counted here, as it is a stored row.
  t.linhas_adiadas = textos->size();
  t.fazer_linha = [textos = std::shared_ptr<const std::vector<TextosLinha>>(std::move(textos))](std::size_t k) {
    // An index past the last device raises std::out_of_range instead of reading outside the list.
    return linha_de(textos->at(k));
  };
  return t;
}

std::string explicacao(std::string_view confianca) {
  if (confianca == livres::ALTA) return "nenhum equipamento respondeu neste endereço";
  if (confianca == livres::MEDIA) return "já houve equipamento aqui (pode estar desligado)";
  if (confianca == livres::BAIXA) return "dentro da faixa do DHCP — evite IP fixo";
  // A level that is none of the three leaves the remark blank.
  return {};
}

Tabela livres_tabela(const std::vector<livres::Bloco>& blocos) {
  auto t = tabela_com_cabecalho("livres", {62, 20, 126},
                                cabecalho({"Endereços livres", "Qtd", "Observação"}, COR_LIVRES), 0.35, 3);
  // Blocks are taken in the order given, so the caller decides which ones make the cut.
  for (std::size_t k = 0; k < blocos.size() && k < MAX_BLOCOS; ++k) {
    const auto& b = blocos[k];
    t.linhas.push_back({{celula(b.texto), celula(std::to_string(b.quantidade)), celula(explicacao(b.confianca))}});
  }
  return t;
}

// Spaces alone do not count as content, so a field someone cleared with the space bar does not
// bring a device into the credentials table.
bool tem_conteudo(const Dispositivo& d, std::string_view campo) { return !texto_util::aparar(texto(d, campo)).empty(); }

std::optional<Tabela> credenciais_tabela(const std::vector<Linha_dispositivo>& linhas) {
  auto t = tabela_com_cabecalho(
      "credenciais", {26, 60, 40, 40, 42},
      cabecalho({"IP", "Identificação / Nome", "Modelo", "Usuário", "Senha"}, COR_CREDENCIAIS), 0.35, 3);
  std::size_t n = 0;
  for (const auto& l : linhas) {
    const auto& d = *l.d;
    // One of the two fields is enough for a row; the other shows a dash when empty.
    if (!tem_conteudo(d, "usuario") && !tem_conteudo(d, "senha")) continue;
    Linha linha{{celula(texto(d, "ip")), celula(identificacao(d, 34)), celula(ou_traco(texto(d, "modelo"), 22)),
                 celula(ou_traco(texto(d, "usuario"), 24)), celula(ou_traco(texto(d, "senha"), 24))},
                {},
                {}};
    // `n` counts rows written, not devices read, so the zebra still alternates when devices
    // without credentials are skipped between two rows.
    if (++n % 2 == 0) linha.fundo = std::string(ZEBRA_CREDENCIAIS);
    t.linhas.push_back(std::move(linha));
  }
  if (n == 0) return std::nullopt;
  return t;
}

// Units outside the scanned range; a unit still waiting for activation stands out.
Tabela fora_da_faixa_tabela(const std::vector<Json>& unidades) {
  auto t = tabela_com_cabecalho("fora_da_faixa", {22, 24, 22, 28, 26, 30, 40, 22, 26},
                                cabecalho({"IP", "Máscara", "Gateway", "MAC", "Fabricante", "Modelo", "Serial",
                                           "Situação", "Protocolo"},
                                          VERMELHO),
                                0.35, 2.5);
  for (const auto& u : unidades) {
    const auto mac = texto(u, "mac");
    // Three states: only an explicit false is a unit waiting for activation, true is an active
    // one, and a missing or other value is unknown and shows a dash. The key is checked with
    // contains before it is read, since reading an absent key of a const object is not allowed.
    const bool nao_ativado = u.contains("ativado") && u["ativado"] == false;
    std::string situacao = nao_ativado ? "NÃO ATIVADO" : u.contains("ativado") && u["ativado"] == true ? "ativado" : "";
    Linha linha{{celula(ou_traco(texto(u, "ip"))), celula(ou_traco(texto(u, "mascara"))),
                 celula(ou_traco(texto(u, "gateway"))), celula(ou_traco(mac.empty() ? mac : mac_dois_pontos(mac))),
                 celula(ou_traco(texto(u, "fabricante"), 24)), celula(ou_traco(texto(u, "modelo"), 26)),
                 celula(ou_traco(texto(u, "serial"), 36)), celula(ou_traco(situacao)),
                 celula(ou_traco(texto(u, "protocolo")))},
                {},
                {}};
    if (nao_ativado) {
      linha.fundo = std::string(VERMELHO_CLARO);
      linha.cor_texto = std::string(COR_OFFLINE);
    }
    t.linhas.push_back(std::move(linha));
  }
  return t;
}

// ---- The site's health (the records' `saude`, written by the health checks) ----------------

constexpr std::string_view COR_ACHADO_ALTO = "#8a1c1c";
constexpr std::string_view FUNDO_ACHADO_MEDIO = "#fff4e0";
constexpr std::string_view COR_ACHADO_MEDIO = "#7a4b00";

// Null when the record has no `saude` or holds something other than an object there; the callers
// use that as the test for a device that was never checked. The pointer leads into the record
// itself.
const Json* saude_de(const Dispositivo& d) {
  auto it = d.find("saude");
  return it != d.end() && it->is_object() ? &*it : nullptr;
}

bool tem_saude(const std::vector<Linha_dispositivo>& linhas) {
  return std::any_of(linhas.begin(), linhas.end(), [](const auto& l) { return saude_de(*l.d) != nullptr; });
}

// The latest check's date among the records (dd/mm/yyyy HH:MM compared as dates).
std::string verificado_em(const std::vector<Linha_dispositivo>& linhas) {
  std::string melhor;
  std::optional<tempo::Instante> t_melhor;
  for (const auto& l : linhas)
    if (const Json* s = saude_de(*l.d)) {
      auto v = texto(*s, "verificado_em");
      auto t = tempo::ler_data_hora(v);
      // Texts that do not parse as a date are ignored. Comparing the texts would go wrong, since
      // 31/01/2024 sorts after 01/02/2024 as text. On a tie the first one stays, and the date is
      // returned as it was written; with none at all the result is empty.
      if (t && (!t_melhor || *t > *t_melhor)) {
        melhor = v;
        t_melhor = t;
      }
    }
  return melhor;
}

// Every finding of the records, the serious ones first, each once.
Tabela saude_achados_tabela(const std::vector<Linha_dispositivo>& linhas) {
  std::vector<std::pair<bool, std::string>> achados;  // (serious, text)
  for (const auto& l : linhas)
    if (const Json* s = saude_de(*l.d))
      if (auto a = s->find("achados"); a != s->end() && a->is_array())
        for (const auto& x : *a) {
          if (!x.is_object() || texto(x, "texto").empty()) continue;
          // Anything other than "alta" counts as medium. The pair is what must be unique: a
          // finding reported by both a recorder and a camera appears once, but the same text at
          // two severities appears twice.
          std::pair<bool, std::string> item{texto(x, "gravidade") == "alta", texto(x, "texto")};
          if (std::find(achados.begin(), achados.end(), item) == achados.end()) achados.push_back(std::move(item));
        }
  // True sorts before false here, which brings the serious findings up; the stable sort keeps
  // device order within each group.
  std::stable_sort(achados.begin(), achados.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (achados.empty()) {
    // Reached only inside the health section, which montar_documento adds when at least one record
    // was checked. A site with no checks never gets this message.
    Tabela t;
    t.nome = "saude_sem_achados";
    t.larguras_mm = {240};
    t.linhas.push_back({{celula("Nenhum achado: cada câmera conferida está gravada, com vídeo e relógio certo.")}});
    t.fundo = std::string(VERDE);
    t.contorno = {0.5, std::string(BORDA_SEM_CONFLITO)};
    t.preenchimento = {6, 6, 8, 3};
    t.vertical = Vertical::Meio;
    return t;
  }
  auto t = tabela_com_cabecalho("saude_achados", {22, 218}, cabecalho({"Gravidade", "Achado"}, VERMELHO), 0.35, 3);
  for (const auto& [alta, txt] : achados) {
    Linha linha{{celula(alta ? "alta" : "média"), celula(txt)}, {}, {}};
    linha.fundo = std::string(alta ? VERMELHO_CLARO : FUNDO_ACHADO_MEDIO);
    linha.cor_texto = std::string(alta ? COR_ACHADO_ALTO : COR_ACHADO_MEDIO);
    t.linhas.push_back(std::move(linha));
  }
  return t;
}

// Builds entries such as "NVR, canal 3 (Portaria)", joined by "; " when several recorders hold the
// camera. A missing channel is written as 0, and a missing title drops the brackets.
std::string gravado_por(const Json& s) {
  std::vector<std::string> partes;
  if (auto g = s.find("gravado_por"); g != s.end() && g->is_array())
    for (const auto& x : *g) {
      auto p = texto(x, "gravador") + ", canal " + std::to_string(inteiro(x, "canal").value_or(0));
      if (auto t = texto(x, "titulo"); !t.empty()) p += " (" + t + ")";
      partes.push_back(std::move(p));
    }
  return partes.empty() ? std::string("nenhum gravador conferido") : texto_util::juntar(partes, "; ");
}

// One line per checked camera: who records it, its video, its clock.
std::optional<Tabela> saude_cameras_tabela(const std::vector<Linha_dispositivo>& linhas) {
  auto t = tabela_com_cabecalho("saude_cameras", {24, 44, 72, 50, 50},
                                cabecalho({"IP", "Câmera", "Gravada por", "Vídeo", "Relógio"}, AZUL), 0.35, 2.5);
  std::size_t n = 0;
  for (const auto& l : linhas) {
    const Json* s = saude_de(*l.d);
    // The type comes from the row, so a camera recognised only by classification is listed too.
    // Recorders and other checked devices are skipped here but still contribute to the findings.
    if (!s || l.tipo != classifier::CAMERA) continue;
    auto video = s->contains("video") ? texto((*s)["video"], "texto") : std::string();
    std::string relogio;
    if (s->contains("relogio")) {
      const auto& r = (*s)["relogio"];
      relogio = texto(r, "texto");
      // The suffix needs a real true or false; when `ntp` is missing or of another kind, nothing
      // is said about it.
      if (r.contains("ntp") && r["ntp"].is_boolean()) relogio += r["ntp"].get<bool>() ? " (NTP)" : " (sem NTP)";
    }
    Linha linha{{celula(texto(*l.d, "ip")), celula(identificacao(*l.d, 40)), celula(gravado_por(*s)),
                 celula(ou_traco(video)), celula(ou_traco(relogio))},
                {},
                {}};
    if (++n % 2 == 0) linha.fundo = std::string(AZUL_CLARO);
    t.linhas.push_back(std::move(linha));
  }
  if (n == 0) return std::nullopt;
  return t;
}

void secao(Documento& doc, std::string_view titulo) {
  doc.blocos.push_back(paragrafo(Estilo::Secao, std::string(titulo)));
}

// A section whose table comes after a note on how to read it.
void secao_com_nota(Documento& doc, std::string_view titulo, std::string nota, Tabela tabela) {
  secao(doc, titulo);
  doc.blocos.push_back(paragrafo(Estilo::Sub, std::move(nota)));
  doc.blocos.push_back(Espaco{4});
  doc.blocos.push_back(std::move(tabela));
}

}  // namespace

std::optional<std::filesystem::path> logo_padrao() {
  // The error code keeps the check from throwing, so a file that is absent or cannot be examined
  // just means there is no default logo.
  std::error_code ec;
  auto p = paths::recurso("data/logo_oskel.jpg");
  if (std::filesystem::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

namespace detalhe {

namespace {

std::optional<Imagem> logo_medido(const std::filesystem::path& arquivo) {
  auto px = imagem::tamanho(arquivo);
  if (!px) return std::nullopt;
  // The cast comes before the division, which would otherwise be done in whole numbers. An image
  // of 1000 by 250 has ratio 4 and would be 64 mm wide at 16 mm high; that passes the limit, so it
  // becomes 45 by 11.25 mm with its proportions kept.
  double proporcao = static_cast<double>(px->largura) / px->altura;
  Imagem img{arquivo, LOGO_ALTURA_MM * proporcao, LOGO_ALTURA_MM, {}};
  if (img.largura_mm > LOGO_LARGURA_MAX_MM) {
    img.largura_mm = LOGO_LARGURA_MAX_MM;
    img.altura_mm = LOGO_LARGURA_MAX_MM / proporcao;
  }
  return img;
}

}  // namespace

std::optional<Imagem> carregar_logo(const std::string& configurado) {
  auto padrao = logo_padrao();
  // Measured up front because it serves both as the answer when the configured logo cannot be used
  // and as the reserve behind one that can.
  std::optional<Imagem> logo_de_fabrica = padrao ? logo_medido(*padrao) : std::nullopt;
  std::error_code ec;
  // No logo configured, or a path that does not exist, gives the default without a warning. The
  // warning below is for a file that is there but cannot be measured as an image.
  if (configurado.empty() || !std::filesystem::exists(texto_util::caminho_do_texto(configurado), ec))
    return logo_de_fabrica;
  auto proprio = logo_medido(texto_util::caminho_do_texto(configurado));
  if (!proprio) {
    avisos::avisar("o logo " + configurado + " não pôde ser lido como imagem; o relatório usa o logo padrão.");
    return logo_de_fabrica;
  }
  // Its header may read well and its picture not: the renderer then draws the default one.
  if (logo_de_fabrica) proprio->reservas.push_back(*logo_de_fabrica);
  return proprio;
}

}  // namespace detalhe

namespace {

// "scheme://ip:port" of a device with a web port, the port always written.
std::string acesso_web(const Dispositivo& d) {
  auto porta = inteiro(d, "porta_web");
  auto ip = texto(d, "ip");
  // Without a positive port or an address there is no link to give, and the CSV column stays
  // empty. A missing scheme is taken as http.
  if (!porta || *porta <= 0 || ip.empty()) return {};
  auto esquema = texto(d, "esquema_web");
  return (esquema.empty() ? "http" : esquema) + "://" + ip + ":" + std::to_string(*porta);
}

// The values must follow the order of COLUNAS_CSV, which texto_csv writes as the heading. Without
// credentials the user and password columns are still there but blank, so the shape of the file
// does not depend on the option.
csv::Linha registro_csv(const Dispositivo& d, bool incluir_credenciais) {
  auto tipo = texto(d, "tipo");
  if (tipo.empty()) tipo = evidencias::classificar(d).tipo;
  auto confianca = inteiro(d, "confianca");
  std::vector<std::string> ps;
  // Joined with spaces rather than commas, which keeps the list apart from the comma as a field
  // separator.
  for (int p : portas(d)) ps.push_back(std::to_string(p));
  auto macs = mac_utils::formatos(texto(d, "mac"));
  return {texto(d, "ip"),
          dispositivo::rede_do(d),
          texto(macs, "colon"),
          texto(macs, "plano"),
          texto(d, "apelido"),
          texto(d, "local"),
          texto(d, "obs_disp"),
          texto(d, "fabricante"),
          tipo,
          confianca ? std::to_string(*confianca) : std::string(),
          texto(d, "modelo"),
          texto(d, "nome"),
          texto_util::juntar(ps, " "),
          acesso_web(d),
          flag(d, "onvif") ? "Sim" : "",
          incluir_credenciais ? texto(d, "usuario") : std::string(),
          incluir_credenciais ? texto(d, "senha") : std::string()};
}

}  // namespace

// Devices are written in the order received; the sort by address belongs to the report alone.
std::string texto_csv(const std::vector<Dispositivo>& dispositivos, bool incluir_credenciais) {
  std::vector<csv::Linha> linhas;
  linhas.reserve(dispositivos.size() + 1);
  linhas.emplace_back(COLUNAS_CSV.begin(), COLUNAS_CSV.end());
  for (const auto& d : dispositivos) linhas.push_back(registro_csv(d, incluir_credenciais));
  return csv::escrever(linhas);
}

void gravar_csv(const std::filesystem::path& arquivo, const std::vector<Dispositivo>& dispositivos,
                bool incluir_credenciais) {
  // A file that carries passwords is written with private access, one without them with common
  // access. Keep this choice tied to the same flag that fills the columns.
  auto acesso = incluir_credenciais ? Acesso::privado : Acesso::comum;
  if (!gravar_texto_atomico(arquivo, texto_csv(dispositivos, incluir_credenciais), acesso))
    throw ErroRelatorio("Não foi possível gravar o CSV em \"" + texto_util::texto_do_caminho(arquivo) + "\".");
}

Documento montar_documento(const Cliente& cliente, const std::vector<Dispositivo>& dispositivos,
                           const std::vector<Conflito>& conflitos, const std::vector<livres::Bloco>& blocos_livres,
                           bool incluir_credenciais, const std::vector<Json>& fora_da_faixa) {
  std::vector<Linha_dispositivo> linhas;
  linhas.reserve(dispositivos.size());
  // The reference matters: each row stores the address of `d`, which must be the caller's element
  // and not a copy that ends with the loop step.
  for (const auto& d : dispositivos) linhas.push_back(ler_dispositivo(d));
  // The summary breaks ties by the order the devices came in; the tables list them by address.
  auto por_ip = linhas;
  // Stable, so devices sharing one address, as in an IP conflict, stay next to each other in the
  // order they came in.
  std::stable_sort(por_ip.begin(), por_ip.end(), [](const auto& a, const auto& b) {
    return ipv4::ordem(texto(*a.d, "ip")) < ipv4::ordem(texto(*b.d, "ip"));
  });

  Documento doc;
  // The space belongs to the company header and is added only with it, so a report without one
  // starts directly at the title.
  if (auto empresa = cabecalho_empresa(cliente)) {
    doc.blocos.push_back(std::move(*empresa));
    doc.blocos.push_back(Espaco{6});
  }
  doc.blocos.push_back(paragrafo(Estilo::TituloDoc, std::string(TITULO)));
  doc.blocos.push_back(linha_contagem(linhas, conflitos.size()));
  doc.blocos.push_back(Espaco{8});
  doc.blocos.push_back(cabecalho_cliente(cliente));

  secao(doc, "Resumo por tipo de dispositivo");
  doc.blocos.push_back(resumo(linhas));
  secao(doc, "Conflitos de IP");
  doc.blocos.push_back(conflitos_tabela(conflitos));
  secao(doc, "Dispositivos da rede");
  doc.blocos.push_back(dispositivos_tabela(por_ip));

  if (!fora_da_faixa.empty())
    secao_com_nota(doc, "Equipamentos fora da faixa",
                   "Responderam à descoberta no mesmo cabo, mas com endereço fora da faixa varrida: ajuste o IP "
                   "para integrá-los. Nada além da pergunta de descoberta foi enviado a eles.",
                   fora_da_faixa_tabela(fora_da_faixa));
  if (tem_saude(por_ip)) {
    const auto quando = verificado_em(por_ip);
    secao_com_nota(doc, "Saúde do sítio",
                   (quando.empty() ? std::string("Conferido") : "Conferido em " + quando) +
                       ": quem grava cada câmera, se o vídeo chega de fato e se os relógios estão certos.",
                   saude_achados_tabela(por_ip));
    // The findings table is always part of this section, but the camera table only when some
    // checked device is a camera.
    if (auto cameras = saude_cameras_tabela(por_ip)) {
      doc.blocos.push_back(Espaco{6});
      doc.blocos.push_back(std::move(*cameras));
    }
  }
  if (!blocos_livres.empty())
    secao_com_nota(doc, "Endereços disponíveis",
                   "Endereços que não responderam durante a varredura. Confirme antes de fixar: equipamento "
                   "desligado não aparece.",
                   livres_tabela(blocos_livres));
  // Two conditions must hold: the caller asked for credentials, and at least one device has some.
  // Otherwise neither the title nor the confidentiality note is printed.
  if (incluir_credenciais) {
    if (auto cred = credenciais_tabela(por_ip))
      secao_com_nota(doc, "Acessos dos equipamentos (uso interno)",
                     "Credenciais para manutenção. Documento confidencial — guarde com segurança e evite "
                     "compartilhar.",
                     std::move(*cred));
  }
  return doc;
}

}  // namespace oskel::report
