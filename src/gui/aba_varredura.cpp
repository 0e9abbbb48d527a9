#include "gui/aba_varredura.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "core/analise/juncao.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/saude/saude.hpp"
#include "core/varredura/alvos.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "core/varredura/scanner.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/app.hpp"
#include "gui/cores.hpp"
#include "gui/janela_mudancas.hpp"
#include "gui/janela_saude.hpp"
#include "gui/layout_fluxo.hpp"
#include "gui/restaurar_base.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/textos_varredura.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

constexpr int PASSOS_PROGRESSO = 1000;
constexpr std::size_t PORTAS_DEMORADA = 5000;
constexpr std::size_t HOSTS_DEMORADA = 8;
constexpr double MINUTOS_DEMORADA = 3.0;
constexpr int ESPERA_MUDANCAS_MS = 400;
constexpr const char* DICA_SAUDE =
    "Depois da varredura: quem grava cada câmera, se o vídeo chega e se os relógios estão certos "
    "(com os usuários e senhas cadastrados)";
constexpr int PORTAS_WEB_HTTP[] = {80, 8080, 8000, 81};
constexpr int PORTAS_WEB_HTTPS[] = {443, 8443};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

AbaVarredura::AbaVarredura(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(0, 8, 0, 6);
  coluna->setSpacing(4);

  auto* barra = new QWidget(this);
  auto* linha = new LayoutFluxo(barra, 12, 4);
  linha->setContentsMargins(8, 0, 8, 0);
  alvo_ = new QLineEdit(barra);
  alvo_->setPlaceholderText("Ex.: 10.0.0.0/24, 172.16.12.0/24, 172.16.13.0/24");
  alvo_->setFixedWidth(250);
  auto* detectar = botao("Detectar", barra, 76, "#444");
  detectar->setFixedWidth(detectar->sizeHint().width());
  linha->addWidget(juntos(barra, {rotulo("IP ou redes:", barra), alvo_, detectar}));
  modo_ = new QComboBox(barra);
  for (const auto& m : modos::MODOS) modo_->addItem(q(textos::rotulo_modo(m.nome)), qtexto(m.nome));
  modo_->setCurrentIndex(modo_->findData(qtexto(modos::MODO_PADRAO)));
  linha->addWidget(juntos(barra, {rotulo("Modo:", barra), modo_}));
  alcance_ = new QComboBox(barra);
  for (auto a : {scanner::ALCANCE_CONHECIDAS, scanner::ALCANCE_COMUNS, scanner::ALCANCE_ESTENDIDO,
                 scanner::ALCANCE_COMPLETO})
    alcance_->addItem(q(textos::rotulo_alcance(a)), qtexto(a));
  linha->addWidget(juntos(barra, {rotulo("Portas:", barra), alcance_}));
  saude_ = new QCheckBox("Saúde do sítio", barra);
  saude_->setToolTip(DICA_SAUDE);
  linha->addWidget(saude_);
  iniciar_ = botao("▶ Iniciar", barra, 110);
  parar_ = botao("■ Parar", barra, 80, "#8b2b2b", "#a33a3a");
  parar_->setEnabled(false);
  linha->addWidget(juntos(barra, {iniciar_, parar_}));
  acoes_ = new QComboBox(barra);
  acoes_->setFixedWidth(210);
  acoes_->setPlaceholderText(qtexto(ROTULO_ACOES));
  QPalette verde = acoes_->palette();
  verde.setColor(QPalette::Button, QColor("#2e7d5b"));
  verde.setColor(QPalette::PlaceholderText, QColor("#dce4ee"));
  acoes_->setPalette(verde);
  linha->addWidget(juntos(barra, {rotulo("Ações:", barra), acoes_}));
  coluna->addWidget(barra);

  previa_ = rotulo({}, this, cores::AZUL_CLARO, 11);
  previa_->setContentsMargins(10, 0, 8, 2);
  previa_->setObjectName("previa");
  previa_->setWordWrap(true);
  coluna->addWidget(previa_);

  progresso_ = new QProgressBar(this);
  progresso_->setRange(0, PASSOS_PROGRESSO);
  progresso_->setValue(0);
  progresso_->setTextVisible(false);
  auto* moldura = new QWidget(this);
  auto* m = new QHBoxLayout(moldura);
  m->setContentsMargins(8, 0, 8, 4);
  m->addWidget(progresso_);
  tabela_ = new TabelaDispositivos(app_, moldura, this);
  coluna->addWidget(tabela_, 1);

  connect(alvo_, &QLineEdit::textChanged, this, [this] { atualizar_previa(); });
  connect(alvo_, &QLineEdit::returnPressed, this, &AbaVarredura::iniciar_varredura);
  connect(detectar, &QPushButton::clicked, this, &AbaVarredura::detectar_faixa);
  connect(modo_, &QComboBox::currentIndexChanged, this, [this] { mudou_modo(); });
  connect(alcance_, &QComboBox::currentIndexChanged, this, [this] {
    alcance_automatico_ = false;  // the technician's own choice
    atualizar_previa_portas();
  });
  connect(iniciar_, &QPushButton::clicked, this, &AbaVarredura::iniciar_varredura);
  connect(parar_, &QPushButton::clicked, this, &AbaVarredura::parar);
  connect(acoes_, &QComboBox::activated, this, [this](int i) { app_.executar_acao(acoes_->itemText(i)); });

  app_.registrar_acao(ACAO_GRAVADOR, [this] { tabela_->ver_por_gravador(); });
  app_.registrar_acao(ACAO_MUDANCAS, [this] { JanelaMudancas::ver_mudancas(app_, window()); });
  app_.registrar_acao(ACAO_SAUDE, [this] { JanelaSaude::ver_saude(app_, window()); });
  app_.registrar_acao(ACAO_NOMES, [this] { tabela_->salvar_nomes_automaticos(); });
  app_.registrar_acao(ACAO_LIMPAR, [this] { limpar_tela(); });
}

