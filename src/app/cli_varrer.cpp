// oskel-scanner --varrer ALVO: the scan of the window's scan tab, printed.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include "app/cli.hpp"
#include "app/cli_livres.hpp"
#include "app/documentos.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/monitoramento/identificacao_autenticada.hpp"
#include "core/saude/saude.hpp"
#include "core/varredura/alvos.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "core/varredura/scanner.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::app {

namespace {

constexpr int CODIGO_ERRO_ALVO = 2;
constexpr int CODIGO_FALHA = 1;
constexpr std::size_t PORTAS_NA_TABELA = 6;

std::string mac_exibido(const std::string& mac) {
  auto f = mac_utils::formatos(mac);
  return f.is_object() && f.contains("colon") ? texto(f, "colon") : mac;
}

std::string latencia_exibida(const Dispositivo& d) {
  if (flag(d, "offline")) return "offline";
  auto ms = numero(d, "latencia_ms");
  if (!ms) return flag(d, "vivo") ? "sem ICMP" : "só ARP";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", *ms);
  return buf;
}

std::string coluna(const std::string& s, std::size_t largura) {
  auto n = texto_util::tamanho_utf8(s);
  if (n > largura) return texto_util::cortar_utf8(s, largura - 1) + "…";
  return s + std::string(largura - n, ' ');
}

std::string confianca_exibida(const Dispositivo& d) {
  auto c = inteiro(d, "confianca");
  return c ? std::to_string(*c) + "%" : "";
}

struct Coluna {
  const char* titulo;
  std::size_t largura;  // the blank that separates it from the next included
  int utilidade;        // the first to go when the terminal is narrow: the lowest
  std::function<std::string(const Dispositivo&)> valor;
};

constexpr std::size_t LARGURA_MINIMA_PORTAS = 12;
constexpr int UTILIDADE_PORTAS = 70;

// With identification the table also shows each device's name, model and web address.
std::vector<Coluna> colunas_da_tabela(bool identificou) {
  std::vector<Coluna> c = {
      {"IP", 16, 100, [](const Dispositivo& d) { return texto(d, "ip"); }},
      {"MAC", 18, 80, [](const Dispositivo& d) { return mac_exibido(texto(d, "mac")); }},
      {"Identificação", 22, 90, [](const Dispositivo& d) { return texto(d, "apelido"); }},
      {"Tipo", 22, 85, [](const Dispositivo& d) { return texto(d, "tipo"); }},
      {"Conf.", 6, 20, confianca_exibida},
      {"Fabricante", identificou ? 22u : 28u, 60, [](const Dispositivo& d) { return texto(d, "fabricante"); }},
  };
  if (identificou) {
    c.push_back({"Nome", 22, 30, [](const Dispositivo& d) { return texto(d, "nome"); }});
    c.push_back({"Modelo", 20, 50, [](const Dispositivo& d) { return texto(d, "modelo"); }});
  }
  c.push_back({"Latência", 10, 40, latencia_exibida});
  if (identificou) c.push_back({"Web", 28, 10, [](const Dispositivo& d) { return fingerprint::url_acesso(d); }});
  return c;
}

// The columns that fit the width, the most useful first (the address always stays), in
// their own order, and the room left for the ports, which come last: none when they do not
// fit, no limit without a width.
std::pair<std::vector<Coluna>, std::optional<std::size_t>> ajustar(const std::vector<Coluna>& colunas,
                                                                   std::optional<std::size_t> largura) {
  if (!largura) return {colunas, std::nullopt};
  const std::size_t PORTAS = colunas.size();  // the ports' place among the candidates
  std::vector<std::size_t> ordem(colunas.size() + 1);
  for (std::size_t k = 0; k < ordem.size(); ++k) ordem[k] = k;
  auto utilidade = [&](std::size_t k) { return k == PORTAS ? UTILIDADE_PORTAS : colunas[k].utilidade; };
  auto largura_de = [&](std::size_t k) { return k == PORTAS ? LARGURA_MINIMA_PORTAS : colunas[k].largura; };
  std::stable_sort(ordem.begin(), ordem.end(), [&](auto a, auto b) { return utilidade(a) > utilidade(b); });
  std::vector<bool> entra(ordem.size(), false);
  std::size_t ocupado = 0;
  for (auto k : ordem) {
    if (ocupado + largura_de(k) > *largura && ocupado > 0) continue;
    entra[k] = true;
    ocupado += largura_de(k);
  }
  std::vector<Coluna> r;
  std::size_t das_colunas = 0;
  for (std::size_t k = 0; k < colunas.size(); ++k)
    if (entra[k]) {
      r.push_back(colunas[k]);
      das_colunas += colunas[k].largura;
    }
  return {std::move(r), entra[PORTAS] ? *largura - das_colunas : 0};
}

// The terminal's width when the table goes to one (COLUMNS first, as shells set it); none
// for a file or a pipe, which get every column.
std::optional<std::size_t> largura_da_saida() {
  if (!plataforma::preparar_terminal(stdout)) return std::nullopt;
  if (auto v = plataforma::ambiente("COLUMNS")) {
    std::size_t n = 0;
    auto [fim, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec == std::errc() && fim == v->data() + v->size() && n > 0) return n;
  }
  if (auto n = plataforma::largura_terminal(stdout); n && *n > 0) return static_cast<std::size_t>(*n);
  return 80;
}

void imprimir_tabela(std::ostream& out, const scanner::ResultadoVarredura& r, bool identificou,
                     const std::string& nomes) {
  auto [colunas, largura_portas] = ajustar(colunas_da_tabela(identificou), largura_da_saida());
  auto portas_exibidas = [&](const std::string& s) {
    return largura_portas && texto_util::tamanho_utf8(s) > *largura_portas
               ? texto_util::cortar_utf8(s, *largura_portas ? *largura_portas - 1 : 0) + (*largura_portas ? "…" : "")
               : s;
  };
  auto linha = [&](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << "\n";
  };
  std::string cabecalho;
  for (const auto& c : colunas) cabecalho += coluna(c.titulo, c.largura - 1) + " ";
  if (largura_portas != std::optional<std::size_t>(0)) cabecalho += portas_exibidas("Portas");
  linha(cabecalho);
  std::size_t vivos = 0, offline = 0;
  for (const auto& d : r.dispositivos) {
    if (flag(d, "vivo")) ++vivos;
    if (flag(d, "offline")) ++offline;
    std::string l;
    for (const auto& c : colunas) l += coluna(c.valor(d), c.largura - 1) + " ";
    if (largura_portas != std::optional<std::size_t>(0))
      l += portas_exibidas(scanner::nome_portas(portas(d), PORTAS_NA_TABELA));
    linha(l);
  }
  out << "\n"
      << r.dispositivos.size() << " dispositivo(s): " << vivos << " ativo(s), " << offline << " offline; "
      << r.conflitos.size() << " conflito(s)\n"
      << nomes << "\n";
  for (const auto& c : r.conflitos) {
    std::vector<std::string> macs;
    for (const auto& m : lista_texto(c, "macs")) macs.push_back(mac_exibido(m));
    out << "  " << texto(c, "tipo") << ": " << texto(c, "ip") << " — " << texto_util::juntar(macs, ", ") << "\n";
  }
}

// `valor` as json_para_texto writes it at `nivel` levels of nesting (the first line not
// indented): the serializer never writes a line break inside a string.
void anexar_aninhado(std::string& saida, const Json& valor, int nivel) {
  const std::string texto = json_para_texto(valor);
  const std::string recuo(2 * static_cast<std::size_t>(nivel), ' ');
  for (char c : texto) {
    saida.push_back(c);
    if (c == '\n') saida += recuo;
  }
}

// The scan as the JSON document of --json, handed out in pieces, record by record: the
// whole text (or one JSON value holding every record) would double what a large scan holds.
// The text is exactly json_para_texto's of the whole document, and a line feed.
bool escrever_json_da_varredura(const std::string& alvo, const scanner::ResultadoVarredura& r,
                                const Escritor& escrever, const Json& saude) {
  std::string parte = "{\n  \"alvo\": " + json_para_texto(Json(alvo)) + ",\n  \"dispositivos\": ";
  if (r.dispositivos.empty()) parte += "[]";
  for (std::size_t i = 0; i < r.dispositivos.size(); ++i) {
    parte += i == 0 ? "[\n    " : ",\n    ";
    const auto& d = r.dispositivos[i];
    // Stored device passwords stay out of printed output, as in the CSV without credentials.
    if (d.is_object() && d.contains("senha")) {
      Dispositivo sem_senha = d;
      sem_senha.erase("senha");
      anexar_aninhado(parte, sem_senha, 2);
    } else {
      anexar_aninhado(parte, d, 2);
    }
    if (!escrever(parte)) return false;
    parte.clear();
  }
  if (!r.dispositivos.empty()) parte += "\n  ]";
  parte += ",\n  \"conflitos\": ";
  anexar_aninhado(parte, Json(r.conflitos), 1);
  parte += ",\n  \"fora_da_faixa\": ";
  anexar_aninhado(parte, Json(r.fora_da_faixa), 1);
  if (!r.avisos.empty()) {
    parte += ",\n  \"avisos\": ";
    anexar_aninhado(parte, Json(r.avisos), 1);
  }
  parte += ",\n  \"tempos\": ";
  anexar_aninhado(parte, r.tempos, 1);
  if (!saude.is_null()) {
    parte += ",\n  \"saude\": ";
    anexar_aninhado(parte, saude, 1);
  }
  return escrever(parte + "\n}\n");
}

// Units heard outside the range: the technician's usual call-out (a camera on its factory
// address), so they come right after the devices.
void imprimir_fora_da_faixa(std::ostream& out, const std::vector<Json>& unidades) {
  if (unidades.empty()) return;
  out << "\nEquipamentos fora da faixa (" << unidades.size()
      << "): respondem no mesmo cabo, mas com endereço de outra rede\n";
  const std::pair<const char*, std::size_t> titulos[] = {{"IP", 16},     {"Máscara", 16},    {"Gateway", 16},
                                                         {"MAC", 18},    {"Fabricante", 22}, {"Modelo", 20},
                                                         {"Serial", 24}, {"Situação", 12}};
  for (const auto& [t, largura] : titulos) out << coluna(t, largura - 1) << " ";
  out << "Protocolo\n";
  for (const auto& u : unidades) {
    const bool tem_estado = u.contains("ativado") && u["ativado"].is_boolean();
    const std::string situacao = !tem_estado ? "" : u["ativado"].get<bool>() ? "ativado" : "NÃO ATIVADO";
    const std::string valores[] = {
        texto(u, "ip"),         texto(u, "mascara"), texto(u, "gateway"), mac_exibido(texto(u, "mac")),
        texto(u, "fabricante"), texto(u, "modelo"),  texto(u, "serial"),  situacao};
    for (std::size_t i = 0; i < std::size(valores); ++i) out << coluna(valores[i], titulos[i].second - 1) << " ";
    out << texto(u, "protocolo") << "\n";
  }
}

// The site's health after the table: the summary and every finding, most serious first.
void imprimir_saude(std::ostream& out, const Json& saude) {
  if (!saude.is_object()) return;
  out << "\nSaúde do sítio — " << texto(saude, "resumo") << "\n";
  if (auto a = saude.find("achados"); a != saude.end() && a->is_array())
    for (const auto& x : *a) out << "  " << (texto(x, "gravidade") == "alta" ? "✖ " : "⚠ ") << texto(x, "texto") << "\n";
}

}  // namespace

