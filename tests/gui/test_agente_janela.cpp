// The monitor tab's background agent and hub controls, and the 15 s check that takes the
// hub's edits into the open project. The system side of the agent (service, start-up entry)
// is a recording stand-in here: a test never installs anything on its machine. The hub is
// the stand-in hub over HTTPS on loopback.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>

#include "core/agente/config_monitor.hpp"
#include "core/agente/servico.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/aba_monitor.hpp"
#include "gui/controle_agente.hpp"
#include "gui/edicoes_hub.hpp"
#include "hub_falso.hpp"
#include "janela_teste.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::teste {
namespace {

// What the window asked of the system, and what the system says.
struct AgenteGravado : gui::ControleAgente {
  // The defaults describe a Windows user without admin rights whose request for rights is turned
  // down. tarefa and atalho are the installed state that the tab reads back for its label, so a
  // test may set them directly or let instalar() and remover() change them.
  bool admin = false, windows = true, elevar = true, elevacao_aceita = false, tarefa = false, atalho = false;
  bool inicia = true;
  std::string falha_instalar;
  // Holds the actions in the order they were asked for. The plain queries (eh_admin,
  // tarefa_instalada and the like) leave no entry, so a test can compare the whole vector without
  // depending on how often the window looks at the state.
  std::vector<std::string> chamadas;

  bool eh_admin() override { return admin; }
  bool eh_windows() override { return windows; }
  bool pode_elevar() override { return elevar; }
  // Logs the first argument, the switch the elevated program would get; at(0) throws if the list
  // is empty. Accepting the request sets neither tarefa nor atalho, because in that case the work
  // belongs to the elevated process and not to this one.
  bool pedir_elevacao(const std::vector<std::string>& a) override {
    chamadas.push_back("elevar " + a.at(0));
    return elevacao_aceita;
  }
  bool tarefa_instalada() override { return tarefa; }
  bool atalho_instalado() override { return atalho; }
  // The call is logged before the possible throw, so a failed attempt still shows in chamadas
  // while both flags stay as they were. With admin the task is set, without it the user's entry;
  // the returned text is what the window prints after "Início automático:".
  std::string instalar() override {
    chamadas.push_back("instalar");
    if (!falha_instalar.empty()) throw std::runtime_error(falha_instalar);
    (admin ? tarefa : atalho) = true;
    return admin ? "tarefa agendada 'CorvexaPro Agente'" : "/home/tec/.config/autostart/oskel.desktop";
  }
  // erro is written on failure and only when the caller passed a pointer; on success it is left
  // untouched.
  bool iniciar_agora(std::string* erro) override {
    chamadas.push_back("iniciar");
    if (!inicia && erro) *erro = "sem sessão";
    return inicia;
  }
  // The user's entry goes in either case, but a task survives when admin is false. The return
  // value is true even then, so a caller has to read tarefa_instalada() again to learn that
  // something was left behind.
  bool remover() override {
    chamadas.push_back("remover");
    atalho = false;
    if (admin) tarefa = false;
    return true;
  }
};

class AgenteJanelaTeste : public JanelaTeste {
 protected:
  // The base SetUp runs first because app is used right after it. The raw pointer is taken before
  // the move, since the window then owns the recorder; agente may be used for as long as the
  // window keeps that object.
  void SetUp() override {
    JanelaTeste::SetUp();
    auto a = std::make_unique<AgenteGravado>();
    agente = a.get();
    app->usar_agente(std::move(a));
  }
  gui::AbaMonitor& mon() { return *app->aba_monitor(); }
  // Gives the newest box with this title, as earlier ones stay in the record when a test runs the
  // same action twice. With none it returns a fixed text, which avoids back() on an empty vector
  // and reads clearly in a failed comparison.
  std::string caixa(const std::string& titulo) {
    auto c = dialogos->com_titulo(titulo);
    return c.empty() ? std::string("(sem caixa)") : c.back().texto;
  }
  AgenteGravado* agente = nullptr;
};

TEST_F(AgenteJanelaTeste, RotulosLidosLogoDepoisDeMontarAAba) {
  // The flag is set after SetUp has built the window, so the expected label can appear only if the
  // state is read later than that. The wait runs the event loop to give that read its turn.
  agente->atalho = true;
  QTest::qWait(500);
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — inicia quando este usuário faz login");
  EXPECT_EQ(mon().rotulo_hub()->text().toStdString(),
            "Não conectado. Gere um código no Oskel Hub (Configurações → Locais → Código de instalação).");
  // atalho is still true here, so this also checks precedence: with both installed, the label
  // names the task. The label follows a change in the system only after atualizar_status_fundo().
  agente->tarefa = true;
  mon().atualizar_status_fundo();
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — tarefa do Windows (roda sem login, reinicia se cair)");
  agente->tarefa = agente->atalho = false;
  mon().atualizar_status_fundo();
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "Desativado.");
}

