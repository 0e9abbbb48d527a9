#include "core/identificacao/evidencias.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/base/ipv4.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/codigo_produto.hpp"
#include "core/identificacao/fingerprint/tecnicas.hpp"
#include "core/identificacao/models_db.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::evidencias {

namespace {

using std::string;
using std::string_view;
namespace tu = texto_util;
namespace tipos = classifier;

constexpr string_view TECNICA_REGRAS = "regras";
// A model a rule knows, as the rules read it; then a value of a model field that a rule knows.
constexpr int FORCA_CONFIRMADA = 100, FORCA_REGRA_CONHECE = 95, FORCA_MAXIMA = 99;
constexpr int BONUS_CODIGO = 15, BONUS_ACORDO = 10;
// Below this the classifier's type is weak; and how little the other clues need.
constexpr int CONFIANCA_FIRME = 75, PONTOS_MINIMOS = 15;

struct Evidencia {
  string tecnica, campo, valor;
};

std::vector<Evidencia> evidencias_de(const Dispositivo& d) {
  std::vector<Evidencia> r;
  auto it = d.find("evidencias");
  if (it == d.end() || !it->is_array()) return r;
  for (const auto& e : *it)
    if (e.is_object()) r.push_back({texto(e, "tecnica"), texto(e, "campo"), texto(e, "valor")});
  return r;
}

string origem(const Dispositivo& d, const char* campo) {
  auto it = d.find("origem_ident");
  return it != d.end() && it->is_object() ? texto(*it, campo) : string();
}

bool de_login(string_view t) {
  return t == fingerprint::TECNICA_CGI || t == fingerprint::TECNICA_ISAPI || t == fingerprint::TECNICA_VAPIX;
}
bool de_fabricante(string_view t) { return t == fingerprint::TECNICA_SADP || t == fingerprint::TECNICA_DHDISCOVER; }

// What a field that holds a model is worth, by where it came from; -1 for other fields.
int base_estruturada(const Evidencia& e) {
  if (e.campo == "modelo") return de_login(e.tecnica) || de_fabricante(e.tecnica) ? 85 : 70;
  if (e.campo == "ModelName") return 85;  // HNAP
  if (e.campo == "modelName" || e.campo == "hardware") return 70;
  if (e.campo == "modelNumber") return 60;
  if (e.tecnica == fingerprint::TECNICA_MDNS_TXT) return 75;
  return -1;
}

// What a code found in a free text is worth, by the text; -1 where no model is looked for
// (an SSH greeting names its software, a USN its UUID).
int base_texto(const Evidencia& e) {
  if (e.campo == "title" || e.campo == "realm") return 65;
  if (e.campo == "saudacao") return e.tecnica == fingerprint::TECNICA_SSH ? -1 : 60;
  if (e.campo == "server") return e.tecnica == fingerprint::TECNICA_RTSP ? 40 : 60;
  if (e.campo == "friendlyName" || e.campo == "DeviceName" || e.campo == "ProdFullName") return 55;
  if (e.campo == "modelDescription" || e.campo == "ModelDescription") return 45;
  return -1;
}

detalhe::Candidato estruturado(const string& valor, const string& tecnica, int base) {
  if (!codigo_produto::eh_modelo(valor)) return {valor, tecnica, 0};
  if (!models_db::identificar_modelo(valor).vazio()) return {valor, tecnica, FORCA_REGRA_CONHECE};
  return {valor, tecnica, std::min(FORCA_MAXIMA, base + (codigo_produto::extrair(valor).empty() ? 0 : BONUS_CODIGO))};
}

struct Grupo {
  string chave;
  std::vector<detalhe::Candidato> membros;
  int forca = 0;

