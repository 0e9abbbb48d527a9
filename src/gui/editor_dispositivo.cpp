#include "gui/editor_dispositivo.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/identificacao/nomeador.hpp"
#include "gui/app.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }
std::string aparado(const QString& t) { return texto_util::aparar(t.toStdString()); }

QLineEdit* entrada(QWidget* pai, const QString& dica, const std::string& valor, int largura) {
  auto* e = new QLineEdit(q(valor), pai);
  e->setPlaceholderText(dica);
  e->setFixedWidth(largura);
  return e;
}

QLabel* dica(const QString& texto, QWidget* pai, std::string_view cor = "#999", int tamanho = 11) {
  return rotulo(texto, pai, cor, tamanho);
}

// The device on screen with this record's key (and address, for records without MAC).
Dispositivo* no_ecra(std::vector<Dispositivo>& lista, const Dispositivo& d) {
  const auto chave = grupos::chave_disp(d);
  for (auto& x : lista)
    if (grupos::chave_disp(x) == chave) return &x;
  return nullptr;
}

}  // namespace

void EditorDispositivo::abrir(App& app, const Dispositivo& d, QWidget* pai) {
  EditorDispositivo editor(app, d, pai);
  editor.exec();
}

EditorDispositivo::EditorDispositivo(App& app, const Dispositivo& d, QWidget* pai)
    : QDialog(pai), app_(app), d_(d) {
  const auto ip = texto(d_, "ip");
  setWindowTitle(q("Editar — " + ip));
  resize(580, 700);
  setMinimumSize(520, 460);
  setModal(true);
  setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* fora = new QVBoxLayout(this);
  fora->setContentsMargins(0, 0, 0, 0);
  auto* rolagem = new QScrollArea(this);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* corpo = new QWidget(rolagem);
  auto* c = new QVBoxLayout(corpo);
  c->setContentsMargins(20, 16, 20, 12);
  c->setSpacing(4);
  rolagem->setWidget(corpo);
  fora->addWidget(rolagem, 1);

  c->addWidget(rotulo(q(ip), corpo, {}, 22, true));
  c->addWidget(rotulo(q(texto(d_, "tipo") + " — " + texto(d_, "fabricante")), corpo, "#8ab4f8"));
  c->addWidget(rotulo(q(linhas::mac_dois_pontos(texto(d_, "mac"))), corpo, "#777"));
  if (mac_utils::limpar(texto(d_, "mac")).empty()) {
    // The store keys by MAC; without one, what is typed lives in the project, by the address.
    auto* aviso = dica("Sem MAC identificado: o que você digitar fica neste projeto, ligado ao IP " + q(ip) +
                           ",\ne não no cadastro geral de nomes (que é pelo MAC, o que não muda quando o IP muda).",
                       corpo, "#ffe082", 11);
    aviso->setObjectName("sem_mac");
    c->addWidget(aviso);
  }

  if (flag(d_, "dhcp_suspeito")) {
    auto* aviso = new QFrame(corpo);
    aviso->setStyleSheet("QFrame { background: #5a4b1f; border-radius: 6px; }");
    auto* a = new QVBoxLayout(aviso);
    a->addWidget(rotulo("⚠ Este IP mudou sozinho — provável DHCP", aviso, "#ffe082", 12, true));
    auto anterior = texto(d_, "ip_anterior");
    if (anterior.empty()) anterior = "?";
    for (const auto& l : {"Antes: " + anterior + "   →   Agora: " + ip,
                          std::string("Em CFTV o ideal é IP fixo ou reserva no DHCP: se o endereço"),
                          std::string("muda, a câmera some da lista do gravador.")})
      a->addWidget(rotulo(q(l), aviso, "#f0e0b0", 11));
    c->addSpacing(6);
    c->addWidget(aviso);
  }

  auto campo = [&](const QString& titulo, QLineEdit* e) {
    c->addSpacing(8);
    c->addWidget(rotulo(titulo, corpo));
    c->addWidget(e);
  };
  apelido_ = entrada(corpo, "Ex.: Câmera 01 - Portaria", texto(d_, "apelido"), 410);
  campo("Identificação / Nome:", apelido_);
  local_ = entrada(corpo, "Ex.: Hall de entrada, poste 3", texto(d_, "local"), 410);
  campo("Local de instalação:", local_);
  obs_ = entrada(corpo, "Ex.: fonte trocada em 07/2026", texto(d_, "obs_disp"), 410);
  campo("Observações:", obs_);

  // Group and recorder.
  c->addSpacing(8);
  c->addWidget(rotulo("Grupo / Gravador:", corpo));
  auto* linha_grupo = new QHBoxLayout();
  grupo_ = new QComboBox(corpo);
  grupo_->setFixedWidth(280);
  grupo_->addItem(qtexto(SEM_GRUPO_EDITOR));
  const auto& gs = app_.estado.grupos;
  for (const auto& g : gs)
    if (!texto(g, "nome").empty()) grupo_->addItem(q(texto(g, "nome")));
  grupo_->addItem(qtexto(NOVO_GRUPO_EDITOR));
  const auto gid = texto(d_, "grupo");
  const auto* grupo_atual = grupos::por_id(gs, gid);
  int i = grupo_atual ? grupo_->findText(q(texto(*grupo_atual, "nome"))) : -1;
  grupo_->setCurrentIndex(i > 0 ? i : 0);
  eh_gravador_ = new QCheckBox("É o gravador (DVR/NVR)", corpo);
  eh_gravador_->setChecked(grupo_atual && !grupos::chave_disp(d_).empty() &&
                           texto(*grupo_atual, "gravador") == grupos::chave_disp(d_));
  linha_grupo->addWidget(grupo_);
  linha_grupo->addSpacing(10);
  linha_grupo->addWidget(eh_gravador_);
  linha_grupo->addStretch(1);
  c->addLayout(linha_grupo);
  c->addWidget(dica("Escolha o grupo para separar por gravador. Marque a opção acima\nse ESTE equipamento é o próprio "
                    "DVR/NVR do grupo.",
                    corpo));
  connect(grupo_, &QComboBox::activated, this, &EditorDispositivo::escolheu_grupo);

  // Type.
  c->addSpacing(8);
  c->addWidget(rotulo("Tipo do equipamento:", corpo));
  auto* linha_tipo = new QHBoxLayout();
  tipo_ = new QComboBox(corpo);
  tipo_->setFixedWidth(300);
  preencher_tipos(devices_db::tipos_personalizados());
  auto* mais_tipo = botao("+ Novo tipo", corpo, 100, "#444");
  linha_tipo->addWidget(tipo_);
  linha_tipo->addWidget(mais_tipo);
  linha_tipo->addStretch(1);
  c->addLayout(linha_tipo);
  std::string origem_tipo;
  if (!texto(d_, "tipo_manual").empty()) {
    origem_tipo = "Atualmente: corrigido por você";
  } else {
    origem_tipo = "Atualmente: detectado automaticamente";
    if (auto conf = inteiro(d_, "confianca"); conf && *conf != 0)
      origem_tipo += " — confiança " + std::to_string(*conf) + "%";
  }
  c->addWidget(dica(q(origem_tipo), corpo, "#888"));
  connect(mais_tipo, &QPushButton::clicked, this, &EditorDispositivo::novo_tipo);

  // Model.
  modelo_ = entrada(corpo, "Ex.: VIP 3230 B, DS-2CD2143G0-I, XVR 1108", texto(d_, "modelo"), 410);
  campo("Modelo do equipamento:", modelo_);
  QString origem_modelo = !texto(d_, "modelo_manual").empty() ? "Atualmente: preenchido por você"
                          : !texto(d_, "modelo").empty()
                              ? "Atualmente: detectado automaticamente"
                              : "Atualmente: não identificado — preencha manualmente";
  c->addWidget(dica(origem_modelo, corpo, "#888"));

  // Login.
  c->addSpacing(12);
  c->addWidget(rotulo("Acesso ao equipamento (para manutenção):", corpo, "#8ab4f8", 12, true));
  auto* linha_acesso = new QHBoxLayout();
  linha_acesso->addWidget(rotulo("Usuário:", corpo));
  usuario_ = entrada(corpo, "Ex.: admin", texto(d_, "usuario"), 170);
  linha_acesso->addWidget(usuario_);
  linha_acesso->addSpacing(8);
  linha_acesso->addWidget(rotulo("Senha:", corpo));
  senha_ = entrada(corpo, "Ex.: 123456", texto(d_, "senha"), 150);
  senha_->setEchoMode(QLineEdit::Password);
  senha_->setStyleSheet("lineedit-password-character: 8226;");
  linha_acesso->addWidget(senha_);
  olho_ = botao("👁", corpo, 34, "#444");
  olho_->setFixedWidth(34);
  olho_->setToolTip("Mostrar ou esconder a senha");
  linha_acesso->addWidget(olho_);
  linha_acesso->addStretch(1);
  c->addLayout(linha_acesso);
  connect(olho_, &QPushButton::clicked, this, [this] {
    senha_->setEchoMode(senha_->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
  });
  c->addWidget(dica("Fica salvo por equipamento e sai no relatório PDF. Use com cuidado: a senha fica visível no PDF.",
                    corpo, "#999", 10));

  // What the device calls itself.
  auto sugestao = nomeador::sugerir(d_);
  if (!sugestao.nome.empty() && sugestao.nome != s(apelido_->text())) {
    auto* quadro = new QFrame(corpo);
    auto* l = new QHBoxLayout(quadro);
    l->setContentsMargins(0, 6, 0, 0);
    auto texto_sugestao = "O equipamento se identifica como: " + sugestao.nome;
    if (!sugestao.origem.empty()) texto_sugestao += "  (via " + sugestao.origem + ")";
    auto* r = rotulo(q(texto_sugestao), quadro, "#8ab4f8", 11);
    r->setWordWrap(true);
    l->addWidget(r, 1);
    usar_sugestao_ = botao("Usar", quadro, 64);
    l->addWidget(usar_sugestao_);
    c->addSpacing(6);
    c->addWidget(quadro);
    const QString nome = q(sugestao.nome);
    connect(usar_sugestao_, &QPushButton::clicked, this, [this, nome] { apelido_->setText(nome); });
  }

  // The technician's own address change.
  c->addSpacing(10);
  ip_manual_ = new QCheckBox(q("Eu troquei o IP deste equipamento para " + ip), corpo);
  ip_manual_->setChecked(!ip.empty() && texto(d_, "ip_definido_manual") == ip);
  c->addWidget(ip_manual_);
  c->addWidget(dica("Marque quando VOCÊ alterou o endereço. Assim, na próxima\nvarredura ele não será apontado como "
                    "mudança por DHCP —\ne os que mudarem sozinhos continuam sendo sinalizados.",
                    corpo));
  c->addStretch(1);

  auto* rodape = new QWidget(this);
  auto* r = new QHBoxLayout(rodape);
  r->setContentsMargins(20, 8, 20, 14);
  auto* salvar_b = botao("💾 Salvar", rodape, 140, "#2e7d5b", "#25936a");
  auto* cancelar_b = botao("Cancelar", rodape, 110, "#555");
  r->addWidget(salvar_b);
  r->addWidget(cancelar_b);
  r->addStretch(1);
  fora->addWidget(rodape);
  connect(salvar_b, &QPushButton::clicked, this, &EditorDispositivo::salvar);
  connect(cancelar_b, &QPushButton::clicked, this, &QDialog::reject);
  for (auto tecla : {Qt::Key_Return, Qt::Key_Enter})
    connect(new QShortcut(QKeySequence(tecla), this), &QShortcut::activated, this, &EditorDispositivo::salvar);
  salvar_b->setAutoDefault(false);
  cancelar_b->setAutoDefault(false);
}

void EditorDispositivo::preencher_tipos(const std::vector<std::string>& extras) {
  auto tipos = classifier::tipos_para_menu(extras);
  auto atual = texto(d_, "tipo");
  if (atual.empty()) atual = std::string(classifier::DESCONHECIDO);
  if (std::find(tipos.begin(), tipos.end(), atual) == tipos.end()) tipos.insert(tipos.begin(), atual);
  const QString escolhido = tipo_->count() ? tipo_->currentText() : q(atual);
  tipo_->clear();
  for (const auto& t : tipos) tipo_->addItem(q(t));
  tipo_->setCurrentIndex(std::max(0, tipo_->findText(escolhido)));
}

void EditorDispositivo::novo_tipo() {
  auto r = app_.dialogos().pedir_texto(this, "Novo tipo de equipamento",
                                       "Digite o nome do tipo:\n(ex.: Cerca elétrica, Sirene IP, Controladora de "
                                       "portão)");
  if (!r) return;
  const auto novo = aparado(*r);
  if (novo.empty()) return;
  auto extras = devices_db::tipos_personalizados();
  extras.push_back(novo);
  preencher_tipos(extras);
  tipo_->setCurrentIndex(std::max(0, tipo_->findText(q(novo))));
}

void EditorDispositivo::escolheu_grupo(int indice) {
  if (grupo_->itemText(indice) != qtexto(NOVO_GRUPO_EDITOR)) return;
  auto r = app_.dialogos().pedir_texto(this, "Novo grupo", "Nome do novo grupo/gravador:");
  const auto nome = r ? aparado(*r) : std::string();
  if (nome.empty()) {
    grupo_->setCurrentIndex(0);
    return;
  }
  novo_grupo_ = nome;
  int i = grupo_->findText(q(nome));
  if (i < 0) {
    i = grupo_->count() - 1;
    grupo_->insertItem(i, q(nome));
  }
  grupo_->setCurrentIndex(i);
}

void EditorDispositivo::aplicar_campos(Dispositivo& d) const {
  d["apelido"] = aparado(apelido_->text());
  d["local"] = aparado(local_->text());
  d["obs_disp"] = aparado(obs_->text());
  d.erase("apelido_automatico");
  const auto tipo = aparado(tipo_->currentText());
  if (!tipo.empty() && tipo != texto(d_, "tipo")) {
    d["tipo"] = tipo;
    d["tipo_manual"] = tipo;
    d["confianca"] = 100;
  }
  const auto modelo = aparado(modelo_->text());
  if (modelo != texto_util::aparar(texto(d_, "modelo"))) {
    d["modelo"] = modelo;
    d["modelo_manual"] = modelo;
  }
  d["usuario"] = aparado(usuario_->text());
  d["senha"] = aparado(senha_->text());
  if (ip_manual_->isChecked()) {
    d["ip_definido_manual"] = texto(d, "ip");
    d["dhcp_suspeito"] = false;
  } else {
    d.erase("ip_definido_manual");
  }
}

void EditorDispositivo::aplicar_grupo(Dispositivo& d) {
  auto& gs = app_.estado.grupos;
  std::string escolha = s(grupo_->currentText());
  if (escolha == NOVO_GRUPO_EDITOR) escolha = novo_grupo_;
  if (escolha.empty() || escolha == SEM_GRUPO_EDITOR) {
    if (!texto(d, "grupo").empty()) grupos::remover_do_grupo(gs, d);
    return;
  }
  std::string gid;
  if (auto* g = linhas::grupo_por_nome(gs, escolha))
    gid = texto(*g, "id");
  else
    gid = texto(grupos::criar(gs, escolha), "id");
  if (eh_gravador_->isChecked()) {
    grupos::definir_gravador(gs, gid, d);
    return;
  }
  grupos::atribuir(d, gid);
  if (auto* g = grupos::por_id(gs, gid); g && texto(*g, "gravador") == grupos::chave_disp(d)) (*g)["gravador"] = "";
}

void EditorDispositivo::salvar() {
  const auto tipo = aparado(tipo_->currentText());
  const auto modelo = aparado(modelo_->text());
  devices_db::Campos campos;
  campos.apelido = s(apelido_->text());
  campos.local = s(local_->text());
  campos.obs = s(obs_->text());
  if (!tipo.empty() && tipo != texto(d_, "tipo")) campos.tipo_manual = tipo;
  if (modelo != texto_util::aparar(texto(d_, "modelo"))) campos.modelo_manual = modelo;
  campos.usuario = aparado(usuario_->text());
  campos.senha = aparado(senha_->text());
  campos.ip_definido_manual = ip_manual_->isChecked() ? texto(d_, "ip") : std::string();
  if (!mac_utils::limpar(texto(d_, "mac")).empty()) devices_db::definir(texto(d_, "mac"), campos);

  Dispositivo* vivo = no_ecra(app_.estado.dispositivos, d_);
  Dispositivo& alvo = vivo ? *vivo : d_;
  aplicar_campos(alvo);
  aplicar_grupo(alvo);
  const auto apelido = texto(alvo, "apelido");
  const auto msg = "Salvo: " + (apelido.empty() ? texto(alvo, "ip") : apelido);
  accept();
  app_.tabela_dispositivos()->pos_mudou_grupos(q(msg));
}

}  // namespace oskel::gui
