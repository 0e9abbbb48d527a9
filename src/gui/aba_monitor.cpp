#include "gui/aba_monitor.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/agente/config_monitor.hpp"
#include "core/agente/hub.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/grupos.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/monitoramento/monitor.hpp"
#include "core/monitoramento/remoto.hpp"
#include "core/varredura/scanner.hpp"
#include "gui/app.hpp"
#include "gui/consulta.hpp"
#include "gui/controle_agente.hpp"
#include "gui/layout_fluxo.hpp"
#include "gui/tabela.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

constexpr int INTERVALO_PADRAO = 20;
constexpr std::size_t NOME_MAX = 26;
constexpr std::size_t TIPO_MAX = 20;
constexpr int ENVIO_MINIMO = 5;
constexpr int TIQUE_PRIMEIRO_ENVIO = 999;
constexpr const char* VERDE = "#66d19e";
constexpr const char* AZUL_STATUS = "#8ab4f8";
constexpr const char* VERMELHO = "#ff8a8a";
constexpr int ESPERA_STATUS_FUNDO_MS = 300;
constexpr int ESPERA_STATUS_HUB_MS = 350;
constexpr int ESPERA_ELEVACAO_MS = 4000;

QString q(const std::string& s) { return QString::fromStdString(s); }

QFrame* barra_colorida(QWidget* pai, const char* fundo, QHBoxLayout*& linha) {
  auto* f = new QFrame(pai);
  f->setObjectName("barra");
  f->setStyleSheet(QString("QFrame#barra { background: %1; border-radius: 6px; }").arg(fundo));
  linha = new QHBoxLayout(f);
  linha->setContentsMargins(10, 6, 10, 6);
  linha->setSpacing(8);
  return f;
}

std::string ou_traco(const std::string& s) { return s.empty() ? std::string("—") : s; }

LinhaTabela linha_de(const Json& l, std::size_t indice) {
  LinhaTabela t;
  t.indice = indice;
  const Json& online = l.contains("online") ? l["online"] : Json();
  std::string status;
  if (online.is_boolean() && online.get<bool>()) {
    status = "🟢 Online";
    t.cor_texto = QColor(VERDE);
  } else if (online.is_boolean()) {
    status = "🔴 OFFLINE";
    t.cor_fundo = QColor("#5c1a1a");
    t.cor_texto = QColor("white");
  } else {
    status = "⚪ …";
    t.cor_texto = QColor("#d0b25a");
  }
  std::string latencia = "—";
  if (auto ms = numero(l, "latencia_ms"); ms && *ms != 0)
    latencia = std::to_string(std::llround(*ms)) + " ms";
  std::string disponibilidade = "—";
  if (auto pct = numero(l, "disponibilidade_pct")) disponibilidade = std::to_string(std::llround(*pct)) + "%";
  std::optional<long long> ha;
  if (auto s = inteiro(l, "no_estado_ha_s")) ha = *s;
  t.celulas << q(status) << q(texto(l, "ip")) << q(texto_util::cortar_utf8(texto(l, "nome"), NOME_MAX))
            << q(ou_traco(texto(l, "grupo_nome"))) << q(texto_util::cortar_utf8(texto(l, "tipo"), TIPO_MAX))
            << q(latencia) << q(disponibilidade) << q(AbaMonitor::humano_tempo(ha))
            << q(ou_traco(texto(l, "ultimo_ok")));
  return t;
}

}  // namespace

// A push of the status document on a worker: the window's thread never waits for the cloud.
struct AbaMonitor::Envio {
  std::mutex m;
  bool pronto = false;
  bool ok = false;
  std::string erro;
  std::string hora;  // HH:MM:SS of the accepted push
};

std::string AbaMonitor::humano_tempo(std::optional<long long> s) {
  if (!s) return "—";
  const long long v = std::max(0LL, *s);
  if (v < 60) return std::to_string(v) + "s";
  if (v < 3600) return std::to_string(v / 60) + "min";
  if (v < 86400) return std::to_string(v / 3600) + "h " + std::to_string(v % 3600 / 60) + "min";
  return std::to_string(v / 86400) + "d " + std::to_string(v % 86400 / 3600) + "h";
}

