#include "core/analise/importer.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/base/csv.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"
#include "core/varredura/oui_db.hpp"

namespace oskel::importer {

namespace {

constexpr std::string_view BRANCOS = " \t\r\n\f\v";

// clang-format off
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> MAPA_COLUNAS = {{
    {"ip", "ip"}, {"mac", "mac"}, {"mac plano", "mac"}, {"endereco mac", "mac"},
    {"identificacao", "apelido"}, {"nome", "apelido"}, {"apelido", "apelido"},
    {"identificacao / nome", "apelido"}, {"local", "local"}, {"localizacao", "local"},
    {"tipo", "tipo"}, {"tipo identificado", "tipo"}, {"obs", "obs_disp"}, {"observacoes", "obs_disp"},
    {"fabricante", "fabricante"}, {"modelo", "modelo"}, {"nome na rede", "nome"},
}};
// clang-format on

bool em_branco(std::string_view s) { return s.find_first_not_of(BRANCOS) == std::string_view::npos; }

// The first line that is not blank (a pasted list often starts with an empty line).
std::string_view primeira_linha(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size()) {
    auto fim = texto.find_first_of("\r\n", i);
    if (fim == std::string_view::npos) fim = texto.size();
    auto linha = texto.substr(i, fim - i);
    if (!em_branco(linha)) return linha;
    i = fim + 1;
  }
  return {};
}

// The path as record text: a name that is not valid UTF-8 would make the record unwritable.
std::string texto_do_caminho(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return texto_util::utf8_valido(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

std::optional<regex::Casamento> casar_ip(std::string_view texto) {
  static const regex::Padrao IP(R"(\b[0-9]{1,3}(?:\.[0-9]{1,3}){3}\b)");
  return IP.buscar(texto);
}

// The first MAC of the text. Looked at in windows, so a line packed with MACs costs the same
// as a short one; a window overlaps the next by the longest notation, so no MAC is cut in two.
std::string primeiro_mac(std::string_view texto) {
  constexpr std::size_t JANELA = 4096, MAIOR_MAC = 17;
  for (std::size_t i = 0; i < texto.size(); i += JANELA) {
    auto achados = mac_utils::extrair_de_texto(texto.substr(i, JANELA + MAIOR_MAC - 1));
    if (!achados.empty()) return achados.front();
  }
  return {};
}

std::string mensagem_sem_abrir(const std::filesystem::path& caminho) {
  return "Não consegui abrir o arquivo " + texto_do_caminho(caminho) + ".";
}

// File content as UTF-8 text (see detalhe::texto_de_bytes).
std::optional<std::string> ler_utf8(const std::filesystem::path& caminho) {
  auto bruto = ler_texto(caminho);
  if (!bruto) return std::nullopt;
  return detalhe::texto_de_bytes(*bruto);
}

Dispositivo registro_livre(std::string ip, std::string mac, std::string_view origem) {
  std::string fabricante(oui_db::NOME_DESCONHECIDO), categoria(oui_db::DESCONHECIDO);
  if (!mac.empty()) std::tie(fabricante, categoria) = oui_db::fabricante(mac);
  Dispositivo d = Json::object();
  d["ip"] = std::move(ip);
  d["mac"] = std::move(mac);
  d["fabricante"] = fabricante;
  d["categoria_oui"] = categoria;
  d["cftv_fabricante"] = oui_db::eh_cftv(categoria);
  d["origem"] = origem;
  return d;
}

void guardar(std::vector<Dispositivo>& r, Dispositivo d) {
  if (r.size() >= LIMITE_REGISTROS)
    throw ErroImportacao("A lista tem mais de " + std::to_string(LIMITE_REGISTROS) +
                         " equipamentos. Divida o arquivo em partes menores.");
  r.push_back(std::move(d));
}

// Keeps the piece of text when it holds an address or a MAC. The address is blanked out
// before the MAC is looked for, so its last octet is never taken for a MAC's first pair.
void juntar_se_achou(std::vector<Dispositivo>& r, std::string_view pedaco, std::string_view origem) {
  // The heading of an "arp -a" block names this computer's own interface, not a device.
  if (texto_util::comeca_com(texto_util::aparar(pedaco), "Interface:")) return;
  std::string ip, mac;
  if (auto m = casar_ip(pedaco)) {
    ip = m->grupos[0];
    std::string sem_ip(pedaco);
    sem_ip.replace(m->inicio, m->fim - m->inicio, m->fim - m->inicio, ' ');
    mac = detalhe::achar_mac(sem_ip);
  } else {
    mac = detalhe::achar_mac(pedaco);
  }
  if (ip.empty() && mac.empty()) return;
  // Broadcast and multicast entries of a neighbour table are no devices.
  const auto v = ipv4::ler(ip);
  if (mac == "FFFFFFFFFFFF" || texto_util::comeca_com(mac, "01005E") ||
      (v && (*v >> 28 == 0xE || *v == 0xFFFFFFFFu)))
    return;
  guardar(r, registro_livre(std::move(ip), std::move(mac), origem));
}

// Reads the text as CSV with the delimiter, one record per row; nothing when it cannot be read.
std::optional<std::vector<Dispositivo>> por_linhas_csv(std::string_view texto, char delim, std::string_view origem) {
  std::vector<Dispositivo> r;
  std::size_t linhas = 0;
  auto falha = csv::percorrer(texto, delim, [&](csv::Linha& celulas) {
    ++linhas;
    juntar_se_achou(r, texto_util::juntar(celulas, " "), origem);
    return true;
  });
  if (falha || linhas == 0) return std::nullopt;
  return r;
}

std::vector<Dispositivo> por_linhas_de_texto(std::string_view texto, std::string_view origem) {
  std::vector<Dispositivo> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    auto fim = texto.find_first_of("\r\n", i);
    if (fim == std::string_view::npos) fim = texto.size();
    juntar_se_achou(r, texto.substr(i, fim - i), origem);
    i = fim + 1;
  }
  return r;
}

char delimitador_do_cabecalho(std::string_view linha) {
  auto n = [&](char c) { return static_cast<std::size_t>(std::count(linha.begin(), linha.end(), c)); };
  char d = n(';') >= n(',') ? ';' : ',';
  if (n('\t') > n(d)) d = '\t';
  return d;
}

// One row under the header's fields, left to right.
Dispositivo registro_de_colunas(const csv::Linha& celulas, const std::vector<std::string>& campos) {
  Dispositivo d = Json::object();
  for (std::size_t k = 0; k < celulas.size() && k < campos.size(); ++k) {
    const auto& campo = campos[k];
    if (campo.empty()) continue;
    auto valor = csv::desproteger(texto_util::aparar(celulas[k]));
    if (campo == "mac") {
      valor = mac_utils::limpar(valor);
      if (valor.empty()) valor = texto(d, "mac");
      if (valor.empty()) continue;
    }
    // A later column for the same field only overrides with a value.
    if (!valor.empty() || !d.contains(campo)) d[campo] = valor;
  }
  return d;
}

}  // namespace

namespace detalhe {

std::string achar_ip(std::string_view texto) {
  auto m = casar_ip(texto);
  return m ? m->grupos[0] : std::string();
}

std::string achar_mac(std::string_view texto) {
  // The usual notations have no blank inside, so each blank-free piece is looked at first:
  // across a blank, the MAC extraction would take the end of a neighbouring word or number
  // as the first pair ("Câmera 02 A4:14:37:12:AB:CD" is not 02:A4:14:37:12:AB).
  std::size_t i = 0;
  while ((i = texto.find_first_not_of(BRANCOS, i)) != std::string_view::npos) {
    auto fim = std::min(texto.find_first_of(BRANCOS, i), texto.size());
    if (fim - i >= 12) {
      if (auto mac = primeiro_mac(texto.substr(i, fim - i)); !mac.empty()) return mac;
    }
    i = fim;
  }
  // Only then the notations with blanks ("A4 14 37 12 AB CD").
  return primeiro_mac(texto);
}

std::string normalizar_cabecalho(std::string_view celula) {
  return texto_util::sem_acentos(texto_util::minusculas_utf8(texto_util::aparar(celula)));
}

std::string campo_da_coluna(std::string_view celula) {
  auto nome = normalizar_cabecalho(celula);
  for (const auto& [cabecalho, campo] : MAPA_COLUNAS)
    if (cabecalho == nome) return std::string(campo);
  return {};
}

}  // namespace detalhe

std::vector<Dispositivo> importar_texto(std::string_view texto, std::string_view origem) {
  texto = csv::sem_bom(texto);
  if (em_branco(texto)) return {};
  auto linha = primeira_linha(texto);
  for (char delim : {',', ';', '\t'}) {
    if (linha.find(delim) == std::string_view::npos) continue;
    if (auto r = por_linhas_csv(texto, delim, origem)) return std::move(*r);
  }
  return por_linhas_de_texto(texto, origem);
}

std::vector<Dispositivo> importar_arquivo(const std::filesystem::path& caminho) {
  auto conteudo = ler_utf8(caminho);
  if (!conteudo) throw ErroImportacao(mensagem_sem_abrir(caminho));
  return importar_texto(*conteudo, texto_do_caminho(caminho));
}

namespace {

// Which headers make a file one to read by its columns.
enum class Exigencia {
  qualquer_coluna,  // the column reader proper
  coluna_mac,       // a list of unknown shape: only this program's export, which has MACs
};

// The column reader over decoded content. A header that does not meet the demand hands the
// content to the forgiving reader; for the column reader proper only when the whole text
// parses as CSV.
Leitura por_colunas(const std::string& conteudo, const std::string& origem, Exigencia exigencia) {
  Leitura r;
  if (em_branco(conteudo)) return r;
  char delim = delimitador_do_cabecalho(primeira_linha(conteudo));
  std::vector<std::string> campos;
  bool cabecalho_lido = false;
  auto falha = csv::percorrer(conteudo, delim, [&](csv::Linha& celulas) {
    if (!cabecalho_lido) {
      cabecalho_lido = true;
      for (const auto& c : celulas) campos.push_back(detalhe::campo_da_coluna(c));
      auto exigido = [&](const std::string& c) { return exigencia == Exigencia::coluna_mac ? c == "mac" : !c.empty(); };
      r.por_colunas = std::any_of(campos.begin(), campos.end(), exigido);
      return r.por_colunas || exigencia == Exigencia::qualquer_coluna;
    }
    if (!r.por_colunas) return true;  // read to the end all the same: a broken file gives nothing
    if (std::all_of(celulas.begin(), celulas.end(), [](const std::string& c) { return em_branco(c); })) return true;
    auto d = registro_de_colunas(celulas, campos);
    auto mac = texto(d, "mac");
    if (texto(d, "ip").empty() && mac.empty()) return true;
    if (!mac.empty()) {
      auto [fabricante, categoria] = oui_db::fabricante(mac);
      if (!d.contains("fabricante")) d["fabricante"] = fabricante;
      d["categoria_oui"] = categoria;
    }
    d["origem"] = origem;
    guardar(r.registros, std::move(d));
    return true;
  });
  if (falha) {
    r.registros.clear();
    r.erro = falha->mensagem;
    return r;
  }
  // No column this program knows: another tool's list.
  if (!r.por_colunas) r.registros = importar_texto(conteudo, origem);
  return r;
}

Leitura ler_conteudo(const std::string& conteudo, const std::string& origem, Exigencia exigencia) {
  try {
    return por_colunas(conteudo, origem, exigencia);
  } catch (const ErroImportacao& e) {
    return {{}, e.what(), false};
  }
}

Leitura ler_arquivo(const std::filesystem::path& caminho, Exigencia exigencia) {
  auto conteudo = ler_utf8(caminho);
  if (!conteudo) return {{}, mensagem_sem_abrir(caminho), false};
  return ler_conteudo(*conteudo, texto_do_caminho(caminho), exigencia);
}

}  // namespace

Leitura ler_csv_completo(const std::filesystem::path& caminho) {
  return ler_arquivo(caminho, Exigencia::qualquer_coluna);
}

std::vector<Dispositivo> importar_csv_completo(const std::filesystem::path& caminho) {
  return ler_csv_completo(caminho).registros;
}

Leitura ler_lista(const std::filesystem::path& caminho) { return ler_arquivo(caminho, Exigencia::coluna_mac); }

Conflitos detectar_conflitos(const std::vector<Dispositivo>& registros) {
  // Each address and MAC with what it was seen with, in order of first occurrence.
  std::vector<std::pair<std::string, std::vector<std::string>>> por_ip, por_mac;
  std::unordered_map<std::string, std::size_t> pos_ip, pos_mac;
  std::unordered_set<std::string> pares;
  auto anotar = [](auto& lista, auto& pos, const std::string& chave, const std::string& valor) {
    auto [it, novo] = pos.emplace(chave, lista.size());
    if (novo) lista.push_back({chave, {}});
    lista[it->second].second.push_back(valor);
  };
  for (const auto& d : registros) {
    auto ip = texto(d, "ip"), mac = texto(d, "mac");
    if (ip.empty() || mac.empty() || !pares.insert(ip + '\n' + mac).second) continue;
    anotar(por_ip, pos_ip, ip, mac);
    anotar(por_mac, pos_mac, mac, ip);
  }
  Conflitos r;
  for (auto& [ip, macs] : por_ip)
    if (macs.size() > 1) {
      std::sort(macs.begin(), macs.end());
      r.ips.push_back({ip, std::move(macs)});
    }
  for (auto& [mac, ips] : por_mac)
    if (ips.size() > 1) {
      std::sort(ips.begin(), ips.end());
      r.macs.push_back({mac, std::move(ips)});
    }
  return r;
}

namespace detalhe {

std::string texto_de_bytes(std::string_view bruto) { return texto_util::decodificar_arquivo_texto(bruto); }

Leitura ler_bytes(std::string_view bruto, std::string_view origem, bool so_coluna_mac) {
  return ler_conteudo(texto_de_bytes(bruto), std::string(origem),
                      so_coluna_mac ? Exigencia::coluna_mac : Exigencia::qualquer_coluna);
}

}  // namespace detalhe

}  // namespace oskel::importer
