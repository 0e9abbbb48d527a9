// The fixed order of precedence in which the techniques' answers make one identification map.
#include <algorithm>

#include "core/identificacao/fingerprint/interno.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/base/texto.hpp"

namespace oskel::fingerprint::detalhe {

namespace {

using texto_util::cortar_utf8;

constexpr std::size_t MAX_SERVER_SSDP = 80, MAX_EXTRA = 80;

bool vazio(const Json& res, const char* campo) { return texto(res, campo).empty(); }

// The first technique to give a text keeps the field, so the order of the calls in mesclar is the
// precedence. An empty value never takes a field.
void preencher_se_vazio(Json& res, const char* campo, const std::string& valor) {
  if (vazio(res, campo) && !valor.empty()) res[campo] = valor;
}

// Every text of the map as it enters the device's record: the readers already cleaned what
// they read, and this holds for whatever a model rule took from a page as well.
void sanear(Json& res) {
  // Numbers, booleans and null pass untouched, so porta_web keeps its type.
  for (auto& [chave, valor] : res.items()) {
    if (valor.is_string()) {
      valor = interno::limpar_campo(valor.get_ref<const std::string&>());
    } else if (valor.is_array()) {
      for (auto& item : valor)
        if (item.is_string()) item = interno::limpar_campo(item.get_ref<const std::string&>());
    }
  }
}

}  // namespace

// Puts in every key with its default, so later steps find them all. porta_web stays null when no
// known web port is open.
Json mapa_inicial(const std::vector<int>& portas) {
  Json res = {{"nome", ""},           {"modelo", ""},
              {"fabricante_fp", ""},  {"onvif", false},
              {"server", ""},         {"title", ""},
              {"realm", ""},          {"rtsp", ""},
              {"extra", ""},          {"tipo_modelo", ""},
              {"desc_modelo", ""},    {"servicos_mdns", Json::array()},
              {"pista_mdns", ""},     {"mac_aleatorio", false},
              {"porta_web", nullptr}, {"esquema_web", ""}};
  // The order of PORTAS_WEB decides, not that of portas: with several web ports open, the first in
  // the table is taken.
  for (const auto& w : PORTAS_WEB)
    if (std::find(portas.begin(), portas.end(), w.porta) != portas.end()) {
      res["porta_web"] = w.porta;
      res["esquema_web"] = w.esquema;
      break;
    }
  return res;
}

// Expects a fresh map from mapa_inicial, since some fields are assigned without looking at what
// they hold. The rules by banner and by words come last because they read the merged fields.
void mesclar(Json& res, const Coleta& c) {
  if (c.mdns) {
    res["servicos_mdns"] = c.mdns->servicos;
    res["pista_mdns"] = c.mdns->pista;
  }

  // NetBIOS wins over mDNS, and mDNS over reverse DNS, which keeps only the host part: "cam1.lan"
  // gives "cam1". Without a dot the whole name stays.
  if (!c.netbios.empty())
    res["nome"] = c.netbios;
  else if (c.mdns && !c.mdns->nome.empty())
    res["nome"] = c.mdns->nome;
  else if (!c.dns.empty())
    res["nome"] = c.dns.substr(0, c.dns.find('.'));

  // Runs before UPnP, so the hardware and name given here win over the UPnP model and maker.
  if (!c.onvif.empty()) {
    res["onvif"] = true;
    const std::string nome = texto(c.onvif, "nome");
    if (!nome.empty()) res["fabricante_fp"] = nome;
    preencher_se_vazio(res, "nome", nome);
    if (!texto(c.onvif, "hardware").empty()) res["modelo"] = texto(c.onvif, "hardware");
    if (!texto(c.onvif, "tipo_onvif").empty())
      res["extra"] = cortar_utf8("ONVIF: " + texto(c.onvif, "tipo_onvif"), MAX_EXTRA);
  }

  if (!c.ssdp.empty()) {
    preencher_se_vazio(res, "server", cortar_utf8(texto(c.ssdp, "server"), MAX_SERVER_SSDP));
    preencher_se_vazio(res, "modelo", texto(c.upnp, "modelo"));
    preencher_se_vazio(res, "fabricante_fp", texto(c.upnp, "fabricante"));
    preencher_se_vazio(res, "nome", texto(c.upnp, "nome"));
  }

  if (!c.http.empty()) {
    // Only fills a gap: a server text from SSDP stays. Title and realm have no earlier source, so
    // they are assigned directly.
    preencher_se_vazio(res, "server", texto(c.http, "server"));
    res["title"] = texto(c.http, "title");
    res["realm"] = texto(c.http, "realm");
  }

  if (!c.rtsp.empty()) res["rtsp"] = c.rtsp;

  // Greetings enter only when ONVIF left this field empty, in the order of their slots.
  if (vazio(res, "extra")) {
    std::vector<std::string> saudacoes;
    for (const auto& s : c.saudacoes)
      if (!s.empty()) saudacoes.push_back(s);
    res["extra"] = cortar_utf8(texto_util::juntar(saudacoes, " | "), MAX_EXTRA);
  }

  auto m = modelo_de_banners(res);
  if (!m.vazio()) {
    // A model already known stays, while type and description still come from the banner rule.
    preencher_se_vazio(res, "modelo", m.modelo);
    res["tipo_modelo"] = m.tipo;
    res["desc_modelo"] = m.descricao;
  }

  // The weakest source, used only when the banners gave no type; the description names the word
  // that decided.
  if (vazio(res, "tipo_modelo")) {
    std::vector<std::string> partes;
    for (auto campo : {"server", "title", "realm", "extra", "nome", "fabricante_fp"})
      partes.push_back(texto(res, campo));
    auto p = models_db::tipo_por_palavras(texto_util::juntar(partes, " "));
    if (!p.tipo.empty()) {
      res["tipo_modelo"] = p.tipo;
      res["desc_modelo"] = "detectado por '" + p.palavra + "'";
    }
  }
  sanear(res);
}

// concluir reads porta_web without a check after this returns true, so the has_value test must
// stay.
bool precisa_sondar(const Json& res) {
  return inteiro(res, "porta_web").has_value() && (vazio(res, "modelo") || vazio(res, "tipo_modelo"));
}

// Model and type are filled independently. The empty object concluir passes after a failed probe
// adds nothing.
void aplicar_sondagem(Json& res, const Json& sondagem) {
  preencher_se_vazio(res, "modelo", texto(sondagem, "modelo"));
  // The description goes in only with its own type, so the two always come from the same source
  // here.
  if (vazio(res, "tipo_modelo") && !texto(sondagem, "tipo_modelo").empty()) {
    res["tipo_modelo"] = texto(sondagem, "tipo_modelo");
    res["desc_modelo"] = texto(sondagem, "desc_modelo");
  }
  // Cleaned again because the probe's texts arrived after mesclar had done its pass.
  sanear(res);
}

}  // namespace oskel::fingerprint::detalhe