int AbaMonitor::intervalo_de(const QString& texto) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  return ok ? n : INTERVALO_PADRAO;
}

int AbaMonitor::porta_de(const QString& texto) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  return ok && n >= 0 && n <= 65535 ? n : remoto::PORTA_PADRAO;
}

AbaMonitor::AbaMonitor(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(10, 10, 10, 8);
  coluna->setSpacing(6);

  auto* barra_topo = new QWidget(this);
  auto* topo = new LayoutFluxo(barra_topo, 10, 4);
  topo->addWidget(rotulo("Monitoramento em tempo real", barra_topo, {}, 18, true));
  iniciar_ = botao("▶ Iniciar", barra_topo, 110, "#2e7d5b", "#25936a");
  parar_ = botao("■ Parar", barra_topo, 90, "#7a2020");
  parar_->setEnabled(false);
  topo->addWidget(juntos(barra_topo, {iniciar_, parar_}));
  intervalo_ = new QLineEdit("60", barra_topo);
  intervalo_->setFixedWidth(56);
  topo->addWidget(juntos(barra_topo, {rotulo("Intervalo (s):", barra_topo), intervalo_}));
  so_cftv_ = new QCheckBox("Só câmeras/gravadores", barra_topo);
  so_cftv_->setChecked(true);
  canais_ = new QCheckBox("📼 Canais dos gravadores Intelbras", barra_topo);
  canais_->setChecked(true);
  topo->addWidget(so_cftv_);
  topo->addWidget(canais_);
  coluna->addWidget(barra_topo);

  QHBoxLayout* l = nullptr;
  auto* publicar = barra_colorida(this, "#16241f", l);
  remoto_ = new QCheckBox("🌐 Publicar status para acesso remoto", publicar);
  l->addWidget(remoto_);
  l->addWidget(rotulo("Porta:", publicar));
  porta_ = new QLineEdit(QString::number(remoto::PORTA_PADRAO), publicar);
  porta_->setFixedWidth(64);
  l->addWidget(porta_);
  status_remoto_ = rotulo("Desligado.", publicar, AZUL_STATUS);
  status_remoto_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(status_remoto_, 1);
  coluna->addWidget(publicar);

  auto* nuvem = barra_colorida(this, "#1a2230", l);
  nuvem_ = new QCheckBox("☁ Enviar para a nuvem", nuvem);
  l->addWidget(nuvem_);
  l->addWidget(rotulo("URL:", nuvem));
  url_ = new QLineEdit(nuvem);
  url_->setFixedWidth(300);
  url_->setPlaceholderText("https://seu-servidor.com.br/api/status");
  l->addWidget(url_);
  l->addWidget(rotulo("Token:", nuvem));
  token_ = new QLineEdit(nuvem);
  token_->setFixedWidth(150);
  token_->setEchoMode(QLineEdit::Password);
  token_->setPlaceholderText("opcional");
  l->addWidget(token_);
  status_nuvem_ = rotulo({}, nuvem, AZUL_STATUS);
  l->addWidget(status_nuvem_, 1);
  coluna->addWidget(nuvem);
  coluna->addWidget(montar_barra_fundo());
  coluna->addWidget(montar_barra_hub());

  resumo_ = rotulo(
      "Parado. Faça uma varredura, depois inicie o monitoramento para acompanhar câmeras e gravadores ao vivo.", this,
      "#ccc");
  resumo_->setObjectName("resumo_monitor");
  coluna->addWidget(resumo_);

  tabela_ = app_.nova_tabela(this, {{"status", "Status", 90},
                                    {"ip", "IP", 110},
                                    {"nome", "Nome", 170},
                                    {"grupo", "Grupo / Gravador", 150},
                                    {"tipo", "Tipo", 130},
                                    {"lat", "Latência", 80},
                                    {"disp", "Disponib.", 80},
                                    {"ha", "No estado há", 110},
                                    {"ok", "Último OK", 110}});
  coluna->addWidget(tabela_, 1);

  laco_ = new QTimer(this);
  laco_->setInterval(INTERVALO_LOOP_MS);
  connect(laco_, &QTimer::timeout, this, &AbaMonitor::loop_monitor);
  connect(iniciar_, &QPushButton::clicked, this, &AbaMonitor::iniciar_monitor);
  connect(parar_, &QPushButton::clicked, this, &AbaMonitor::parar_monitor);
  connect(canais_, &QCheckBox::toggled, this, [this](bool ligado) {
    if (monitor_) monitor_->definir_canais_nvr(ligado);
  });
  connect(remoto_, &QCheckBox::toggled, this, &AbaMonitor::alternar_remoto);
  connect(nuvem_, &QCheckBox::toggled, this, &AbaMonitor::alternar_nuvem);
  connect(ativar_, &QPushButton::clicked, this, &AbaMonitor::instalar_segundo_plano);
  connect(desativar_, &QPushButton::clicked, this, &AbaMonitor::remover_segundo_plano);
  connect(conectar_, &QPushButton::clicked, this, &AbaMonitor::conectar_hub);
  QTimer::singleShot(ESPERA_STATUS_FUNDO_MS, this, &AbaMonitor::atualizar_status_fundo);
  QTimer::singleShot(ESPERA_STATUS_HUB_MS, this, &AbaMonitor::atualizar_status_hub);
}