QString AbaVarredura::alvo() const { return alvo_->text(); }

QString AbaVarredura::modo() const { return modo_->currentData().toString(); }

QString AbaVarredura::alcance() const { return alcance_->currentData().toString(); }

void AbaVarredura::definir_modo(const QString& nome) {
  if (int i = modo_->findData(nome); i >= 0) modo_->setCurrentIndex(i);
}

void AbaVarredura::definir_alcance(const QString& nome) {
  if (int i = alcance_->findData(nome); i >= 0) alcance_->setCurrentIndex(i);
}

void AbaVarredura::atualizar_acoes() {
  QSignalBlocker bloqueio(acoes_);
  acoes_->clear();
  acoes_->addItems(app_.acoes());
  acoes_->setCurrentIndex(-1);
}

void AbaVarredura::repousar_acoes() {
  acoes_->setCurrentIndex(-1);
  acoes_->repaint();
}

void AbaVarredura::atualizar_previa() {
  auto p = textos::previa_alvo(alvo_->text().toStdString());
  if (!p) {
    previa_->clear();
    return;
  }
  previa_->setText(q(p->texto));
  colorir(previa_, p->erro ? cores::VERMELHO_CLARO : cores::AZUL_CLARO);
}

void AbaVarredura::atualizar_previa_portas() {
  try {
    app_.status(q(textos::previa_portas(modo().toStdString(), alcance().toStdString(),
                                        textos::hosts_do_alvo(alvo_->text().toStdString()))));
  } catch (...) {
    // the status line stays as it was
  }
}

