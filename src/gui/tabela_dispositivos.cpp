#include "gui/tabela_dispositivos.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/identificacao/fingerprint/protocolos.hpp"
#include "core/identificacao/nomeador.hpp"
#include "core/varredura/scanner.hpp"
#include "gui/app.hpp"
#include "gui/editor_dispositivo.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/janela_gravadores.hpp"
#include "gui/layout_fluxo.hpp"
#include "gui/tabela.hpp"
#include "gui/teste_canais.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

// Refills a menu, keeping its selection when it is still an entry, else `padrao`.
void preencher(QComboBox* menu, const std::vector<std::string>& entradas, std::string_view padrao) {
  QSignalBlocker bloqueio(menu);
  const QString atual = menu->currentText();
  menu->clear();
  for (const auto& e : entradas) menu->addItem(QString::fromStdString(e));
  int i = menu->findText(atual);
  menu->setCurrentIndex(i >= 0 ? i : std::max(0, menu->findText(qtexto(padrao))));
}

std::vector<ColunaTabela> colunas_da_tabela() {
  std::vector<ColunaTabela> r;
  for (const auto& c : linhas::COLUNAS) r.push_back({std::string(c.chave), qtexto(c.titulo), c.largura});
  return r;
}

QString ip_de(const Dispositivo& d) { return QString::fromStdString(texto(d, "ip")); }

}  // namespace

TabelaDispositivos::TabelaDispositivos(App& app, QWidget* entre, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->setSpacing(4);

  auto* barra = new QWidget(this);
  auto* linha = new LayoutFluxo(barra, 8, 4);
  linha->setContentsMargins(8, 0, 8, 4);
  filtro_ = new QLineEdit(barra);
  filtro_->setPlaceholderText("IP, MAC, fabricante, modelo, nome...");
  filtro_->setFixedWidth(230);
  linha->addWidget(juntos(barra, {rotulo("Filtrar:", barra), filtro_}));
  tipo_ = new QComboBox(barra);
  tipo_->setFixedWidth(175);
  tipo_->addItem(qtexto(linhas::TODOS));
  linha->addWidget(tipo_);
  rede_ = new QComboBox(barra);
  rede_->setFixedWidth(155);
  rede_->addItem(qtexto(linhas::TODAS_REDES));
  rede_->hide();
  linha->addWidget(rede_);
  grupo_ = new QComboBox(barra);
  grupo_->setFixedWidth(165);
  grupo_->addItem(qtexto(linhas::TODOS_GRUPOS));
  grupo_->hide();
  linha->addWidget(grupo_);
  so_cftv_ = new QCheckBox("Só CFTV", barra);
  auto_nome_ = new QCheckBox("Nome automático", barra);
  auto_nome_->setChecked(true);
  so_novos_ = new QCheckBox("🆕 Só novos", barra);
  so_conflitos_ = new QCheckBox("Só conflitos", barra);
  for (auto* c : {so_cftv_, auto_nome_, so_novos_, so_conflitos_}) linha->addWidget(c);
  coluna->addWidget(barra);

  if (entre) coluna->addWidget(entre);

  tabela_ = app_.nova_tabela(this, colunas_da_tabela());
  tabela_->setContextMenuPolicy(Qt::CustomContextMenu);
  coluna->addWidget(tabela_, 1);

  auto* rodape = new QWidget(this);
  auto* linha_rodape = new LayoutFluxo(rodape, 24, 2);
  linha_rodape->setContentsMargins(8, 2, 8, 0);
  resumo_ = rotulo("—", rodape);
  resumo_->setObjectName("resumo");
  linha_rodape->addWidget(resumo_);
  linha_rodape->addWidget(
      rotulo("Duplo-clique = detalhes, MAC em todos os formatos e abrir no navegador", rodape, "#888"));
  coluna->addWidget(rodape);

  montar_menu();

  connect(filtro_, &QLineEdit::textChanged, this, [this] { render(); });
  for (auto* m : {tipo_, rede_, grupo_}) connect(m, &QComboBox::currentIndexChanged, this, [this] { render(); });
  for (auto* c : {so_cftv_, so_novos_, so_conflitos_}) connect(c, &QCheckBox::toggled, this, [this] { render(); });
  connect(auto_nome_, &QCheckBox::toggled, this, [this] { alternar_auto_nome(); });
  connect(tabela_, &QWidget::customContextMenuRequested, this, &TabelaDispositivos::abrir_menu);
  connect(tabela_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { ao_duplo_clique(i.column()); });
}