AbaMonitor::~AbaMonitor() {
  laco_->stop();
  if (publicador_) publicador_->parar_http();
  if (monitor_) monitor_->parar();
}

std::vector<Dispositivo> AbaMonitor::monitor_alvos() const {
  const auto& est = app_.estado;
  if (!so_cftv_->isChecked()) return est.dispositivos;
  std::vector<Dispositivo> r;
  for (const auto& d : est.dispositivos) {
    const auto* g = grupos::por_id(est.grupos, texto(d, "grupo"));
    const bool gravador_do_grupo = g && !texto(*g, "gravador").empty() && texto(*g, "gravador") == grupos::chave_disp(d);
    if (classifier::eh_cftv(texto(d, "tipo")) || gravador_do_grupo) r.push_back(d);
  }
  return r;
}

void AbaMonitor::definir_alvos() {
  std::map<std::string, std::string> nomes;
  for (const auto& g : app_.estado.grupos) nomes[texto(g, "id")] = texto(g, "nome");
  monitor_->definir_alvos(monitor_alvos(), nomes, app_.estado.grupos);
}

void AbaMonitor::criar_monitor(int intervalo) {
  monitor_ = std::make_unique<monitor::Monitor>(std::max(intervalo, monitor::INTERVALO_MINIMO));
}

void AbaMonitor::iniciar_monitor() {
  const auto alvos = monitor_alvos();
  if (alvos.empty()) {
    app_.dialogos().informar(this, "Nada para monitorar",
                             "Faça uma varredura primeiro. Se marcar 'Só câmeras/gravadores', é preciso ter "
                             "equipamentos de CFTV identificados.");
    return;
  }
  const int intervalo = intervalo_de(intervalo_->text());
  if (!monitor_)
    criar_monitor(intervalo);
  else
    monitor_->definir_intervalo(intervalo);
  monitor_->definir_projeto(app_.estado.projeto_atual.value_or(""));
  monitor_->definir_canais_nvr(canais_->isChecked());
  definir_alvos();
  monitor_->iniciar();
  iniciar_->setEnabled(false);
  parar_->setEnabled(true);
  laco_ligado_ = true;
  laco_->start();
  loop_monitor();
  app_.status(q("Monitoramento iniciado (" + std::to_string(alvos.size()) + " equipamento(s), a cada " +
                std::to_string(monitor_->intervalo()) + "s)."));
}