void AbaVarredura::mudou_modo() {
  QSignalBlocker bloqueio(alcance_);
  if (modo() == "profundo" && alcance() == qtexto(scanner::ALCANCE_CONHECIDAS)) {
    alcance_->setCurrentIndex(alcance_->findData(qtexto(scanner::ALCANCE_COMPLETO)));
    alcance_automatico_ = true;
  } else if (modo() != "profundo" && alcance_automatico_) {
    // Leaving "profundo" undoes the range it chose, not one the technician chose.
    alcance_->setCurrentIndex(alcance_->findData(qtexto(scanner::ALCANCE_CONHECIDAS)));
    alcance_automatico_ = false;
  }
  // Which devices are cameras and which recorders comes from the identification.
  const auto* m = modos::achar(modo().toStdString());
  const bool identifica = !m || m->identificar;
  saude_->setEnabled(identifica);
  saude_->setToolTip(identifica ? QString(DICA_SAUDE)
                                : "A saúde do sítio precisa da identificação dos equipamentos: escolha o modo "
                                  "Completo ou Profundo.");
  atualizar_previa_portas();
}

void AbaVarredura::definir_progresso(double fracao) {
  progresso_->setValue(static_cast<int>(std::clamp(fracao, 0.0, 1.0) * PASSOS_PROGRESSO));
}

void AbaVarredura::detectar_faixa() {
  auto [ip, rede] = scanner::meu_ip_e_faixa();
  if (rede.empty()) {
    // No address on any interface: better an empty target than an invented network.
    app_.status("Nenhuma rede local detectada neste computador — digite a faixa a varrer.");
    return;
  }
  auto curta = rede;
  if (texto_util::termina_com(curta, ".0/24")) curta.resize(curta.size() - 5);
  alvo_->setText(q(curta));
  atualizar_previa();
  if (app_.aba_cliente()) app_.aba_cliente()->preencher_rede_se_vazia(rede);
  if (ip.empty())
    app_.status(q("IP local não detectado — faixa " + rede));
  else
    app_.status(q("IP local: " + ip + " — faixa " + rede));
}

void AbaVarredura::limpar_tela() {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  if (!est.dispositivos.empty() &&
      dlg.sim_nao(this, "Nova varredura", q(textos::pergunta_limpar_tela()), Resposta::nao) != Resposta::sim)
    return;
  try {
    const auto alvo = alvo_->text().toStdString();
    if (!texto_util::aparar(alvo).empty()) {
      const auto chave = alvos::rede_para_historico(alvo);
      const auto n = historico::total(chave);
      if (n > 0 && dlg.sim_nao(this, "Esquecer equipamentos antigos?", q(textos::pergunta_esquecer_historico(chave, n)),
                               Resposta::nao) == Resposta::sim)
        historico::limpar_rede(chave);
    }
  } catch (...) {
  }
  est.dispositivos.clear();
  est.conflitos.clear();
  est.fora_da_faixa.clear();
  est.grupos.clear();
  est.projeto_atual.reset();
  est.versao_projeto.reset();
  app_.projeto_mudou();
  tabela_->limpar_filtros();
  definir_progresso(0);
  tabela_->atualizar_filtro_redes();
  tabela_->atualizar_filtro_grupos();
  tabela_->render();
  app_.status("Tela limpa. Pronto para uma nova varredura.");
}

void AbaVarredura::restaurar_botoes() {
  varrendo_ = false;
  iniciar_->setEnabled(true);
  iniciar_->setText("▶ Iniciar");
  parar_->setEnabled(false);
}

