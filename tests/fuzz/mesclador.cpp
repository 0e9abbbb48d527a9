// The import merge: a list the technician edited (the input before the first 0x1E, read as
// a list file) against the devices on screen (the rest, read as pasted text, with the
// edited fields a scan record carries), compared field by field.
#include <set>

#include "comum.hpp"
#include "core/analise/importer.hpp"
#include "core/analise/mesclador.hpp"

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  auto p = fuzz::partes(fuzz::como_texto(dados, n), 2);
  auto importados = importer::detalhe::ler_bytes(p[0], "lista.csv", true).registros;
  std::vector<Dispositivo> atuais;
  if (p.size() > 1) {
    atuais = importer::detalhe::ler_bytes(p[1], "rede", false).registros;
    // A scan record has every edited field, as text.
    for (auto& d : atuais)
      for (const auto& [campo, rotulo] : mesclador::CAMPOS)
        if (!d.contains(campo) || !d[campo].is_string()) d[std::string(campo)] = "";
  }

  auto r = mesclador::comparar(importados, atuais);
  std::set<std::string> chaves;
  for (const auto& d : importados) chaves.insert(dispositivo::chave_historico(d));
  for (const auto& d : atuais) chaves.insert(dispositivo::chave_historico(d));
  // One row per key of either side.
  OSKEL_PROMETE(r.linhas.size() == chaves.size());
  std::size_t divergencias = 0, total = 0;
  for (const auto& l : r.linhas) {
    OSKEL_PROMETE(chaves.count(l.chave) == 1);
    OSKEL_PROMETE((l.situacao == mesclador::DIVERGENTE) == !l.campos.empty());
    for (const auto& dif : l.campos) OSKEL_PROMETE(dif.valor_rede != dif.valor_arquivo);
    divergencias += l.campos.size();
  }
  for (const auto& [situacao, quantos] : r.resumo.items())
    if (situacao != "divergencias") total += quantos.get<std::size_t>();
  OSKEL_PROMETE(total == r.linhas.size());
  OSKEL_PROMETE(inteiro(r.resumo, "divergencias") == static_cast<std::int64_t>(divergencias));
  fuzz::promete_utf8(mesclador::texto_resumo(r.resumo));
  OSKEL_PROMETE(mesclador::marcar_todos(r.linhas, mesclador::ARQUIVO) == static_cast<int>(divergencias));
  return 0;
}