void AbaMonitor::parar_monitor() {
  laco_ligado_ = false;
  laco_->stop();
  if (monitor_) monitor_->parar();
  iniciar_->setEnabled(true);
  parar_->setEnabled(false);
  app_.status("Monitoramento parado.");
}

void AbaMonitor::loop_monitor() {
  if (!laco_ligado_ || !monitor_) return;
  render_monitor();
  if (publicador_) publicador_->escrever_arquivo();
  colher_envio();
  if (enviador_ && enviador_->ativo() && ++tique_envio_ >= std::max(ENVIO_MINIMO, monitor_->intervalo()) &&
      !envio_) {
    tique_envio_ = 0;
    empurrar_nuvem();
  }
}

void AbaMonitor::empurrar_nuvem() {
  auto envio = std::make_shared<Envio>();
  envio_ = envio;
  const Json documento = monitor_->status_remoto();
  const std::string url = enviador_->url(), token = enviador_->token();
  const double prazo = enviador_->timeout();
  app_.iniciar_trabalhador([envio, documento, url, token, prazo] {
    remoto::EnviadorNuvem e(url, token, prazo);
    const bool ok = e.enviar(documento);
    std::lock_guard l(envio->m);
    envio->ok = ok;
    envio->erro = e.ultimo_erro();
    if (ok && e.ultimo_ok()) envio->hora = tempo::data_hora_log(*e.ultimo_ok()).substr(11);
    envio->pronto = true;
  });
}

void AbaMonitor::colher_envio() {
  if (!envio_) return;
  std::lock_guard l(envio_->m);
  if (!envio_->pronto) return;
  // A sender switched off meanwhile keeps its label empty.
  if (enviador_) {
    if (envio_->ok) {
      status_nuvem_->setText(q("✓ enviado " + envio_->hora));
      colorir(status_nuvem_, VERDE);
    } else {
      status_nuvem_->setText(q("⚠ " + envio_->erro));
      colorir(status_nuvem_, VERMELHO);
    }
  }
  envio_.reset();
}

void AbaMonitor::render_monitor() {
  if (!monitor_) return;
  const auto linhas = monitor_->snapshot();
  std::vector<LinhaTabela> tabela;
  tabela.reserve(linhas.size());
  long long online = 0, offline = 0;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const auto& v = linhas[i].contains("online") ? linhas[i]["online"] : Json();
    if (v.is_boolean()) (v.get<bool>() ? online : offline)++;
    tabela.push_back(linha_de(linhas[i], i));
  }
  tabela_->definir_linhas(std::move(tabela));
  tabela_->reordenar();

  std::string resumo = "🟢 " + std::to_string(online) + " online   🔴 " + std::to_string(offline) +
                       " offline   de " + std::to_string(linhas.size()) + " equipamento(s)";
  if (publicador_ && publicador_->http_ativo() && !ip_local_.empty()) {
    resumo += "  |  🌐 remoto: http://" + ip_local_ + ":" + std::to_string(publicador_->porta()) + "/status";
  } else if (monitor_->canais_nvr()) {
    const auto gravadores = monitor_->gravadores_status();
    if (!gravadores.empty()) {
      std::size_t sem_erro = 0;
      const Json* com_erro = nullptr;
      for (const auto& g : gravadores) {
        if (texto(g, "erro").empty())
          ++sem_erro;
        else if (!com_erro)
          com_erro = &g;
      }
      resumo += "  |  📼 " + std::to_string(sem_erro) + " gravador(es) lendo canais";
      if (com_erro) resumo += ", ⚠ " + texto(*com_erro, "gravador") + ": " + texto(*com_erro, "erro");
    }
  }
  resumo_->setText(q(resumo));
}

