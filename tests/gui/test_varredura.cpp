// The scan tab: previews, the questions before a scan, the queue's messages and the
// finishing of a scan result.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "gui/janela_mudancas.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/textos_varredura.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

using gui::MsgConcluido;
using gui::MsgErro;
using gui::MsgPortas;
using gui::MsgProgresso;

// Waits, turning the event loop, until `pronto` or the deadline.
bool esperar(const std::function<bool()>& pronto, std::chrono::seconds prazo = std::chrono::seconds(60)) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    QTest::qWait(20);
  }
  return true;
}

TEST_F(JanelaTeste, PreviaDoAlvo) {
  struct Caso {
    const char* digitado;
    const char* previa;
    const char* cor;
  } casos[] = {
      {"10.0.0.0/24, 10.0.1.0/24", "→ 2 redes, 508 endereços: 10.0.0.0/24 (254), 10.0.1.0/24 (254)", "#8ab4f8"},
      {"banana", "→ Não entendi: banana", "#ff8a8a"},
      {"192.168.1.10-12", "→ 3 endereços: 192.168.1.10 até 192.168.1.12", "#8ab4f8"},
      {"10.0.0.1; banana", "", "#ff8a8a"},
      {"", "", ""},
  };
  for (const auto& c : casos) {
    aba().campo_alvo()->clear();
    QTest::keyClicks(aba().campo_alvo(), c.digitado);
    const auto texto_previa = aba().previa()->text().toStdString();
    if (*c.previa) {
      EXPECT_EQ(texto_previa, c.previa);
    }
    if (*c.cor) {
      EXPECT_TRUE(aba().previa()->styleSheet().contains(c.cor)) << c.digitado;
    }
    if (!*c.digitado) {
      EXPECT_TRUE(texto_previa.empty());
    }
  }
}

// The preview counts the ports the scan will test; "profundo" takes every port for the known
// range, and leaving it gives the known range back (not a range the technician chose).
TEST_F(JanelaTeste, PreviaDasPortasEModoProfundo) {
  aba().campo_alvo()->setText("10.0.0.0/24");
  EXPECT_EQ(aba().seletor_modo()->currentText().toStdString(), "Completo");
  EXPECT_EQ(aba().seletor_portas()->currentText().toStdString(), "Conhecidas (39)");
  aba().definir_modo("rapido");
  EXPECT_EQ(aba().seletor_modo()->currentText().toStdString(), "Rápido");
  EXPECT_EQ(app->texto_status().toStdString(), "16 portas por equipamento.");
  aba().definir_modo("profundo");
  EXPECT_EQ(aba().alcance().toStdString(), "completo");
  EXPECT_EQ(app->texto_status().toStdString(), "65.535 portas por equipamento — estimativa: ~7 min");
  aba().definir_modo("completo");
  EXPECT_EQ(aba().alcance().toStdString(), "conhecidas");
  EXPECT_EQ(app->texto_status().toStdString(), "20 portas por equipamento.");
  aba().definir_modo("profundo");
  aba().definir_alcance("estendido");
  EXPECT_EQ(app->texto_status().toStdString(), "10.003 portas por equipamento — estimativa: ~1 min");
  aba().definir_modo("completo");
  EXPECT_EQ(aba().alcance().toStdString(), "estendido") << "a faixa escolhida pelo técnico fica";
  aba().campo_alvo()->setText("10.0.0.5");
  aba().definir_alcance("comuns");
  EXPECT_EQ(app->texto_status().toStdString(), "1.046 portas por equipamento — estimativa: menos de 1 min");
}

TEST(Estimativa, TempoQueFaltaDaEtapa) {
  gui::textos::EstimativaRestante e;
  EXPECT_FALSE(e.atualizar("Descoberta: 10/254 — 3 ativos", 10, 254, 100.0));
  EXPECT_FALSE(e.atualizar("Descoberta: 20/254 — 3 ativos", 20, 254, 101.0)) << "cedo demais para dizer";
  auto falta = e.atualizar("Descoberta: 70/254 — 9 ativos", 70, 254, 106.0);
  ASSERT_TRUE(falta);
  EXPECT_NEAR(*falta, 184 * 0.1 / 60.0, 1e-9);
  // A new step starts its own count.
  EXPECT_FALSE(e.atualizar("Identificando: 1/40", 1, 40, 107.0));
  EXPECT_EQ(gui::textos::texto_restante(0.3), "falta menos de 1 min");
  EXPECT_EQ(gui::textos::texto_restante(6.6), "faltam ~7 min");
  EXPECT_EQ(gui::textos::texto_restante(90), "faltam ~1.5 h");
}