TEST_F(AgenteJanelaTeste, SemProjetoNemHubNaoAtiva) {
  // Neither a project nor a hub registration exists, so the click has to end at the box. The empty
  // call list and the absent file show that this check comes before the settings are saved and
  // before the system is touched.
  mon().botao_ativar()->click();
  EXPECT_EQ(caixa("Salve o projeto primeiro"),
            "O monitoramento em segundo plano acompanha os equipamentos de um projeto salvo.\n\nSalve o projeto (Ações → "
            "💾 Salvar alterações) e tente de novo.");
  EXPECT_TRUE(agente->chamadas.empty());
  EXPECT_FALSE(std::filesystem::exists(config_monitor::caminho()));
}

TEST_F(AgenteJanelaTeste, SemDestinoPerguntaENoWindowsOfereceATarefa) {
  app->estado.projeto_atual = "Loja";
  // Typed as text, it must come out of the saved file as the number 90.
  mon().campo_intervalo()->setText("90");
  mon().instalar_segundo_plano();  // "Não" to going on without a destination
  EXPECT_NE(caixa("Sem destino remoto").find("Deseja continuar mesmo assim?"), std::string::npos);
  EXPECT_TRUE(agente->chamadas.empty());

  // Yes, then yes to the task, and the system takes the request for rights.
  agente->elevacao_aceita = true;
  // The answers are used up in order: the first accepts going on without a destination, the second
  // accepts the Windows task. Swapping the questions in the window would change what these two
  // mean.
  dialogos->respostas = {gui::Resposta::sim, gui::Resposta::sim};
  mon().instalar_segundo_plano();
  // An accepted request is the only call: instalar and iniciar must not follow in this process, or
  // the user's entry would be set up beside the task.
  EXPECT_EQ(agente->chamadas, std::vector<std::string>{"elevar --instalar-servico"});
  EXPECT_EQ(caixa("Segundo plano"), "Confirme a janela do Windows. A tarefa 'CorvexaPro Agente' será criada e iniciada.");
  // The settings are on disk although nothing was installed from here. The port was not typed in
  // this test, so 8787 is what the tab supplies by itself.
  const auto cfg = config_monitor::carregar();
  EXPECT_EQ(texto(cfg, "projeto"), "Loja");
  EXPECT_EQ(cfg["intervalo"], 90);
  EXPECT_EQ(cfg["ativo"], true);
  EXPECT_EQ(cfg["so_cftv"], true);
  EXPECT_EQ(cfg["http_porta"], 8787);

  // Refused (or "Não"): the start-up entry, started now.
  agente->chamadas.clear();
  agente->elevacao_aceita = false;
  dialogos->respostas = {gui::Resposta::sim, gui::Resposta::sim};
  mon().instalar_segundo_plano();
  // The request still comes first; its refusal leads to instalar and then iniciar. As admin is
  // false, the recorder sets atalho, which is why the label below names the user's login and not
  // the task.
  EXPECT_EQ(agente->chamadas, (std::vector<std::string>{"elevar --instalar-servico", "instalar", "iniciar"}));
  EXPECT_EQ(caixa("Segundo plano ativado"),
            "Pronto! O monitoramento vai rodar sozinho, mesmo com esta janela fechada, e iniciar junto com o "
            "Windows.\n\nProjeto: Loja\nInício automático: /home/tec/.config/autostart/oskel.desktop\n\nPara mudar as "
            "opções, ajuste aqui e clique em 'Ativar ao ligar o PC' de novo.");
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — inicia quando este usuário faz login");
}