void AbaMonitor::alternar_remoto(bool ligado) {
  if (!ligado) {
    if (publicador_) publicador_->parar_http();
    publicador_.reset();
    status_remoto_->setText("Desligado.");
    app_.status("Publicação remota desligada.");
    return;
  }
  if (!monitor_) {
    // Its rows stay pending until the monitor is started.
    criar_monitor(INTERVALO_PADRAO);
    monitor_->definir_canais_nvr(canais_->isChecked());
    definir_alvos();
  }
  const int porta = porta_de(porta_->text());
  std::filesystem::path arquivo;
  try {
    const auto& projeto = app_.estado.projeto_atual;
    arquivo = (projeto ? projetos::pasta_relatorios(*projeto) : std::filesystem::current_path()) / "status.json";
  } catch (...) {
    arquivo = "status.json";
  }
  monitor::Monitor* m = monitor_.get();
  auto pub = std::make_unique<remoto::Publicador>([m] { return m->status_remoto(); }, porta, arquivo);
  try {
    pub->iniciar_http();
  } catch (const std::exception& e) {
    {
      QSignalBlocker bloqueio(remoto_);
      remoto_->setChecked(false);
    }
    app_.dialogos().erro(this, "Não foi possível publicar",
                         q("Erro ao abrir a porta " + std::to_string(porta) + ": " + e.what() +
                           "\n\nTente outra porta (ex.: 8788)."));
    return;
  }
  pub->escrever_arquivo();
  publicador_ = std::move(pub);
  // The address a client on the site's network reaches (the interface's own when there is
  // no gateway); without any, only this computer can read it, and the label says so.
  ip_local_ = scanner::meu_ip_e_faixa().first;
  const auto porta_txt = std::to_string(publicador_->porta());
  if (ip_local_.empty()) {
    status_remoto_->setText(q("Ligado na porta " + porta_txt +
                              ", mas este computador não tem endereço de rede: só ele mesmo lê http://127.0.0.1:" +
                              porta_txt + "/status  |  arquivo: " + utf8_caminho(arquivo)));
    app_.status(q("Status publicado só neste computador (sem endereço de rede local)."));
    return;
  }
  const auto endereco = "http://" + ip_local_ + ":" + porta_txt + "/status";
  status_remoto_->setText(q("Ligado: " + endereco + "  |  arquivo: " + utf8_caminho(arquivo)));
  app_.status(q("Status remoto publicado em " + endereco));
}

void AbaMonitor::alternar_nuvem(bool ligado) {
  if (!ligado) {
    enviador_.reset();
    status_nuvem_->clear();
    app_.status("Envio para a nuvem desligado.");
    return;
  }
  const auto url = texto_util::aparar(url_->text().toStdString());
  if (!texto_util::comeca_com_sem_caixa(url, "http://") && !texto_util::comeca_com_sem_caixa(url, "https://")) {
    {
      QSignalBlocker bloqueio(nuvem_);
      nuvem_->setChecked(false);
    }
    app_.dialogos().informar(this, "URL da nuvem",
                             "Informe a URL do seu servidor (começando com http:// ou https://) para onde o status "
                             "será enviado.");
    return;
  }
  enviador_ = std::make_unique<remoto::EnviadorNuvem>(url, texto_util::aparar(token_->text().toStdString()));
  tique_envio_ = TIQUE_PRIMEIRO_ENVIO;
  status_nuvem_->setText("ligado");
  colorir(status_nuvem_, VERDE);
  app_.status(q("Envio para a nuvem ligado: " + url));
  if (!monitor_ || !monitor_->rodando())
    app_.dialogos().informar(this, "Quase lá",
                             "O envio para a nuvem usa os dados do monitoramento.\nClique em '▶ Iniciar' para "
                             "começar a monitorar e enviar.");
}

// ---- the background agent and the hub ---------------------------------------------

QWidget* AbaMonitor::montar_barra_fundo() {
  QHBoxLayout* l = nullptr;
  auto* b = barra_colorida(this, "#22201a", l);
  l->addWidget(rotulo("Segundo plano:", b, {}, 0, true));
  ativar_ = botao("⚙ Ativar ao ligar o PC", b, 180, "#2e7d5b", "#25936a");
  desativar_ = botao("Desativar", b, 100, "#7a2020");
  l->addWidget(ativar_);
  l->addWidget(desativar_);
  status_fundo_ = rotulo({}, b, AZUL_STATUS);
  l->addWidget(status_fundo_, 1);
  return b;
}

