// How what units announce beyond the rules reaches a record: findings that fill only empty
// fields and say where they came from, and the list of units outside the scanned range.
#include <algorithm>
#include <cstdint>

#include "core/base/ipv4.hpp"
#include "core/base/regex.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/models_db.hpp"

namespace oskel::fingerprint {

namespace {

// Turns what units say of themselves into findings (field, value, technique) and merges them into
// a device record. The achados_* functions build the lists, with autodescricao doing the part
// several of them share; aplicar_achados then takes them in list order, so the first finding to
// fill an empty field keeps it. Evidence takes another way: it is appended to a list in the record
// instead of filling a field. A separate path handles units outside the scanned range:
// juntar_fora_da_faixa folds answers about one unit into one entry, and ordenar_fora_da_faixa
// sorts the result by address.
constexpr std::size_t MAX_SERVER = 80;
constexpr std::size_t MAX_TEXTO = 64;
constexpr std::size_t MAX_NOME = 48;
// More than any device says of itself: a list that long is a device flooding it.
constexpr std::size_t MAX_EVIDENCIAS = 64;
// A run of this many hexadecimal digits in a name is an identifier, not a word.
constexpr std::size_t HEX_IDENTIFICADOR = 12;

bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool digito(char c) { return c >= '0' && c <= '9'; }
bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Absent, null and empty text count as empty; false and 0 do not, so an "ativado" of false is a
// value that stays.
bool vazio(const Json& d, const std::string& campo) {
  auto it = d.find(campo);
  return it == d.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

// A friendly name that carries an identifier ("Chromecast-8d1f2c3b…") names nothing.
bool parece_identificador(std::string_view nome) {
  if (nome_sem_sentido(nome)) return true;
  // The run restarts at any character that is not hexadecimal, so "Chromecast-8d1f2c3b4a5e" is
  // caught by the 12 digits after the dash. A dashed UUID inside a longer name is caught too, by
  // its last group of 12.
  std::size_t corrida = 0;
  for (char c : nome) {
    corrida = hex(c) ? corrida + 1 : 0;
    if (corrida >= HEX_IDENTIFICADOR) return true;
  }
  return false;
}

// A missing key and a key with an empty value look the same to the callers, which skip both.
std::string valor_txt(const InstanciaMdns& s, std::string_view chave) {
  for (const auto& [k, v] : s.txt)
    if (k == chave) return v;
  return {};
}

// The services in the order of SERVICOS_DETALHADOS (the order the names are preferred in).
std::vector<const InstanciaMdns*> em_ordem(const std::vector<InstanciaMdns>& servicos) {
  // Services of a type not in SERVICOS_DETALHADOS are left out. The pointers aim into `servicos`,
  // so that vector must outlive the result and stay unchanged.
  std::vector<const InstanciaMdns*> r;
  for (auto tipo : SERVICOS_DETALHADOS)
    for (const auto& s : servicos)
      if (s.tipo == tipo) r.push_back(&s);
  return r;
}

std::string sem_parenteses(std::string s) {
  // Some units wrap the product name, as in "(LaserJet 400)", which becomes "LaserJet 400". The
  // size test also keeps front() and back() off an empty string.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = texto_util::aparar(s.substr(1, s.size() - 2));
  return s;
}

void anexar(Achados& r, std::string campo, const std::string& valor, std::string_view tecnica) {
  // Empty values stop here, so callers can pass whatever they read without testing it first.
  if (!valor.empty()) r.push_back({std::move(campo), valor, std::string(tecnica)});
}

// The names units leave the factory with: they say what the unit is, never which one it is.
bool nome_de_fabrica(std::string_view nome) {
  static constexpr std::string_view NOMES[] = {"ip camera",      "ipcamera",          "ipc",
                                               "ip dome",        "camera",            "network camera",
                                               "network video recorder", "nvr",     "dvr",
                                               "xvr",            "embedded net dvr",  "access controller",
                                               "face recognition terminal", "device", "hikvision",
                                               "dahua",          "intelbras"};
  // The whole trimmed name is compared, not a part of it: " IPC " is dropped as a factory name,
  // while "IPC Portaria" is kept.
  const auto chave = texto_util::minusculas(texto_util::aparar(nome));
  return std::find(std::begin(NOMES), std::end(NOMES), chave) != std::end(NOMES);
}

// What a unit says of itself in any of the techniques (modelo, serial, firmware, and its own
// name as nome_anunciado), cleaned and capped; its model also as evidence, for the ranking.
Achados autodescricao(const Json& origem, std::string_view tecnica) {
  Achados r;
  for (auto campo : {"modelo", "serial", "firmware"})
    anexar(r, campo, detalhe::limpar_campo(texto(origem, campo), MAX_TEXTO), tecnica);
  // The model goes in twice on purpose: above as a field, which is ignored if the record already
  // has a model, and here as evidence, which is kept beside the others.
  if (auto modelo = detalhe::limpar_campo(texto(origem, "modelo"), MAX_TEXTO); !modelo.empty())
    r.push_back(evidencia(tecnica, "modelo", modelo));
  const auto nome = detalhe::limpar_campo(texto(origem, "nome"), MAX_NOME);
  // The name goes to nome_anunciado and not to "nome", so a self-given name does not become the
  // record's name through this path.
  if (!nome_de_fabrica(nome)) anexar(r, "nome_anunciado", nome, tecnica);
  return r;
}

}  // namespace

namespace detalhe {

std::string limpar_campo(std::string_view bruto, std::size_t maximo) { return texto_util::limpar_texto(bruto, maximo); }

}  // namespace detalhe

bool nome_sem_sentido(std::string_view bruto) {
  std::string nome = texto_util::aparar(bruto);
  if (texto_util::comeca_com_sem_caixa(nome, "uuid:")) nome = nome.substr(5);
  // The dashes are optional, so 32 hexadecimal digits in a row match as well. This test must
  // precede the length limit below, since a dashed UUID has 36 characters.
  static const regex::Padrao UUID(
      R"(^[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}$)");
  if (UUID.encontra(nome)) return true;
  if (nome.size() < 8 || nome.size() > 32) return false;
  // A space, dash, dot or accented letter ends the check here: the tests below are meant for one
  // unbroken block of letters and digits.
  if (!std::all_of(nome.begin(), nome.end(), [](char c) { return letra(c) || digito(c); })) return false;
  const auto digitos = static_cast<std::size_t>(std::count_if(nome.begin(), nome.end(), digito));
  // At least one digit is required, or a word spelled with a to f alone, such as "facadefeed",
  // would pass the hexadecimal test below.
  if (digitos == 0) return false;
  if (nome.size() >= 10 && std::all_of(nome.begin(), nome.end(), hex)) return true;
  // What is left is judged as a serial-like code, and a lowercase letter is taken as a sign of a
  // readable name.
  if (std::any_of(nome.begin(), nome.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
  std::size_t trocas = 0;
  // Counts the changes between letters and digits. "AB12CD34" has 4 digits in 8 characters (40 >=
  // 32) and 3 changes, so it means nothing; "CAMERA01" has 2 digits (20 < 32) and stays a name.
  for (std::size_t i = 1; i < nome.size(); ++i)
    if (digito(nome[i]) != digito(nome[i - 1])) ++trocas;
  return digitos * 10 >= nome.size() * 4 && trocas >= 3;
}

Achados achados_mdns(const std::vector<InstanciaMdns>& servicos) {
  Achados r;
  const auto ordem = em_ordem(servicos);
  std::string nome, tecnica;
  // A friendly name from any service beats every instance name, which is why this loop runs to its
  // end before instance names are looked at.
  for (const auto* s : ordem) {
    auto fn = valor_txt(*s, "fn");
    if (!fn.empty() && !parece_identificador(fn)) {
      nome = fn;
      tecnica = TECNICA_MDNS_TXT;
      break;
    }
  }
  for (std::size_t i = 0; nome.empty() && i < ordem.size(); ++i) {
    if (parece_identificador(ordem[i]->instancia)) continue;
    nome = ordem[i]->instancia;
    tecnica = TECNICA_MDNS_INSTANCIA;
  }
  // Cleaning can leave nothing of the name, so emptiness is tested again below before either
  // finding is added.
  nome = detalhe::limpar_campo(nome, MAX_NOME);
  anexar(r, "nome_anunciado", nome, tecnica);
  // The same name is offered twice: nome_anunciado fills an empty field, while this one may
  // replace a "nome" that nome_sem_sentido rejects.
  if (!nome.empty()) r.push_back({"nome", nome, tecnica, /*trocar_sem_sentido=*/true});

  std::vector<std::string> candidatos;
  // The key is the outer loop, so "md" from the last service still comes before "model" from the
  // first.
  for (auto chave : {"md", "model", "ty", "product", "usb_mdl"})
    for (const auto* s : ordem)
      if (auto v = sem_parenteses(valor_txt(*s, chave)); !v.empty()) candidatos.push_back(v);
  std::string modelo;
  // A candidate the model database knows wins over earlier unknown ones, and the database's
  // spelling is used. With "md" unknown and "ty" known, the model comes from "ty"; with none
  // known, the first candidate is taken as announced.
  for (const auto& c : candidatos)
    if (auto m = models_db::identificar_modelo(c); !m.vazio()) {
      modelo = m.modelo;
      break;
    }
  if (modelo.empty() && !candidatos.empty()) modelo = candidatos.front();
  anexar(r, "modelo", detalhe::limpar_campo(modelo, MAX_TEXTO), TECNICA_MDNS_TXT);
  // Every value of a model key, for the ranking after the rules.
  for (auto chave : {"md", "model", "ty", "product", "usb_mdl"})
    for (const auto* s : ordem)
      if (auto v = sem_parenteses(valor_txt(*s, chave)); !v.empty()) r.push_back(evidencia(TECNICA_MDNS_TXT, chave, v));
  return r;
}

Achados achados_upnp(const Json& ssdp, const Json& descricao) {
  Achados r;
  anexar(r, "server", detalhe::limpar_campo(texto(ssdp, "server"), MAX_SERVER), TECNICA_SSDP_MULTICAST);
  // The unit's own description supplies the fields, and evidencias_upnp below repeats the raw
  // answers as evidence under the protocol's names.
  auto proprios = autodescricao(descricao, TECNICA_SSDP_MULTICAST);
  r.insert(r.end(), proprios.begin(), proprios.end());
  auto ditos = evidencias_upnp(ssdp, descricao, TECNICA_SSDP_MULTICAST);
  r.insert(r.end(), ditos.begin(), ditos.end());
  return r;
}

Achados achados_fabricante(const Json& resposta) {
  // Any protocol other than SADP is credited to DHDISCOVER, so a third protocol would need its own
  // case here.
  const auto tecnica = texto(resposta, "protocolo") == PROTOCOLO_SADP ? TECNICA_SADP : TECNICA_DHDISCOVER;
  Achados r = autodescricao(resposta, tecnica);
  // The state is passed on only as a boolean; null stands for "not told" and must not reach the
  // record as an answer. contains() comes first because reading a missing key of a const object is
  // not allowed.
  if (resposta.contains("ativado") && resposta["ativado"].is_boolean())
    r.push_back({"ativado", resposta["ativado"], std::string(tecnica)});
  return r;
}

// Returns the names of the fields written, tipo_modelo included, in the order they were filled.
// Evidence and desc_modelo are not reported.
std::vector<std::string> aplicar_achados(Dispositivo& d, const Achados& achados) {
  std::vector<std::string> preenchidos;
  if (!d.is_object()) return preenchidos;
  // Value, origin and report are written together, so a field filled here has its technique under
  // origem_ident. An origem_ident that is not an object is replaced, as it could not take named
  // entries.
  auto marcar = [&](const std::string& campo, const Json& valor, const std::string& tecnica) {
    d[campo] = valor;
    if (!d.contains("origem_ident") || !d["origem_ident"].is_object()) d["origem_ident"] = Json::object();
    d["origem_ident"][campo] = tecnica;
    preenchidos.push_back(campo);
  };
  for (const auto& a : achados) {
    if (a.valor.is_null() || (a.valor.is_string() && a.valor.get_ref<const std::string&>().empty())) continue;
    if (a.campo == CAMPO_EVIDENCIAS) {
      if (texto(a.valor, "valor").empty()) continue;
      auto& lista = d[a.campo];
      if (!lista.is_array()) lista = Json::array();
      // Duplicates are compared as whole objects, so one value heard through two techniques is
      // kept twice, once for each source.
      if (lista.size() < MAX_EVIDENCIAS && std::find(lista.begin(), lista.end(), a.valor) == lista.end())
        lista.push_back(a.valor);
      continue;
    }
    if (a.trocar_sem_sentido) {
      // The one value a finding may replace: a name that names nothing.
      if (!nome_sem_sentido(texto(d, a.campo))) continue;
    } else if (!vazio(d, a.campo)) {
      continue;
    }
    marcar(a.campo, a.valor, a.tecnica);
    // The kind is derived only from a model just written here and only when the record has none.
    // The get below needs text, so a "modelo" finding must carry a string.
    if (a.campo != "modelo" || !vazio(d, "tipo_modelo")) continue;
    const std::string modelo = a.valor.get<std::string>();
    // An exact identification by the database is tried first; words inside the model text are the
    // fallback, and desc_modelo then names the word that decided.
    if (auto m = models_db::identificar_modelo(modelo); !m.tipo.empty()) {
      marcar("tipo_modelo", m.tipo, a.tecnica);
      d["desc_modelo"] = m.descricao;
    } else if (auto p = models_db::tipo_por_palavras(modelo); !p.tipo.empty()) {
      marcar("tipo_modelo", p.tipo, a.tecnica);
      d["desc_modelo"] = "detectado por '" + p.palavra + "'";
    }
  }
  return preenchidos;
}

Achados achados_login(const Json& dispositivo, std::string_view tecnica) {
  return autodescricao(dispositivo, tecnica);
}

std::map<std::string, std::string> titulos_por_endereco(const std::vector<Json>& canais) {
  static const regex::Padrao GENERICO(R"(^(canal|channel|cam|camera|câmera|ch|d|ipc)?\s*[-_]?\s*\d*$)");
  std::map<std::string, std::string> r;
  for (const auto& c : canais) {
    const auto ip = texto_util::aparar(texto(c, "ip"));
    const auto titulo = detalhe::limpar_campo(texto(c, "nome"), MAX_NOME);
    // Titles such as "canal 01", "cam-2" or a bare "7" only number the channel and would be poor
    // names for a camera. A title with any further word, like "canal portaria", passes.
    if (!ipv4::eh_valido(ip) || titulo.empty() || GENERICO.encontra(titulo)) continue;
    r.emplace(ip, titulo);  // two channels of one camera: the first names it
  }
  return r;
}

Achados achados_canal(const std::string& titulo) {
  Achados r;
  // As a plain finding this fills "nome" only if it is empty; nome_canal keeps the channel's title
  // even when the record already has another name.
  anexar(r, "nome", titulo, TECNICA_CANAL);
  anexar(r, "nome_canal", titulo, TECNICA_CANAL);
  return r;
}

// The MAC is searched through the whole list before the IP is tried, since an address can change
// hands. Both MACs must be written in the same form, as they are compared as text. The result
// points into `respostas`, or is null if nothing matches.
const Json* resposta_do_registro(const Dispositivo& d, const std::vector<Json>& respostas) {
  const auto mac = texto(d, "mac");
  const auto ip = texto(d, "ip");
  if (!mac.empty())
    for (const auto& r : respostas)
      if (texto(r, "mac") == mac) return &r;
  if (!ip.empty())
    for (const auto& r : respostas)
      if (texto(r, "ip") == ip) return &r;
  return nullptr;
}

void juntar_fora_da_faixa(std::vector<ForaDaFaixa>& lista, Json e) {
  static const char* CAMPOS[] = {"ip", "mascara", "gateway", "mac", "fabricante", "modelo", "serial"};
  ForaDaFaixa nova = Json::object();
  for (auto campo : CAMPOS) nova[campo] = texto(e, campo);
  // Anything but a boolean becomes null, the mark for "unknown" that a later answer may fill in
  // below.
  nova["ativado"] = e.contains("ativado") && e["ativado"].is_boolean() ? e["ativado"] : Json(nullptr);
  nova["protocolo"] = texto(e, "protocolo");
  // With neither address nor MAC the entry could not be matched with later answers.
  if (texto(nova, "ip").empty() && texto(nova, "mac").empty()) return;

  auto mesma = std::find_if(lista.begin(), lista.end(), [&](const ForaDaFaixa& f) {
    return !texto(nova, "mac").empty() && texto(f, "mac") == texto(nova, "mac");
  });
  if (mesma == lista.end())
    mesma = std::find_if(lista.begin(), lista.end(), [&](const ForaDaFaixa& f) {
      // Equal MACs were already matched by the search above, so two MACs present here are two
      // units that share an address, such as a factory default, and must stay separate entries.
      const bool macs_diferentes = !texto(f, "mac").empty() && !texto(nova, "mac").empty();
      return !macs_diferentes && !texto(nova, "ip").empty() && texto(f, "ip") == texto(nova, "ip");
    });
  if (mesma == lista.end()) {
    lista.push_back(std::move(nova));
    return;
  }
  // Merging fills gaps and leaves earlier values alone, so the order of the answers decides which
  // value stays when two disagree.
  for (auto campo : CAMPOS)
    if (texto(*mesma, campo).empty()) (*mesma)[campo] = nova[campo];
  if ((*mesma)["ativado"].is_null()) (*mesma)["ativado"] = nova["ativado"];
  // The protocols are a set kept as text: an entry with "x" that is heard again through "y"
  // becomes "x, y", and a second "x" changes nothing.
  auto protocolos = texto_util::dividir(texto(*mesma, "protocolo"), ',');
  for (auto& p : protocolos) p = texto_util::aparar(p);
  if (std::find(protocolos.begin(), protocolos.end(), texto(nova, "protocolo")) == protocolos.end())
    protocolos.push_back(texto(nova, "protocolo"));
  std::erase(protocolos, std::string());
  (*mesma)["protocolo"] = texto_util::juntar(protocolos, ", ");
}

void ordenar_fora_da_faixa(std::vector<ForaDaFaixa>& lista) {
  std::stable_sort(lista.begin(), lista.end(), [](const ForaDaFaixa& a, const ForaDaFaixa& b) {
    // Entries without an address go last. The sort is stable, so entries that compare equal keep
    // their order of arrival.
    if (texto(a, "ip").empty() != texto(b, "ip").empty()) return texto(b, "ip").empty();
    return ipv4::menor(texto(a, "ip"), texto(b, "ip"));
  });
}

}  // namespace oskel::fingerprint
