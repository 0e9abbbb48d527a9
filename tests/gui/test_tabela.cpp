// The device table: filters, row tags and their colours, cells, summary, menus, groups.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "core/conhecimento/projetos.hpp"
#include "gui/cores.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

namespace linhas = gui::linhas;

std::vector<Dispositivo> varios_enderecos() {
  std::vector<Dispositivo> r;
  for (auto ip : {"192.168.1.1", "192.168.1.10", "192.168.1.19", "192.168.1.150", "192.168.1.2", "192.168.11.7",
                  "192.168.12.1", "10.0.0.5"})
    r.push_back(disp(ip));
  return r;
}

std::vector<std::string> ips_filtrados(const std::vector<Dispositivo>& ds, const linhas::Filtros& f,
                                       const std::vector<Conflito>& cs = {}, const std::vector<grupos::Grupo>& gs = {}) {
  std::vector<std::string> r;
  for (const auto& l : linhas::montar(ds, cs, gs, f, 0).linhas) r.push_back(l.celulas[0]);
  return r;
}

TEST(FiltroDeTexto, SeparadoresECaixaNaoImportam) {
  linhas::Filtros f;
  f.texto = "192.168.1.1";
  EXPECT_EQ(ips_filtrados(varios_enderecos(), f),
            (std::vector<std::string>{"192.168.1.1", "192.168.1.10", "192.168.1.19", "192.168.1.150", "192.168.11.7"}));
  auto ds = std::vector<Dispositivo>{disp("10.0.0.1", "AABBCCDDEEFF"), disp("10.0.0.2", "112233445566"),
                                     disp("10.0.0.3", "", {{"apelido", "Portaria Ção"}, {"modelo", "DS-2CD"}})};
  for (auto t : {"aa:bb:cc", "AA-BB-CC", "aabbcc", "  AaBb.Cc  "}) {
    f.texto = t;
    EXPECT_EQ(ips_filtrados(ds, f), std::vector<std::string>{"10.0.0.1"}) << t;
  }
  f.texto = "PORTARIA ÇÃO";  // case folded beyond ASCII, blanks removed
  EXPECT_EQ(ips_filtrados(ds, f), std::vector<std::string>{"10.0.0.3"});
  f.texto = "ds2cd";
  EXPECT_EQ(ips_filtrados(ds, f), std::vector<std::string>{"10.0.0.3"});
}

TEST(Filtros, MenusECaixas) {
  std::vector<Dispositivo> ds = {
      disp("10.0.0.1", "", {{"tipo", "Câmera IP"}, {"novo", true}}),
      disp("10.0.0.2", "", {{"tipo", "Roteador"}, {"grupo", "g1"}}),
      disp("10.0.1.3", "", {{"tipo", "Computador Windows"}, {"macs_extras", Json::array({"AABBCCDDEEFF"})}}),
      disp("10.0.1.4", "", {{"tipo", "DVR"}, {"grupo", "g2"}}),
  };
  std::vector<grupos::Grupo> gs = {{{"id", "g1"}, {"nome", "Gravador 1"}, {"gravador", ""}},
                                   {{"id", "g2"}, {"nome", "Gravador 1"}, {"gravador", ""}}};
  std::vector<Conflito> cs = {{{"ip", "10.0.0.2"}, {"macs", Json::array()}, {"tipo", "IP duplicado"}}};
  struct Caso {
    const char* nome;
    std::function<void(linhas::Filtros&)> ajuste;
    std::vector<std::string> ips;
  } casos[] = {
      {"todos", [](auto&) {}, {"10.0.0.1", "10.0.0.2", "10.0.1.3", "10.0.1.4"}},
      {"tipo", [](auto& f) { f.tipo = "Roteador"; }, {"10.0.0.2"}},
      {"rede", [](auto& f) { f.rede = "10.0.1.0/24"; }, {"10.0.1.3", "10.0.1.4"}},
      {"sem grupo", [](auto& f) { f.grupo = "Sem grupo"; }, {"10.0.0.1", "10.0.1.3"}},
      // Two groups with the same name both pass.
      {"grupo", [](auto& f) { f.grupo = "Gravador 1"; }, {"10.0.0.2", "10.0.1.4"}},
      {"cftv", [](auto& f) { f.so_cftv = true; }, {"10.0.0.1", "10.0.1.4"}},
      {"novos", [](auto& f) { f.so_novos = true; }, {"10.0.0.1"}},
      // A second MAC is a conflict even without a conflict record.
      {"conflitos", [](auto& f) { f.so_conflitos = true; }, {"10.0.0.2", "10.0.1.3"}},
      {"juntos", [](auto& f) { f.so_cftv = true; f.rede = "10.0.0.0/24"; }, {"10.0.0.1"}},
  };
  for (const auto& c : casos) {
    linhas::Filtros f;
    c.ajuste(f);
    EXPECT_EQ(ips_filtrados(ds, f, cs, gs), c.ips) << c.nome;
  }
}

