// oskel-scanner --importar ARQ [--json ARQ|-]: the list import of the window's import tab,
// printed: what the reader found in the file and the conflicts inside the list.
#include <iostream>

#include "app/cli.hpp"
#include "app/tabela.hpp"
#include "core/analise/importer.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"

namespace oskel::app {

namespace {

constexpr int CODIGO_ERRO = 2;

std::string mac_exibido(const std::string& mac) {
  auto f = mac_utils::formatos(mac);
  return f.empty() ? "—" : texto(f, "colon");
}

std::string ou_traco(const std::string& s) { return s.empty() ? "—" : s; }

std::string tabela_registros(const importer::Leitura& l) {
  std::vector<std::vector<std::string>> linhas;
  for (const auto& d : l.registros) {
    auto fabricante = ou_traco(texto_util::cortar_utf8(texto(d, "fabricante"), 45));
    if (l.por_colunas)
      linhas.push_back({texto(d, "ip"), mac_exibido(texto(d, "mac")), texto(d, "apelido"), texto(d, "local"),
                        texto(d, "tipo"), fabricante});
    else
      linhas.push_back({texto(d, "ip"), mac_exibido(texto(d, "mac")), fabricante, ou_traco(texto(d, "categoria_oui"))});
  }
  if (l.por_colunas) return tabela_texto({"IP", "MAC", "Identificação", "Local", "Tipo", "Fabricante"}, linhas);
  return tabela_texto({"IP", "MAC", "Fabricante", "Categoria"}, linhas);
}

std::string texto_conflitos(const importer::Conflitos& c) {
  std::string r = std::to_string(c.ips.size()) + " IP(s) em conflito | " + std::to_string(c.macs.size()) +
                  " MAC(s) em mais de um IP\n";
  for (const auto& x : c.ips) {
    std::vector<std::string> macs;
    for (const auto& m : x.macs) macs.push_back(mac_exibido(m));
    r += "  IP " + x.ip + " com " + std::to_string(macs.size()) + " MACs: " + texto_util::juntar(macs, ", ") + "\n";
  }
  for (const auto& x : c.macs)
    r += "  MAC " + mac_exibido(x.mac) + " em " + std::to_string(x.ips.size()) +
         " IPs: " + texto_util::juntar(x.ips, ", ") + "\n";
  return r;
}

Json para_json(const std::string& arquivo, const importer::Leitura& l, const importer::Conflitos& c) {
  Json ips = Json::array(), macs = Json::array();
  for (const auto& x : c.ips) ips.push_back({{"ip", x.ip}, {"macs", x.macs}});
  for (const auto& x : c.macs) macs.push_back({{"mac", x.mac}, {"ips", x.ips}});
  Json r = Json::object();
  r["arquivo"] = arquivo;
  r["leitura"] = l.por_colunas ? "colunas" : "livre";
  r["registros"] = l.registros;
  r["conflitos"] = {{"ips", ips}, {"macs", macs}};
  return r;
}

}  // namespace

int cli_importar(const OpcoesImportar& op) {
  const std::string& arquivo = op.arquivo;
  if (arquivo.empty()) {
    std::cerr << "ERRO: informe o arquivo da lista: oskel-scanner --importar ARQ\n";
    return CODIGO_ERRO;
  }
  auto leitura = importer::ler_lista(arquivo);
  if (!leitura.erro.empty()) {
    std::cerr << "ERRO: " << leitura.erro << "\n";
    return CODIGO_ERRO;
  }
  auto conflitos = importer::detectar_conflitos(leitura.registros);

  if (op.json) {
    const std::string& destino_json = *op.json;
    auto doc = json_para_texto(para_json(arquivo, leitura, conflitos)) + "\n";
    if (destino_json == "-") {
      std::cout << doc;
      return 0;
    }
    if (destino_json.empty() || !gravar_texto_atomico(destino_json, doc)) {
      std::cerr << "ERRO: não consegui gravar o JSON em " << (destino_json.empty() ? "(nenhum arquivo)" : destino_json)
                << ".\n";
      return 1;
    }
  }

  std::cout << (leitura.por_colunas ? "Leitura por colunas (cabeçalho reconhecido): "
                                    : "Leitura livre (IP e MAC de cada linha): ")
            << arquivo << "\n\n";
  if (leitura.registros.empty()) {
    std::cout << "Nenhum equipamento com IP ou MAC encontrado no arquivo.\n";
    return 0;
  }
  std::cout << tabela_registros(leitura) << "\n"
            << leitura.registros.size() << " equipamento(s) lido(s) | " << texto_conflitos(conflitos);
  return 0;
}

}  // namespace oskel::app