int cli_varrer(const OpcoesVarrer& opcoes) {
  const std::string& alvo = opcoes.alvo;
  const modos::Modo* modo = modos::achar(opcoes.modo);
  if (!modo) throw std::logic_error("modo fora da tabela: " + opcoes.modo);
  const auto& livres_op = opcoes.livres;
  const auto& json = opcoes.json;
  const bool documentos = opcoes.documentos.pedidos();

  paths::conferir_recursos();
  scanner::OpcoesVarredura op = modos::opcoes(*modo, opcoes.portas);
  if (opcoes.paralelo) op.descoberta_max_workers = *opcoes.paralelo;
  const bool terminal = plataforma::preparar_terminal(stderr);
  if (terminal) {
    op.progresso = [](std::size_t, std::size_t, const std::string& texto) {
      std::cerr << "\r\033[K" << texto << std::flush;
    };
  }

  scanner::ResultadoVarredura r;
  try {
    r = scanner::varrer(alvo, op);
  } catch (const alvos::ErroAlvo& e) {
    if (terminal) std::cerr << "\r\033[K";
    std::cerr << e.what() << "\n";
    return CODIGO_ERRO_ALVO;
  }
  if (terminal) std::cerr << "\r\033[K";
  // The scan wrote its history; only the free addresses read it again (then from the file).
  // Without them, the copy held here (tens of megabytes for a /16) goes now.
  if (!documentos && !livres_op) {
    historico::descartar();
    plataforma::devolver_memoria_livre();
  }

  // With the site's credentials (the stored ones by MAC, then --login), before the finishing
  // classifies and names what they revealed.
  std::string login;
  if (op.fingerprint_completo) {
    identificacao_autenticada::Opcoes lo;
    lo.logins = opcoes.logins;
    auto resumo = identificacao_autenticada::identificar(r.dispositivos, lo);
    if (resumo.tentados) login = identificacao_autenticada::resumo(resumo);
  }

  // As the scan tab: classified, the technician's stored data, automatic names.
  auto nomes = pos_varredura::preparar_com_resumo(r.dispositivos);
  if (!login.empty()) nomes += "\n" + login;

  // The site's health, over the finished records (types, names and stored logins known).
  Json saude;
  if (opcoes.saude) {
    saude::Opcoes so;
    so.logins = opcoes.logins;
    std::unordered_set<std::string> olhados;
    try {
      for (auto& ip : alvos::interpretar(alvo)) olhados.insert(std::move(ip));
    } catch (const std::exception&) {
    }
    so.no_alvo = [&olhados](std::string_view ip) { return olhados.count(std::string(ip)) > 0; };
    if (terminal)
      so.progresso = [](std::size_t, std::size_t, const std::string& texto_prog) {
        std::cerr << "\r\033[K" << texto_prog << std::flush;
      };
    auto rs = saude::verificar(r.dispositivos, so);
    if (terminal) std::cerr << "\r\033[K";
    saude = saude::documento(rs);
  }

  int codigo = 0;
  if (json) {
    auto produzir = [&](const Escritor& escrever) { return escrever_json_da_varredura(alvo, r, escrever, saude); };
    if (*json == "-") {
      produzir([](std::string_view parte) { return static_cast<bool>(std::cout.write(parte.data(), parte.size())); });
      std::cout << std::flush;
    } else if (!gravar_texto_atomico(*json, produzir)) {
      std::cerr << "ERRO: não foi possível gravar " << *json << ".\n";
      codigo = CODIGO_FALHA;
    }
  }
  if (documentos) {
    // The report's free addresses judge the DHCP pool typed for --livres, as the window's do.
    // The records are lent to the documents and taken back: a /16 has no room for a copy.
    Levantamento l{alvo, std::move(r.dispositivos), std::move(r.conflitos)};
    if (livres_op) l.faixa_dhcp = livres_op->dhcp;
    l.fora_da_faixa = r.fora_da_faixa;
    if (!gravar_documentos(opcoes.documentos, l)) codigo = CODIGO_FALHA;
    r.dispositivos = std::move(l.dispositivos);
    r.conflitos = std::move(l.conflitos);
  }
  if (!json || *json != "-") {
    imprimir_tabela(std::cout, r, op.fingerprint_completo, nomes);
    imprimir_fora_da_faixa(std::cout, r.fora_da_faixa);
    imprimir_saude(std::cout, saude);
    if (livres_op) imprimir_livres(std::cout, alvo, r.dispositivos, *livres_op);
  }
  return codigo;
}

}  // namespace oskel::app
