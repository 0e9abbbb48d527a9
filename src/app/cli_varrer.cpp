// oskel-scanner --varrer ALVO: the scan of the window's scan tab, printed.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <iostream>

#include "app/cli.hpp"
#include "app/cli_livres.hpp"
#include "app/documentos.hpp"
#include "core/varredura/alvos.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/base/mac_utils.hpp"
#include "core/identificacao/nomeador.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "core/varredura/scanner.hpp"
#include "core/varredura/scanner/ponte_identificacao.hpp"
#include "core/base/texto.hpp"

namespace oskel::app {

namespace {

constexpr int CODIGO_ERRO_ALVO = 2;
constexpr int CODIGO_FALHA = 1;
constexpr std::size_t PARALELO_MAXIMO = 4096;
constexpr std::size_t PORTAS_NA_TABELA = 6;

// One scan mode: whether it identifies, and the discovery settings.
struct Modo {
  std::string_view nome;
  bool identificar;
  int ping_ms;
  double tcp_s;
  std::size_t pool;
  int repasses;
};

constexpr Modo MODOS[] = {
    {"rapido", false, 600, 0.35, 120, 0},
    {"completo", true, 800, 0.45, 90, 1},
    {"profundo", true, 1200, 0.7, 60, 2},
};

const Modo* achar_modo(std::string_view nome) {
  for (const auto& m : MODOS)
    if (m.nome == nome) return &m;
  return nullptr;
}

// The ports a mode tests for a range key (as the scan tab does).
std::vector<int> portas_do_modo(const Modo& modo, std::string_view alcance) {
  bool conhecidas = alcance == scanner::ALCANCE_CONHECIDAS;
  if (modo.nome == "profundo") return scanner::portas_do_alcance(conhecidas ? scanner::ALCANCE_COMPLETO : alcance);
  if (!conhecidas) return scanner::portas_do_alcance(alcance);
  std::vector<int> r(scanner::PORTAS_RAPIDAS.begin(), scanner::PORTAS_RAPIDAS.end());
  if (modo.nome == "completo") r.insert(r.end(), {1900, 5060, 5357, 8899});
  return r;
}

bool alcance_valido(std::string_view a) {
  return a == scanner::ALCANCE_CONHECIDAS || a == scanner::ALCANCE_COMUNS || a == scanner::ALCANCE_ESTENDIDO ||
         a == scanner::ALCANCE_COMPLETO;
}

// The value of an option that needs one; empty when absent. A missing value is an error.
std::optional<std::string> opcao(const Argumentos& args, std::string_view nome, std::string& erro) {
  if (!tem_opcao(args, nome)) return std::nullopt;
  auto v = valor_opcao(args, nome);
  if (v.empty() || (v.size() > 2 && v.compare(0, 2, "--") == 0)) erro = "Falta o valor de " + std::string(nome) + ".";
  return v;
}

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
  std::function<std::string(const Dispositivo&)> valor;
};

// With identification the table also shows each device's name, model and web address.
std::vector<Coluna> colunas_da_tabela(bool identificou) {
  std::vector<Coluna> c = {
      {"IP", 16, [](const Dispositivo& d) { return texto(d, "ip"); }},
      {"MAC", 18, [](const Dispositivo& d) { return mac_exibido(texto(d, "mac")); }},
      {"Identificação", 22, [](const Dispositivo& d) { return texto(d, "apelido"); }},
      {"Tipo", 22, [](const Dispositivo& d) { return texto(d, "tipo"); }},
      {"Conf.", 6, confianca_exibida},
      {"Fabricante", identificou ? 22u : 28u, [](const Dispositivo& d) { return texto(d, "fabricante"); }},
  };
  if (identificou) {
    c.push_back({"Nome", 22, [](const Dispositivo& d) { return texto(d, "nome"); }});
    c.push_back({"Modelo", 20, [](const Dispositivo& d) { return texto(d, "modelo"); }});
  }
  c.push_back({"Latência", 10, latencia_exibida});
  if (identificou) c.push_back({"Web", 28, [](const Dispositivo& d) { return fingerprint::url_acesso(d); }});
  return c;
}

void imprimir_tabela(std::ostream& out, const scanner::ResultadoVarredura& r, bool identificou,
                     const std::string& nomes) {
  const auto colunas = colunas_da_tabela(identificou);
  for (const auto& c : colunas) out << coluna(c.titulo, c.largura - 1) << " ";
  out << "Portas\n";
  std::size_t vivos = 0, offline = 0;
  for (const auto& d : r.dispositivos) {
    if (flag(d, "vivo")) ++vivos;
    if (flag(d, "offline")) ++offline;
    for (const auto& c : colunas) out << coluna(c.valor(d), c.largura - 1) << " ";
    out << scanner::nome_portas(portas(d), PORTAS_NA_TABELA) << "\n";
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

}  // namespace

int cli_varrer(const Argumentos& args) {
  std::string erro;
  const std::string alvo = valor_opcao(args, "--varrer");
  auto modo_txt = opcao(args, "--modo", erro).value_or("completo");
  auto alcance = opcao(args, "--portas", erro).value_or(std::string(scanner::ALCANCE_CONHECIDAS));
  auto json = opcao(args, "--json", erro);
  auto paralelo_txt = opcao(args, "--paralelo", erro);
  const Modo* modo = achar_modo(modo_txt);
  if (erro.empty() && !modo) erro = "Modo desconhecido: " + modo_txt + " (use rapido, completo ou profundo).";
  if (erro.empty() && !alcance_valido(alcance))
    erro = "Faixa de portas desconhecida: " + alcance + " (use conhecidas, comuns, estendido ou completo).";
  std::size_t paralelo = 0;
  if (erro.empty() && paralelo_txt) {
    auto [fim, ec] = std::from_chars(paralelo_txt->data(), paralelo_txt->data() + paralelo_txt->size(), paralelo);
    if (ec != std::errc() || fim != paralelo_txt->data() + paralelo_txt->size() || paralelo < 1 ||
        paralelo > PARALELO_MAXIMO)
      erro = "--paralelo precisa de um número de 1 a " + std::to_string(PARALELO_MAXIMO) + ".";
  }
  std::optional<OpcoesLivres> livres_op;
  if (erro.empty()) livres_op = opcoes_livres(args, erro);
  if (!erro.empty()) {
    std::cerr << "ERRO: " << erro << "\n";
    return CODIGO_ERRO_ALVO;
  }
  if (!conferir_opcoes_documentos(args)) return CODIGO_ERRO_ALVO;

  scanner::OpcoesVarredura op;
  op.portas = portas_do_modo(*modo, alcance);
  op.timeout_porta = op.portas->size() > 5000 ? 0.3 : 0.5;
  op.fingerprint_completo = modo->identificar && scanner::ponte::identificacao_disponivel();
  op.descoberta_timeout_ping = modo->ping_ms;
  op.descoberta_timeout_tcp = modo->tcp_s;
  op.descoberta_max_workers = paralelo ? paralelo : modo->pool;
  op.descoberta_repasses = modo->repasses;
  const bool terminal = ::isatty(STDERR_FILENO);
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
  for (const auto& aviso : r.avisos) std::cerr << "AVISO: " << aviso << "\n";

  // As the scan tab: classified, the technician's stored data, automatic names.
  auto nomes = nomeador::resumo(pos_varredura::preparar(r.dispositivos));

  int codigo = 0;
  if (json) {
    Json saida = {{"alvo", alvo}, {"dispositivos", r.dispositivos}, {"conflitos", r.conflitos}};
    // Stored device passwords stay out of printed output, as in the CSV without credentials.
    for (auto& d : saida["dispositivos"]) d.erase("senha");
    auto texto_json = json_para_texto(saida) + "\n";
    if (*json == "-") {
      std::cout << texto_json << std::flush;
    } else if (!gravar_texto_atomico(*json, texto_json)) {
      std::cerr << "ERRO: não foi possível gravar " << *json << ".\n";
      codigo = CODIGO_FALHA;
    }
  }
  if (pede_documentos(args)) {
    // The report's free addresses judge the DHCP pool typed for --livres, as the window's do.
    Levantamento l{alvo, r.dispositivos, r.conflitos};
    if (livres_op) l.faixa_dhcp = livres_op->dhcp;
    if (!gravar_documentos(args, std::move(l))) codigo = CODIGO_FALHA;
  }
  if (!json || *json != "-") {
    imprimir_tabela(std::cout, r, op.fingerprint_completo, nomes);
    if (livres_op) imprimir_livres(std::cout, alvo, r.dispositivos, *livres_op);
  }
  return codigo;
}

}  // namespace oskel::app
