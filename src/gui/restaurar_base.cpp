#include "gui/restaurar_base.hpp"

#include <string>

#include "core/analise/importer.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/alvos.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"

namespace oskel::gui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void restaurar_base_csv(App& app, QWidget* pai) {
  auto& dlg = app.dialogos();
  const auto alvo = texto_util::aparar(app.aba_varredura()->alvo().toStdString());
  if (alvo.empty()) {
    dlg.informar(pai, "Informe a rede", "Preencha primeiro a faixa de rede deste cliente.");
    return;
  }
  const auto chave = alvos::rede_para_historico(alvo);
  if (!historico::esta_vazio(chave)) {
    auto r = dlg.sim_nao(pai, "Histórico já existe",
                         q("Esta rede já tem " + std::to_string(historico::total(chave)) +
                           " equipamento(s) no histórico.\n\nImportar o CSV vai ACRESCENTAR o que faltar, sem apagar o "
                           "que já existe.\n\nContinuar?"));
    if (r != Resposta::sim) return;
  }
  const auto arquivo = dlg.abrir_arquivo(pai, "CSV da última visita a este cliente", "CSV (*.csv);;Todos (*)");
  if (arquivo.isEmpty()) return;
  auto leitura = importer::ler_csv_completo(caminho_utf8(arquivo.toStdString()));
  if (!leitura.erro.empty()) {
    dlg.erro(pai, "Erro ao ler o arquivo", q(leitura.erro));
    return;
  }
  auto& registros = leitura.registros;
  if (registros.empty()) {
    dlg.avisar(pai, "Arquivo vazio",
               "Não consegui ler equipamentos desse arquivo.\n\nUse um CSV exportado por este programa.");
    return;
  }
  std::vector<Dispositivo> com_mac;
  for (const auto& r : registros)
    if (!mac_utils::limpar(texto(r, "mac")).empty()) com_mac.push_back(r);
  if (com_mac.empty()) {
    dlg.avisar(pai, "Sem MAC",
               "O arquivo não tem a coluna de MAC.\n\nO MAC é o que identifica o equipamento entre visitas (o IP pode "
               "mudar). Exporte o CSV por este programa.");
    return;
  }
  const auto adicionados = historico::restaurar_de_lista(chave, com_mac);
  std::size_t recuperados = 0;
  for (const auto& r : com_mac) {
    const auto apelido = texto(r, "apelido"), local = texto(r, "local"), tipo = texto(r, "tipo");
    if (apelido.empty() && local.empty() && tipo.empty()) continue;
    // An empty value in the file leaves the stored one as it is.
    devices_db::Campos c;
    if (!apelido.empty()) c.apelido = apelido;
    if (!local.empty()) c.local = local;
    if (auto obs = texto(r, "obs_disp"); !obs.empty()) c.obs = obs;
    if (!tipo.empty()) c.tipo_manual = tipo;
    devices_db::definir(mac_utils::limpar(texto(r, "mac")), c);
    ++recuperados;
  }
  dlg.informar(pai, "Base restaurada",
               q(std::to_string(adicionados) + " equipamento(s) adicionados ao histórico de " + chave + ".\n" +
                 std::to_string(recuperados) +
                 " nome(s)/local(is) recuperados.\n\nAgora faça a varredura: o programa vai mostrar quem sumiu "
                 "(offline) e quem apareceu depois (novo)."));
  app.status(q("Base restaurada: " + std::to_string(adicionados) + " equipamento(s) de " + chave));
}

}  // namespace oskel::gui