TEST(Etiquetas, PrecedenciaEZebraPelaPosicaoNaLista) {
  struct Caso {
    Json extra;
    bool conflito;
    std::size_t posicao;
    const char* etiqueta;
  } casos[] = {
      {{{"offline", true}, {"novo", true}, {"dhcp_suspeito", true}}, true, 1, "offline"},
      {{{"novo", true}, {"dhcp_suspeito", true}}, true, 1, "novo"},
      {{{"dhcp_suspeito", true}}, true, 1, "dhcp"},
      {{{"tipo", "Câmera IP"}}, true, 1, "conflito"},  // a security device in conflict is red
      {{{"tipo", "Câmera IP"}}, false, 1, "cftv"},
      {{{"tipo", "Roteador"}}, false, 0, "alt"},
      {{{"tipo", "Roteador"}}, false, 1, ""},
  };
  for (const auto& c : casos) {
    auto d = disp("10.0.0.1", "", c.extra);
    EXPECT_EQ(linhas::detalhe::etiqueta(d, c.conflito, c.posicao), c.etiqueta) << c.extra.dump();
  }
  // Filtered out rows still count for the zebra: two zebra rows may follow each other.
  std::vector<Dispositivo> ds = {disp("10.0.0.1", "", {{"tipo", "Roteador"}}), disp("10.0.0.2", "", {{"tipo", "Roteador"}}),
                                 disp("10.0.0.3", "", {{"tipo", "Roteador"}})};
  linhas::Filtros f;
  f.texto = "10.0.0.1";
  auto r = linhas::montar(ds, {}, {}, f, 0);
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_EQ(r.linhas[0].etiqueta, "alt");
  f.texto = "10.0.0.3";
  EXPECT_EQ(linhas::montar(ds, {}, {}, f, 0).linhas[0].etiqueta, "alt");
}

TEST_F(JanelaTeste, CoresDasLinhasExatas) {
  na_tela({disp("10.0.0.1", "", {{"offline", true}, {"visto_por_ultimo", "02/03/2025 09:15"}}),
           disp("10.0.0.2", "", {{"novo", true}}), disp("10.0.0.3", "", {{"dhcp_suspeito", true}}),
           disp("10.0.0.4", "", {{"tipo", "Roteador"}, {"macs_extras", Json::array({"AABBCCDDEEFF"})}}),
           disp("10.0.0.5", "", {{"tipo", "DVR"}}), disp("10.0.0.6", "", {{"tipo", "Roteador"}}),
           disp("10.0.0.7", "", {{"tipo", "Roteador"}})});
  struct Esperado {
    const char* fundo;
    const char* texto;  // empty: the table's own
  } esperado[] = {{"#7a3b3b", "#ffd6d6"}, {"#1d3f5c", "#9fd4ff"}, {"#5a4b1f", "#ffe082"}, {"#5a1620", ""},
                  {"#14361f", ""},        {"", ""},               {"#232323", ""}};
  auto* m = tabela().vista()->modelo();
  ASSERT_EQ(m->rowCount(), 7);
  for (int i = 0; i < 7; ++i) {
    auto fundo = m->data(m->index(i, 0), Qt::BackgroundRole);
    auto frente = m->data(m->index(i, 0), Qt::ForegroundRole);
    if (*esperado[i].fundo)
      EXPECT_EQ(fundo.value<QColor>().name().toStdString(), esperado[i].fundo) << i;
    else
      EXPECT_FALSE(fundo.isValid()) << i;
    if (*esperado[i].texto)
      EXPECT_EQ(frente.value<QColor>().name().toStdString(), esperado[i].texto) << i;
    else
      EXPECT_FALSE(frente.isValid()) << i;
  }
}