TEST_F(AgenteJanelaTeste, SemComoPedirDireitosDizOQueFaltaEOQueNaoIniciou) {
  // Linux without root: no question about rights; the entry, and a plain word on what needs them.
  agente->windows = agente->elevar = false;
  agente->inicia = false;
  app->estado.projeto_atual = "Loja";
  // No answers are queued, so a question about a missing destination would stop the installation
  // as in the test above. With the address filled in, it goes through.
  mon().caixa_remoto()->setChecked(false);
  mon().campo_url()->setText("https://meu.servidor/api/status");
  mon().instalar_segundo_plano();
  EXPECT_EQ(agente->chamadas, (std::vector<std::string>{"instalar", "iniciar"}));
  const auto t = caixa("Segundo plano ativado");
  // rfind with position 0 tests the start of the text and nothing else. The ending "computador" in
  // place of "Windows" depends on eh_windows() being false.
  EXPECT_EQ(t.rfind("Pronto! O monitoramento vai rodar sozinho, mesmo com esta janela fechada, e iniciar junto com o "
                    "computador.\n\n",
                    0),
            0u)
      << t;
  // A failed start does not undo the installation: the box still says "ativado" and adds the
  // reason that iniciar_agora() wrote into erro.
  EXPECT_NE(t.find("Não consegui iniciar o agente agora: sem sessão. Ele começa no próximo início."), std::string::npos);
  EXPECT_NE(t.find("é preciso ser administrador: rode 'sudo oskel-scanner --instalar-servico'."), std::string::npos);
  EXPECT_EQ(texto(config_monitor::carregar(), "nuvem_url"), "https://meu.servidor/api/status");

  // With rights: the service, and nothing said about rights.
  agente->admin = true;
  agente->inicia = true;
  // The entry from the first run is still installed, so this is again a case with both flags set.
  // The label must name the service, and outside Windows it says "serviço do sistema" even though
  // the recorder's own text speaks of a task.
  mon().instalar_segundo_plano();
  EXPECT_EQ(caixa("Segundo plano ativado").find("administrador"), std::string::npos);
  EXPECT_NE(caixa("Segundo plano ativado").find("Início automático: tarefa agendada 'CorvexaPro Agente'"),
            std::string::npos);
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — serviço do sistema (roda sem login, reinicia se cair)");
}

TEST_F(AgenteJanelaTeste, FalhaAoInstalarMostraOMotivo) {
  app->estado.projeto_atual = "Loja";
  agente->admin = true;
  agente->falha_instalar = "acesso negado";
  // One answer is enough: it accepts going on without a destination, and a user who is already
  // admin is not asked about rights.
  dialogos->respostas = {gui::Resposta::sim};
  mon().instalar_segundo_plano();
  EXPECT_EQ(caixa("Erro"), "Não foi possível ativar: acesso negado");
  // The exception ends the attempt, so iniciar must not follow. Its text reaches the user
  // unchanged after the fixed words "Não foi possível ativar: ".
  EXPECT_EQ(agente->chamadas, std::vector<std::string>{"instalar"});
}