void TabelaDispositivos::montar_menu() {
  menu_ = new QMenu(this);
  menu_->setObjectName("menu_dispositivo");
  menu_->addAction("🌐  Abrir no navegador", this, [this] { abrir_web(); });
  menu_->addAction("🔎  Buscar todas as portas deste dispositivo", this, [this] { buscar_portas_dispositivo(); });
  menu_->addAction("✎  Editar identificação e local", this, [this] { editar_dispositivo(); });
  menu_->addSeparator();
  menu_->addAction("🎥  Definir como gravador (grupo)", this, [this] { definir_gravador(); });
  menu_->addAction("➕  Incluir no grupo…", this, [this] { incluir_no_grupo(); });
  menu_->addAction("➖  Tirar do grupo", this, [this] { remover_do_grupo(); });
  menu_->addAction("📼  Testar canais do gravador (Intelbras)", this, [this] { testar_canais(); });
  menu_->addSeparator();
  menu_->addAction("🔍  Ver detalhes / como foi identificado", this, [this] { abrir_detalhes(); });
  menu_->addAction("📋  Copiar MAC", this, [this] { copiar_mac(); });
  menu_->addAction("📋  Copiar IP", this, [this] { copiar_ip(); });
}

void TabelaDispositivos::abrir_menu(const QPoint& pos) {
  auto i = tabela_->indexAt(pos);
  if (!i.isValid()) return;
  tabela_->focar_linha(i.row());
  menu_->popup(tabela_->viewport()->mapToGlobal(pos));
}

void TabelaDispositivos::ao_duplo_clique(int coluna) {
  if (coluna == linhas::COLUNA_APELIDO || coluna == linhas::COLUNA_LOCAL) {
    editar_dispositivo();
    return;
  }
  Dispositivo* d = sel();
  if (!d) return;
  if (!ausente(*d, "porta_web"))
    abrir_web();
  else
    abrir_detalhes();
}

linhas::Filtros TabelaDispositivos::filtros() const {
  linhas::Filtros f;
  f.texto = filtro_->text().toStdString();
  f.tipo = tipo_->currentText().toStdString();
  if (!rede_->isHidden()) f.rede = rede_->currentText().toStdString();
  if (!grupo_->isHidden()) f.grupo = grupo_->currentText().toStdString();
  f.so_cftv = so_cftv_->isChecked();
  f.so_novos = so_novos_->isChecked();
  f.so_conflitos = so_conflitos_->isChecked();
  return f;
}

bool TabelaDispositivos::nome_automatico() const { return auto_nome_->isChecked(); }

void TabelaDispositivos::render() {
  const auto& est = app_.estado;
  auto r = linhas::montar(est.dispositivos, est.conflitos, est.grupos, filtros(), devices_db::total());
  std::vector<LinhaTabela> linhas_tabela;
  linhas_tabela.reserve(r.linhas.size());
  for (auto& l : r.linhas) {
    LinhaTabela t;
    for (auto& c : l.celulas) t.celulas << QString::fromStdString(c);
    t.etiqueta = std::move(l.etiqueta);
    t.indice = l.indice;
    if (l.nome_automatico) t.italicas = 1u << linhas::COLUNA_APELIDO;
    linhas_tabela.push_back(std::move(t));
  }
  tabela_->definir_linhas(std::move(linhas_tabela));
  resumo_->setText(QString::fromStdString(r.resumo));
}

void TabelaDispositivos::atualizar_filtro_redes() {
  auto redes = linhas::redes_do_filtro(app_.estado.dispositivos);
  std::vector<std::string> entradas = {std::string(linhas::TODAS_REDES)};
  entradas.insert(entradas.end(), redes.begin(), redes.end());
  preencher(rede_, entradas, linhas::TODAS_REDES);
  rede_->setVisible(redes.size() >= 2);
}

void TabelaDispositivos::atualizar_filtro_grupos() {
  const auto& est = app_.estado;
  auto nomes = linhas::grupos_do_filtro(est.dispositivos, est.grupos);
  std::vector<std::string> entradas = {std::string(linhas::TODOS_GRUPOS)};
  entradas.insert(entradas.end(), nomes.begin(), nomes.end());
  preencher(grupo_, entradas, linhas::TODOS_GRUPOS);
  const bool algum = std::any_of(est.grupos.begin(), est.grupos.end(),
                                 [](const grupos::Grupo& g) { return !texto(g, "nome").empty(); });
  grupo_->setVisible(algum);
}

void TabelaDispositivos::definir_tipos(const std::vector<std::string>& tipos) {
  preencher(tipo_, tipos, linhas::TODOS);
}

void TabelaDispositivos::limpar_filtros() {
  {
    QSignalBlocker b1(tipo_), b2(filtro_);
    tipo_->clear();
    tipo_->addItem(qtexto(linhas::TODOS));
    filtro_->clear();
  }
}