QWidget* AbaMonitor::montar_barra_hub() {
  QHBoxLayout* l = nullptr;
  auto* b = barra_colorida(this, "#1d1a2e", l);
  conectar_ = botao("☁ Conectar ao Oskel Hub", b, 190, "#4f46e5", "#6366f1");
  l->addWidget(conectar_);
  status_hub_ = rotulo({}, b, AZUL_STATUS);
  l->addWidget(status_hub_, 1);
  return b;
}

Json AbaMonitor::coletar_config_fundo() const {
  const Json salvo = config_monitor::carregar();
  auto ou_salvo = [&](const QLineEdit* e, const char* chave) {
    auto v = texto_util::aparar(e->text().toStdString());
    return v.empty() ? texto(salvo, chave) : v;
  };
  Json cfg = Json::object();
  cfg["projeto"] = app_.estado.projeto_atual.value_or(texto(salvo, "projeto"));
  cfg["intervalo"] = intervalo_de(intervalo_->text());
  cfg["so_cftv"] = so_cftv_->isChecked();
  cfg["canais_nvr"] = canais_->isChecked();
  cfg["nuvem_url"] = ou_salvo(url_, "nuvem_url");
  cfg["nuvem_token"] = ou_salvo(token_, "nuvem_token");
  cfg["http_ativo"] = remoto_->isChecked();
  cfg["http_porta"] = porta_de(porta_->text());
  cfg["ativo"] = true;
  return cfg;
}

void AbaMonitor::instalar_segundo_plano() {
  auto& dlg = app_.dialogos();
  auto& agente = app_.agente();
  const bool registrado = config_monitor::registrado_no_hub();
  if (!app_.estado.projeto_atual && !registrado) {
    dlg.informar(this, "Salve o projeto primeiro",
                 "O monitoramento em segundo plano acompanha os equipamentos de um projeto salvo.\n\nSalve o projeto "
                 "(Ações → 💾 Salvar alterações) e tente de novo.");
    return;
  }
  if (texto_util::aparar(url_->text().toStdString()).empty() && !remoto_->isChecked() && !registrado &&
      dlg.sim_nao(this, "Sem destino remoto",
                  "Você não configurou nuvem nem HTTP local. O agente vai monitorar e gravar o status.json, mas "
                  "ninguém receberá de fora.\n\nDeseja continuar mesmo assim?") != Resposta::sim)
    return;
  try {
    const Json cfg = coletar_config_fundo();
    const auto salvo = config_monitor::salvar(cfg);
    if (agente.pode_elevar() && !agente.eh_admin() && !agente.tarefa_instalada()) {
      const auto r = dlg.sim_nao(
          this, "Rodar mesmo sem ninguém logado?",
          "Recomendado: instalar como TAREFA DO WINDOWS — sobe ao ligar o PC, antes de qualquer login, e reinicia "
          "sozinha se cair.\n\nIsso pede permissão de administrador (janela do Windows).\n\nSim = tarefa do Windows "
          "(recomendado)\nNão = só quando este usuário fizer login");
      if (r == Resposta::sim && agente.pedir_elevacao({"--instalar-servico"})) {
        QTimer::singleShot(ESPERA_ELEVACAO_MS, this, &AbaMonitor::atualizar_status_fundo);
        dlg.informar(this, "Segundo plano",
                     "Confirme a janela do Windows. A tarefa 'CorvexaPro Agente' será criada e iniciada.");
        return;
      }
    }
    const auto inicio = agente.instalar();
    std::string erro_inicio;
    const bool iniciou = agente.iniciar_agora(&erro_inicio);
    atualizar_status_fundo();
    const auto projeto = texto(cfg, "projeto");
    std::string texto_final =
        "Pronto! O monitoramento vai rodar sozinho, mesmo com esta janela fechada, e iniciar junto com o " +
        std::string(agente.eh_windows() ? "Windows" : "computador") + ".\n\nProjeto: " +
        (projeto.empty() ? std::string("(criado automaticamente pelo inventário)") : projeto) +
        "\nInício automático: " + inicio;
    if (!iniciou)
      texto_final += "\n\nNão consegui iniciar o agente agora" + (erro_inicio.empty() ? std::string() : ": " + erro_inicio) +
                     ". Ele começa no próximo início.";
    // Without the system's service the agent waits for a login; only an administrator can change that here.
    if (!agente.pode_elevar() && !agente.eh_admin() && !agente.tarefa_instalada())
      texto_final +=
          "\n\nPara rodar sem ninguém logado (serviço do sistema) é preciso ser administrador: rode "
          "'sudo oskel-scanner --instalar-servico'.";
    texto_final += "\n\nPara mudar as opções, ajuste aqui e clique em 'Ativar ao ligar o PC' de novo.";
    if (!salvo.aviso.empty()) texto_final += "\n\nAtenção: " + salvo.aviso;
    dlg.informar(this, "Segundo plano ativado", q(texto_final));
  } catch (const std::exception& e) {
    dlg.erro(this, "Erro", q(std::string("Não foi possível ativar: ") + e.what()));
  }
}