TEST_F(AgenteJanelaTeste, DesativarDesligaNoArquivoEDizQuandoPrecisaDeDireitos) {
  config_monitor::salvar({{"ativo", true}, {"projeto", "Loja"}});
  agente->atalho = true;
  mon().botao_desativar()->click();
  EXPECT_EQ(agente->chamadas, std::vector<std::string>{"remover"});
  // Turning the agent off changes "ativo" in the saved settings and leaves the project name in
  // place, so the file is edited and not replaced by an empty one.
  EXPECT_EQ(config_monitor::carregar()["ativo"], false);
  EXPECT_EQ(texto(config_monitor::carregar(), "projeto"), "Loja");
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "Desativado.");
  EXPECT_EQ(caixa("Segundo plano desativado"),
            "O agente não vai mais iniciar com o Windows.\n\nObs.: se ele já estava rodando, será encerrado no próximo "
            "logoff/reinício (ou encerre pelo Gerenciador de Tarefas: Oskel-Scanner).");

  // A service root installed, on a system that cannot be asked for rights.
  agente->windows = agente->elevar = false;
  // With admin false, the recorder's remover() leaves this flag set. The service is therefore
  // still there after the removal, and the box has to give the command that removes it.
  agente->tarefa = true;
  mon().remover_segundo_plano();
  EXPECT_NE(caixa("Segundo plano desativado").find("'sudo oskel-scanner --remover-servico'"), std::string::npos);
}

TEST_F(AgenteJanelaTeste, ConfigDoFundoUsaOSalvoOndeAEntradaEstaVazia) {
  // The saved settings hold neither an interval nor a port. The 20 and 8787 expected below are
  // therefore the tab's defaults, used for "abc", which is no number, and for an empty port field.
  config_monitor::salvar({{"nuvem_url", "https://hub/x"}, {"nuvem_token", "guardado"}, {"projeto", "Antigo"}});
  mon().campo_intervalo()->setText("abc");
  mon().campo_porta()->setText("");
  auto cfg = mon().coletar_config_fundo();
  EXPECT_EQ(texto(cfg, "nuvem_url"), "https://hub/x");
  EXPECT_EQ(texto(cfg, "nuvem_token"), "guardado");
  EXPECT_EQ(texto(cfg, "projeto"), "Antigo");
  EXPECT_EQ(cfg["intervalo"], 20);
  EXPECT_EQ(cfg["http_porta"], 8787);
  // A typed value wins over the saved one and loses its outer spaces: "  novo " becomes "novo" in
  // place of "guardado". In the same way the open project "Loja" replaces the saved "Antigo".
  mon().campo_token()->setText("  novo ");
  app->estado.projeto_atual = "Loja";
  cfg = mon().coletar_config_fundo();
  EXPECT_EQ(texto(cfg, "nuvem_token"), "novo");
  EXPECT_EQ(texto(cfg, "projeto"), "Loja");
}