TEST(Celulas, TextosDeCadaColuna) {
  std::vector<grupos::Grupo> gs = {{{"id", "g1"}, {"nome", "NVR Portaria"}, {"gravador", "AABBCCDDEEFF"}}};
  std::vector<Dispositivo> ds = {
      disp("10.0.0.1", "AABBCCDDEEFF",
           {{"apelido", "NVR"}, {"grupo", "g1"}, {"tipo", "NVR"}, {"tipo_manual", "NVR"}, {"porta_web", 80},
            {"portas", Json::array({21, 22, 23, 80, 554, 8000, 9000, 34567, 37777})}, {"confianca", 100},
            {"fabricante", "Fabricante de nome muito comprido Ltda."}, {"modelo", "DS-7608NI-K2/8P-XYZ-ABCDEF"}}),
      disp("10.0.0.2", "zz", {{"apelido", "Câmera 02"}, {"apelido_automatico", true}, {"grupo", "g1"},
                              {"portas", Json::array()}, {"fabricante", ""}, {"modelo", ""}}),
      disp("10.0.0.3", "", {{"offline", true}, {"novo", true}, {"visto_por_ultimo", "02/03/2025 09:15"}}),
      disp("10.0.0.4", "", {{"novo", true}, {"grupo", "g9"}}),
      disp("10.0.0.5", "", {{"dhcp_suspeito", true}, {"rede", "VLAN 20"}}),
      Dispositivo{{"ip", "10.0.0.6"}},
  };
  auto r = linhas::montar(ds, {}, gs, {}, 57);
  ASSERT_EQ(r.linhas.size(), 6u);
  const auto& a = r.linhas[0].celulas;
  EXPECT_EQ(a[1], "10.0.0.0/24");
  EXPECT_EQ(a[2], "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(a[5], "🎥 NVR Portaria");
  EXPECT_EQ(a[6], "Fabricante de nome muito compr");
  EXPECT_EQ(a[7], "✓ NVR");
  EXPECT_EQ(a[8], "DS-7608NI-K2/8P-XYZ-AB");
  EXPECT_EQ(a[9], "21(FTP), 22(SSH), 23(Telnet), 80(HTTP), 554(RTSP), 8000(Hik-SDK), +3");
  EXPECT_EQ(a[10], "100%");
  EXPECT_EQ(a[11], "🌐");
  const auto& b = r.linhas[1].celulas;
  EXPECT_EQ(b[2], "—");
  EXPECT_EQ(b[3], "✨ Câmera 02");
  EXPECT_TRUE(r.linhas[1].nome_automatico);
  EXPECT_EQ(b[5], "📷 NVR Portaria");
  EXPECT_EQ(b[6], "—");
  EXPECT_EQ(b[8], "—");
  EXPECT_EQ(b[9], "—");
  EXPECT_EQ(b[11], "");
  EXPECT_EQ(r.linhas[2].celulas[7], "⚠ OFFLINE — Câmera IP");
  EXPECT_EQ(r.linhas[2].celulas[9], "visto em 02/03/2025 09:15");
  EXPECT_EQ(r.linhas[3].celulas[7], "🆕 NOVO — Câmera IP");
  EXPECT_EQ(r.linhas[3].celulas[5], "");  // a group id nobody knows
  EXPECT_EQ(r.linhas[4].celulas[7], "⟳ DHCP? — Câmera IP");
  EXPECT_EQ(r.linhas[4].celulas[1], "VLAN 20");
  EXPECT_EQ(r.linhas[5].celulas[10], "0%");
  EXPECT_EQ(r.resumo, "Exibindo 6 de 6 | 5 de segurança | 🆕 2 novo(s) | ⚠ 1 offline | 0 conflito(s) | 57 nomes salvos");
}

// A duplicate address and one MAC at two addresses: every MAC and each conflict can be
// seen from the rows ("Só conflitos" lists all three) and from their details.
TEST_F(JanelaTeste, ConflitosVisiveisNaLinhaENosDetalhes) {
  const std::vector<Conflito> cs = {
      {{"ip", "10.0.0.108"}, {"macs", Json::array({"001A3F1E0108", "001A3F1E0208"})}, {"tipo", "IP duplicado"},
       {"descricao", "2 equipamentos respondendo pelo IP 10.0.0.108. Corrija o IP fixo de um deles."}},
      {{"ip", "10.0.0.1, 10.0.0.254"}, {"macs", Json::array({"50C7BF1A0001"})}, {"tipo", "Mesmo MAC em vários IPs"},
       {"descricao", "Normal em roteador com IP secundário."}}};
  na_tela({disp("10.0.0.1", "50C7BF1A0001"), disp("10.0.0.30", "001A3F1E0030"),
           disp("10.0.0.108", "001A3F1E0108", {{"macs_extras", Json::array({"001A3F1E0208"})}}),
           disp("10.0.0.254", "50C7BF1A0001")},
          cs);
  EXPECT_EQ(coluna(2)[2], "00:1A:3F:1E:01:08 (+1)");
  EXPECT_EQ(etiquetas()[0], "conflito");
  EXPECT_EQ(etiquetas()[3], "conflito");
  tabela().caixa_conflitos()->setChecked(true);
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.1", "10.0.0.108", "10.0.0.254"}));
  EXPECT_NE(tabela().resumo()->text().toStdString().find("2 conflito(s)"), std::string::npos);

  auto texto_dos_rotulos = [](const QWidget* w) {
    std::string t;
    for (const auto* l : w->findChildren<QLabel*>()) t += l->text().toStdString() + "\n";
    for (const auto* e : w->findChildren<QLineEdit*>()) t += e->text().toStdString() + "\n";
    return t;
  };
  auto* dup = new gui::JanelaDetalhes(*app, app->estado.dispositivos[2], "10.0.0.108", "", app.get());
  const auto t = texto_dos_rotulos(dup);
  EXPECT_NE(t.find("00:1A:3F:1E:01:08"), std::string::npos) << t;
  EXPECT_NE(t.find("00:1A:3F:1E:02:08"), std::string::npos) << t;
  EXPECT_NE(t.find("• [IP duplicado] 10.0.0.108: 00:1A:3F:1E:01:08, 00:1A:3F:1E:02:08"), std::string::npos) << t;
  dup->close();
  auto* roteador = new gui::JanelaDetalhes(*app, app->estado.dispositivos[3], "10.0.0.254", "", app.get());
  EXPECT_NE(texto_dos_rotulos(roteador).find("• [Mesmo MAC em vários IPs] 10.0.0.1, 10.0.0.254: 50:C7:BF:1A:00:01"),
            std::string::npos);
  roteador->close();
}

TEST_F(JanelaTeste, MenusDeRedeEGrupoAparecemQuandoServem) {
  na_tela({disp("10.0.0.1"), disp("10.0.0.2")});
  EXPECT_TRUE(tabela().menu_rede()->isHidden());
  EXPECT_TRUE(tabela().menu_grupo()->isHidden());
  na_tela({disp("10.0.0.1"), disp("172.16.12.5"), disp("9.1.1.1"), disp("10.0.1.2")});
  EXPECT_FALSE(tabela().menu_rede()->isHidden());
  QStringList redes;
  for (int i = 0; i < tabela().menu_rede()->count(); ++i) redes << tabela().menu_rede()->itemText(i);
  EXPECT_EQ(redes, (QStringList{"Todas as redes", "9.1.1.0/24", "10.0.0.0/24", "10.0.1.0/24", "172.16.12.0/24"}));
  tabela().menu_rede()->setCurrentText("10.0.1.0/24");
  EXPECT_EQ(coluna(0), std::vector<std::string>{"10.0.1.2"});
  // A selection that is gone falls back.
  na_tela({disp("10.0.0.1"), disp("9.1.1.1")});
  EXPECT_EQ(tabela().menu_rede()->currentText().toStdString(), "Todas as redes");
  app->estado.grupos = {{{"id", "g1"}, {"nome", "NVR"}, {"gravador", ""}}};
  app->estado.dispositivos[0]["grupo"] = "g1";
  tabela().atualizar_filtro_grupos();
  EXPECT_FALSE(tabela().menu_grupo()->isHidden());
  QStringList gs;
  for (int i = 0; i < tabela().menu_grupo()->count(); ++i) gs << tabela().menu_grupo()->itemText(i);
  EXPECT_EQ(gs, (QStringList{"Todos os grupos", "NVR", "Sem grupo"}));
}

TEST_F(JanelaTeste, MenuDeContextoTemTodosOsComandos) {
  QStringList textos;
  for (auto* a : tabela().menu()->actions()) textos << (a->isSeparator() ? "---" : a->text());
  EXPECT_EQ(textos, (QStringList{"🌐  Abrir no navegador", "🔎  Buscar todas as portas deste dispositivo",
                                 "✎  Editar identificação e local", "---", "🎥  Definir como gravador (grupo)",
                                 "➕  Incluir no grupo…", "➖  Tirar do grupo",
                                 "📼  Testar canais do gravador (Intelbras)", "---",
                                 "🔍  Ver detalhes / como foi identificado", "📋  Copiar MAC", "📋  Copiar IP"}));
  // Without a selection every entry does nothing.
  na_tela({disp("10.0.0.1")});
  for (auto* a : tabela().menu()->actions()) a->trigger();
  EXPECT_TRUE(dialogos->caixas.empty());
}

TEST_F(JanelaTeste, GruposPorNomeSemCaixaNemEspacos) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"local", "Rack"}}), disp("10.0.0.2", "AABBCCDDEE02"),
           disp("10.0.0.3", "AABBCCDDEE03")});
  // An empty answer (or cancel) changes nothing.
  selecionar("10.0.0.1");
  dialogos->textos = {QString("   ")};
  tabela().definir_gravador();
  EXPECT_TRUE(app->estado.grupos.empty());
  EXPECT_EQ(dialogos->caixas.back().texto, "Nome do grupo/gravador\n(existente ou novo):|Rack");

  dialogos->textos = {QString("Gravador 1")};
  tabela().definir_gravador();
  ASSERT_EQ(app->estado.grupos.size(), 1u);
  EXPECT_EQ(app->texto_status().toStdString(), "'10.0.0.1' definido como gravador do grupo 'Gravador 1'.");
  EXPECT_EQ(coluna(5)[0], "🎥 Gravador 1");

  // Including in a group when none exists first explains, then still asks.
  selecionar("10.0.0.2");
  dialogos->textos = {QString("gravador 1 ")};
  tabela().incluir_no_grupo();
  EXPECT_EQ(app->estado.grupos.size(), 1u);
  EXPECT_EQ(coluna(5)[1], "📷 Gravador 1");
  EXPECT_EQ(app->texto_status().toStdString(), "'10.0.0.2' incluído no grupo 'Gravador 1'.");

  // Another recorder with the same name takes the group over; the old one stays a member.
  selecionar("10.0.0.3");
  dialogos->textos = {QString(" GRAVADOR 1")};
  tabela().definir_gravador();
  EXPECT_EQ(app->estado.grupos.size(), 1u);
  EXPECT_EQ(coluna(5), (std::vector<std::string>{"📷 Gravador 1", "📷 Gravador 1", "🎥 Gravador 1"}));

  selecionar("10.0.0.3");
  tabela().remover_do_grupo();
  EXPECT_EQ(app->texto_status().toStdString(), "'10.0.0.3' saiu do grupo 'Gravador 1'.");
  EXPECT_EQ(texto(app->estado.grupos[0], "gravador"), "");
  EXPECT_EQ(app->estado.grupos.size(), 1u);
  EXPECT_TRUE(dialogos->com_titulo("Nenhum grupo ainda").empty());
}