void AbaVarredura::iniciar_varredura() {
  if (varrendo_) return;
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  const std::string alvo = alvo_->text().toStdString();
  std::vector<std::string> ips;
  try {
    ips = alvos::interpretar(alvo);
  } catch (const alvos::ErroAlvo& e) {
    dlg.avisar(this, "Endereço inválido", q(textos::aviso_alvo_invalido(e.what())));
    return;
  }

  bool acumular = false;
  if (!est.dispositivos.empty()) {
    const auto chave = alvos::rede_para_historico(alvo);
    const auto redes = textos::redes_na_tela(est.dispositivos);
    if (!redes.empty() && std::find(redes.begin(), redes.end(), chave) == redes.end()) {
      auto r = dlg.sim_nao_cancelar(this, "Rede diferente", q(textos::pergunta_rede_diferente(redes, chave)),
                                    Resposta::nao);
      if (r == Resposta::cancelar) return;
      if (r == Resposta::sim) {
        est.dispositivos.clear();
        est.conflitos.clear();
        est.fora_da_faixa.clear();
        tabela_->render();
      } else {
        acumular = true;
      }
    }
  }

  est.acumular = acumular;
  app_.limpar_cancelamento();
  varrendo_ = true;
  iniciar_->setEnabled(false);
  iniciar_->setText("Varrendo...");
  parar_->setEnabled(true);
  definir_progresso(0);

  const std::string modo = this->modo().toStdString();
  const std::string alcance = this->alcance().toStdString();
  estimativa_.reiniciar();
  try {
    const auto p = textos::portas_testadas(modo, alcance);
    const auto h = ips.size();
    if (p > PORTAS_DEMORADA && h > HOSTS_DEMORADA) {
      const double t = textos::minutos_estimados(p, h);
      if (t > MINUTOS_DEMORADA &&
          dlg.sim_nao(this, "Varredura demorada", q(textos::pergunta_demorada(p, h, t))) != Resposta::sim) {
        restaurar_botoes();
        return;
      }
    }
  } catch (...) {
  }

  try {
    const auto chave = alvos::rede_para_historico(alvo);
    if (historico::esta_vazio(chave) && !est.avisou_base) {
      est.avisou_base = true;
      auto r = dlg.sim_nao_cancelar(this, "Primeira varredura desta rede", q(textos::pergunta_primeira_varredura(chave)));
      if (r == Resposta::cancelar) {
        restaurar_botoes();
        return;
      }
      if (r == Resposta::sim) {
        restaurar_botoes();
        restaurar_base_csv(app_, this);
        return;
      }
    }
  } catch (...) {
  }

  App* app = &app_;
  app_.iniciar_trabalhador([app, alvo, modo, alcance] {
    try {
      const modos::Modo* m = modos::achar(modo);
      if (!m) m = modos::achar(modos::MODO_PADRAO);
      auto op = modos::opcoes(*m, alcance);
      op.cancelar = [app] { return app->cancelamento_pedido(); };
      op.progresso = [app](std::size_t feito, std::size_t total, const std::string& texto_prog) {
        app->fila.colocar(MsgProgresso{feito, total, texto_prog});
      };
      auto r = scanner::varrer(alvo, op);
      app->fila.colocar(MsgConcluido{std::move(r.dispositivos), std::move(r.conflitos), std::move(r.avisos),
                                     std::move(r.fora_da_faixa), alvo, app->cancelamento_pedido()});
    } catch (const std::exception& e) {
      app->fila.colocar(MsgErro{e.what()});
    } catch (...) {
      app->fila.colocar(MsgErro{"erro inesperado na varredura"});
    }
  });
}

void AbaVarredura::parar() {
  app_.pedir_cancelamento();
  app_.status("Cancelando...");
}

void AbaVarredura::tratar(Mensagem m) {
  if (auto* p = std::get_if<MsgProgresso>(&m)) {
    definir_progresso(static_cast<double>(p->feito) / static_cast<double>(std::max<std::size_t>(1, p->total)));
    auto texto_status = p->texto;
    const double agora_s = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (auto falta = estimativa_.atualizar(p->texto, p->feito, p->total, agora_s))
      texto_status += " — " + textos::texto_restante(*falta);
    app_.status(q(texto_status));
  } else if (auto* ok = std::get_if<MsgConcluido>(&m)) {
    concluir(std::move(*ok));
  } else if (auto* portas_ok = std::get_if<MsgPortas>(&m)) {
    aplicar_portas(*portas_ok);
  } else if (auto* s = std::get_if<MsgSaude>(&m)) {
    aplicar_saude(*s);
  } else if (auto* erro = std::get_if<MsgErro>(&m)) {
    if (erro->da_varredura || !varrendo_) restaurar_botoes();
    app_.dialogos().erro(this, "Erro na varredura", q(erro->texto));
  }
}

