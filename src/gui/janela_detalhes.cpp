/*
 * Builds a details window for one address and lets the technician copy its data or move on to the
 * editor. The constructor does nearly all the work from top to bottom, adding each section to a
 * single scrolling column, so the order of the code is the order on screen. texto_identificacao
 * turns the device record into plain text without touching any widget, and mostrar_conflitos
 * appends to the same column from the conflict list in the application state. What is shown is
 * fixed at construction: the buttons work on values captured then, not on the current device list.
 */
#include "gui/janela_detalhes.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/evidencias.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/varredura/oui_db.hpp"
#include "core/varredura/scanner.hpp"
#include "gui/app.hpp"
#include "gui/editor_dispositivo.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Six open ports give two rows, one of four and one of two, since the outer loop in
// texto_identificacao advances by this number.
constexpr std::size_t PORTAS_POR_LINHA = 4;

// One copy row of the window. chave is the key looked up in the object that mac_utils::formatos
// returns, so it has to match that function's keys, while rotulo is only the text on screen.
struct FormatoMac {
  const char* rotulo;
  const char* chave;
};
constexpr FormatoMac FORMATOS[] = {
    {"Dois-pontos  AA:BB:CC", "colon"},
    {"Hífen  AA-BB-CC", "hyphen"},
    {"Cisco  AABB.CCDD", "cisco"},
    {"Sem separador", "plano"},
};

// Links a key of the device record to the text put before its value. The order of CAMPOS is the
// order of the lines, and a field whose text is empty gives no line at all.
struct CampoIdentificacao {
  const char* campo;
  const char* rotulo;
};
constexpr CampoIdentificacao CAMPOS[] = {
    {"desc_modelo", "Linha do produto: "}, {"server", "Servidor: "}, {"title", "Título: "},
    {"realm", "Autenticação: "},           {"rtsp", "RTSP: "},       {"nome", "Nome na rede: "},
    {"extra", "Extra: "},                  {"aviso_login", "Login: "},
};

}  // namespace