TEST_F(JanelaTeste, IncluirSemGrupoAindaExplicaPrimeiro) {
  na_tela({disp("10.0.0.2", "AABBCCDDEE02")});
  selecionar("10.0.0.2");
  dialogos->textos = {QString("Novo grupo")};
  tabela().incluir_no_grupo();
  ASSERT_EQ(dialogos->caixas.size(), 2u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Nenhum grupo ainda");
  EXPECT_EQ(dialogos->caixas[1].tipo, "texto");
  ASSERT_EQ(app->estado.grupos.size(), 1u);
  EXPECT_EQ(texto(app->estado.grupos[0], "gravador"), "");  // a new name creates a group without recorder
}

TEST_F(JanelaTeste, MudancaDeGrupoSalvaOProjetoAberto) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01")});
  app->estado.projeto_atual = "Condomínio Teste";
  selecionar("10.0.0.1");
  dialogos->textos = {QString("NVR")};
  tabela().definir_gravador();
  auto p = projetos::abrir(projetos::caminho("Condomínio Teste"));
  ASSERT_EQ(p["grupos"].size(), 1u);
  EXPECT_EQ(texto(p["grupos"][0], "nome"), "NVR");
  EXPECT_EQ(texto(p["dispositivos"][0], "grupo"), texto(p["grupos"][0], "id"));
}