void AbaVarredura::concluir(MsgConcluido m) {
  auto& est = app_.estado;
  if (m.interrompida) {
    concluir_interrompida(std::move(m));
    return;
  }
  auto novos = std::move(m.dispositivos);
  est.auto_nomeados = pos_varredura::preparar(novos, tabela_->nome_automatico());
  // What the scan looked at (its target, and at least the addresses it answered from): the
  // rest of the list says nothing about this scan.
  auto respondeu = std::make_shared<std::set<std::string, std::less<>>>();
  for (const auto& d : novos)
    if (!flag(d, "offline")) respondeu->insert(texto(d, "ip"));
  juncao::Olhado do_alvo;
  try {
    if (!texto_util::aparar(m.alvo).empty()) do_alvo = juncao::olhado_por(m.alvo);
  } catch (...) {
  }
  const juncao::Olhado olhado = [do_alvo, respondeu](std::string_view ip) {
    return respondeu->count(ip) > 0 || (do_alvo && do_alvo(ip));
  };
  const bool parcial =
      std::any_of(est.dispositivos.begin(), est.dispositivos.end(), [&](const Dispositivo& d) { return !olhado(texto(d, "ip")); });
  if (est.dispositivos.empty()) {
    est.dispositivos = novos;
    est.conflitos = m.conflitos;
  } else {
    est.dispositivos = juncao::mesclar(std::move(est.dispositivos), novos, olhado);
    // As a scan lists them: by address, the ones only remembered last.
    std::stable_sort(est.dispositivos.begin(), est.dispositivos.end(), [](const Dispositivo& a, const Dispositivo& b) {
      if (flag(a, "offline") != flag(b, "offline")) return !flag(a, "offline");
      return ipv4::menor(texto(a, "ip"), texto(b, "ip"));
    });
    est.conflitos = juncao::mesclar_conflitos(est.conflitos, m.conflitos, olhado);
  }
  if (est.acumular) {
    for (auto& u : m.fora_da_faixa) {
      auto mesmo = [&](const Json& v) { return texto(v, "ip") == texto(u, "ip") && texto(v, "mac") == texto(u, "mac"); };
      if (std::none_of(est.fora_da_faixa.begin(), est.fora_da_faixa.end(), mesmo)) est.fora_da_faixa.push_back(u);
    }
  } else {
    est.fora_da_faixa = m.fora_da_faixa;
  }
  est.acumular = false;
  est.ultima_comparacao.clear();

  bool mostrar_mudancas = false;
  Json resumo_mudancas;
  int transferidos = 0;
  try {
    if (!est.base_comparacao.empty()) {
      auto c = juncao::comparar_olhados(est.base_comparacao, est.dispositivos, novos, olhado);
      est.ultima_comparacao = c.resultado.linhas;
      transferidos = c.transferidos;
      // The technician's names go to the store by MAC (a replacement's carried name among
      // them); an automatic one waits for the technician's confirmation.
      for (const auto& d : est.dispositivos) {
        const auto apelido = texto(d, "apelido"), mac = texto(d, "mac");
        if (apelido.empty() || mac.empty() || flag(d, "apelido_automatico")) continue;
        devices_db::Campos campos;
        campos.apelido = apelido;
        campos.local = texto(d, "local");
        devices_db::definir(mac, campos);
      }
      est.resumo_mudancas = comparador::texto_resumo(c.resultado.resumo);
      resumo_mudancas = c.resultado.resumo;
      mostrar_mudancas = std::any_of(c.resultado.linhas.begin(), c.resultado.linhas.end(),
                                     [](const auto& l) { return texto(l, "situacao") != comparador::IGUAL; });
    }
  } catch (...) {
    // A comparison that fails leaves the scan on screen without it.
  }

  tabela_->definir_tipos(linhas::tipos_do_filtro(est.dispositivos));
  for (auto& d : est.dispositivos)
    if (d.is_object()) pos_varredura::definir_rede(d);
  tabela_->atualizar_filtro_redes();
  tabela_->atualizar_filtro_grupos();
  definir_progresso(1);
  restaurar_botoes();
  tabela_->render();
  // What the scan could not see goes on the status line: a technician must not read "no
  // conflict" where the scan had no way to detect one.
  auto status = textos::status_concluido(est.dispositivos);
  if (parcial) status += " — só " + texto_util::aparar(m.alvo) + " foi varrido; o resto da lista ficou como estava";
  for (const auto& aviso : m.avisos) status += " — Aviso: " + aviso;
  app_.status(q(status));

  // One box at a time, and the changes window only after the last: a window kept on top
  // must never hide a box that holds the program.
  bool houve_caixa = false;
  if (auto novos_txt = textos::aviso_novos(novos); !novos_txt.empty()) {
    app_.dialogos().informar(this, "Equipamentos novos na rede", q(novos_txt));
    houve_caixa = true;
  }
  if (auto conflitos_txt = textos::aviso_conflitos(m.conflitos); !conflitos_txt.empty()) {
    app_.dialogos().avisar(this, "Conflitos detectados!", q(conflitos_txt));
    houve_caixa = true;
  }
  if (auto fora_txt = textos::aviso_fora_da_faixa(m.fora_da_faixa); !fora_txt.empty()) {
    app_.dialogos().avisar(this, "Equipamentos fora da faixa", q(fora_txt));
    houve_caixa = true;
  }
  if (mostrar_mudancas) {
    auto linhas_mudancas = est.ultima_comparacao;
    QTimer::singleShot(houve_caixa ? 0 : ESPERA_MUDANCAS_MS, this, [this, linhas_mudancas, resumo_mudancas, transferidos] {
      JanelaMudancas::mostrar(app_, linhas_mudancas, resumo_mudancas, transferidos, window());
    });
  }
  if (saude_->isChecked() && saude_->isEnabled()) conferir_saude();
}