// The real system side: "/" stands in a folder of the test and the user's configuration in
// another, so nothing reaches this machine's services or its session.
class AgenteDoSistemaTeste : public JanelaTeste {
 protected:
  void SetUp() override {
    // Both variables are set before the base SetUp, so the window is already built with the
    // redirected folders. Setting them later would leave a moment in which its first look at the
    // system could reach the real ones.
    qputenv("OSKEL_RAIZ_SISTEMA", QByteArray::fromStdString((sistema.caminho() / "raiz").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((sistema.caminho() / "config").string()));
    JanelaTeste::SetUp();
  }
  void TearDown() override {
    // The window goes first, while the folders are still redirected. The variables belong to the
    // whole process and must be cleared, or later tests would inherit them.
    JanelaTeste::TearDown();
    qunsetenv("OSKEL_RAIZ_SISTEMA");
    qunsetenv("XDG_CONFIG_HOME");
  }
  gui::AbaMonitor& mon() { return *app->aba_monitor(); }
  std::string caixa(const std::string& titulo) {
    auto c = dialogos->com_titulo(titulo);
    return c.empty() ? std::string("(sem caixa)") : c.back().texto;
  }
  PastaTemporaria sistema;
};

TEST_F(AgenteDoSistemaTeste, ServicoComRootOuAtalhoDoUsuarioSem) {
  const auto atalho = sistema.caminho() / "config/autostart/corvexapro-agente.desktop";
  const auto unidade = sistema.caminho() / "raiz/etc/systemd/system/corvexapro-agente.service";
  app->estado.projeto_atual = "Loja";
  mon().campo_url()->setText("https://meu.servidor/api/status");
  // The account that runs the test decides which half is checked: the user's entry without admin
  // rights, the systemd unit with them. Each half installs, reads the label, removes and checks
  // the files on disk.
  if (!servico::eh_admin()) {
    // Starting it now would start this program: the entry as the button writes it, then the label and removal.
    servico::instalar_atalho();
    // The entry was written behind the window's back, so the label has to be asked to read the
    // state again.
    mon().atualizar_status_fundo();
    EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — inicia quando este usuário faz login");
    mon().botao_desativar()->click();
    EXPECT_FALSE(std::filesystem::exists(atalho));
    EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "Desativado.");
    EXPECT_EQ(caixa("Segundo plano desativado").rfind("O agente não vai mais iniciar com o computador.", 0), 0u);
    return;
  }
  // iniciou tells whether the command could be started at all; its output and exit code do not
  // matter here. Without systemctl there is no service to install, so this half is skipped.
  if (!plataforma::executar({"systemctl", "--version"}, std::chrono::seconds(10)).iniciou)
    GTEST_SKIP() << "sem systemctl";
  mon().botao_ativar()->click();
  const auto t = caixa("Segundo plano ativado");
  EXPECT_NE(t.find("Início automático: serviço do sistema 'corvexapro-agente.service'"), std::string::npos) << t;
  // Installed under the stand-in root: the system is not asked to start it.
  EXPECT_NE(t.find("Não consegui iniciar o agente agora: instalado em "), std::string::npos) << t;
  EXPECT_TRUE(std::filesystem::exists(unidade));
  // With admin rights the unit alone is written. A user's entry beside it would start a second
  // agent at login.
  EXPECT_FALSE(std::filesystem::exists(atalho));
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "✓ Ativo — serviço do sistema (roda sem login, reinicia se cair)");
  mon().botao_desativar()->click();
  EXPECT_FALSE(std::filesystem::exists(unidade));
  EXPECT_EQ(mon().rotulo_fundo()->text().toStdString(), "Desativado.");
}

// ---- pairing with the hub ---------------------------------------------------------------

class HubJanelaTeste : public AgenteJanelaTeste {
 protected:
  void SetUp() override {
    AgenteJanelaTeste::SetUp();
    // The test hub's certificate is written to a file and named in OSKEL_HUB_CA, so the client can
    // verify its HTTPS. Both variables must be in place before a test starts a registration.
    ca = tmp.caminho() / "hub-ca.pem";
    hub.gravar_certificado(ca);
    qputenv("OSKEL_HUB", QByteArray::fromStdString(hub.base()));
    qputenv("OSKEL_HUB_CA", QByteArray::fromStdString(ca.string()));
  }
  void TearDown() override {
    qunsetenv("OSKEL_HUB");
    qunsetenv("OSKEL_HUB_CA");
    AgenteJanelaTeste::TearDown();
  }
  // The registration finishes through the event loop, so the wait keeps that loop running for up
  // to 20 s. A timeout marks the test as failed but does not stop it, as this is an EXPECT.
  void esperar_registro() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mon().registrando(); }, 20000));
  }
  HubFalso hub;
  std::filesystem::path ca;
};