TEST_F(JanelaTeste, SemPortaWebAvisaEDuploCliqueAbreDetalhes) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"portas", Json::array({22, 554})}})});
  selecionar("10.0.0.1");
  tabela().abrir_web();
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Sem interface web");
  EXPECT_EQ(dialogos->caixas[0].texto, "O dispositivo 10.0.0.1 não tem porta web detectada.\n\nPortas abertas: 22, 554");
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  auto* vista = tabela().vista();
  auto indice = vista->model()->index(0, 0);
  const QPoint ponto = vista->visualRect(indice).center();
  QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, ponto);
  QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, ponto);
  auto detalhes = app->findChildren<gui::JanelaDetalhes*>();
  ASSERT_EQ(detalhes.size(), 1);
  EXPECT_EQ(detalhes[0]->windowTitle().toStdString(), "Detalhes — 10.0.0.1");
}

TEST_F(JanelaTeste, NomeAutomaticoLigaEDesliga) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"tipo", "Câmera IP"}, {"modelo", "DS-2CD2143G0-I"}}),
           disp("10.0.0.2", "AABBCCDDEE02", {{"apelido", "Portaria"}})});
  tabela().caixa_auto_nome()->setChecked(false);  // nothing automatic yet
  EXPECT_EQ(app->texto_status().toStdString(),
            "0 nome(s) automático(s) removido(s). Os nomes digitados por você foram mantidos.");
  tabela().caixa_auto_nome()->setChecked(true);
  EXPECT_TRUE(flag(app->estado.dispositivos[0], "apelido_automatico"));
  EXPECT_TRUE(coluna(3)[0].rfind("✨ ", 0) == 0) << coluna(3)[0];
  EXPECT_EQ(coluna(3)[1], "Portaria");
  tabela().caixa_auto_nome()->setChecked(false);
  EXPECT_EQ(coluna(3), (std::vector<std::string>{"", "Portaria"}));
  EXPECT_EQ(app->texto_status().toStdString(),
            "1 nome(s) automático(s) removido(s). Os nomes digitados por você foram mantidos.");
}