void AbaVarredura::concluir_interrompida(MsgConcluido m) {
  auto& est = app_.estado;
  est.acumular = false;
  restaurar_botoes();
  definir_progresso(0);
  if (!est.dispositivos.empty()) {
    // Half a scan says nothing of what it did not reach: the list stays as it was.
    app_.status("Varredura interrompida — nada foi alterado.");
    return;
  }
  est.auto_nomeados = pos_varredura::preparar(m.dispositivos, tabela_->nome_automatico());
  est.dispositivos = std::move(m.dispositivos);
  est.conflitos = std::move(m.conflitos);
  est.fora_da_faixa = std::move(m.fora_da_faixa);
  est.ultima_comparacao.clear();
  tabela_->definir_tipos(linhas::tipos_do_filtro(est.dispositivos));
  tabela_->atualizar_filtro_redes();
  tabela_->atualizar_filtro_grupos();
  tabela_->render();
  app_.status(q("Varredura interrompida — " + std::to_string(est.dispositivos.size()) +
                " dispositivo(s) encontrado(s) antes da parada (lista incompleta)."));
}

void AbaVarredura::conferir_saude() {
  const auto& est = app_.estado;
  std::vector<Dispositivo> lista = est.dispositivos;
  if (lista.empty()) return;
  std::unordered_set<std::string> olhados;
  try {
    for (auto& ip : alvos::interpretar(alvo_->text().toStdString())) olhados.insert(std::move(ip));
  } catch (...) {
  }
  varrendo_ = true;
  iniciar_->setEnabled(false);
  iniciar_->setText("Conferindo...");
  parar_->setEnabled(true);
  app_.status("Conferindo a saúde do sítio: gravadores, vídeo e relógios...");
  App* app = &app_;
  app_.iniciar_trabalhador([app, lista = std::move(lista), olhados = std::move(olhados)]() mutable {
    try {
      saude::Opcoes op;
      op.no_alvo = [&olhados](std::string_view ip) { return olhados.count(std::string(ip)) > 0; };
      op.cancelar = [app] { return app->cancelamento_pedido(); };
      op.progresso = [app](std::size_t feito, std::size_t total, const std::string& texto_prog) {
        app->fila.colocar(MsgProgresso{feito, total, texto_prog});
      };
      auto r = saude::verificar(lista, op);
      MsgSaude m;
      m.resumo = saude::resumo(r);
      m.interrompida = r.interrompida;
      for (const auto& d : lista)
        if (d.contains("saude")) m.por_chave.emplace_back(grupos::chave_disp(d) + "|" + texto(d, "ip"), d["saude"]);
      app->fila.colocar(std::move(m));
    } catch (const std::exception& e) {
      app->fila.colocar(MsgErro{e.what()});
    } catch (...) {
      app->fila.colocar(MsgErro{"erro inesperado ao conferir a saúde do sítio"});
    }
  });
}