  // The member that speaks for the group: the strongest, a technique's over the rules' own
  // at equal strength, the first found among equals.
  const detalhe::Candidato& voz() const {
    const detalhe::Candidato* v = &membros.front();
    for (const auto& m : membros)
      if (m.forca > v->forca || (m.forca == v->forca && v->tecnica == TECNICA_REGRAS && m.tecnica != TECNICA_REGRAS))
        v = &m;
    return *v;
  }
};

std::vector<Grupo> agrupar(const std::vector<detalhe::Candidato>& candidatos) {
  std::vector<Grupo> grupos;
  for (const auto& c : candidatos) {
    auto chave = codigo_produto::chave(c.valor);
    if (chave.empty()) continue;
    auto it = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) { return g.chave == chave; });
    if (it == grupos.end())
      grupos.push_back({chave, {c}, 0});
    else
      it->membros.push_back(c);
  }
  // A fuller name of the same product ("HP LaserJet MFP M428fdw" beside "M428fdw") is one model.
  for (std::size_t i = 0; i < grupos.size(); ++i)
    for (std::size_t j = 0; j < grupos.size(); ++j) {
      if (i == j || grupos[j].membros.empty() || grupos[i].membros.empty()) continue;
      const auto& longa = grupos[i].chave;
      const auto& curta = grupos[j].chave;
      if (curta.size() < 4 || longa.size() <= curta.size() || longa.find(curta) == string::npos) continue;
      if (grupos[i].voz().forca == 0 || grupos[j].voz().forca == 0) continue;
      auto& destino = grupos[i].voz().forca >= grupos[j].voz().forca ? grupos[i] : grupos[j];
      auto& origem_grupo = &destino == &grupos[i] ? grupos[j] : grupos[i];
      destino.membros.insert(destino.membros.end(), origem_grupo.membros.begin(), origem_grupo.membros.end());
      origem_grupo.membros.clear();
    }
  std::erase_if(grupos, [](const Grupo& g) { return g.membros.empty(); });
  for (auto& g : grupos) {
    std::set<string> tecnicas;
    for (const auto& m : g.membros)
      if (m.forca > 0) tecnicas.insert(m.tecnica);
    const int voz = g.voz().forca;
    g.forca = voz == 0 ? 0
              : voz >= FORCA_CONFIRMADA
                  ? voz
                  : std::min(FORCA_MAXIMA, voz + BONUS_ACORDO * static_cast<int>(tecnicas.size() > 0 ? tecnicas.size() - 1 : 0));
  }
  std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.forca > b.forca; });
  return grupos;
}

void marcar_origem(Dispositivo& d, const char* campo, const string& tecnica) {
  if (!d.contains("origem_ident") || !d["origem_ident"].is_object()) d["origem_ident"] = Json::object();
  d["origem_ident"][campo] = tecnica;
}

void apagar_origem(Dispositivo& d, const char* campo) {
  auto it = d.find("origem_ident");
  if (it != d.end() && it->is_object()) it->erase(campo);
}

// ---- kinds -----------------------------------------------------------------------------------

struct Familia {
  const char* padrao;
  string_view tipo;
};

