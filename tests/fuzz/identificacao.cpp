// One device identified by every technique at once: each answer (separated by 0x1E, in the
// order netbios, dns, mdns, ssdp, upnp, onvif, http, rtsp, ftp, ssh, telnet, then the model
// pages) through its reader, merged in the fixed order of precedence, probed for its model,
// classified and named as a scan does.
#include "comum.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/identificacao/nomeador.hpp"

using namespace oskel;
namespace fp = fingerprint::detalhe;

namespace {

// Which ports were open: one byte of the input picks some of those the techniques depend on.
std::vector<int> portas_de(std::uint8_t bits) {
  static constexpr int PORTAS[] = {21, 22, 23, 80, 443, 554, 8000, 8443};
  std::vector<int> r;
  for (int i = 0; i < 8; ++i)
    if (bits & (1 << i)) r.push_back(PORTAS[i]);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  auto portas = portas_de(dados[0]);
  auto p = fuzz::partes(fuzz::como_texto(dados + 1, n - 1), 12);
  p.resize(12);

  fp::Coleta c;
  c.netbios = fp::ler_netbios(p[0]);
  c.dns = texto_util::sem_utf8_invalido(p[1]);
  if (!p[2].empty()) c.mdns = fp::resumir_mdns(fp::parse_mdns(p[2]));
  c.ssdp = fp::ler_ssdp(p[3]);
  if (!p[4].empty()) c.upnp = fp::ler_upnp(p[4]);
  c.onvif = fp::parse_onvif(p[5]);
  if (!p[6].empty()) c.http = fp::ler_banner_http(p[6]);
  c.rtsp = fp::ler_banner_rtsp(p[7]);
  for (int i = 0; i < 3; ++i) c.saudacoes[i] = fp::ler_saudacao(p[8 + i]);

  Json res = fp::mapa_inicial(portas);
  fp::mesclar(res, c);
  if (fp::precisa_sondar(res)) {
    std::vector<fingerprint::RespostaHttp> paginas;
    for (auto pagina : fuzz::partes(p[11], fingerprint::ENDPOINTS_MODELO.size()))
      paginas.push_back(fp::ler_resposta_http(pagina));
    fp::aplicar_sondagem(res, fp::modelo_das_paginas(paginas));
  }
  fuzz::promete_utf8(res);
  // The caps the record's columns rely on.
  fuzz::promete_curto(texto(res, "server"), 90);
  fuzz::promete_curto(texto(res, "title"), 80);
  fuzz::promete_curto(texto(res, "realm"), 90);
  fuzz::promete_curto(texto(res, "rtsp"), 80);
  fuzz::promete_curto(texto(res, "extra"), 80);

  Dispositivo d = res;
  d["ip"] = "192.0.2.10";
  d["mac"] = "00:1A:3F:00:00:01";
  d["portas"] = portas;
  auto cl = classifier::classificar(d);
  OSKEL_PROMETE(!cl.tipo.empty() && cl.confianca >= 0 && cl.confianca <= 100);
  d["tipo"] = cl.tipo;
  d["confianca"] = cl.confianca;
  auto sugestao = nomeador::sugerir(d);
  fuzz::promete_utf8(sugestao.nome);
  return 0;
}