TEST_F(HubJanelaTeste, CodigoValidoRegistraNoFundoEGuardaOProjeto) {
  app->estado.projeto_atual = "Portaria";
  // The code is typed in lower case, without hyphens and with spaces around it, and must reach the
  // hub as "AB12-CD34-EF56". The second answer is blank, which counts as no name given but not as
  // a cancel.
  dialogos->textos = {QString(" ab12cd34ef56 "), QString("  ")};
  mon().botao_hub()->click();
  EXPECT_EQ(dialogos->caixas[0].texto, "Código de instalação (gerado no Oskel Hub):\nex.: AB12-CD34-EF56|");
  EXPECT_EQ(dialogos->caixas[1].titulo, "Nome do local (opcional)");
  EXPECT_EQ(dialogos->caixas[1].texto,
            "Nome do local no Oskel Hub.\nDeixe vazio para usar o nome cadastrado no hub.\nSugestão: Portaria|");
  // Checked before the wait on purpose: the click returns while the registration is still under
  // way, and the disabled button keeps a second one from being started meanwhile.
  EXPECT_EQ(app->texto_status().toStdString(), "Registrando no Oskel Hub…");
  EXPECT_FALSE(mon().botao_hub()->isEnabled());
  esperar_registro();
  // An ASSERT, because the next line reads element 0 and would run past the end of an empty list.
  ASSERT_EQ(hub.total(HubFalso::Rota::registro), 1u);
  EXPECT_EQ(hub.pedidos(HubFalso::Rota::registro)[0].json["codigo"], "AB12-CD34-EF56");

  const auto cfg = config_monitor::carregar();
  EXPECT_TRUE(config_monitor::registrado_no_hub(cfg));
  EXPECT_EQ(texto(cfg, "projeto"), "Portaria");
  // The tab's own fields must show what was saved. The token is masked on screen by the echo mode,
  // while text() still returns the real value.
  EXPECT_EQ(mon().campo_url()->text().toStdString(), texto(cfg, "nuvem_url"));
  EXPECT_EQ(mon().campo_token()->text().toStdString(), "cxp_teste_9f3a1c");
  EXPECT_EQ(mon().campo_token()->echoMode(), QLineEdit::Password);
  // This name was not typed anywhere in the test, so it has to come from the hub's reply.
  EXPECT_EQ(mon().rotulo_hub()->text().toStdString(),
            "✓ Conectado como 'Condomínio Jardim das Acácias' — inventário automático ligado");
  EXPECT_EQ(app->texto_status().toStdString(), "Conectado ao Oskel Hub como 'Condomínio Jardim das Acácias'.");
  EXPECT_EQ(caixa("Conectado!"),
            "Este PC agora é o local 'Condomínio Jardim das Acácias' no Oskel Hub.\n\nAtivar agora o monitoramento em "
            "segundo plano? Ele varre a rede, mantém o projeto 'Portaria' e envia o status sozinho, mesmo com esta "
            "janela fechada (recomendado).");
  EXPECT_TRUE(agente->chamadas.empty());  // "Não"
  EXPECT_TRUE(mon().botao_hub()->isEnabled());
}

TEST_F(HubJanelaTeste, ConectadoESimAtivaOSegundoPlanoMesmoSemProjeto) {
  agente->admin = true;
  dialogos->textos = {QString("AB12-CD34-EF56"), QString("Loja Centro")};
  // A single yes is enough, for the offer to activate after connecting. admin is true, so there is
  // no further question about rights.
  dialogos->respostas = {gui::Resposta::sim};
  mon().conectar_hub();
  esperar_registro();
  EXPECT_EQ(hub.pedidos(HubFalso::Rota::registro)[0].json["nome"], "Loja Centro");
  // Registered: no project needed, no question about a destination.
  EXPECT_EQ(agente->chamadas, (std::vector<std::string>{"instalar", "iniciar"}));
  EXPECT_TRUE(dialogos->com_titulo("Salve o projeto primeiro").empty());
  EXPECT_TRUE(dialogos->com_titulo("Sem destino remoto").empty());
}

TEST_F(HubJanelaTeste, CodigoInvalidoOuRecusadoOuCancelado) {
  // Three characters are refused in the window itself: no request leaves, and the name is not
  // asked for.
  dialogos->textos = {QString("123")};
  mon().conectar_hub();
  EXPECT_EQ(caixa("Código inválido"), "O código tem 12 letras/números (ex.: AB12-CD34-EF56).");
  EXPECT_EQ(hub.total(HubFalso::Rota::registro), 0u);

  // This code has the right shape, so it passes the local check and the refusal comes from the
  // hub. That request counts in total(), which is why the cancelled attempt below expects 1 and
  // not 0.
  dialogos->textos = {QString("ZZ99-ZZ99-ZZ99"), QString("")};
  mon().conectar_hub();
  esperar_registro();
  EXPECT_EQ(app->texto_status().toStdString(), "Registro no Oskel Hub falhou.");
  EXPECT_NE(caixa("Não foi possível conectar").find("inválido"), std::string::npos) << caixa("Não foi possível conectar");
  EXPECT_FALSE(config_monitor::registrado_no_hub());

  const auto antes = dialogos->caixas.size();
  // One text for two questions: the second finds none and counts as cancelled. Both boxes were
  // opened, hence antes + 2, but no registration starts.
  dialogos->textos = {QString("AB12-CD34-EF56")};  // cancelled at the name
  mon().conectar_hub();
  EXPECT_EQ(dialogos->caixas.size(), antes + 2);
  EXPECT_FALSE(mon().registrando());
  EXPECT_EQ(hub.total(HubFalso::Rota::registro), 1u);
}

