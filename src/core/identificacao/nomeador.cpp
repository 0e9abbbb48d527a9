#include "core/identificacao/nomeador.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <utility>

#include "core/base/regex.hpp"
#include "core/identificacao/fingerprint/tecnicas.hpp"
#include "core/base/texto.hpp"

namespace oskel::nomeador {

namespace {

using std::string_view;
namespace tu = texto_util;

constexpr std::array<string_view, 37> NOMES_INUTEIS = {
    "câmera",    "ip camera", "pc",        "dvr",       "esp",         "nvr",      "host",     "http",
    "ipad",      "rtsp",      "user",      "wifi",      "admin",       "dahua",    "ipcam",    "onvif",
    "smart",     "camera",    "device",    "iphone",    "module",      "router",   "server",   "webcam",
    "android",   "default",   "gateway",   "network",   "unknown",     "computer", "ipcamera", "wireless",
    "espressif", "hikvision", "intelbras", "localhost", "desconhecido"};

// Generic names: MAC fragments and serials, numbered cameras and modules, addresses.
constexpr std::array<string_view, 7> PADROES_GENERICOS = {
    R"(^[0-9a-f]{6,12}$)",    R"(^ipc[-_]?\d*$)", R"(^cam(era)?[-_]?\d{0,2}$)",   R"(^device[-_]?\d*$)",
    R"(^esp[-_]?[0-9a-f]*$)", R"(^android[-_])",  R"(^\d{1,3}([-_.]\d{1,3}){3}$)"};

const std::vector<regex::Padrao>& genericos_compilados() {
  static const std::vector<regex::Padrao> p = [] {
    std::vector<regex::Padrao> r;
    for (auto padrao : PADROES_GENERICOS) r.emplace_back(padrao, /*ignorar_caixa=*/false);
    return r;
  }();
  return p;
}

bool minuscula(char c) { return c >= 'a' && c <= 'z'; }
bool maiuscula(char c) { return c >= 'A' && c <= 'Z'; }

std::string aparar_pontuacao(string_view s) {
  constexpr string_view bordas = " -_.";
  auto a = s.find_first_not_of(bordas);
  if (a == string_view::npos) return {};
  auto b = s.find_last_not_of(bordas);
  return std::string(s.substr(a, b - a + 1));
}

std::string forma_chave(string_view nome) { return aparar_pontuacao(tu::minusculas_utf8(nome)); }

std::string sem_sufixo_local(std::string s) {
  for (string_view sufixo : {".localdomain", ".local", ".lan", ".home"}) {
    if (s.size() >= sufixo.size() && tu::minusculas(s.substr(s.size() - sufixo.size())) == sufixo) {
      s.resize(s.size() - sufixo.size());
      break;
    }
  }
  return s;
}

// "CameraPortaria" -> "Camera Portaria": only for one long glued word.
std::string separar_palavras_coladas(std::string s) {
  if (s.find_first_of(" -") != std::string::npos || tu::tamanho_utf8(s) < 10) return s;
  bool colado = false;
  for (std::size_t i = 0; i + 3 < s.size() && !colado; ++i)
    colado = minuscula(s[i]) && minuscula(s[i + 1]) && minuscula(s[i + 2]) && maiuscula(s[i + 3]);
  if (!colado) return s;
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && minuscula(s[i - 1]) && maiuscula(s[i])) r.push_back(' ');
    r.push_back(s[i]);
  }
  return r;
}

std::string so_hex_maiusculo(string_view s) {
  std::string r;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c))) r.push_back(c);
  return tu::maiusculas(r);
}

// The origin label of a technique beyond the rules; empty for a rules' value.
std::string origem_da_tecnica(const Dispositivo& d, std::string_view campo) {
  auto o = d.find("origem_ident");
  if (o == d.end() || !o->is_object()) return {};
  const auto tecnica = texto(*o, campo);
  if (tecnica.empty()) return {};
  if (tu::comeca_com(tecnica, "mdns")) return std::string(ORIGEM_MDNS);
  if (tecnica == fingerprint::TECNICA_SSDP_MULTICAST) return std::string(ORIGEM_UPNP);
  if (tecnica == fingerprint::TECNICA_SADP || tecnica == fingerprint::TECNICA_DHDISCOVER)
    return std::string(ORIGEM_FABRICANTE);
  if (tecnica == fingerprint::TECNICA_CANAL) return std::string(ORIGEM_CANAL);
  return std::string(ORIGEM_LOGIN);
}

std::string origem_do_nome(const Dispositivo& d) {
  if (auto o = origem_da_tecnica(d, "nome"); !o.empty()) return o;
  if (flag(d, "onvif")) return std::string(ORIGEM_ONVIF);
  if (!lista_texto(d, "servicos_mdns").empty()) return std::string(ORIGEM_MDNS);
  if (inteiro(d, "porta_web") && !texto(d, "title").empty()) return std::string(ORIGEM_WEB);
  return std::string(ORIGEM_NETBIOS);
}

}  // namespace

