// The readers on the bytes real devices sent (tests/integracao/corpus_real/dados, public
// captures; their README says where each comes from): where replaying them on the simulated
// site adds nothing, the parsers read the files themselves.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/json_util.hpp"
#include "core/identificacao/codigo_produto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/monitoramento/intelbras.hpp"

namespace oskel {
namespace {

// Reads one recorded file under the source root named by OSKEL_FONTE. The check is non-fatal: a
// missing file is reported with its path and the caller goes on with an empty text. It matters for
// the cases that expect no model, because an empty text could satisfy them without the recording
// ever being read.
std::string gravado(const std::string& relativo) {
  const auto caminho = std::filesystem::path(OSKEL_FONTE) / "tests/integracao/corpus_real/dados" / relativo;
  auto t = ler_texto(caminho);
  EXPECT_TRUE(t.has_value()) << caminho;
  return t.value_or("");
}

// Cuts at the first blank line and skips its four bytes, so later blank lines stay in the body. An
// answer without the end of its headers gives an empty body, not the whole text.
std::string corpo(const std::string& resposta) {
  auto fim = resposta.find("\r\n\r\n");
  return fim == std::string::npos ? std::string() : resposta.substr(fim + 4);
}

TEST(CorpusRealLido, ModeloDeCadaTextoGravado) {
  struct Caso {
    const char* arquivo;
    const char* modelo;  // "" where the answer names none
  };
  // The rows with a model pin down how much of the text belongs to it: "Officejet 6500 E709n"
  // keeps its spaces, while "WR841N" comes without the words around it. The blank rows guard
  // against taking a brand or a generic title for a model.
  const Caso casos[] = {
      {"panasonic-ns202a/html_title.txt", "WV-NS202A"},
      {"brother-mfc/html_title.txt", "MFC-L5900DW"},
      {"netgear-r6100/html_title.txt", "R6100"},
      {"tplink-wr841n/www_authenticate.txt", "WR841N"},
      {"dlink-dcs932l/www_authenticate.txt", "DCS-932L"},
      {"bosch-flexidome/telnet_greeting.txt", "NDC-455-P"},
      {"axis-p1346/ftp_greeting.txt", "P1346"},
      {"hp-officejet/http_server.txt", "Officejet 6500 E709n"},
      {"hik-dnvrs/http_server.txt", ""},
      {"hik-realm/www_authenticate.txt", ""},
      {"tplink-cam/www_authenticate.txt", ""},
      {"samsung-dvr/html_title.txt", ""},
      {"hanwha-cam/html_title.txt", ""},
      {"unifi-nvr/html_title.txt", ""},
  };
  for (const auto& c : casos) {
    // Kept as a mutable copy because a recorded www_authenticate line is replaced below by its
    // realm value before the model is looked for.
    auto t = gravado(c.arquivo);
    // A realm is read as the scan keeps it: its value.
    if (std::string_view(c.arquivo).find("www_authenticate") != std::string_view::npos)
      t = fingerprint::detalhe::valor_realm(t);
    EXPECT_EQ(codigo_produto::extrair(t), c.modelo) << c.arquivo;
  }
  // The title with its entities, as the page banner decodes it.
  auto pagina = "HTTP/1.1 200 OK\r\n\r\n<html><head><title>" + gravado("synology-ds218/html_title.txt") + "</title>";
  const auto titulo = texto(fingerprint::detalhe::ler_banner_http(pagina), "title");
  EXPECT_EQ(titulo, "DS218 - Synology DiskStation");
  EXPECT_EQ(codigo_produto::extrair(titulo), "DS218");
}

TEST(CorpusRealLido, SsdpEDescricaoUpnp) {
  const auto dcs = fingerprint::detalhe::ler_ssdp(gravado("dlink-dcs935l/ssdp_notify_rootdevice.bin"));
  // The run of spaces after "Linux," is part of the expected value: the reader leaves the inside
  // of a header value as it was sent.
  EXPECT_EQ(texto(dcs, "server"), "Linux,    UPnP/1.0 DCS-935L/1.0");
  EXPECT_EQ(codigo_produto::extrair(texto(dcs, "server")), "DCS-935L");
  // These devices answer without naming a model. The usn is first checked to be filled, so a blank
  // model for it comes from the extraction and not from a reply that failed to parse.
  for (auto arquivo : {"dlink-daycam/ssdp_notify_rootdevice.bin", "edimax-cam1/ssdp_notify_rootdevice.bin",
                       "wemo-insight/ssdp_notify_rootdevice.bin", "dlink-dchg020/ssdp_notify_rootdevice.bin",
                       "philips-hue/ssdp_answer_0.bin"}) {
    const auto r = fingerprint::detalhe::ler_ssdp(gravado(arquivo));
    EXPECT_FALSE(texto(r, "usn").empty()) << arquivo;
    for (auto campo : {"server", "usn"}) EXPECT_EQ(codigo_produto::extrair(texto(r, campo)), "") << arquivo << " " << campo;
  }
  const auto fritz = fingerprint::detalhe::ler_upnp(gravado("avm-fritzbox7590/igddesc.xml"));
  EXPECT_EQ(texto(fritz, "modelo"), "FRITZ!Box 7590");
  EXPECT_EQ(texto(fritz, "numero_modelo"), "avm");
  // The modelNumber here holds a maker's name. It is read as it stands, and eh_modelo is what
  // keeps it from counting as a model.
  EXPECT_FALSE(codigo_produto::eh_modelo(texto(fritz, "numero_modelo")));
  EXPECT_EQ(texto(fritz, "tipo_upnp"), "urn:schemas-upnp-org:device:InternetGatewayDevice:1");
}

TEST(CorpusRealLido, ConfiguracoesDoHnap) {
  // ler_hnap is given the body alone, so the recorded HTTP headers are cut off by corpo first.
  const auto hub = fingerprint::detalhe::ler_hnap(corpo(gravado("dlink-dchg020/hnap_getdevicesettings.http")));
  EXPECT_EQ(texto(hub, "ModelName"), "DCH-G020");
  EXPECT_EQ(texto(hub, "ModelDescription"), "D-Link ConnectedHome Gateway");
  EXPECT_EQ(texto(hub, "ModuleTypes"), "Gateway");
  const auto cam = fingerprint::detalhe::ler_hnap(corpo(gravado("dlink-dcs935l/hnap_getdevicesettings.http")));
  EXPECT_EQ(texto(cam, "ModelName"), "DCS-935L");
  // Several module types come back as one text, joined by a comma and a space.
  EXPECT_EQ(texto(cam, "ModuleTypes"), "Optical Recognition, Environmental Sensor, Camera");
  // Anything else is no HNAP answer.
  EXPECT_TRUE(fingerprint::detalhe::ler_hnap(corpo(gravado("philips-hue/http_api_unauthorized.http"))).empty());
}

TEST(CorpusRealLido, RespostasDeCgiComLogin) {
  namespace d = intelbras::detalhe;
  // Here the system information has to yield the model by itself, since no separate device type is
  // handed over.
  EXPECT_EQ(d::modelo_do_sistema(d::kv(gravado("dahua-nvr/getSystemInfo.txt")), std::nullopt), "NVR2X-4KS3");
  EXPECT_EQ(d::modelo_do_sistema(d::kv(gravado("amcrest-ad410/getSystemInfo.txt")), std::nullopt), "AD410");
  const auto tipo = d::kv(gravado("dahua-xvr/getDeviceType.txt"));
  // For this recorder the model comes with the help of a second answer, getDeviceType. If that
  // answer had no "type" key, at() would throw and fail the test at this point.
  EXPECT_EQ(d::modelo_do_sistema(d::kv(gravado("dahua-xvr/getSystemInfo.txt")), tipo.at("type")), "DH-XVR5108C-X");
  EXPECT_EQ(d::kv(gravado("dahua-nvr/getMachineName.txt")).at("name"), "NVR");
  for (auto [arquivo, modelo] : {std::pair{"axis-m1065lw/param_root_brand.txt", "M1065-LW"},
                                 std::pair{"axis-m3024l/param_root_brand.txt", "M3024-L"}}) {
    const auto marca = d::kv(gravado(arquivo));
    EXPECT_EQ(marca.at("root.Brand.ProdNbr"), modelo) << arquivo;
    EXPECT_EQ(marca.at("root.Brand.ProdType"), "Network Camera") << arquivo;
  }
}

}  // namespace
}  // namespace oskel