TEST(Estimativa, TextosDoTempo) {
  EXPECT_EQ(gui::textos::texto_estimativa(0.4), "menos de 1 min");
  EXPECT_EQ(gui::textos::texto_estimativa(6.74), "~7 min");
  EXPECT_EQ(gui::textos::texto_estimativa(90), "~1.5 h");
  // 65535 ports on a /16: hours.
  EXPECT_EQ(gui::textos::texto_estimativa(gui::textos::minutos_estimados(65535, 65534)), "~29.0 h");
}

TEST_F(JanelaTeste, AlvoInvalidoAvisaENaoVarre) {
  aba().campo_alvo()->setText("banana");
  QTest::mouseClick(aba().botao_iniciar(), Qt::LeftButton);
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Endereço inválido");
  EXPECT_EQ(dialogos->caixas[0].texto,
            "Não entendi: banana\n\nFormatos aceitos:\n  192.168.1.10            um IP\n  192.168.1.10-50         "
            "faixa\n  192.168.1               bloco inteiro\n  192.168.1.0/24          CIDR\n  192.168.1.10, 10.0.0.5  "
            "vários");
  EXPECT_EQ(app->trabalhadores_ativos(), 0u);
  EXPECT_TRUE(aba().botao_iniciar()->isEnabled());
}

TEST_F(JanelaTeste, PrimeiraVarreduraPerguntaUmaVezECancelarRestauraBotoes) {
  aba().campo_alvo()->setText("127.0.0.1");
  dialogos->respostas = {gui::Resposta::cancelar};
  aba().iniciar_varredura();
  ASSERT_EQ(dialogos->com_titulo("Primeira varredura desta rede").size(), 1u);
  EXPECT_NE(dialogos->caixas[0].texto.find("Não há histórico de 127.0.0.0/24 neste computador."), std::string::npos);
  EXPECT_TRUE(aba().botao_iniciar()->isEnabled());
  EXPECT_EQ(aba().botao_iniciar()->text().toStdString(), "▶ Iniciar");
  EXPECT_FALSE(aba().botao_parar()->isEnabled());
  EXPECT_EQ(app->trabalhadores_ativos(), 0u);

  // Another never-seen network is not asked about again; stop at once, on an empty screen.
  aba().campo_alvo()->setText("127.0.1.1-20");
  aba().iniciar_varredura();
  EXPECT_EQ(dialogos->com_titulo("Primeira varredura desta rede").size(), 1u);
  EXPECT_FALSE(aba().botao_iniciar()->isEnabled());
  EXPECT_EQ(aba().botao_iniciar()->text().toStdString(), "Varrendo...");
  EXPECT_TRUE(aba().botao_parar()->isEnabled());
  QTest::mouseClick(aba().botao_parar(), Qt::LeftButton);
  EXPECT_EQ(app->texto_status().toStdString(), "Cancelando...");
  ASSERT_TRUE(esperar([&] { return aba().botao_iniciar()->isEnabled(); }));
  EXPECT_EQ(app->texto_status().toStdString().rfind("Varredura interrompida — ", 0), 0u) << app->texto_status().toStdString();
  // A stopped scan leaves the history as it was.
  EXPECT_TRUE(historico::esta_vazio("127.0.1.0/24"));
}