namespace detalhe {

std::string limpar(string_view bruto) {
  // Any white space, a no-break space from a web page or an escaped scope included.
  static const regex::Padrao bordas(R"(^\s+|\s+$)"), espacos(R"(\s+)");
  auto s = sem_sufixo_local(bordas.substituir(bruto, ""));
  s = tu::substituir_todos(tu::substituir_todos(s, "_", " "), "%20", " ");
  s = separar_palavras_coladas(espacos.substituir(s, " "));
  return aparar_pontuacao(s);
}

bool util(string_view limpo, string_view ip, string_view mac) {
  auto nome = tu::aparar(limpo);
  auto tamanho = tu::tamanho_utf8(nome);
  if (tamanho < 3 || tamanho > 48) return false;
  auto chave = forma_chave(nome);
  if (std::find(NOMES_INUTEIS.begin(), NOMES_INUTEIS.end(), chave) != NOMES_INUTEIS.end()) return false;
  if (!ip.empty()) {
    auto pontuado = nome;
    std::replace(pontuado.begin(), pontuado.end(), '-', '.');
    std::replace(pontuado.begin(), pontuado.end(), '_', '.');
    if (pontuado == ip) return false;
  }
  if (!mac.empty() && so_hex_maiusculo(nome) == so_hex_maiusculo(mac)) return false;
  for (const auto& padrao : genericos_compilados())
    if (padrao.encontra(chave)) return false;
  return std::any_of(nome.begin(), nome.end(), [](char c) { return minuscula(c) || maiuscula(c); });
}

}  // namespace detalhe

Sugestao sugerir(const Dispositivo& d) {
  if (flag(d, "este_computador")) return {std::string(NOME_ESTE_COMPUTADOR), std::string(ORIGEM_ESTE_COMPUTADOR)};
  auto ip = texto(d, "ip");
  auto mac = texto(d, "mac");
  // The names found beyond the rules come after the rules' own sources: the title a recorder
  // gives the camera, then the name the unit announces.
  std::pair<std::string, std::string> candidatos[] = {
      {texto(d, "nome"), origem_do_nome(d)},
      {texto(d, "fabricante_fp"), std::string(ORIGEM_ONVIF)},
      {texto(d, "nome_canal"), std::string(ORIGEM_CANAL)},
      {texto(d, "nome_anunciado"), origem_da_tecnica(d, "nome_anunciado")},
  };
  for (const auto& [bruto, origem] : candidatos) {
    if (bruto.empty()) continue;
    auto limpo = detalhe::limpar(bruto);
    if (detalhe::util(limpo, ip, mac)) return {limpo, origem};
  }

  auto tipo = tu::aparar(texto(d, "tipo"));
  auto modelo = tu::aparar(texto(d, "modelo"));
  if (!tipo.empty() && !modelo.empty()) return {tipo + " - " + modelo, std::string(ORIGEM_MODELO)};
  if (!modelo.empty()) return {modelo, std::string(ORIGEM_MODELO)};
  if (!tipo.empty() && !ip.empty()) {
    auto ponto = ip.rfind('.');
    auto octeto = ponto == std::string::npos ? ip : ip.substr(ponto + 1);
    return {tipo + " " + octeto, std::string(ORIGEM_TIPO)};
  }
  return {};
}

namespace {

// Every record it names, with its suggestion, to `cada`. One MAC answering at two addresses
// (a router's two legs) is one device: every record of it gets the name of its first.
template <class Cada>
void nomear(std::vector<Dispositivo>& dispositivos, bool sobrescrever, Cada cada) {
  std::unordered_map<std::string, Sugestao> por_mac;
  if (!sobrescrever)
    for (const auto& d : dispositivos)
      if (d.is_object() && flag(d, "apelido_automatico") && !texto(d, "apelido").empty() && !texto(d, "mac").empty())
        por_mac.emplace(tu::maiusculas(texto(d, "mac")), Sugestao{texto(d, "apelido"), texto(d, "apelido_origem")});
  for (auto& d : dispositivos) {
    if (!d.is_object()) continue;
    auto atual = texto(d, "apelido");
    if (!atual.empty() && !sobrescrever) continue;
    const auto mac = tu::maiusculas(texto(d, "mac"));
    auto ja = mac.empty() ? por_mac.end() : por_mac.find(mac);
    auto s = ja != por_mac.end() ? ja->second : sugerir(d);
    if (s.nome.empty() || s.nome == atual) continue;
    d["apelido"] = s.nome;
    d["apelido_automatico"] = true;
    d["apelido_origem"] = s.origem;
    if (!mac.empty()) por_mac.emplace(mac, s);
    cada(d, s);
  }
}

}  // namespace

std::vector<Dispositivo> aplicar(std::vector<Dispositivo>& dispositivos, bool sobrescrever) {
  std::vector<Dispositivo> alterados;
  nomear(dispositivos, sobrescrever, [&](const Dispositivo& d, const Sugestao& s) {
    alterados.push_back({{"ip", texto(d, "ip")}, {"apelido", s.nome}, {"apelido_origem", s.origem}});
  });
  return alterados;
}

void Contagem::contar(std::string_view origem) {
  ++total;
  auto it = std::find_if(por_origem.begin(), por_origem.end(), [&](const auto& c) { return c.first == origem; });
  if (it == por_origem.end())
    por_origem.emplace_back(origem, 1);
  else
    ++it->second;
}

Contagem aplicar_contando(std::vector<Dispositivo>& dispositivos, bool sobrescrever) {
  Contagem c;
  nomear(dispositivos, sobrescrever, [&](const Dispositivo&, const Sugestao& s) { c.contar(s.origem); });
  return c;
}

std::string resumo(const std::vector<Dispositivo>& alterados) {
  Contagem c;
  for (const auto& d : alterados) c.contar(texto(d, "apelido_origem"));
  return resumo(c);
}

std::string resumo(const Contagem& contagem) {
  if (contagem.total == 0) return "Nenhum nome novo encontrado.";
  auto por_origem = contagem.por_origem;
  std::stable_sort(por_origem.begin(), por_origem.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> partes;
  for (const auto& [origem, n] : por_origem) partes.push_back(std::to_string(n) + " por " + origem);
  return std::to_string(contagem.total) + " nome(s) preenchido(s) automaticamente: " + tu::juntar(partes, ", ");
}

}  // namespace oskel::nomeador