// Product lines by the start of their codes, where the model rules know none.
const std::vector<std::pair<regex::Padrao, string_view>>& familias() {
  static const auto t = [] {
    const Familia lista[] = {
        {R"(^(?:DCS-|WV-|NDC-|NBN-|NDN-|NBE-|NDE-|NUC-|NTC-|FLEXIDOME|DINION|AUTODOME|AXIS\s?[PMQF]\d|[PMQF]\d{4}-|IC-\d|NC\d{3}|TAPO\s?C\d|RLC-|IP\d+M-|UVC|SNC-|SND-|SNO-|SNP-|XNO-|XND-|XNV-|QNO-|QND-|QNV-|PNO-|ANO-|HNO-))",
         tipos::CAMERA},
        {R"(^(?:NVR|DHI-NVR|UNVR|NVD))", tipos::NVR},
        {R"(^(?:XVR|DH-XVR|DHI-XVR|HCVR|MHDX|DVR|HVR|SRD-))", tipos::DVR},
        {R"(^(?:AD\d{3}\b|VTO|VTH|DS-KV|DS-KH|XPE|TVIP))", tipos::INTERFONE},
        {R"(^(?:FRITZ!Box|DIR-|DSL-|DVA-|TL-WR|TL-MR|WR\d{3}|Archer|R\d{4}\b|RAX\d|Nighthawk|hAP\b|RB\d|CCR\d|RT-|GT-|EA\d{4}|WRT\d|ER-\d|USG|UDM|Deco\b))",
         tipos::ROTEADOR},
        {R"(^(?:DAP-|DWL-|EAP\d|UAP|U6-|WAC\d|WAX\d|cAP\b|wAP\b|FRITZ!Repeater|RE\d{3}\b))", tipos::AP},
        {R"(^(?:DGS-|DES-|TL-SG|TL-SF|GS\d{3}|USW|CRS\d))", tipos::SWITCH},
        {R"(^(?:DS\d{3}|RS\d{3,4}|DS-?\d{3,4}\+|DiskStation|TS-\d|TVS-|ReadyNAS|RN\d{3}|DNS-\d|MyCloud))", tipos::NAS},
        {R"(^(?:MFC-|HL-|DCP-|OfficeJet|LaserJet|DeskJet|ENVY\b|PageWide|WF-\d|ET-\d|XP-\d|PIXMA|MF\d{3}|LBP\d|imageCLASS|SCX-|ML-\d|M\d{3}[a-z]{1,3}\b))",
         tipos::IMPRESSORA},
        {R"(^(?:GXP|GRP|GXV|HT\d{3}|SIP-T|VVX|SPA\d))", tipos::VOIP},
        {R"(^(?:DCH-|DSP-W|SP-\d{4}|HS\d{3}\b|KP\d{3}\b|Tapo\s?P\d|Socket\b|Insight\b|Lightswitch))", tipos::IOT},
        {R"(^(?:Chromecast|AppleTV|Apple TV|Fire\s?TV|Roku|SHIELD))", tipos::TV},
    };
    std::vector<std::pair<regex::Padrao, string_view>> r;
    for (const auto& f : lista) r.emplace_back(regex::Padrao(f.padrao), f.tipo);
    return r;
  }();
  return t;
}

// The UPnP device types that say the kind (the name between ":device:" and the version).
constexpr std::pair<string_view, string_view> TIPOS_UPNP[] = {
    {"internetgatewaydevice", tipos::ROTEADOR}, {"wandevice", tipos::ROTEADOR},
    {"wanconnectiondevice", tipos::ROTEADOR},   {"landevice", tipos::ROTEADOR},
    {"wfadevice", tipos::AP},                   {"mediarenderer", tipos::TV},
    {"mediaserver", tipos::NAS},                {"printer", tipos::IMPRESSORA},
    {"digitalsecuritycamera", tipos::CAMERA},   {"networkstoragedevice", tipos::NAS},
    {"zoneplayer", tipos::TV},                  {"dial", tipos::TV},
    {"controllee", tipos::IOT},                 {"insight", tipos::IOT},
    {"lightswitch", tipos::IOT},                {"binarylight", tipos::IOT},
    {"dimmablelight", tipos::IOT},              {"sensor", tipos::IOT}};

struct ServicoTipo {
  string_view servico;
  string_view tipo;
  int pontos;
};
// mDNS services the classifier does not weigh.
constexpr ServicoTipo SERVICOS[] = {
    {"_axis-video", tipos::CAMERA, 50}, {"_rtsp", tipos::CAMERA, 25},     {"_hap", tipos::IOT, 40},
    {"_homekit", tipos::IOT, 40},       {"_hue", tipos::IOT, 50},         {"_matter", tipos::IOT, 40},
    {"_adisk", tipos::NAS, 40},         {"_nfs", tipos::NAS, 30},         {"_amzn-wplay", tipos::TV, 40},
    {"_spotify-connect", tipos::TV, 30}, {"_sonos", tipos::TV, 40},       {"_esphomelib", tipos::AUTOMACAO, 50},
    {"_mqtt", tipos::IOT, 30},          {"_uscan", tipos::IMPRESSORA, 40}, {"_scanner", tipos::IMPRESSORA, 30},
    {"_sip", tipos::VOIP, 40}};