TEST_F(JanelaTeste, VarreduraDoLoopbackPreencheATabela) {
  aba().campo_alvo()->setText("127.0.0.1");
  aba().definir_modo("rapido");
  dialogos->respostas = {gui::Resposta::nao};  // scan without history
  QTest::keyClick(aba().campo_alvo(), Qt::Key_Return);
  ASSERT_TRUE(esperar([&] { return aba().botao_iniciar()->isEnabled(); }));
  EXPECT_EQ(app->texto_status().toStdString(), "Varredura concluída — 1 dispositivo(s)");
  EXPECT_EQ(coluna(0), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(coluna(1), std::vector<std::string>{"127.0.0.0/24"});
  EXPECT_EQ(aba().barra_progresso()->value(), aba().barra_progresso()->maximum());
  EXPECT_FALSE(historico::esta_vazio("127.0.0.0/24"));
}

TEST_F(JanelaTeste, ProgressoDaFila) {
  app->fila.colocar(MsgProgresso{5, 20, "Descobrindo: 5/20"});
  app->processar_fila();
  EXPECT_EQ(aba().barra_progresso()->value(), aba().barra_progresso()->maximum() / 4);
  EXPECT_EQ(app->texto_status().toStdString(), "Descobrindo: 5/20");
  app->fila.colocar(MsgProgresso{0, 0, "Descoberta ONVIF (câmeras/DVR/NVR)..."});
  app->processar_fila();
  EXPECT_EQ(aba().barra_progresso()->value(), 0);
}

TEST_F(JanelaTeste, ABombaDaFilaRodaSozinha) {
  app->fila.colocar(MsgProgresso{1, 2, "meio"});
  ASSERT_TRUE(esperar([&] { return app->texto_status() == "meio"; }, std::chrono::seconds(5)));
  EXPECT_EQ(app->fila.tamanho(), 0u);
}

std::vector<Dispositivo> resultado_bruto() {
  return {
      {{"ip", "10.0.0.1"}, {"mac", "BCAD28000001"}, {"fabricante", "Hangzhou Hikvision Digital Technology Co.,Ltd."},
       {"categoria_oui", "cftv"}, {"portas", Json::array({80, 554, 8000})}, {"onvif", true}, {"modelo", "DS-2CD2143G0-I"},
       {"vivo", true}, {"novo", true}},
      {{"ip", "10.0.0.2"}, {"mac", "BCAD28000002"}, {"fabricante", "Hangzhou Hikvision Digital Technology Co.,Ltd."},
       {"categoria_oui", "cftv"}, {"portas", Json::array({80, 554})}, {"vivo", true}},
      {{"ip", "10.0.0.33"}, {"mac", "001A3F1E0033"}, {"fabricante", "Intelbras"}, {"offline", true},
       {"visto_por_ultimo", "02/03/2025 09:15"}, {"portas", Json::array()}},
  };
}

TEST_F(JanelaTeste, ConclusaoClassificaNomeiaEAvisa) {
  devices_db::Campos c;
  c.apelido = "Câmera portaria";
  c.local = "Guarita";
  devices_db::definir("BCAD28000002", c);
  std::vector<Conflito> conflitos = {{{"ip", "10.0.0.2"}, {"macs", Json::array({"BCAD28000002", "BCAD28000009"})},
                                      {"tipo", "IP duplicado"}, {"gravidade", "alta"}, {"descricao", ""}}};
  app->fila.colocar(MsgConcluido{resultado_bruto(), conflitos});
  app->processar_fila();
  const auto& ds = app->estado.dispositivos;
  ASSERT_EQ(ds.size(), 3u);
  EXPECT_EQ(texto(ds[0], "tipo"), "Câmera IP");
  EXPECT_GT(inteiro(ds[0], "confianca").value_or(0), 0);
  EXPECT_FALSE(lista_texto(ds[0], "motivos").empty());
  EXPECT_TRUE(flag(ds[0], "apelido_automatico"));  // named automatically
  EXPECT_EQ(texto(ds[1], "apelido"), "Câmera portaria");  // the stored name wins
  EXPECT_FALSE(flag(ds[1], "apelido_automatico"));
  EXPECT_EQ(texto(ds[2], "rede"), "10.0.0.0/24");
  EXPECT_EQ(app->estado.auto_nomeados.size(), 2u);
  EXPECT_EQ(app->texto_status().toStdString(), "Varredura concluída — 3 dispositivo(s), 1 novo(s), 1 offline");
  QStringList tipos;
  for (int i = 0; i < tabela().menu_tipo()->count(); ++i) tipos << tabela().menu_tipo()->itemText(i);
  EXPECT_EQ(tipos.first(), "Todos");
  EXPECT_TRUE(tipos.contains("Câmera IP"));
  ASSERT_EQ(dialogos->caixas.size(), 2u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Equipamentos novos na rede");
  EXPECT_EQ(dialogos->caixas[0].texto.substr(0, 60),
            std::string("1 equipamento(s) que não estavam aqui antes:\n\n• 10.0.0.1  ").substr(0, 60));
  EXPECT_NE(dialogos->caixas[0].texto.find("(Hangzhou Hikvision Digit)"), std::string::npos) << dialogos->caixas[0].texto;
  EXPECT_EQ(dialogos->caixas[1].titulo, "Conflitos detectados!");
  EXPECT_EQ(dialogos->caixas[1].texto,
            "1 conflito(s) encontrado(s):\n\n• [IP duplicado] 10.0.0.2: BC:AD:28:00:00:02, BC:AD:28:00:00:09");
  EXPECT_EQ(etiquetas(), (std::vector<std::string>{"novo", "conflito", "offline"}));
}

TEST_F(JanelaTeste, AvisoDaVarreduraVaiParaALinhaDeStatus) {
  app->fila.colocar(MsgConcluido{{disp("10.0.0.1")}, {}, {"sem privilégio para detectar IP duplicado"}});
  app->processar_fila();
  EXPECT_EQ(app->texto_status().toStdString(),
            "Varredura concluída — 1 dispositivo(s) — Aviso: sem privilégio para detectar IP "
            "duplicado");
}

// Units heard from another network (a camera still on its factory address) are said at the
// end of the scan and kept for the PDF; the next scan's own list replaces them.
TEST_F(JanelaTeste, ForaDaFaixaAvisaEFicaParaOPdf) {
  const std::vector<Json> fora = {
      {{"ip", "192.168.1.64"}, {"mac", "C056E30E0064"}, {"fabricante", "Hikvision"}, {"modelo", "DS-2CD1043G2-I"},
       {"ativado", false}, {"protocolo", "SADP"}},
      {{"ip", "10.20.30.40"}, {"modelo", "IPC322LB-SF28-A"}, {"protocolo", "ONVIF"}}};
  app->fila.colocar(MsgConcluido{{disp("10.0.0.1")}, {}, {}, fora});
  app->processar_fila();
  auto caixas = dialogos->com_titulo("Equipamentos fora da faixa");
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].texto,
            "2 equipamento(s) responderam no mesmo cabo, mas com endereço de outra rede. Ajuste o IP para "
            "integrá-los:\n\n"
            "• 192.168.1.64 — Hikvision DS-2CD1043G2-I (C0:56:E3:0E:00:64) — NÃO ATIVADO\n"
            "• 10.20.30.40 — IPC322LB-SF28-A");
  EXPECT_EQ(app->estado.fora_da_faixa, fora);

  app->fila.colocar(MsgConcluido{{disp("10.0.0.1")}, {}});
  app->processar_fila();
  EXPECT_TRUE(app->estado.fora_da_faixa.empty());
  EXPECT_EQ(dialogos->com_titulo("Equipamentos fora da faixa").size(), 1u) << "nada novo, nada dito";
}

