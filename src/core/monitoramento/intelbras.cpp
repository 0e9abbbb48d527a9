#include "core/monitoramento/intelbras.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "core/base/texto.hpp"
#include "core/monitoramento/cliente_http.hpp"

namespace oskel::intelbras {

namespace {

// More than any recorder has: a count beyond it is a broken answer, not a reason to build
// millions of rows.
constexpr long long MAX_CANAIS = 1024;
constexpr std::size_t MAX_TEXTO = 64;

bool so_digitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number as the recorder writes one: optional sign, decimal digits, blanks around.
std::optional<long long> inteiro_texto(std::string_view bruto) {
  std::string s = texto_util::aparar(bruto);
  bool negativo = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negativo = s[0] == '-';
    s.erase(0, 1);
  }
  if (!so_digitos(s) || s.size() > 18) return std::nullopt;
  long long v = std::stoll(s);
  return negativo ? -v : v;
}

std::string valor(const std::map<std::string, std::string>& m, const std::string& chave) {
  auto it = m.find(chave);
  return it == m.end() ? std::string() : it->second;
}

// A text the recorder sent, cleaned as a scanned text is before it reaches the status
// document, the log and the terminal.
std::string limpo(const std::map<std::string, std::string>& m, const std::string& chave) {
  return texto_util::limpar_texto(valor(m, chave), MAX_TEXTO);
}

std::string nome_canal(const std::map<long long, std::string>& titulos, long long indice) {
  auto it = titulos.find(indice);
  if (it != titulos.end() && !it->second.empty()) return it->second;
  return "Canal " + std::to_string(indice + 1);
}

int porta_de(const Json& porta, bool https) {
  const int padrao = https ? 443 : 80;
  std::optional<long long> v;
  if (porta.is_null()) return padrao;
  if (porta.is_number_integer()) {
    v = porta.get<long long>();
  } else if (porta.is_number_float()) {
    double d = porta.get<double>();
    if (std::isfinite(d) && std::floor(d) == d) v = static_cast<long long>(d);
  } else if (porta.is_string()) {
    auto s = texto_util::aparar(porta.get<std::string>());
    if (s.empty()) return padrao;
    v = inteiro_texto(s);
  }
  if (!v) throw std::invalid_argument("porta do gravador inválida: " + porta.dump());
  if (*v == 0) return padrao;
  if (*v < 1 || *v > 65535) throw std::invalid_argument("porta do gravador fora da faixa: " + std::to_string(*v));
  return static_cast<int>(*v);
}

}  // namespace

std::string erro_nao_suportado(long codigo) {
  return "recurso não suportado por este modelo (HTTP " + std::to_string(codigo) + ")";
}

std::string erro_sem_resposta(std::string_view motivo) { return "sem resposta do gravador (" + std::string(motivo) + ")"; }

std::string erro_basic(std::string_view motivo) { return std::string(INICIO_ERRO_BASIC) + std::string(motivo); }

GravadorIntelbras::GravadorIntelbras(std::string ip, std::string usuario, std::string senha, const Json& porta,
                                     bool https, double timeout)
    : ip_(std::move(ip)),
      usuario_(std::move(usuario)),
      senha_(std::move(senha)),
      porta_(porta_de(porta, https)),
      https_(https),
      timeout_(timeout > 0 ? timeout : TIMEOUT_PADRAO) {
  const int padrao = https_ ? 443 : 80;
  base_ = std::string(https_ ? "https://" : "http://") + ip_;
  if (porta_ != padrao) base_ += ":" + std::to_string(porta_);
}

std::string GravadorIntelbras::pedir(std::string_view caminho) {
  cliente_http::Pedido p;
  p.url = base_ + std::string(caminho);
  p.user_agent = std::string(USER_AGENT);
  p.timeout = timeout_;
  p.usuario = usuario_;
  p.senha = senha_;
  p.verificar_tls = false;
  p.sem_proxy = true;
  p.interromper = interromper_;
  p.basic_em_claro_para_mac = mac_basic_;
  auto r = cliente_http::executar(p);
  if (!r.respondeu) throw ErroGravador(erro_sem_resposta(r.motivo));
  if (r.status == 401 && r.basic_recusado) throw ErroGravador(erro_basic(r.por_que_sem_basic));
  if (r.status == 401) throw ErroGravador(std::string(ERRO_401));
  if (r.status == 400 || r.status == 404 || r.status == 501) throw ErroGravador(erro_nao_suportado(r.status));
  if (r.status >= 400) throw ErroGravador("HTTP " + std::to_string(r.status));
  return texto_util::utf8_valido(r.corpo);
}