struct PalavrasTipo {
  string_view tipo;
  std::vector<string_view> palavras;
};
// Whole words (any letter case) that say the kind; the first one found in a text counts.
const std::vector<PalavrasTipo>& palavras() {
  static const std::vector<PalavrasTipo> t = {
      {tipos::CAMERA,
       {"network camera", "ip camera", "ip-camera", "ipcamera", "ipcam", "ip cam", "webcam", "camera", "câmera",
        "cam"}},
      {tipos::NVR, {"network video recorder", "nvr", "dnvrs"}},
      {tipos::DVR, {"digital video recorder", "dvr", "xvr", "hvr"}},
      {tipos::INTERFONE, {"doorbell", "video door", "door station", "intercom", "videoporteiro", "interfone"}},
      {tipos::IMPRESSORA, {"printer", "laserjet", "officejet", "deskjet", "mfp", "multifuncional", "impressora"}},
      {tipos::ROTEADOR, {"router", "roteador", "internet gateway", "home gateway", "residential gateway"}},
      {tipos::NAS, {"diskstation", "rackstation", "network storage", "media server", "nas"}},
      {tipos::AP, {"access point", "wireless ap"}},
      {tipos::SWITCH, {"managed switch", "smart switch", "poe switch"}},
      {tipos::IOT,
       {"smart plug", "smartplug", "socket", "insight", "lightswitch", "ipbridge", "hue", "connectedhome",
        "connected home", "smart home", "home hub", "zigbee", "z-wave", "wemo"}},
      {tipos::TV, {"mediarenderer", "media renderer", "smart tv", "android tv", "apple tv", "chromecast"}},
      {tipos::VOIP, {"ip phone", "voip", "sip phone"}},
      {tipos::ALARME, {"alarm panel", "central de alarme"}},
  };
  return t;
}

const std::vector<std::pair<regex::Padrao, const PalavrasTipo*>>& padroes_de_palavras() {
  static const auto t = [] {
    std::vector<std::pair<regex::Padrao, const PalavrasTipo*>> r;
    for (const auto& linha : palavras()) {
      std::vector<string> escapadas;
      for (auto p : linha.palavras) {
        string e;
        for (char c : p) {
          if (c == '-' || c == '.' || c == '+') e.push_back('\\');
          e.push_back(c);
        }
        escapadas.push_back(e);
      }
      r.emplace_back(regex::Padrao("(?<![\\p{L}\\d])(" + tu::juntar(escapadas, "|") + ")(?![\\p{L}\\d])"), &linha);
    }
    return r;
  }();
  return t;
}

// Makers of security cameras and recorders, as a device's own answers name them.
constexpr string_view FABRICANTES_CFTV[] = {"hikvision", "dahua",     "cellvision", "hanwha",   "samsung techwin",
                                            "vivotek",   "foscam",    "amcrest",    "reolink",  "uniview",
                                            "intelbras", "mobotix",   "geovision",  "avigilon", "milesight",
                                            "ezviz",     "imou",      "axis"};

// "IPCamDesc" is read as its words too ("IP Cam Desc"): paths and identifiers glue them.
string com_palavras_separadas(const string& s) {
  string r = s + " ";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (i > 0 && std::isupper(c) && (std::islower(static_cast<unsigned char>(s[i - 1])) ||
                                     (i + 1 < s.size() && std::islower(static_cast<unsigned char>(s[i + 1])) &&
                                      std::isupper(static_cast<unsigned char>(s[i - 1])))))
      r.push_back(' ');
    r.push_back(static_cast<char>(c));
  }
  return r;
}