TEST_F(JanelaTeste, NomeAutomaticoDesligadoNaoNomeia) {
  tabela().caixa_auto_nome()->setChecked(false);
  app->fila.colocar(MsgConcluido{resultado_bruto(), {}});
  app->processar_fila();
  EXPECT_TRUE(app->estado.auto_nomeados.empty());
  EXPECT_EQ(texto(app->estado.dispositivos[0], "apelido"), "");
}

TEST_F(JanelaTeste, VinteNovosListaQuinze) {
  std::vector<Dispositivo> ds;
  for (int i = 1; i <= 20; ++i) ds.push_back({{"ip", "10.0.0." + std::to_string(i)}, {"novo", true}});
  auto t = gui::textos::aviso_novos(ds);
  EXPECT_NE(t.find("• 10.0.0.15 "), std::string::npos);
  EXPECT_EQ(t.find("• 10.0.0.16 "), std::string::npos);
  EXPECT_NE(t.find("\n... e mais 5\n"), std::string::npos);
  EXPECT_EQ(gui::textos::aviso_novos({disp("10.0.0.1")}), "");
}

TEST_F(JanelaTeste, RedeDiferenteSomaOuSubstitui) {
  na_tela({disp("127.0.0.1", "AA0000000001"), disp("127.0.0.2", "AA0000000002")},
          {{{"ip", "127.0.0.2"}, {"macs", Json::array()}, {"tipo", "IP duplicado"}}});
  std::vector<Dispositivo> vistos = {disp("127.0.1.9", "AA0000000099")};
  historico::registrar("127.0.1.0/24", vistos);
  aba().campo_alvo()->setText("127.0.1.0/24");
  dialogos->respostas = {gui::Resposta::cancelar};
  aba().iniciar_varredura();
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Rede diferente");
  EXPECT_EQ(dialogos->caixas[0].padrao, gui::Resposta::nao) << "Enter não limpa a tela";
  EXPECT_EQ(dialogos->caixas[0].texto,
            "A tela tem resultados de 127.0.0.0/24.\nVocê vai varrer 127.0.1.0/24.\n\nSIM  = limpar a tela e varrer só a "
            "nova rede\nNÃO  = somar os resultados na mesma lista\nCANCELAR = não fazer nada");
  EXPECT_EQ(app->trabalhadores_ativos(), 0u);
  EXPECT_EQ(app->estado.dispositivos.size(), 2u);

  // Only loopback addresses are ever scanned here.
  // "Não": the result is added, a device already on screen refreshed, not repeated, and the
  // conflicts of addresses the scan did not look at kept. The worker is stopped at once: the
  // test feeds the result itself.
  dialogos->respostas = {gui::Resposta::nao};
  aba().iniciar_varredura();
  aba().parar();
  ASSERT_TRUE(esperar([&] { return app->trabalhadores_ativos() == 0; }));
  app->fila.retirar_todas();
  EXPECT_TRUE(app->estado.acumular);
  MsgConcluido m{{disp("127.0.0.2", "AA0000000002"), disp("127.0.1.5", "AA0000000105")},
                 {{{"ip", "127.0.1.5"}, {"macs", Json::array()}, {"tipo", "IP duplicado"}}}};
  m.alvo = "127.0.1.0/24";
  app->fila.colocar(std::move(m));
  app->processar_fila();
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.1.5"}));
  // 127.0.0.2 answered this scan with one MAC: its old conflict is this scan's to tell.
  ASSERT_EQ(app->estado.conflitos.size(), 1u);
  EXPECT_EQ(texto(app->estado.conflitos[0], "ip"), "127.0.1.5");
  EXPECT_FALSE(app->estado.acumular);
  EXPECT_FALSE(tabela().menu_rede()->isHidden());

  // "Sim": the screen is cleared and the result replaces it.
  dialogos->respostas = {gui::Resposta::sim};
  aba().campo_alvo()->setText("127.0.1.7");
  app->estado.dispositivos = {disp("127.0.0.1")};
  aba().iniciar_varredura();
  EXPECT_TRUE(app->estado.dispositivos.empty());
  aba().parar();
  ASSERT_TRUE(esperar([&] { return app->trabalhadores_ativos() == 0; }));
  app->fila.retirar_todas();
  app->fila.colocar(MsgConcluido{{disp("127.0.1.7")}, {}});
  app->processar_fila();
  EXPECT_EQ(coluna(0), std::vector<std::string>{"127.0.1.7"});
  EXPECT_EQ(app->estado.conflitos.size(), 0u);
}

