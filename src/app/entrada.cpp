#include "app/entrada.hpp"

#include <iostream>

#include "app/cli.hpp"
#include "app/cli_monitorar.hpp"
#include "app/instalador.hpp"
#include "app/logins.hpp"
#include "core/base/texto.hpp"
#include "core/varredura/modos.hpp"

namespace oskel::app {

namespace {

OpcoesDocumentos documentos_de(const Linha& l) {
  OpcoesDocumentos d;
  d.pdf = l.texto("--pdf");
  d.csv = l.texto("--csv");
  d.cliente = l.texto("--cliente");
  d.credenciais = l.tem("--credenciais");
  return d;
}

// Nothing, with the message in `erro`, when the logins cannot be had.
std::optional<OpcoesVarrer> varrer_de(const Linha& l, std::string& erro) {
  OpcoesVarrer o;
  o.alvo = *l.texto("--varrer");
  if (auto m = l.texto("--modo")) o.modo = *m;
  if (auto p = l.texto("--portas")) o.portas = *p;
  o.json = l.texto("--json");
  if (auto n = l.inteiro("--paralelo")) o.paralelo = static_cast<std::size_t>(*n);
  if (auto arquivo = l.texto("--logins")) {
    auto lidos = ler_logins(*arquivo, erro);
    if (!lidos) return std::nullopt;
    o.logins = std::move(*lidos);
  }
  const auto na_linha = l.todos("--login");
  if (!na_linha.empty())
    std::cerr << "Aviso: a senha de --login fica visível para outros usuários deste computador (na lista de "
                 "processos); prefira --logins ARQ.\n";
  for (const auto& texto : na_linha) o.logins.push_back(*identificacao_autenticada::ler_login(texto));
  if (l.tem("--livres")) {
    OpcoesLivres livres;
    if (auto n = l.inteiro("--livres")) livres.quantidade = static_cast<int>(*n);
    if (auto faixa = l.texto("--dhcp")) {
      auto traco = faixa->find('-');
      livres.dhcp =
          livres::FaixaDhcp{texto_util::aparar(faixa->substr(0, traco)), texto_util::aparar(faixa->substr(traco + 1))};
    }
    o.livres = livres;
  }
  o.saude = l.tem("--saude");
  // Which devices are cameras and which recorders comes from the identification.
  if (o.saude && !modos::achar(o.modo)->identificar) {
    erro = "--saude precisa da identificação dos equipamentos (quem é câmera, quem é gravador): use --modo completo "
           "ou profundo.";
    return std::nullopt;
  }
  o.documentos = documentos_de(l);
  return o;
}

OpcoesMonitorar monitorar_de(const Linha& l) {
  OpcoesMonitorar o;
  o.arquivo = *l.texto("--monitorar");
  if (auto s = l.inteiro("--intervalo")) o.intervalo = static_cast<int>(*s);
  o.vezes = l.inteiro("--vezes");
  o.json = l.texto("--json");
  if (auto p = l.inteiro("--http")) o.http = static_cast<int>(*p);
  o.status_arquivo = l.texto("--status-arquivo");
  return o;
}

int erro_de_linha(Uso uso, const std::string& erro) {
  // An installer script reads the outcome file, not the console.
  if (eh_comando_instalador(uso))
    registro_cli("ERRO: " + erro);
  else
    std::cerr << "ERRO: " << erro << "\n";
  return CODIGO_LINHA_INVALIDA;
}

}  // namespace

int principal(const Argumentos& args) {
  const Linha l = ler_linha(args);
  if (!l.erro.empty()) return erro_de_linha(l.uso, l.erro);
  switch (l.uso) {
    case Uso::registrar:
      return cli_registrar({*l.texto("--registrar"), l.texto("--nome").value_or(""), l.texto("--hub").value_or(""),
                            l.texto("--hub-ca").value_or(""), l.tem("--instalar-servico")});
    case Uso::instalar_servico:
      return cli_instalar_servico();
    case Uso::remover_servico:
      return cli_remover_servico();
    case Uso::status:
      return cli_status();
    case Uso::agente:
      rodar_agente();
      return 0;
    case Uso::ajuda:
      std::cout << texto_uso();
      return 0;
    case Uso::versao:
      std::cout << texto_versao() << "\n";
      return 0;
    case Uso::varrer: {
      std::string erro;
      auto o = varrer_de(l, erro);
      return o ? cli_varrer(*o) : erro_de_linha(l.uso, erro);
    }
    case Uso::documentar:
      return cli_documentar({*l.texto("--documentar"), documentos_de(l)});
    case Uso::importar:
      return cli_importar({*l.texto("--importar"), l.texto("--json")});
    case Uso::monitorar:
      return cli_monitorar(monitorar_de(l));
    case Uso::janela:
      break;
  }
  return abrir_janela();
}

}  // namespace oskel::app