struct Fonte {
  string texto;
  string nome;  // how the reason names it
  int pontos;
};

std::vector<Fonte> fontes_de_palavras(const Dispositivo& d, const std::vector<Evidencia>& ev) {
  std::vector<Fonte> r = {{texto(d, "title"), "título", 40},
                          {texto(d, "realm"), "realm", 40},
                          {texto(d, "server"), "Server", 30},
                          {texto(d, "extra"), "saudação", 30}};
  for (const auto& e : ev) {
    if (e.tecnica == fingerprint::TECNICA_HNAP && e.campo != "ModelName" && e.campo != "VendorName")
      r.push_back({e.valor, "HNAP", 40});
    else if (e.tecnica == fingerprint::TECNICA_VAPIX && e.campo != "modelo")
      r.push_back({e.valor, "VAPIX", 40});
    else if (e.campo == "friendlyName" || e.campo == "modelDescription")
      r.push_back({e.valor, "UPnP", 30});
    else if (e.campo == "location" || e.campo == "usn")
      r.push_back({com_palavras_separadas(e.valor), "SSDP", 30});
    else if (e.campo == "server" && e.tecnica != fingerprint::TECNICA_RTSP)
      r.push_back({e.valor, "Server", 30});
  }
  return r;
}

void somar(std::vector<detalhe::Pista>& pistas, string_view tipo, int pontos, string motivo) {
  pistas.push_back({string(tipo), pontos, std::move(motivo)});
}

string tipo_deste_sistema() {
#ifdef _WIN32
  return string(tipos::PC_WIN);
#elif defined(__APPLE__)
  return string(tipos::APPLE);
#else
  return string(tipos::PC_LINUX);
#endif
}

int pontos_de(const std::vector<std::pair<string, int>>& pontos, string_view tipo) {
  for (const auto& [t, n] : pontos)
    if (t == tipo) return n;
  return 0;
}

}  // namespace