TEST_F(JanelaTeste, ErroDaVarreduraNaoPerdeNadaDaTela) {
  na_tela({disp("10.0.0.1")});
  app->fila.colocar(MsgErro{"falha no motor"});
  app->processar_fila();
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].tipo, "erro");
  EXPECT_EQ(dialogos->caixas[0].titulo, "Erro na varredura");
  EXPECT_EQ(dialogos->caixas[0].texto, "falha no motor");
  EXPECT_EQ(coluna(0), std::vector<std::string>{"10.0.0.1"});
  EXPECT_TRUE(aba().botao_iniciar()->isEnabled());
}

TEST_F(JanelaTeste, PortasDeUmDispositivo) {
  na_tela({disp("10.0.0.1", "AA0000000001", {{"portas", Json::array({22})}}), disp("10.0.0.2", "AA0000000002")});
  app->fila.colocar(MsgPortas{"AA0000000001", "10.0.0.1", {8443, 22, 8080, 443}});
  app->processar_fila();
  const auto& d = app->estado.dispositivos[0];
  EXPECT_EQ(portas(d), (std::vector<int>{22, 443, 8080, 8443}));
  EXPECT_EQ(inteiro(d, "porta_web"), 8080);
  EXPECT_EQ(texto(d, "esquema_web"), "http");
  EXPECT_EQ(app->texto_status().toStdString(), "10.0.0.1: 4 porta(s) aberta(s).");
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Portas encontradas");
  EXPECT_EQ(dialogos->caixas[0].texto, "10.0.0.1\n\n4 porta(s) aberta(s):\n22, 443, 8080, 8443");
  app->fila.colocar(MsgPortas{"AA0000000002", "10.0.0.2", {8443}});
  app->processar_fila();
  EXPECT_EQ(texto(app->estado.dispositivos[1], "esquema_web"), "https");
  app->fila.colocar(MsgPortas{"AA00000000FF", "10.0.0.9", {}});  // a device no longer on screen
  app->processar_fila();
  EXPECT_EQ(dialogos->caixas.back().texto, "10.0.0.9\n\n0 porta(s) aberta(s):\nnenhuma");
}