Dispositivo* TabelaDispositivos::sel() {
  const LinhaTabela* l = tabela_->linha_atual();
  auto& lista = app_.estado.dispositivos;
  if (!l || l->indice >= lista.size()) return nullptr;
  return &lista[l->indice];
}

void TabelaDispositivos::abrir_web() {
  Dispositivo* d = sel();
  if (!d) return;
  const auto url = QString::fromStdString(fingerprint::url_acesso(*d));
  if (url.isEmpty()) {
    std::vector<std::string> ps;
    for (int p : portas(*d)) ps.push_back(std::to_string(p));
    app_.dialogos().informar(
        this, "Sem interface web",
        "O dispositivo " + ip_de(*d) + " não tem porta web detectada.\n\nPortas abertas: " +
            (ps.empty() ? QString("nenhuma") : QString::fromStdString(texto_util::juntar(ps, ", "))));
    return;
  }
  if (app_.abrir_url(url)) app_.status("Abrindo " + url);
}

void TabelaDispositivos::buscar_portas_dispositivo() {
  Dispositivo* d = sel();
  if (!d || texto(*d, "ip").empty()) return;
  const std::string ip = texto(*d, "ip");
  std::string nome = texto(*d, "apelido");
  if (nome.empty()) nome = texto(*d, "nome");
  if (nome.empty()) nome = ip;
  auto r = app_.dialogos().sim_nao(this, "Buscar todas as portas",
                                   QString::fromStdString("Vou testar as 65.535 portas de:\n\n" + nome + " (" + ip +
                                                          ")\n\nIsso pode levar de alguns segundos a ~1 minuto, "
                                                          "dependendo do equipamento.\n\nContinuar?"));
  if (r != Resposta::sim) return;
  app_.status(QString::fromStdString("Buscando portas de " + ip + "..."));
  const std::string chave = grupos::chave_disp(*d);
  App* app = &app_;
  app_.iniciar_trabalhador([app, ip, chave] {
    try {
      auto progresso = [app, ip](std::size_t feito, std::size_t total, const std::string& texto_prog) {
        app->fila.colocar(MsgProgresso{feito, total,
                                       !texto_prog.empty() ? texto_prog
                                                           : ip + ": " + std::to_string(feito) + "/" +
                                                                 std::to_string(total) + " portas testadas"});
      };
      // The scan's stop button does not reach this search; only closing the window does.
      auto abertas = scanner::sondar_portas(ip, scanner::portas_do_alcance(scanner::ALCANCE_COMPLETO), 0.5,
                                            std::nullopt, progresso, [app] { return app->encerrando(); });
      app->fila.colocar(MsgPortas{chave, ip, std::move(abertas)});
    } catch (const std::exception& e) {
      app->fila.colocar(MsgErro{"Erro ao buscar portas de " + ip + ": " + e.what(), false});
    }
  });
}

void TabelaDispositivos::editar_dispositivo() {
  if (Dispositivo* d = sel()) EditorDispositivo::abrir(app_, *d, window());
}

void TabelaDispositivos::abrir_detalhes() {
  const LinhaTabela* l = tabela_->linha_atual();
  if (!l) return;
  Dispositivo* d = sel();
  auto* janela = new JanelaDetalhes(app_, d ? std::optional<Dispositivo>(*d) : std::nullopt,
                                    l->celulas.value(0).toStdString(), {}, window());
  janela->show();
}

grupos::Grupo TabelaDispositivos::achar_ou_criar_grupo(const std::string& nome, Dispositivo* gravador) {
  auto& gs = app_.estado.grupos;
  if (auto* g = linhas::grupo_por_nome(gs, nome)) {
    if (gravador) grupos::definir_gravador(gs, texto(*g, "id"), *gravador);
    return *g;
  }
  return grupos::criar(gs, nome, gravador);
}

QString TabelaDispositivos::pedir_nome_grupo(const QString& sugestao) {
  auto r = app_.dialogos().pedir_texto(this, "Grupo", "Nome do grupo/gravador\n(existente ou novo):", sugestao);
  return r ? r->trimmed() : QString();
}

void TabelaDispositivos::definir_gravador() {
  Dispositivo* d = sel();
  if (!d) return;
  const auto ip = texto(*d, "ip");
  auto sugestao = texto(*d, "local");
  if (sugestao.empty()) sugestao = "Gravador " + ip;
  const auto chave = grupos::chave_disp(*d);
  const auto nome = pedir_nome_grupo(QString::fromStdString(sugestao));
  if (nome.isEmpty()) return;
  // The question ran an event loop: the list may have changed under it.
  d = sel();
  if (!d || grupos::chave_disp(*d) != chave) return;
  auto g = achar_ou_criar_grupo(nome.toStdString(), d);
  pos_mudou_grupos(QString::fromStdString("'" + ip + "' definido como gravador do grupo '" + texto(g, "nome") + "'."));
}

