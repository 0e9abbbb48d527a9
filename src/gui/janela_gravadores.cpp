/*
 * Shows the devices of the application state as cards, one per block returned by
 * grupos::organizar. The constructor does it all once: it organises, turns each block into a frame
 * through cartao, which asks descricao_camera for each camera's line, and finally renders the main
 * table again. That render has to come after organising, which can change the groups the table
 * reads. Later changes to the devices do not reach a window already open.
 */
#include "gui/janela_gravadores.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/conhecimento/grupos.hpp"
#include "gui/app.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The name is the first that is not empty of nickname, network name and model; with none of them
// the line still shows the address. The place is added only when there is one.
std::string descricao_camera(const Dispositivo& cam) {
  std::string nome = texto(cam, "apelido");
  if (nome.empty()) nome = texto(cam, "nome");
  if (nome.empty()) nome = texto(cam, "modelo");
  std::string l = "   📷 " + texto(cam, "ip") + "   " + nome;
  if (auto local = texto(cam, "local"); !local.empty()) l += "   · " + local;
  return l;
}

// A block with an empty id holds the devices outside any group and gets the grey background, a
// real group the green one. The title shows the recorder's address when the block has a recorder,
// otherwise just the block's name. The frame belongs to pai, which deletes it.
QFrame* cartao(const grupos::Bloco& b, QWidget* pai) {
  auto* c = new QFrame(pai);
  c->setStyleSheet(QString("QFrame { background: %1; border-radius: 8px; }").arg(b.id.empty() ? "#2a2a2a" : "#1f2e1f"));
  auto* l = new QVBoxLayout(c);
  l->setContentsMargins(14, 10, 14, 10);
  l->setSpacing(2);
  std::string titulo;
  if (b.gravador) {
    titulo = "🎥 " + b.nome + "  —  " + texto(*b.gravador, "ip");
    if (auto apelido = texto(*b.gravador, "apelido"); !apelido.empty()) titulo += " (" + apelido + ")";
  } else {
    titulo = "📁 " + b.nome;
  }
  l->addWidget(rotulo(q(titulo), c, {}, 13, true));
  for (const auto& cam : b.cameras) l->addWidget(rotulo(q(descricao_camera(cam)), c, "#cfe3ff"));
  if (b.cameras.empty()) l->addWidget(rotulo("   (sem câmeras neste grupo)", c, "#888"));
  l->addWidget(rotulo(q("   Total: " + std::to_string(b.total) + " equipamento(s)"), c, "#8ab4f8"));
  return c;
}

}  // namespace

JanelaGravadores::JanelaGravadores(App& app, QWidget* pai) : QDialog(pai) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Organização por gravador");
  resize(640, 560);
  auto* c = new QVBoxLayout(this);
  c->setContentsMargins(16, 14, 16, 14);
  c->addWidget(rotulo("📷 Câmeras organizadas por gravador", this, {}, 18, true));

  auto blocos = grupos::organizar(app.estado.grupos, app.estado.dispositivos);
  // Blocks with an empty id do not count as groups, so a site with devices but no group gets the
  // hint instead of a lone grey card. Once one group exists, all blocks are shown, the grey one
  // included.
  const bool algum_grupo = std::any_of(blocos.begin(), blocos.end(), [](const auto& b) { return !b.id.empty(); });
  if (!algum_grupo) {
    c->addStretch(1);
    auto* vazio = rotulo("Nenhum grupo criado ainda.\nClique com o botão direito num DVR/NVR e escolha\n'Definir como "
                         "gravador (grupo)'.",
                         this, "#aaa");
    vazio->setAlignment(Qt::AlignCenter);
    c->addWidget(vazio);
    c->addStretch(1);
  } else {
    auto* rolagem = new QScrollArea(this);
    rolagem->setWidgetResizable(true);
    auto* corpo = new QWidget(rolagem);
    auto* l = new QVBoxLayout(corpo);
    l->setSpacing(8);
    for (const auto& b : blocos) l->addWidget(cartao(b, corpo));
    // Takes the spare height below the last card, so a few cards stay at the top instead of
    // spreading out.
    l->addStretch(1);
    rolagem->setWidget(corpo);
    c->addWidget(rolagem, 1);
  }
  auto* fechar = botao("Fechar", this, 100);
  connect(fechar, &QPushButton::clicked, this, &QDialog::close);
  c->addWidget(fechar, 0, algum_grupo ? Qt::AlignRight : Qt::AlignCenter);
  // The table reads the groups again: organising cleared dangling references.
  app.tabela_dispositivos()->render();
}

}  // namespace oskel::gui