std::map<std::string, std::string> GravadorIntelbras::pedir_opcional(std::string_view caminho) {
  std::string corpo;
  try {
    corpo = pedir(caminho);
  } catch (const ErroGravador& e) {
    std::string_view t = e.what();
    // Wrong credentials, a password held back and a recorder that is not there are never hidden.
    if (texto_util::contem(t, "401") || texto_util::contem(t, "sem resposta") ||
        texto_util::comeca_com(t, INICIO_ERRO_BASIC))
      throw;
    return {};
  }
  return detalhe::resposta_opcional(corpo);
}

Json GravadorIntelbras::info() {
  auto sistema = detalhe::kv(pedir(caminhos::INFO_SISTEMA));
  std::optional<std::string> tipo;
  if (valor(sistema, "deviceType").empty()) tipo = limpo(pedir_opcional(caminhos::TIPO), "type");
  const std::string modelo = texto_util::limpar_texto(detalhe::modelo_do_sistema(sistema, tipo), MAX_TEXTO);
  Json r = Json::object();
  r["modelo"] = modelo;
  r["serial"] = limpo(sistema, "serialNumber");
  r["hardware"] = limpo(sistema, "hardwareVersion");
  return r;
}

std::vector<Json> GravadorIntelbras::canais() {
  return detalhe::canais_de([this](std::string_view caminho) { return pedir_opcional(caminho); });
}

std::vector<Json> detalhe::canais_de(const LeitorOpcional& pedir_opcional) {
  std::map<long long, std::string> titulos;
  for (const auto& [n, campos] : detalhe::indices(pedir_opcional(caminhos::TITULOS), "table.ChannelTitle"))
    titulos[n] = limpo(campos, "Name");

  std::vector<Json> linhas;
  auto estados = detalhe::indices(pedir_opcional(caminhos::ESTADOS), "states");
  if (!estados.empty()) {
    std::map<long long, std::map<std::string, std::string>> cameras;
    for (const auto& [n, campos] : detalhe::indices(pedir_opcional(caminhos::CAMERAS), "camera")) {
      auto it = campos.find("Channel");
      auto canal = it == campos.end() ? std::optional<long long>(-1) : inteiro_texto(it->second);
      if (canal) cameras[*canal] = campos;
    }
    for (const auto& [n, campos] : estados) {
      auto it = campos.find("channel");
      auto canal = it == campos.end() ? std::optional<long long>(-1) : inteiro_texto(it->second);
      // Without a channel number (or a negative one) the state belongs to no channel.
      if (!canal || *canal < 0 || *canal >= MAX_CANAIS) continue;
      const std::string estado_recebido = limpo(campos, "connectionState");
      const std::string estado = texto_util::minusculas(estado_recebido);
      if (estado.empty() || estado == "empty") continue;
      auto cam = cameras.find(*canal);
      if (cam != cameras.end() && texto_util::minusculas(valor(cam->second, "Enable")) == "false") continue;
      Json l = Json::object();
      l["canal"] = *canal + 1;
      l["nome"] = nome_canal(titulos, *canal);
      l["online"] = estado == "connected" ? Json(true) : estado == "unconnected" ? Json(false) : Json(nullptr);
      l["ip"] = cam != cameras.end() ? limpo(cam->second, "DeviceInfo.Address") : std::string();
      l["origem"] = "NVR (" + estado_recebido + ")";
      linhas.push_back(std::move(l));
    }
    if (!linhas.empty()) {
      std::stable_sort(linhas.begin(), linhas.end(),
                       [](const Json& a, const Json& b) { return a["canal"].get<long long>() < b["canal"].get<long long>(); });
      return linhas;
    }
  }

  long long total = 0;
  for (auto [caminho, chave] : {std::pair{caminhos::ENTRADAS_REMOTAS, "table.MaxRemoteInputChannels"},
                                std::pair{caminhos::ENTRADAS_VIDEO, "result"}}) {
    auto v = texto_util::aparar(valor(pedir_opcional(caminho), chave));
    if (so_digitos(v)) {
      // Leading zeros and absurd lengths alike: what matters is whether it is above 0.
      auto n = v.size() > 9 ? MAX_CANAIS : std::stoll(v);
      if (n > 0) {
        total = n;
        break;
      }
    }
  }
  if (total == 0) total = static_cast<long long>(titulos.size());
  if (total == 0) throw ErroGravador(std::string(ERRO_SEM_CANAIS));
  total = std::min(total, MAX_CANAIS);

  std::set<long long> sem_video;
  for (const auto& [k, v] : pedir_opcional(caminhos::PERDA_VIDEO)) {
    auto t = texto_util::aparar(v);
    if (texto_util::comeca_com(k, "channels[") && so_digitos(t) && t.size() <= 9) sem_video.insert(std::stoll(t));
  }
  for (long long i = 0; i < total; ++i) {
    Json l = Json::object();
    l["canal"] = i + 1;
    l["nome"] = nome_canal(titulos, i);
    l["online"] = !sem_video.count(i);
    l["ip"] = "";
    l["origem"] = "perda de vídeo";
    linhas.push_back(std::move(l));
  }
  return linhas;
}