// ---- the hub's edits in the open project ----------------------------------------------

TEST_F(AgenteJanelaTeste, EdicoesDoHubChegamAJanelaEOSalvarAsMantem) {
  ASSERT_TRUE(app->edicoes_hub());
  // The timer is checked for its period and for running; after that the test calls verificar()
  // itself and so does not wait 15 s for each look.
  auto* timer = app->edicoes_hub()->findChild<QTimer*>();
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->interval(), 15000);
  EXPECT_TRUE(timer->isActive());

  // The second device has an empty second value where the first has its MAC, so the edits must
  // also reach a device that can be told by its address alone.
  na_tela({disp("10.0.0.1", "AA:BB:CC:DD:EE:01", {{"apelido", "Câmera 1"}}), disp("10.0.0.2", "")});
  app->estado.projeto_atual = "Loja";
  projetos::Versao v;
  projetos::salvar("Loja", "10.0.0.0/24", app->estado.dispositivos, {}, {}, {}, &v);
  // The window has to hold the version of the file it has just saved. The save at the end of this
  // test relies on that bookkeeping to tell a current copy from a stale one.
  app->estado.versao_projeto = v;
  auto& verificador = *app->edicoes_hub();
  EXPECT_EQ(verificador.verificar(), 0);  // the first look only remembers the file
  EXPECT_EQ(verificador.verificar(), 0);

  // The agent writes the hub's edits into the project.
  auto p = projetos::abrir(projetos::caminho("Loja"));
  p["dispositivos"][0]["apelido"] = "Portão";
  p["dispositivos"][0]["obs_disp"] = "trocar fonte";
  p["dispositivos"][1]["local"] = "Recepção";
  // Written straight to the file, past the window, as another process would do it. From here on
  // the window's copy is older than the project on disk.
  ASSERT_TRUE(gravar_json(projetos::caminho("Loja"), p));
  // The result counts changed fields, not devices: apelido and obs_disp on the first and local on
  // the second make 3, although two devices changed.
  EXPECT_EQ(verificador.verificar(), 3);
  EXPECT_EQ(texto(app->estado.dispositivos[0], "apelido"), "Portão");
  EXPECT_EQ(texto(app->estado.dispositivos[1], "local"), "Recepção");
  EXPECT_EQ(coluna(3)[0], "Portão");
  EXPECT_EQ(app->texto_status().toStdString(), "Projeto atualizado com as edições feitas no Oskel Hub.");
  EXPECT_EQ(verificador.verificar(), 0);

  // A later save from the window keeps them, and is not refused as a stale copy.
  app->estado.dispositivos[1]["apelido"] = "Balcão";
  // The save must carry both sides: "Portão" and "trocar fonte" taken over from the file, and
  // "Balcão" set in the window after that.
  app->salvar_projeto_aberto();
  auto salvo = projetos::abrir(projetos::caminho("Loja"));
  EXPECT_EQ(texto(salvo["dispositivos"][0], "apelido"), "Portão");
  EXPECT_EQ(texto(salvo["dispositivos"][0], "obs_disp"), "trocar fonte");
  EXPECT_EQ(texto(salvo["dispositivos"][1], "apelido"), "Balcão");
  // The window's own save is no hub edit.
  EXPECT_EQ(verificador.verificar(), 0);
}

}  // namespace
}  // namespace oskel::teste
