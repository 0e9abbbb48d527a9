#include "gui/dialogos.hpp"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "gui/lembrancas.hpp"

namespace oskel::gui {

namespace {

// Long lists (new devices, conflicts) read one item per line instead of wrapping; the text is
// never markup and can be selected (a path or an address to copy).
void preparar(QMessageBox& m) {
  m.setStyleSheet("QLabel#qt_msgbox_label { min-width: 540px; }");
  m.setTextFormat(Qt::PlainText);
  m.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void caixa(QWidget* pai, QMessageBox::Icon icone, const QString& titulo, const QString& texto) {
  QMessageBox m(icone, titulo, QString(), QMessageBox::NoButton, pai);
  preparar(m);
  m.setText(texto);
  m.addButton("OK", QMessageBox::AcceptRole);
  m.exec();
}

Resposta perguntar(QWidget* pai, const QString& titulo, const QString& texto, bool com_cancelar, Resposta padrao) {
  QMessageBox m(QMessageBox::Question, titulo, QString(), QMessageBox::NoButton, pai);
  preparar(m);
  m.setText(texto);
  auto* sim = m.addButton("Sim", QMessageBox::YesRole);
  auto* nao = m.addButton("Não", QMessageBox::NoRole);
  QPushButton* cancelar = com_cancelar ? m.addButton("Cancelar", QMessageBox::RejectRole) : nullptr;
  m.setDefaultButton(padrao == Resposta::sim ? sim : padrao == Resposta::cancelar && cancelar ? cancelar : nao);
  m.setEscapeButton(com_cancelar ? cancelar : nao);
  m.exec();
  if (m.clickedButton() == sim) return Resposta::sim;
  if (m.clickedButton() == nao) return Resposta::nao;
  return com_cancelar ? Resposta::cancelar : Resposta::nao;
}

}  // namespace

void Dialogos::informar(QWidget* pai, const QString& titulo, const QString& texto) {
  caixa(pai, QMessageBox::Information, titulo, texto);
}

void Dialogos::avisar(QWidget* pai, const QString& titulo, const QString& texto) {
  caixa(pai, QMessageBox::Warning, titulo, texto);
}

void Dialogos::erro(QWidget* pai, const QString& titulo, const QString& texto) {
  caixa(pai, QMessageBox::Critical, titulo, texto);
}

Resposta Dialogos::sim_nao(QWidget* pai, const QString& titulo, const QString& texto, Resposta padrao) {
  return perguntar(pai, titulo, texto, false, padrao);
}

Resposta Dialogos::sim_nao_cancelar(QWidget* pai, const QString& titulo, const QString& texto, Resposta padrao) {
  return perguntar(pai, titulo, texto, true, padrao);
}

std::optional<QString> Dialogos::pedir_texto(QWidget* pai, const QString& titulo, const QString& rotulo,
                                             const QString& sugestao) {
  QInputDialog d(pai);
  d.setWindowTitle(titulo);
  d.setLabelText(rotulo);
  for (auto* l : d.findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
  d.setTextValue(sugestao);
  d.setOkButtonText("OK");
  d.setCancelButtonText("Cancelar");
  d.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.textValue();
}

QString Dialogos::abrir_arquivo(QWidget* pai, const QString& titulo, const QString& filtros) {
  // Each dialog opens where it last chose a file.
  const auto escolhido = QFileDialog::getOpenFileName(pai, titulo, lembrancas::pasta_do_dialogo(titulo), filtros);
  lembrancas::lembrar_escolha(titulo, escolhido);
  return escolhido;
}

}  // namespace oskel::gui

namespace oskel::gui {

QString Dialogos::salvar_arquivo(QWidget* pai, const QString& titulo, const QString& filtros, const QString& nome,
                                 const QString& extensao) {
  QFileDialog d(pai, titulo, lembrancas::pasta_do_dialogo(titulo), filtros);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  d.setDefaultSuffix(extensao.startsWith('.') ? extensao.mid(1) : extensao);
  d.selectFile(nome);
  d.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  lembrancas::lembrar_escolha(titulo, d.selectedFiles().front());
  return d.selectedFiles().front();
}

}  // namespace oskel::gui