TEST_F(JanelaTeste, BuscaDePortasDoLoopback) {
  na_tela({disp("127.0.0.1", "", {{"apelido", "Este PC"}})});
  selecionar("127.0.0.1");
  dialogos->respostas = {gui::Resposta::sim};
  tabela().buscar_portas_dispositivo();
  EXPECT_EQ(dialogos->caixas[0].texto,
            "Vou testar as 65.535 portas de:\n\nEste PC (127.0.0.1)\n\nIsso pode levar de alguns segundos a ~1 minuto, "
            "dependendo do equipamento.\n\nContinuar?");
  EXPECT_EQ(app->texto_status().toStdString(), "Buscando portas de 127.0.0.1...");
  ASSERT_TRUE(esperar([&] { return dialogos->com_titulo("Portas encontradas").size() == 1; }, std::chrono::seconds(120)));
  EXPECT_EQ(aba().barra_progresso()->value(), 0);
}

TEST_F(JanelaTeste, ComparacaoComABaseLevaNomesAoSubstituto) {
  // The project as it was opened: a named camera at .10 that is now gone, replaced by a new MAC.
  app->estado.base_comparacao = {disp("10.0.0.10", "AA00000000A1", {{"apelido", "Câmera hall"}, {"local", "Hall"}}),
                                 disp("10.0.0.11", "AA00000000A2", {{"apelido", "Câmera 2"}})};
  app->fila.colocar(MsgConcluido{{disp("10.0.0.10", "BB00000000B1"), disp("10.0.0.11", "AA00000000A2")}, {}});
  app->processar_fila();
  const auto& ds = app->estado.dispositivos;
  EXPECT_EQ(texto(ds[0], "apelido"), "Câmera hall");
  EXPECT_EQ(texto(ds[0], "local"), "Hall");
  EXPECT_EQ(texto(devices_db::obter("BB00000000B1"), "apelido"), "Câmera hall");
  ASSERT_FALSE(app->estado.ultima_comparacao.empty());
  EXPECT_FALSE(app->estado.resumo_mudancas.empty());
  ASSERT_TRUE(esperar([&] { return !app->findChildren<gui::JanelaMudancas*>().isEmpty(); }, std::chrono::seconds(5)));
  auto* janela = app->findChildren<gui::JanelaMudancas*>().front();
  EXPECT_EQ(janela->windowTitle().toStdString(), "O que mudou desde a última varredura");
  QStringList rotulos;
  for (auto* l : janela->findChildren<QLabel*>()) rotulos << l->text();
  EXPECT_TRUE(rotulos.contains(
      "✔ 1 equipamento(s) substituído(s): o nome e o local foram transferidos para o novo MAC."))
      << rotulos.join("|").toStdString();
  const auto& linha = janela->tabela()->modelo()->linhas().front();
  EXPECT_EQ(linha.celulas[0].toStdString(), "SUBSTITUÍDO");
  EXPECT_EQ(linha.cor_texto.name().toStdString(), "#ffb74d");
}