TEST_F(JanelaTeste, ConfirmarNomesAutomaticos) {
  app->executar_acao("✨ Confirmar nomes automáticos");
  ASSERT_EQ(dialogos->caixas.size(), 1u);
  EXPECT_EQ(dialogos->caixas[0].titulo, "Nada a salvar");
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"apelido", "Câmera IP 01"}, {"apelido_automatico", true}, {"local", "Hall"}}),
           disp("10.0.0.2", "", {{"apelido", "Sem MAC"}, {"apelido_automatico", true}})});
  dialogos->respostas = {gui::Resposta::nao};
  app->executar_acao("✨ Confirmar nomes automáticos");
  EXPECT_EQ(dialogos->caixas.back().texto,
            "1 equipamento(s) receberam nome automático.\n\nSalvar esses nomes de forma permanente?\n(Depois disso "
            "eles passam a ser tratados como nomes seus.)");
  EXPECT_EQ(devices_db::total(), 0u);
  dialogos->respostas = {gui::Resposta::sim};
  app->executar_acao("✨ Confirmar nomes automáticos");
  EXPECT_EQ(texto(devices_db::obter("AABBCCDDEE01"), "apelido"), "Câmera IP 01");
  EXPECT_EQ(texto(devices_db::obter("AABBCCDDEE01"), "local"), "Hall");
  EXPECT_FALSE(flag(app->estado.dispositivos[0], "apelido_automatico"));
  EXPECT_TRUE(flag(app->estado.dispositivos[1], "apelido_automatico"));
  EXPECT_EQ(app->texto_status().toStdString(), "1 nome(s) salvo(s) permanentemente.");
  EXPECT_EQ(coluna(3)[0], "Câmera IP 01");
}