namespace detalhe {

std::vector<Candidato> candidatos_modelo(const Dispositivo& d) {
  std::vector<Candidato> r;
  const auto modelo = tu::aparar(texto(d, "modelo"));
  const auto tecnica = origem(d, "modelo");
  if (!modelo.empty()) {
    if (tecnica.empty()) {
      // The rules' own value: a model a rule knows stays whatever else is said.
      if (!models_db::identificar_modelo(modelo).vazio() && codigo_produto::eh_modelo(modelo))
        r.push_back({modelo, string(TECNICA_REGRAS), FORCA_CONFIRMADA});
      else
        r.push_back(estruturado(modelo, string(TECNICA_REGRAS), 75));
    } else {
      r.push_back(estruturado(modelo, tecnica, de_login(tecnica) || de_fabricante(tecnica) ? 85 : 70));
    }
  }
  for (const auto& e : evidencias_de(d)) {
    if (e.valor.empty()) continue;
    if (int base = base_estruturada(e); base >= 0) {
      r.push_back(estruturado(e.valor, e.tecnica, base));
    } else if (int base_t = base_texto(e); base_t >= 0) {
      auto codigo = codigo_produto::extrair(e.valor);
      if (!codigo.empty()) r.push_back({codigo, e.tecnica, base_t});
    }
  }
  return r;
}

string tipo_da_familia(const string& modelo) {
  // The code itself, or a word of it: "HP LaserJet MFP M428fdw" is a LaserJet.
  std::vector<string> partes = {tu::aparar(modelo)};
  for (const auto& p : tu::dividir(modelo, ' '))
    if (!p.empty()) partes.push_back(p);
  for (const auto& p : partes)
    for (const auto& [padrao, tipo] : familias())
      if (padrao.encontra(p)) return string(tipo);
  return {};
}

std::vector<Pista> pistas_de_tipo(const Dispositivo& d) {
  std::vector<Pista> melhor;
  const auto ev = evidencias_de(d);

  const auto modelo = tu::aparar(texto(d, "modelo"));
  if (auto t = tipo_da_familia(modelo); !t.empty()) somar(melhor, t, 60, "Família do modelo " + modelo + " → " + t);

  for (const auto& e : ev) {
    if (e.campo != "deviceType" && e.campo != "st" && e.campo != "usn") continue;
    auto baixo = tu::minusculas(e.valor);
    auto pos = baixo.find(":device:");
    if (pos == string::npos) continue;
    auto nome = baixo.substr(pos + 8, baixo.find(':', pos + 8) - pos - 8);
    for (auto [upnp, tipo] : TIPOS_UPNP)
      if (nome == upnp) {
        const auto original = e.valor.substr(pos + 8, nome.size());
        somar(melhor, tipo, 50, "UPnP: " + original + " → " + string(tipo));
      }
  }

  const auto servicos = lista_texto(d, "servicos_mdns");
  for (const auto& s : servicos)
    for (const auto& linha : SERVICOS)
      if (tu::comeca_com(tu::minusculas(s), linha.servico) &&
          (s.size() == linha.servico.size() || s[linha.servico.size()] == '.'))
        somar(melhor, linha.tipo, linha.pontos, "mDNS: " + string(linha.servico) + " → " + string(linha.tipo));

  for (const auto& f : fontes_de_palavras(d, ev)) {
    if (f.texto.empty()) continue;
    for (const auto& [padrao, linha] : padroes_de_palavras())
      if (auto m = padrao.buscar(f.texto))
        somar(melhor, linha->tipo, f.pontos, "Sinal '" + tu::minusculas_utf8(m->grupos[1]) + "' em " + f.nome);
  }

  std::vector<string> falados = {texto(d, "server"), texto(d, "realm"), texto(d, "title"), texto(d, "fabricante_fp")};
  for (const auto& e : ev)
    if (e.campo == "manufacturer" || e.campo == "VendorName" || e.campo == "server") falados.push_back(e.valor);
  const auto tudo = tu::minusculas_utf8(tu::juntar(falados, " "));
  for (auto f : FABRICANTES_CFTV)
    if (tu::contem(tudo, f)) {
      string nome(f);
      nome[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(nome[0])));
      somar(melhor, tipos::CAMERA, 20, "Fabricante de CFTV nas respostas: " + nome);
      break;
    }

  // One reason each; the same reason from two texts once.
  std::vector<Pista> r;
  for (auto& p : melhor)
    if (std::none_of(r.begin(), r.end(), [&](const Pista& x) { return x.motivo == p.motivo; })) r.push_back(std::move(p));
  std::stable_sort(r.begin(), r.end(), [](const Pista& a, const Pista& b) { return a.pontos > b.pontos; });
  return r;
}

}  // namespace detalhe

std::string nome_da_tecnica(std::string_view t) {
  namespace f = fingerprint;
  static const std::pair<string_view, string_view> NOMES[] = {
      {TECNICA_REGRAS, "regras de identificação"}, {f::TECNICA_HTTP_TITULO, "título da página"},
      {f::TECNICA_HTTP_SERVER, "cabeçalho Server"},  {f::TECNICA_HTTP_REALM, "realm da autenticação"},
      {f::TECNICA_FTP, "saudação FTP"},              {f::TECNICA_TELNET, "saudação Telnet"},
      {f::TECNICA_SSH, "saudação SSH"},              {f::TECNICA_RTSP, "servidor RTSP"},
      {f::TECNICA_SSDP, "resposta SSDP"},            {f::TECNICA_UPNP, "descrição UPnP"},
      {f::TECNICA_SSDP_MULTICAST, "descrição UPnP (busca SSDP)"}, {f::TECNICA_ONVIF, "ONVIF"},
      {f::TECNICA_HNAP, "HNAP"},                     {f::TECNICA_MDNS_TXT, "mDNS (TXT)"},
      {f::TECNICA_MDNS_INSTANCIA, "mDNS (instância)"}, {f::TECNICA_SADP, "SADP (Hikvision)"},
      {f::TECNICA_DHDISCOVER, "DHDiscover (Dahua/Intelbras)"}, {f::TECNICA_CGI, "login (CGI)"},
      {f::TECNICA_ISAPI, "login (ISAPI)"},           {f::TECNICA_VAPIX, "login (VAPIX)"},
      {f::TECNICA_CANAL, "canal do gravador"}};
  for (auto [codigo, nome] : NOMES)
    if (codigo == t) return string(nome);
  return string(t);
}