TEST_F(JanelaTeste, LimparTela) {
  na_tela({disp("10.0.0.1", "AA0000000001")});
  historico::registrar("10.0.0.0/24", app->estado.dispositivos);
  app->estado.projeto_atual = "Obra";
  aba().campo_alvo()->setText("10.0.0.0/24");
  tabela().campo_filtro()->setText("xyz");
  dialogos->respostas = {gui::Resposta::nao};
  app->executar_acao("✕ Limpar tela");
  EXPECT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);
  dialogos->respostas = {gui::Resposta::sim, gui::Resposta::sim};
  app->executar_acao("✕ Limpar tela");
  ASSERT_EQ(dialogos->caixas.size(), 3u);
  EXPECT_EQ(dialogos->caixas[2].titulo, "Esquecer equipamentos antigos?");
  EXPECT_EQ(dialogos->caixas[0].padrao, gui::Resposta::nao);
  EXPECT_EQ(dialogos->caixas[2].padrao, gui::Resposta::nao) << "Enter não esquece o histórico";
  EXPECT_EQ(dialogos->caixas[2].texto.substr(0, 50), std::string("A rede 10.0.0.0/24 tem 1 equipamento(s) no histórico.").substr(0, 50));
  EXPECT_TRUE(historico::esta_vazio("10.0.0.0/24"));
  EXPECT_TRUE(app->estado.dispositivos.empty());
  EXPECT_FALSE(app->estado.projeto_atual);
  EXPECT_TRUE(tabela().campo_filtro()->text().isEmpty());
  EXPECT_EQ(tabela().menu_tipo()->count(), 1);
  EXPECT_EQ(app->texto_status().toStdString(), "Tela limpa. Pronto para uma nova varredura.");
}

// The project as opened and the list on screen; a scan of .200-.210 only: the devices outside
// stay as they were, the one gone inside is offline, the camera that moved into the range
// keeps its group, and the comparison tells only that.
TEST_F(JanelaTeste, ReescanParcialMesclaESoComparaOQueOlhou) {
  std::vector<Dispositivo> projeto = {
      disp("10.0.0.10", "AA0000000010", {{"apelido", "Câmera portão"}}),
      disp("10.0.0.13", "AA0000000013", {{"apelido", "Câmera hall"}, {"grupo", "g1"}}),
      disp("10.0.0.20", "AA0000000020", {{"local", "Rack"}}),
      disp("10.0.0.201", "AA0000000201", {{"apelido", "Impressora"}}),
  };
  app->estado.base_comparacao = projeto;
  auto g = grupos::criar(app->estado.grupos, "NVR", nullptr);
  ASSERT_EQ(texto(g, "id"), "g1");
  na_tela(projeto, {{{"ip", "10.0.0.108"}, {"macs", Json::array({"A1", "A2"})}, {"tipo", "IP duplicado"}}});
  MsgConcluido m{{disp("10.0.0.205", "AA0000000013")}, {}};
  m.alvo = "10.0.0.200-210";
  app->fila.colocar(std::move(m));
  app->processar_fila();
  const auto& ds = app->estado.dispositivos;
  ASSERT_EQ(ds.size(), 4u) << "a lista continua com todos";
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.10", "10.0.0.20", "10.0.0.205", "10.0.0.201"}));
  EXPECT_FALSE(flag(ds[0], "offline"));
  EXPECT_EQ(texto(ds[1], "local"), "Rack");
  EXPECT_EQ(texto(ds[2], "grupo"), "g1");
  EXPECT_EQ(texto(ds[2], "apelido"), "Câmera hall");
  EXPECT_TRUE(flag(ds[3], "offline"));
  EXPECT_EQ(app->estado.conflitos.size(), 1u) << "o conflito de fora da faixa fica";
  std::vector<std::string> mudancas;
  for (const auto& l : app->estado.ultima_comparacao)
    if (texto(l, "situacao") != comparador::IGUAL) mudancas.push_back(texto(l, "situacao") + " " + texto(l, "ip"));
  EXPECT_EQ(mudancas, (std::vector<std::string>{"SUMIU 10.0.0.201", "IP MUDOU (DHCP) 10.0.0.205"}));
  EXPECT_NE(app->texto_status().toStdString().find("só 10.0.0.200-210 foi varrido"), std::string::npos)
      << app->texto_status().toStdString();
}