// Works from the record alone, which lets it be static and be called without a window. The
// confidence line is written even when the record has no value, as 0%, while the reasons, fields,
// choice and ports appear only when there is something to say.
std::string JanelaDetalhes::texto_identificacao(const Dispositivo& d) {
  auto confianca = inteiro(d, "confianca").value_or(0);
  std::string t = "Confiança: " + std::to_string(confianca) + "%\n";
  for (const auto& m : lista_texto(d, "motivos")) t += "• " + m + "\n";
  for (const auto& c : CAMPOS)
    if (auto v = texto(d, c.campo); !v.empty()) t += std::string(c.rotulo) + v + "\n";
  if (auto escolha = evidencias::texto_da_escolha(d); !escolha.empty()) t += escolha + "\n";
  const auto ps = portas(d);
  if (!ps.empty()) {
    t += "Portas abertas (" + std::to_string(ps.size()) + "):\n";
    for (std::size_t i = 0; i < ps.size(); i += PORTAS_POR_LINHA) {
      std::string linha = "   ";
      // The inner loop stops at the row's end or at the last port, whichever comes first, so a
      // short last row does not read past the list. A port with a known name is written as
      // number(name), one without a name as the number alone.
      for (std::size_t k = i; k < ps.size() && k < i + PORTAS_POR_LINHA; ++k) {
        if (k > i) linha += ", ";
        auto nome = scanner::nome_porta(ps[k]);
        linha += nome.empty() ? std::to_string(ps[k]) : std::to_string(ps[k]) + "(" + nome + ")";
      }
      t += linha + "\n";
    }
  }
  // Each part above ends its own line, so the last line break is taken off here to avoid an empty
  // line at the bottom of the box.
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

JanelaDetalhes::JanelaDetalhes(App& app, std::optional<Dispositivo> d, const std::string& ip,
                               const std::string& mac_linha, QWidget* pai)
    : QDialog(pai), app_(app) {
  // Qt destroys the window after it is closed, so no pointer to it may be used from then on.
  // Callers do not delete it themselves.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(q("Detalhes — " + ip));
  resize(580, 620);
  // Set while the window is still hidden: changing window flags on a visible widget makes Qt hide
  // it.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // A device with several MACs and conflicts says more than the window holds: it scrolls.
  auto* fora = new QVBoxLayout(this);
  fora->setContentsMargins(0, 0, 0, 0);
  auto* rolagem = new QScrollArea(this);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* corpo = new QWidget(rolagem);
  rolagem->setWidget(corpo);
  fora->addWidget(rolagem);
  auto* c = new QVBoxLayout(corpo);
  c->setContentsMargins(20, 16, 20, 16);
  c->setSpacing(6);
  c->addWidget(rotulo(q(ip), this, {}, 24, true));

  if (d) {
    c->addWidget(rotulo(q(texto(*d, "tipo") + " — " + texto(*d, "fabricante")), this, "#8ab4f8"));
    if (auto modelo = texto(*d, "modelo"); !modelo.empty())
      c->addWidget(rotulo(q("Modelo: " + modelo), this, {}, 13, true));
    const auto apelido = texto(*d, "apelido"), local = texto(*d, "local");
    // Name and place; the separator only between two texts.
    const auto nome_local = apelido.empty() || local.empty() ? apelido + local : apelido + " · " + local;
    if (!nome_local.empty()) c->addWidget(rotulo(q(nome_local), this, "#9ad29a"));
    if (const auto url = fingerprint::url_acesso(*d); !url.empty()) {
      auto* web = botao(q("🌐  Abrir " + url), this);
      web->setMinimumHeight(38);
      QFont f = web->font();
      f.setPixelSize(13);
      f.setBold(true);
      web->setFont(f);
      c->addSpacing(6);
      c->addWidget(web);
      // The address is captured by value because url ends with this block, long before a click.
      // The status line changes only when abrir_url reports success.
      connect(web, &QPushButton::clicked, this, [this, url] {
        if (app_.abrir_url(q(url))) app_.status(q("Abrindo " + url));
      });
    }
  }

  // With a device its own MAC is used even when empty; the row's MAC counts only when there is no
  // device.
  const auto mac = d ? texto(*d, "mac") : mac_linha;
  const auto formatos = mac_utils::formatos(mac);
  // A MAC for which formatos gives no object, or an empty one, leaves out the whole section,
  // heading included.
  if (formatos.is_object() && !formatos.empty()) {
    c->addSpacing(8);
    c->addWidget(rotulo("MAC — copie no formato que precisar:", this, {}, 13, true));
    for (const auto& f : FORMATOS) {
      auto* linha = new QHBoxLayout();
      auto* r = rotulo(f.rotulo, this);
      r->setFixedWidth(180);
      auto* valor = new QLineEdit(q(texto(formatos, f.chave)), this);
      valor->setReadOnly(true);
      valor->setFixedWidth(170);
      auto* copiar = botao("Copiar", this, 62);
      copiar->setFixedWidth(62);
      linha->addWidget(r);
      linha->addWidget(valor);
      linha->addWidget(copiar);
      linha->addStretch(1);
      c->addLayout(linha);
      const QString texto_mac = valor->text();
      connect(copiar, &QPushButton::clicked, this, [this, texto_mac] { app_.copiar(texto_mac); });
    }
  }

  // Called at this point because it appends to the column: the conflicts land between the MAC rows
  // and the identification text.
  if (d) mostrar_conflitos(*d, c);

  if (d) {
    c->addSpacing(8);
    c->addWidget(rotulo("Como foi identificado:", this, {}, 13, true));
    auto* caixa = new QPlainTextEdit(q(texto_identificacao(*d)), this);
    caixa->setReadOnly(true);
    caixa->setFixedHeight(150);
    caixa->setObjectName("identificacao");
    c->addWidget(caixa);
    auto* editar = botao("✎  Editar identificação e local", this, 0, "#444");
    c->addWidget(editar);
    // The optional is a constructor parameter and is gone by the time of a click, so the button
    // keeps its own copy of the device as shown.
    const Dispositivo mostrado = *d;
    connect(editar, &QPushButton::clicked, this, [this, mostrado] {
      // The application and the parent are read into locals before close(), since closing starts
      // the destruction of this window. The editor gets the parent as its owner, not this window,
      // and so does not go away with it.
      App& app = app_;
      QWidget* dono = parentWidget();
      close();
      EditorDispositivo::abrir(app, mostrado, dono);
    });
  }
  c->addStretch(1);
}

// Adds up to two sections to the given column, and nothing when the device has neither extra MACs
// nor a conflict. The two are independent: a device without extra MACs can still be listed in a
// conflict.
void JanelaDetalhes::mostrar_conflitos(const Dispositivo& d, QVBoxLayout* c) {
  // Every MAC that answered at this address, each to copy.
  const auto extras = lista_texto(d, "macs_extras");
  if (!extras.empty()) {
    c->addSpacing(8);
    c->addWidget(rotulo(q("Outros MACs respondendo neste IP (" + std::to_string(extras.size()) + "):"), this,
                        "#ff8a8a", 13, true));
    for (const auto& mac : extras) {
      auto* linha = new QHBoxLayout();
      // The colon form is preferred, but a MAC that cannot be formatted is shown and copied as it
      // was received, so no answering address is dropped from the list.
      const auto colon = mac_utils::formatos(mac).is_object() ? texto(mac_utils::formatos(mac), "colon") : mac;
      auto* valor = new QLineEdit(q(colon.empty() ? mac : colon), this);
      valor->setReadOnly(true);
      valor->setFixedWidth(170);
      auto* fabricante = rotulo(q(oui_db::fabricante(mac).first), this, "#999");
      auto* copiar = botao("Copiar", this, 62);
      copiar->setFixedWidth(62);
      linha->addWidget(valor);
      linha->addWidget(copiar);
      linha->addWidget(fabricante, 1);
      c->addLayout(linha);
      const QString texto_mac = valor->text();
      connect(copiar, &QPushButton::clicked, this, [this, texto_mac] { app_.copiar(texto_mac); });
    }
  }
  // The conflicts this device is part of: its address answered by several MACs, or its MAC
  // answering at several addresses.
  std::vector<std::string> linhas;
  // The device's MAC is cleaned once here and each conflict's MAC is cleaned below, so both sides
  // are compared in the same form.
  const auto ip = texto(d, "ip"), mac = mac_utils::limpar(texto(d, "mac"));
  for (const auto& cf : app_.estado.conflitos) {
    bool deste = false;
    for (const auto& parte : texto_util::dividir(texto(cf, "ip"), ','))
      deste |= texto_util::aparar(parte) == ip;
    // The empty check keeps a device without MAC from matching a conflict entry that also cleans
    // to nothing.
    for (const auto& m : lista_texto(cf, "macs")) deste |= !mac.empty() && mac_utils::limpar(m) == mac;
    if (!deste) continue;
    std::vector<std::string> macs;
    for (const auto& m : lista_texto(cf, "macs")) {
      const auto f = mac_utils::formatos(m);
      macs.push_back(f.is_object() && f.contains("colon") ? texto(f, "colon") : m);
    }
    auto l = "• [" + texto(cf, "tipo") + "] " + texto(cf, "ip") + ": " + texto_util::juntar(macs, ", ");
    if (auto desc = texto(cf, "descricao"); !desc.empty()) l += "\n   " + desc;
    linhas.push_back(l);
  }
  if (linhas.empty()) return;
  c->addSpacing(8);
  c->addWidget(rotulo("Conflitos:", this, "#ff8a8a", 13, true));
  auto* r = rotulo(q(texto_util::juntar(linhas, "\n")), this, "#ffd6d6");
  r->setWordWrap(true);
  r->setObjectName("conflitos");
  r->setTextInteractionFlags(Qt::TextSelectableByMouse);
  c->addWidget(r);
}

}  // namespace oskel::gui