std::string texto_da_escolha(const Dispositivo& d) {
  std::vector<string> linhas;
  if (auto t = origem(d, "modelo"); !t.empty() && !texto(d, "modelo").empty())
    linhas.push_back("Modelo lido em: " + nome_da_tecnica(t));
  if (auto v = texto(d, "modelo_alternativo"); !v.empty()) {
    auto t = origem(d, "modelo_alternativo");
    linhas.push_back("Outra leitura do modelo: " + v + (t.empty() ? string() : " (" + nome_da_tecnica(t) + ")"));
  }
  return tu::juntar(linhas, "\n");
}

void concluir_modelo(Dispositivo& d) {
  if (!d.is_object()) return;
  auto grupos = agrupar(detalhe::candidatos_modelo(d));
  const auto atual = tu::aparar(texto(d, "modelo"));
  const auto chave_atual = codigo_produto::chave(atual);
  const Grupo* escolhido = nullptr;
  if (!grupos.empty() && grupos.front().forca > 0) escolhido = &grupos.front();
  // The record's value stays unless it names no product and another source names one.
  const Grupo* do_registro = nullptr;
  for (const auto& g : grupos)
    if (!chave_atual.empty() && g.chave == chave_atual) do_registro = &g;
  if (!chave_atual.empty() && do_registro && (do_registro->forca > 0 || !escolhido)) escolhido = do_registro;
  if (!escolhido && chave_atual.empty()) return;

  if (escolhido && escolhido->chave != chave_atual) {
    const auto& voz = escolhido->voz();
    d["modelo"] = voz.valor;
    marcar_origem(d, "modelo", voz.tecnica);
    if (texto(d, "tipo_modelo").empty())
      if (auto m = models_db::identificar_modelo(voz.valor); !m.tipo.empty()) {
        d["tipo_modelo"] = m.tipo;
        d["desc_modelo"] = m.descricao;
        marcar_origem(d, "tipo_modelo", voz.tecnica);
      }
  }
  // The runner-up: the best other value that names a product, or the one the choice put
  // aside, or software given where a model belongs (why its field was not taken).
  const auto chave_final = codigo_produto::chave(texto(d, "modelo"));
  const Grupo* vice = nullptr;
  for (const auto& g : grupos)
    if (g.chave != chave_final &&
        (g.forca > 0 || g.chave == chave_atual || codigo_produto::eh_software(g.voz().valor))) {
      vice = &g;
      break;
    }
  if (vice) {
    d["modelo_alternativo"] = vice->voz().valor;
    marcar_origem(d, "modelo_alternativo", vice->voz().tecnica);
  } else {
    d.erase("modelo_alternativo");
    apagar_origem(d, "modelo_alternativo");
  }
}