void AbaVarredura::aplicar_saude(const MsgSaude& m) {
  std::map<std::string, const Json*> por_chave;
  for (const auto& [chave, s] : m.por_chave) por_chave[chave] = &s;
  // The check covered the whole list: a record it left without health has none now.
  if (!m.interrompida)
    for (auto& d : app_.estado.dispositivos) {
      if (auto it = por_chave.find(grupos::chave_disp(d) + "|" + texto(d, "ip")); it != por_chave.end())
        d["saude"] = *it->second;
      else if (d.is_object())
        d.erase("saude");
    }
  definir_progresso(1);
  restaurar_botoes();
  tabela_->render();
  app_.status(q(m.resumo + (!m.interrompida && m.resumo.find("nenhum achado") == std::string::npos
                                ? "  Veja a lista em Ações → " + std::string(ACAO_SAUDE) + "."
                                : std::string())));
}

void AbaVarredura::aplicar_portas(const MsgPortas& m) {
  auto portas_abertas = m.portas;
  std::sort(portas_abertas.begin(), portas_abertas.end());
  auto& lista = app_.estado.dispositivos;
  auto it = std::find_if(lista.begin(), lista.end(),
                         [&](const Dispositivo& d) { return grupos::chave_disp(d) == m.chave; });
  if (it != lista.end()) {
    auto& d = *it;
    d["portas"] = portas_abertas;
    if (ausente(d, "porta_web")) {
      auto aberta = [&](int p) { return std::binary_search(portas_abertas.begin(), portas_abertas.end(), p); };
      auto http = std::find_if(std::begin(PORTAS_WEB_HTTP), std::end(PORTAS_WEB_HTTP), aberta);
      auto https = std::find_if(std::begin(PORTAS_WEB_HTTPS), std::end(PORTAS_WEB_HTTPS), aberta);
      if (http != std::end(PORTAS_WEB_HTTP)) {
        d["porta_web"] = *http;
        d["esquema_web"] = "http";
      } else if (https != std::end(PORTAS_WEB_HTTPS)) {
        d["porta_web"] = *https;
        d["esquema_web"] = "https";
      }
    }
  }
  definir_progresso(0);
  tabela_->render();
  app_.status(q(m.ip + ": " + std::to_string(portas_abertas.size()) + " porta(s) aberta(s)."));
  app_.dialogos().informar(this, "Portas encontradas", q(textos::portas_encontradas(m.ip, portas_abertas)));
}

}  // namespace oskel::gui