void AbaMonitor::remover_segundo_plano() {
  auto& agente = app_.agente();
  try {
    agente.remover();
  } catch (...) {
  }
  try {
    Json cfg = config_monitor::carregar();
    cfg["ativo"] = false;
    config_monitor::salvar(cfg);
  } catch (...) {
    // the running agent keeps going until the file can say otherwise
  }
  atualizar_status_fundo();
  std::string texto_final =
      agente.eh_windows()
          ? "O agente não vai mais iniciar com o Windows.\n\nObs.: se ele já estava rodando, será encerrado no "
            "próximo logoff/reinício (ou encerre pelo Gerenciador de Tarefas: Oskel-Scanner)."
          : "O agente não vai mais iniciar com o computador.\n\nObs.: se ele já estava rodando, será encerrado no "
            "próximo logoff/reinício (ou encerre o processo 'oskel-scanner --agente').";
  bool sobrou = false;
  try {
    // Where the system cannot be asked for rights (Linux), a service installed by root stays.
    sobrou = !agente.pode_elevar() && !agente.eh_admin() && agente.tarefa_instalada();
  } catch (...) {
  }
  if (sobrou)
    texto_final = "O início automático deste usuário foi removido, mas o serviço do sistema continua instalado: "
                  "removê-lo precisa de administrador ('sudo oskel-scanner --remover-servico').";
  app_.dialogos().informar(this, "Segundo plano desativado", q(texto_final));
}

void AbaMonitor::atualizar_status_fundo() {
  try {
    auto& agente = app_.agente();
    if (agente.tarefa_instalada()) {
      status_fundo_->setText(agente.eh_windows() ? "✓ Ativo — tarefa do Windows (roda sem login, reinicia se cair)"
                                                 : "✓ Ativo — serviço do sistema (roda sem login, reinicia se cair)");
      colorir(status_fundo_, VERDE);
    } else if (agente.atalho_instalado()) {
      status_fundo_->setText("✓ Ativo — inicia quando este usuário faz login");
      colorir(status_fundo_, VERDE);
    } else {
      status_fundo_->setText("Desativado.");
      colorir(status_fundo_, AZUL_STATUS);
    }
  } catch (...) {
    // the label stays as it was
  }
}