TEST_F(JanelaTeste, VerPorGravadorSemGruposENaoVazio) {
  na_tela({disp("10.0.0.1", "AABBCCDDEE01", {{"tipo", "NVR"}, {"apelido", "NVR"}}),
           disp("10.0.0.2", "AABBCCDDEE02", {{"apelido", "Cam 2"}, {"local", "Hall"}}), disp("10.0.0.3")});
  app->executar_acao("🎥 Ver por gravador");
  auto textos_da_janela = [&] {
    QStringList r;
    for (auto* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "Organização por gravador" && w->isVisible())
        for (auto* l : w->findChildren<QLabel*>()) r << l->text();
    return r;
  };
  EXPECT_TRUE(textos_da_janela().join("\n").contains("Nenhum grupo criado ainda."));
  for (auto* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Organização por gravador") w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app->estado.grupos = {{{"id", "g1"}, {"nome", "Portaria"}, {"gravador", "AABBCCDDEE01"}}};
  app->estado.dispositivos[0]["grupo"] = "g1";
  app->estado.dispositivos[1]["grupo"] = "g1";
  app->executar_acao("🎥 Ver por gravador");
  auto t = textos_da_janela();
  EXPECT_TRUE(t.contains("🎥 Portaria  —  10.0.0.1 (NVR)")) << t.join("|").toStdString();
  EXPECT_TRUE(t.contains("   📷 10.0.0.2   Cam 2   · Hall"));
  EXPECT_TRUE(t.contains("   Total: 2 equipamento(s)"));
  EXPECT_TRUE(t.contains("📁 Sem grupo"));
}

}  // namespace
}  // namespace oskel::teste