classifier::Classificacao classificar(const Dispositivo& d) {
  if (flag(d, "este_computador")) return {tipo_deste_sistema(), 98, {MOTIVO_ESTE_COMPUTADOR}};
  const auto com = classifier::detalhe::pontuar(d);
  auto c = classifier::detalhe::decidir(com);
  // A model a rule knows decides, as the classifier weighs it.
  if (!c.motivos.empty() && tu::comeca_com(c.motivos.front(), "Modelo reconhecido")) return c;
  const auto pistas = detalhe::pistas_de_tipo(d);
  if (pistas.empty()) return c;

  Dispositivo sem_categoria = d;
  sem_categoria.erase("categoria_oui");
  const auto sem = classifier::detalhe::pontuar(sem_categoria);
  // The vendor's category is the weakest clue: half its points.
  classifier::detalhe::Pontuacao junta;
  auto somar_pontos = [&](string_view tipo, int n) {
    for (auto& [t, p] : junta.pontos)
      if (t == tipo) {
        p += n;
        return;
      }
    junta.pontos.emplace_back(string(tipo), n);
  };
  // Each kind counts its strongest clue: clues that say the same thing do not add up.
  std::vector<std::pair<string, int>> por_tipo;
  for (const auto& p : pistas) {
    auto it = std::find_if(por_tipo.begin(), por_tipo.end(), [&](const auto& x) { return x.first == p.tipo; });
    if (it == por_tipo.end())
      por_tipo.emplace_back(p.tipo, p.pontos);
    else
      it->second = std::max(it->second, p.pontos);
  }
  for (const auto& [t, n] : por_tipo) somar_pontos(t, n);
  for (const auto& [t, n] : sem.pontos) somar_pontos(t, n);
  for (const auto& [t, n] : com.pontos)
    if (n > pontos_de(sem.pontos, t)) somar_pontos(t, (n - pontos_de(sem.pontos, t)) / 2);
  for (const auto& p : pistas) junta.motivos.push_back(p.motivo);
  junta.motivos.insert(junta.motivos.end(), com.motivos.begin(), com.motivos.end());
  auto r = classifier::detalhe::decidir(junta);
  if (r.tipo == c.tipo || r.tipo == tipos::DESCONHECIDO) return c;

  // The classifier keeps a confident type that does not lean on the vendor alone.
  std::string vencedor_sem;
  int melhor_sem = 0;
  for (const auto& [t, n] : sem.pontos)
    if (n > melhor_sem) {
      melhor_sem = n;
      vencedor_sem = t;
    }
  if (c.confianca >= CONFIANCA_FIRME && vencedor_sem == c.tipo) return c;
  // The new type needs more than the vendor's category behind it.
  auto proprios = [&](string_view tipo) { return pontos_de(sem.pontos, tipo) + pontos_de(por_tipo, tipo); };
  const int apoio = r.tipo == tipos::GRAVADOR ? std::max(proprios(tipos::DVR), proprios(tipos::NVR)) : proprios(r.tipo);
  if (apoio < PONTOS_MINIMOS) return c;
  return r;
}

bool marcar_este_computador(std::vector<Dispositivo>& dispositivos, const std::vector<string>& enderecos,
                            const string& nome_da_maquina, const std::map<string, string>& macs) {
  for (auto& d : dispositivos) {
    if (!d.is_object() || flag(d, "offline")) continue;
    const auto ip = texto(d, "ip");
    if (std::find(enderecos.begin(), enderecos.end(), ip) == enderecos.end()) continue;
    d["este_computador"] = true;
    if (!nome_da_maquina.empty()) d["nome"] = nome_da_maquina;
    if (auto it = macs.find(ip); it != macs.end() && texto(d, "mac").empty() && mac_utils::eh_valido(it->second))
      d["mac"] = mac_utils::limpar(it->second);
    return true;
  }
  return false;
}

bool marcar_este_computador(std::vector<Dispositivo>& dispositivos) {
  std::vector<string> enderecos;
  std::map<string, string> macs;
  for (const auto& i : plataforma::interfaces_ipv4()) {
    if (i.ip == 0) continue;
    enderecos.push_back(ipv4::texto(i.ip));
    // Only a link that resolves neighbours has a MAC others see (the loopback's is zeros).
    if (i.resolve_vizinhos && !i.mac_texto.empty() && i.mac_texto != "000000000000")
      macs.emplace(enderecos.back(), i.mac_texto);
  }
  if (enderecos.empty()) return false;
  return marcar_este_computador(dispositivos, enderecos, plataforma::nome_do_computador(), macs);
}

}  // namespace oskel::evidencias