void AbaMonitor::atualizar_status_hub() {
  try {
    const Json cfg = config_monitor::carregar();
    if (config_monitor::registrado_no_hub(cfg)) {
      status_hub_->setText(q("✓ Conectado como '" + texto(cfg, "hub_local_nome") + "' — inventário automático " +
                             (config_monitor::flag_de(cfg, "auto_inventario", false) ? "ligado" : "desligado")));
      colorir(status_hub_, VERDE);
      if (url_->text().trimmed().isEmpty()) url_->setText(q(texto(cfg, "nuvem_url")));
      if (token_->text().trimmed().isEmpty()) token_->setText(q(texto(cfg, "nuvem_token")));
    } else {
      status_hub_->setText(
          "Não conectado. Gere um código no Oskel Hub (Configurações → Locais → Código de instalação).");
      colorir(status_hub_, AZUL_STATUS);
    }
  } catch (...) {
    // the label stays as it was
  }
}

namespace {
// The registration's outcome: the result map, or why it failed.
struct Registro {
  std::string erro;
  Json resultado;
};
}  // namespace

void AbaMonitor::conectar_hub() {
  if (registrando_) return;
  auto& dlg = app_.dialogos();
  auto codigo_digitado = dlg.pedir_texto(this, "Conectar ao Oskel Hub",
                                         q("Código de instalação (gerado no Oskel Hub):\nex.: " +
                                           std::string(hub::EXEMPLO_CODIGO)));
  if (!codigo_digitado || codigo_digitado->trimmed().isEmpty()) return;
  std::string codigo;
  try {
    codigo = hub::normalizar_codigo(codigo_digitado->toStdString());
  } catch (const std::exception& e) {
    dlg.erro(this, "Código inválido", q(e.what()));
    return;
  }
  std::string pergunta = "Nome do local no Oskel Hub.\nDeixe vazio para usar o nome cadastrado no hub.";
  if (const auto& p = app_.estado.projeto_atual) pergunta += "\nSugestão: " + *p;
  auto nome_digitado = dlg.pedir_texto(this, "Nome do local (opcional)", q(pergunta));
  if (!nome_digitado) return;
  const auto nome = texto_util::aparar(nome_digitado->toStdString());

  app_.status("Registrando no Oskel Hub…");
  registrando_ = true;
  conectar_->setEnabled(false);
  std::function<Registro()> corpo = [codigo, nome] {
    Registro r;
    try {
      r.resultado = hub::registrar(codigo, nome);
    } catch (const hub::ErroRegistro& e) {
      r.erro = e.what();
    } catch (const std::exception& e) {
      r.erro = std::string("erro inesperado: ") + e.what();
    }
    return r;
  };
  std::function<void(Registro)> pronto = [this](Registro r) {
    registrando_ = false;
    conectar_->setEnabled(true);
    if (!r.erro.empty()) {
      app_.status("Registro no Oskel Hub falhou.");
      app_.dialogos().erro(this, "Não foi possível conectar", q(r.erro));
      return;
    }
    registro_concluido(r.resultado);
  };
  consultar_quando_pronto(app_, this, std::move(corpo), std::move(pronto));
}

void AbaMonitor::registro_concluido(const Json& resultado) {
  auto& dlg = app_.dialogos();
  if (const auto& p = app_.estado.projeto_atual) {
    try {
      config_monitor::salvar({{"projeto", *p}});
    } catch (const std::exception& e) {
      dlg.erro(this, "Erro", q(std::string("Não foi possível gravar a configuração: ") + e.what()));
    }
  }
  const Json cfg = config_monitor::carregar();
  url_->setText(q(texto(cfg, "nuvem_url")));
  token_->setText(q(texto(cfg, "nuvem_token")));
  atualizar_status_hub();
  const auto local = texto(resultado, "nome");
  app_.status(q("Conectado ao Oskel Hub como '" + local + "'."));
  const auto r = dlg.sim_nao(
      this, "Conectado!",
      q("Este PC agora é o local '" + local +
        "' no Oskel Hub.\n\nAtivar agora o monitoramento em segundo plano? Ele varre a rede, mantém o projeto '" +
        texto(cfg, "projeto") + "' e envia o status sozinho, mesmo com esta janela fechada (recomendado)."));
  if (r == Resposta::sim) instalar_segundo_plano();
}

}  // namespace oskel::gui
