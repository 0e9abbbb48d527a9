/*
 * Presents the health findings of a device list as coloured rows that can be copied as text.
 * Everything comes from the document that the saude module builds from the devices: ver_saude uses
 * it to decide between a hint and the window, and achados takes the findings out of it for both
 * the table and the copied text. The order is the document's own, as nothing here sorts.
 */
#include "gui/janela_saude.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/saude/saude.hpp"
#include "gui/app.hpp"
#include "gui/tabela.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The document is null when no device was checked, so its type is tested before the key is read.
// That case and a missing list both give an empty vector.
std::vector<Json> achados(const std::vector<Dispositivo>& dispositivos) {
  auto doc = saude::documento_dos_dispositivos(dispositivos);
  std::vector<Json> r;
  if (doc.is_object() && doc["achados"].is_array())
    for (const auto& a : doc["achados"]) r.push_back(a);
  return r;
}

}  // namespace

std::string JanelaSaude::texto_copia(const std::vector<Dispositivo>& dispositivos) {
  std::string r;
  for (const auto& a : achados(dispositivos)) {
    if (!r.empty()) r += "\n";
    // A gravity other than "alta" is written as "média", the same rule the table rows follow.
    r += "[" + std::string(texto(a, "gravidade") == "alta" ? "alta" : "média") + "] " + texto(a, "ip") + " — " +
         texto(a, "texto");
  }
  return r;
}

void JanelaSaude::ver_saude(App& app, QWidget* pai) {
  // Null means nothing was checked and leads to the hint. A document with no findings still opens
  // the window, which then reports that all is well.
  if (saude::documento_dos_dispositivos(app.estado.dispositivos).is_null()) {
    app.dialogos().informar(pai, "Saúde do sítio",
                            "Nenhum equipamento da lista foi conferido.\n\nMarque \"Saúde do sítio\" na barra da "
                            "varredura e varra a rede: o programa confere quem grava cada câmera, se o vídeo chega e "
                            "se os relógios estão certos, com os usuários e senhas cadastrados.");
    return;
  }
  auto* janela = new JanelaSaude(app, app.estado.dispositivos, pai);
  janela->show();
}

JanelaSaude::JanelaSaude(App& app, const std::vector<Dispositivo>& dispositivos, QWidget* pai) : QDialog(pai) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Saúde do sítio");
  resize(1240, 560);
  auto* c = new QVBoxLayout(this);
  c->setContentsMargins(16, 14, 16, 14);
  c->setSpacing(6);
  c->addWidget(rotulo("Saúde do sítio", this, {}, 22, true));
  const auto lista = achados(dispositivos);
  const auto doc = saude::documento_dos_dispositivos(dispositivos);
  std::string sub = "Conferido em " + texto(doc, "verificado_em") + ": ";
  sub += lista.empty() ? std::string("nenhum achado — cada câmera conferida está gravada, com vídeo e relógio certo.")
                       : std::to_string(lista.size()) + " achado(s).";
  c->addWidget(rotulo(q(sub), this, lista.empty() ? "#a5d6a7" : "#8ab4f8"));
  tabela_ = new Tabela({{"gravidade", "Gravidade", 80}, {"ip", "IP", 120}, {"texto", "Achado", 1000}}, this);
  std::vector<LinhaTabela> linhas;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const auto& a = lista[i];
    const bool alta = texto(a, "gravidade") == "alta";
    LinhaTabela t;
    t.celulas << (alta ? "🔴 alta" : "🟡 média") << q(texto(a, "ip")) << q(texto(a, "texto"));
    t.cor_texto = QColor(alta ? "#ff8a80" : "#ffe082");
    t.indice = i;
    linhas.push_back(std::move(t));
  }
  tabela_->definir_linhas(std::move(linhas));
  c->addWidget(tabela_, 1);
  auto* rodape = new QHBoxLayout();
  auto* copiar = botao("Copiar lista", this, 130, "#444");
  auto* fechar = botao("Fechar", this, 110);
  // With no findings the copied text would be empty, so the button is disabled.
  copiar->setEnabled(!lista.empty());
  rodape->addWidget(copiar);
  rodape->addStretch(1);
  rodape->addWidget(fechar);
  c->addLayout(rodape);
  // Taken while the list still matches the rows just built. The constructor is given the
  // application's live device list, which may change while this window stays open.
  const QString copia = q(texto_copia(dispositivos));
  connect(copiar, &QPushButton::clicked, this, [&app, copia] { app.copiar(copia); });
  connect(fechar, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace oskel::gui
