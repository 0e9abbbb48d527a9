/*
 * Checks how a device record, held as plain JSON, goes to disk and back, and which keys and
 * network name are derived from it. para_arquivo keeps only the fields listed in
 * CAMPOS_PERSISTIDOS, in that list's order, and de_arquivo fills in defaults for what the stored
 * record lacks. The derived values fall back step by step when the MAC, network or address is
 * missing.
 */
#include "core/base/dispositivo.hpp"

#include <gtest/gtest.h>

namespace oskel {
namespace {

TEST(Dispositivo, ArquivoGuardaSoOsCamposPersistidosEmOrdem) {
  Dispositivo d = Json::parse(R"({"motivos": ["x"], "grupo": "g1", "novo": true, "ip": "10.0.0.5",
    "latencia_ms": null, "porta_web": null, "apelido": "", "vivo": false, "mac": "A4143712ABCD",
    "dhcp_suspeito": true, "apelido_automatico": true, "fabricante_fp": "X", "portas": [80]})");
  // Only null counts as having no value: latencia_ms and porta_web vanish, while the empty apelido
  // and the false vivo are written.
  Json a = dispositivo::para_arquivo(d);
  std::vector<std::string> chaves;
  for (auto& [k, v] : a.items()) chaves.push_back(k);
  // The automatic-name mark stays: a reopened project still tells its names from typed ones.
  EXPECT_EQ(chaves, (std::vector<std::string>{"ip", "mac", "apelido", "portas", "vivo", "grupo", "apelido_automatico"}));
  EXPECT_EQ(a["vivo"], false);
  EXPECT_EQ(a["apelido"], "");
}

TEST(Dispositivo, SalvarEReabrirGuardaOsCamposPersistidosNaOrdem) {
  // Every field a record can carry, written in reverse so the order must come from the list.
  Dispositivo d = Json::object();
  // The value is the same for each field because only presence and order are compared.
  for (auto it = dispositivo::CAMPOS_PERSISTIDOS.rbegin(); it != dispositivo::CAMPOS_PERSISTIDOS.rend(); ++it)
    d[std::string(*it)] = "v";
  for (const char* fora :
       {"motivos", "novo", "dhcp_suspeito", "ip_anterior", "visto_primeira_vez", "visto_em", "primeira_vez",
        "importado", "fabricante_fp", "ip_definido_manual", "evidencias", "aviso_login", "este_computador"})
    d[fora] = true;
  Json a = dispositivo::para_arquivo(d);
  // A field added to or removed from the persisted list must change this number too. Being an
  // ASSERT, it also stops the test before the index below could run past the list.
  ASSERT_EQ(a.size(), 46u);
  std::size_t i = 0;
  for (auto& [k, v] : a.items()) EXPECT_EQ(k, dispositivo::CAMPOS_PERSISTIDOS[i++]);

  // A scanned record: what a none-valued field or a non-persisted field was is gone on reopening.
  Dispositivo scan = Json::parse(R"({"ip": "10.0.0.9", "mac": "", "mac_aleatorio": false, "fabricante": "Desconhecido",
    "categoria_oui": "desconhecido", "portas": [], "latencia_ms": null, "vivo": false, "porta_web": null,
    "motivos": ["ARP"], "novo": true, "offline": false, "serial": "DS-1234", "nome_anunciado": "Portaria",
    "origem_ident": {"modelo": "sadp", "nome_anunciado": "sadp"}})");
  // The record passes through real text, as it would in a file, so anything lost in writing or
  // parsing shows up here.
  auto reaberto = dispositivo::de_arquivo(Json::parse(json_para_texto(dispositivo::para_arquivo(scan))));
  // Gone are the two nulls and the unlisted motivos and novo. The empty apelido, local and grupo
  // were not in the scan; de_arquivo added them.
  EXPECT_EQ(reaberto, Json::parse(R"({"ip": "10.0.0.9", "mac": "", "mac_aleatorio": false,
    "fabricante": "Desconhecido", "categoria_oui": "desconhecido", "portas": [], "offline": false, "vivo": false,
    "serial": "DS-1234", "nome_anunciado": "Portaria", "origem_ident": {"modelo": "sadp", "nome_anunciado": "sadp"},
    "apelido": "", "local": "", "grupo": ""})"));
}

TEST(Dispositivo, LeituraPreencheOsPadroes) {
  auto d = dispositivo::de_arquivo(Json::parse(R"({"ip": "10.0.0.5", "local": "Portaria"})"));
  EXPECT_EQ(d["portas"], Json::array());
  EXPECT_EQ(d["apelido"], "");
  EXPECT_EQ(d["grupo"], "");
  EXPECT_EQ(d["local"], "Portaria");
  // Stored data that is not an object still gives an object, so callers can look up fields in it.
  EXPECT_TRUE(dispositivo::de_arquivo(Json("lixo")).is_object());
}

TEST(Dispositivo, Chaves) {
  // Both keys put the MAC in upper case, but only the group key drops the colons. The same MAC
  // written with and without colons thus has two history keys and one group key. An empty MAC
  // counts as missing: both fall back to the IP, which the history key marks with "IP:".
  struct Caso {
    const char* json;
    const char* historico;
    const char* grupo;
  } casos[] = {
      {R"({"ip": "10.0.0.5", "mac": "a4143712abcd"})", "A4143712ABCD", "A4143712ABCD"},
      {R"({"ip": "10.0.0.5", "mac": "a4:14:37:12:ab:cd"})", "A4:14:37:12:AB:CD", "A4143712ABCD"},
      {R"({"ip": "10.0.0.5", "mac": ""})", "IP:10.0.0.5", "10.0.0.5"},
      {R"({"ip": "10.0.0.5"})", "IP:10.0.0.5", "10.0.0.5"},
  };
  for (const auto& c : casos) {
    auto d = Json::parse(c.json);
    EXPECT_EQ(dispositivo::chave_historico(d), c.historico) << c.json;
    EXPECT_EQ(dispositivo::chave_grupo(d), c.grupo) << c.json;
  }
}

TEST(Dispositivo, RedeDoDispositivo) {
  std::pair<const char*, const char*> casos[] = {
      {R"({"ip": "172.16.12.9", "rede": "VLAN câmeras"})", "VLAN câmeras"},
      {R"({"ip": "172.16.12.9", "rede": ""})", "172.16.12.0/24"},
      {R"({"ip": "fe80::1"})", "fe80::1"},
      {R"({"mac": "A4143712ABCD"})", "—"},
  };
  for (const auto& [json, rede] : casos) EXPECT_EQ(dispositivo::rede_do(Json::parse(json)), rede) << json;
}

}  // namespace
}  // namespace oskel