void TabelaDispositivos::incluir_no_grupo() {
  Dispositivo* d = sel();
  if (!d) return;
  const auto ip = texto(*d, "ip");
  const auto chave = grupos::chave_disp(*d);
  if (app_.estado.grupos.empty())
    app_.dialogos().informar(this, "Nenhum grupo ainda",
                             "Crie um grupo definindo um gravador primeiro:\nclique com o botão direito no DVR/NVR → "
                             "'Definir como gravador (grupo)'.\n\nDepois você inclui as câmeras neste grupo.");
  const auto nome = pedir_nome_grupo({});
  if (nome.isEmpty()) return;
  d = sel();
  if (!d || grupos::chave_disp(*d) != chave) return;
  auto g = achar_ou_criar_grupo(nome.toStdString(), nullptr);
  grupos::atribuir(*d, texto(g, "id"));
  pos_mudou_grupos(QString::fromStdString("'" + ip + "' incluído no grupo '" + texto(g, "nome") + "'."));
}

void TabelaDispositivos::remover_do_grupo() {
  Dispositivo* d = sel();
  if (!d || texto(*d, "grupo").empty()) return;
  const auto nome = grupos::nome_de(app_.estado.grupos, texto(*d, "grupo"));
  grupos::remover_do_grupo(app_.estado.grupos, *d);
  pos_mudou_grupos(QString::fromStdString("'" + texto(*d, "ip") + "' saiu do grupo '" + nome + "'."));
}

void TabelaDispositivos::pos_mudou_grupos(const QString& msg) {
  atualizar_filtro_grupos();
  render();
  if (!msg.isEmpty()) app_.status(msg);
  app_.salvar_projeto_aberto();
}

void TabelaDispositivos::testar_canais() {
  if (Dispositivo* d = sel()) testar_canais_gravador(app_, *d, this);
}

void TabelaDispositivos::copiar_mac() {
  if (Dispositivo* d = sel()) app_.copiar(QString::fromStdString(linhas::mac_dois_pontos(texto(*d, "mac"))));
}

void TabelaDispositivos::copiar_ip() {
  if (Dispositivo* d = sel()) app_.copiar(ip_de(*d));
}

void TabelaDispositivos::ver_por_gravador() {
  auto* janela = new JanelaGravadores(app_, window());
  janela->show();
}

void TabelaDispositivos::alternar_auto_nome() {
  auto& lista = app_.estado.dispositivos;
  if (lista.empty()) return;
  if (auto_nome_->isChecked()) {
    app_.status(QString::fromStdString(nomeador::resumo(nomeador::aplicar_contando(lista, false))));
  } else {
    std::size_t n = 0;
    for (auto& d : lista) {
      if (!flag(d, "apelido_automatico")) continue;
      d["apelido"] = "";
      d.erase("apelido_automatico");
      d.erase("apelido_origem");
      ++n;
    }
    app_.status(QString::fromStdString(std::to_string(n) +
                                       " nome(s) automático(s) removido(s). Os nomes digitados por você foram "
                                       "mantidos."));
  }
  render();
}

void TabelaDispositivos::salvar_nomes_automaticos() {
  auto& lista = app_.estado.dispositivos;
  std::vector<std::string> chaves;
  for (const auto& d : lista)
    if (flag(d, "apelido_automatico") && !mac_utils::limpar(texto(d, "mac")).empty())
      chaves.push_back(grupos::chave_disp(d));
  if (chaves.empty()) {
    app_.dialogos().informar(this, "Nada a salvar",
                             "Não há nomes automáticos pendentes.\n\nOs nomes automáticos aparecem em itálico com o "
                             "símbolo ✨ até serem confirmados.");
    return;
  }
  auto r = app_.dialogos().sim_nao(
      this, "Confirmar nomes automáticos",
      QString::fromStdString(std::to_string(chaves.size()) +
                             " equipamento(s) receberam nome automático.\n\nSalvar esses nomes de forma "
                             "permanente?\n(Depois disso eles passam a ser tratados como nomes seus.)"));
  if (r != Resposta::sim) return;
  std::size_t n = 0;
  for (auto& d : app_.estado.dispositivos) {
    if (!flag(d, "apelido_automatico") || mac_utils::limpar(texto(d, "mac")).empty()) continue;
    devices_db::Campos c;
    c.apelido = texto(d, "apelido");
    c.local = texto(d, "local");
    devices_db::definir(texto(d, "mac"), c);
    d.erase("apelido_automatico");
    ++n;
  }
  pos_mudou_grupos(QString::fromStdString(std::to_string(n) + " nome(s) salvo(s) permanentemente."));
}

}  // namespace oskel::gui
