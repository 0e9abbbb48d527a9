#include "app/documentos.hpp"

#include <iostream>

#include "core/analise/livres.hpp"
#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/alvos.hpp"
#include "plataforma/plataforma.hpp"

#ifdef OSKEL_COM_GUI
#include "pdf/pdf.hpp"
#endif

namespace oskel::app {

namespace {

constexpr int CODIGO_FALHA = 1;
constexpr int CODIGO_ENTRADA = 2;

#ifdef OSKEL_COM_GUI
// The company keys the window keeps between runs.
constexpr std::string_view CHAVES_EMPRESA[] = {"empresa",       "cnpj", "telefone_empresa",
                                               "email_empresa", "logo", "tecnico"};

report::Cliente montar_cliente(const OpcoesDocumentos& op, const Levantamento& l) {
  report::Cliente c = l.cliente.is_object() ? l.cliente : Json::object();
  if (auto empresa = ler_json(paths::caminho_dados({"empresa.json"})); empresa && empresa->is_object()) {
    for (auto chave : CHAVES_EMPRESA) {
      auto valor = texto(*empresa, chave);
      if (!valor.empty() && texto(c, chave).empty()) c[std::string(chave)] = valor;
    }
  }
  if (op.cliente) c["nome"] = *op.cliente;
  if (texto(c, "rede").empty() && !l.alvo.empty()) c["rede"] = l.alvo;
  return c;
}

// The free addresses of the scanned range, judged against the network's history as the
// window does; any failure here only leaves the report without them.
std::vector<livres::Bloco> blocos_livres(const Levantamento& l) {
  auto alvo = texto_util::aparar(l.alvo);
  if (alvo.empty() || l.dispositivos.empty()) return {};
  try {
    auto historico = historico::entradas(alvos::rede_para_historico(alvo));
    return livres::agrupar_em_blocos(livres::calcular(alvo, l.dispositivos, historico, l.faixa_dhcp));
  } catch (const std::exception&) {
    return {};
  }
}
#endif

std::vector<Json> objetos(const Json& lista) {
  std::vector<Json> r;
  if (!lista.is_array()) return r;
  for (const auto& item : lista)
    if (item.is_object()) r.push_back(item);
  return r;
}

}  // namespace

bool gravar_documentos(const OpcoesDocumentos& op, const Levantamento& l) {
  const bool credenciais = op.credenciais;
  bool ok = true;
  if (op.csv) {
    try {
      report::gravar_csv(texto_util::caminho_do_texto(*op.csv), l.dispositivos, credenciais);
      std::cerr << "CSV salvo: " << *op.csv << "\n";
    } catch (const std::exception& e) {
      std::cerr << "Erro ao exportar: " << e.what() << "\n";
      ok = false;
    }
  }
  if (op.pdf) {
#ifdef OSKEL_COM_GUI
    try {
      auto blocos = blocos_livres(l);
      // The history served the free addresses only; the command needs it no more, and a /16's
      // copy in memory takes tens of megabytes the layout can use (the file stays as it is).
      historico::descartar();
      plataforma::devolver_memoria_livre();
      pdf::gerar_pdf(texto_util::caminho_do_texto(*op.pdf), montar_cliente(op, l), l.dispositivos, l.conflitos, blocos,
                     credenciais, l.fora_da_faixa);
      std::cerr << "PDF salvo: " << *op.pdf << "\n";
    } catch (const std::exception& e) {
      std::cerr << "Erro ao gerar PDF: " << e.what() << "\n";
      ok = false;
    }
#else
    std::cerr << "Erro ao gerar PDF: esta versão foi compilada sem o gerador de PDF.\n";
    ok = false;
#endif
  }
  return ok;
}

int cli_documentar(const OpcoesDocumentar& op) {
  const std::string& arquivo = op.arquivo;
  if (arquivo.empty()) {
    std::cerr << "ERRO: informe o arquivo JSON da varredura ou do projeto depois de --documentar.\n";
    return CODIGO_ENTRADA;
  }
  if (!op.documentos.pedidos()) {
    std::cerr << "ERRO: informe --pdf ARQ e/ou --csv ARQ.\n";
    return CODIGO_ENTRADA;
  }
  auto j = ler_json(texto_util::caminho_do_texto(arquivo));
  if (!j) {
    std::cerr << "ERRO: não foi possível ler " << arquivo << " como JSON.\n";
    return CODIGO_ENTRADA;
  }
  if (!j->is_object() || !(*j).contains("dispositivos") || !(*j)["dispositivos"].is_array()) {
    std::cerr << "ERRO: " << arquivo << " não é uma varredura (--json) nem um projeto do Oskel Scanner.\n";
    return CODIGO_ENTRADA;
  }
  Levantamento l;
  l.alvo = texto(*j, "alvo");
  l.dispositivos = objetos((*j)["dispositivos"]);
  if (j->contains("conflitos")) l.conflitos = objetos((*j)["conflitos"]);
  if (j->contains("fora_da_faixa")) l.fora_da_faixa = objetos((*j)["fora_da_faixa"]);
  if (j->contains("cliente") && (*j)["cliente"].is_object()) l.cliente = (*j)["cliente"];
  return gravar_documentos(op.documentos, l) ? 0 : CODIGO_FALHA;
}

}  // namespace oskel::app