TEST_F(JanelaTeste, VarreduraInterrompidaNaoMexeNaLista) {
  const std::vector<Dispositivo> antes = {disp("10.0.0.10", "AA0000000010", {{"apelido", "Câmera portão"}}),
                                          disp("10.0.0.11", "AA0000000011")};
  na_tela(antes);
  MsgConcluido m{{disp("10.0.0.12", "AA0000000012")}, {}};
  m.alvo = "10.0.0.0/24";
  m.interrompida = true;
  app->fila.colocar(std::move(m));
  app->processar_fila();
  EXPECT_EQ(app->estado.dispositivos, antes);
  EXPECT_EQ(app->texto_status().toStdString(), "Varredura interrompida — nada foi alterado.");
  EXPECT_TRUE(dialogos->caixas.empty());
  EXPECT_TRUE(aba().botao_iniciar()->isEnabled());
}

// After a scan compared with a project, the store holds only the technician's names: the
// automatic ones keep their ✨ until confirmed, and a MAC on two addresses has one name.
TEST_F(JanelaTeste, NomesAutomaticosSoVaoAoArmazemQuandoConfirmados) {
  devices_db::Campos c;
  c.apelido = "Câmera portão";
  devices_db::definir("AA0000000010", c);
  const auto guardados = devices_db::total();
  app->estado.base_comparacao = {disp("10.0.0.10", "AA0000000010", {{"apelido", "Câmera portão"}})};
  std::vector<Dispositivo> achados = {
      disp("10.0.0.1", "50C7BF1A0001", {{"fabricante", "TP-Link"}, {"tipo", ""}, {"portas", Json::array({53, 80})}}),
      disp("10.0.0.10", "AA0000000010"), disp("10.0.0.30", "AA0000000030"),
      disp("10.0.0.254", "50C7BF1A0001", {{"fabricante", "TP-Link"}, {"tipo", ""}, {"portas", Json::array({53, 80})}})};
  MsgConcluido m{achados, {}};
  m.alvo = "10.0.0.0/24";
  app->fila.colocar(std::move(m));
  app->processar_fila();
  const auto& ds = app->estado.dispositivos;
  ASSERT_EQ(ds.size(), 4u);
  EXPECT_EQ(devices_db::total(), guardados);
  EXPECT_EQ(texto(ds[1], "apelido"), "Câmera portão");
  EXPECT_TRUE(flag(ds[2], "apelido_automatico"));
  EXPECT_EQ(coluna(gui::linhas::COLUNA_APELIDO)[2].rfind("✨ ", 0), 0u);
  EXPECT_EQ(texto(ds[0], "apelido"), texto(ds[3], "apelido")) << "um MAC em dois IPs, um nome";
  // Confirming stores them.
  dialogos->respostas = {gui::Resposta::sim};
  tabela().salvar_nomes_automaticos();
  EXPECT_EQ(devices_db::total(), guardados + 2);
}

// Each box at the end of a scan waits for the one before, and the changes window (kept on
// top) opens only once the last is closed: it never hides a box that holds the program.
TEST_F(JanelaTeste, CaixasDoFimDaVarreduraUmaDeCadaVezEMudancasDepois) {
  app->estado.base_comparacao = {disp("10.0.0.10", "AA0000000010")};
  std::vector<bool> mudancas_abertas;
  dialogos->ao_abrir = [&](const Caixa&) {
    QTest::qWait(700);  // as long as a technician reads it, the event loop turning
    mudancas_abertas.push_back(!app->findChildren<gui::JanelaMudancas*>().isEmpty());
  };
  MsgConcluido m{{disp("10.0.0.11", "AA0000000011", {{"novo", true}})},
                 {{{"ip", "10.0.0.11"}, {"macs", Json::array({"AA0000000011", "BB0000000011"})},
                   {"tipo", "IP duplicado"}}}};
  m.alvo = "10.0.0.0/24";
  app->fila.colocar(std::move(m));
  app->processar_fila();
  EXPECT_EQ(mudancas_abertas, (std::vector<bool>{false, false}));
  EXPECT_TRUE(esperar([&] { return !app->findChildren<gui::JanelaMudancas*>().isEmpty(); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace oskel::teste