bool eh_intelbras_ou_dahua(const Dispositivo& d) {
  std::vector<std::string> partes;
  for (auto campo : {"fabricante", "fabricante_fp", "modelo", "modelo_manual", "tipo", "nome"})
    partes.push_back(texto(d, campo));
  const std::string tudo = texto_util::minusculas_utf8(texto_util::juntar(partes, " "));
  for (auto marca : {"intelbras", "dahua", "mhdx", "nvd", "invd", "imhdx", "vip "})
    if (texto_util::contem(tudo, marca)) return true;
  return false;
}

namespace detalhe {

std::string modelo_do_sistema(const std::map<std::string, std::string>& sistema, const std::optional<std::string>& tipo) {
  // Some firmwares put a number (a product family code) in deviceType; the model is then the
  // update serial, which names the product the firmware is built for.
  const auto tipo_sistema = valor(sistema, "deviceType");
  const auto serie = valor(sistema, "updateSerial");
  const auto util = [](const std::string& v) { return !v.empty() && !so_digitos(v); };
  if (util(tipo_sistema)) return tipo_sistema;
  if (tipo_sistema.empty() && tipo && util(texto_util::aparar(*tipo))) return texto_util::aparar(*tipo);
  if (!tipo_sistema.empty() || tipo) return util(serie) ? serie : std::string();
  return {};
}

std::map<std::string, std::string> resposta_opcional(std::string_view corpo) {
  if (texto_util::comeca_com(texto_util::minusculas(texto_util::aparar(corpo)), "error")) return {};
  return kv(corpo);
}

std::map<std::string, std::string> kv(std::string_view texto) {
  std::map<std::string, std::string> r;
  std::size_t inicio = 0;
  while (inicio <= texto.size()) {
    auto fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view linha = texto.substr(inicio, fim - inicio);
    auto igual = linha.find('=');
    if (igual != std::string_view::npos)
      r[texto_util::aparar(linha.substr(0, igual))] = texto_util::aparar(linha.substr(igual + 1));
    inicio = fim + 1;
  }
  return r;
}

std::map<long long, std::map<std::string, std::string>> indices(const std::map<std::string, std::string>& chaves,
                                                                std::string_view prefixo) {
  std::map<long long, std::map<std::string, std::string>> r;
  for (const auto& [chave, v] : chaves) {
    std::string_view k = chave;
    if (!texto_util::comeca_com(k, prefixo) || k.size() <= prefixo.size() || k[prefixo.size()] != '[') continue;
    auto fecha = k.find(']', prefixo.size() + 1);
    if (fecha == std::string_view::npos) continue;
    std::string_view numero = k.substr(prefixo.size() + 1, fecha - prefixo.size() - 1);
    if (!so_digitos(numero) || numero.size() > 18) continue;
    if (k.size() < fecha + 3 || k[fecha + 1] != '.') continue;
    r[std::stoll(std::string(numero))][std::string(k.substr(fecha + 2))] = v;
  }
  return r;
}

}  // namespace detalhe

}  // namespace oskel::intelbras
