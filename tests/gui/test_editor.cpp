// The device editor and the details window: what they show, and a save's way into the
// identification store, the device on screen and the groups.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "gui/editor_dispositivo.hpp"
#include "gui/janela_detalhes.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

using gui::EditorDispositivo;

// The fixture puts a camera at index 0 and an NVR at index 1, both in group g1, and opens the
// editor on either one against the running application's state. Editor tests fill in fields, call
// salvar() and read the result back from devices_db, from app->estado and from the table's
// columns. Answers to prompts are queued in dialogos before the action that asks for them. The
// details tests at the end build JanelaDetalhes from a device or from a bare address and MAC, or
// call its static text function.
class Editor : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    // g1 names device 1's MAC as its recorder and g2 has none, so the recorder box starts ticked
    // for device 1 and clear for device 0.
    app->estado.grupos = {{{"id", "g1"}, {"nome", "NVR Portaria"}, {"gravador", "AA0000000009"}},
                          {{"id", "g2"}, {"nome", "NVR Garagem"}, {"gravador", ""}}};
    // Device 0 has an automatic name, a DHCP suspicion and a previous address, which the warning
    // labels and the "confirm the name" save need. Device 1 is a plain NVR with a name of its own.
    na_tela({disp("10.0.0.5", "AA0000000005",
                  {{"apelido", "Câmera IP 05"}, {"apelido_automatico", true}, {"apelido_origem", "tipo"},
                   {"modelo", "DS-2CD2143G0-I"}, {"grupo", "g1"}, {"dhcp_suspeito", true}, {"ip_anterior", "10.0.0.4"}}),
             disp("10.0.0.9", "AA0000000009", {{"tipo", "NVR"}, {"grupo", "g1"}, {"apelido", "NVR"}})});
  }
  // The list is indexed again on each call, so after na_tela() the same index means a device of
  // the new list.
  Dispositivo& d(std::size_t i) { return app->estado.dispositivos[i]; }
  // Each call builds a new dialog from the device as it is now. A test that wants to see what a
  // save left behind has to open another editor.
  std::unique_ptr<EditorDispositivo> editor(std::size_t i) {
    return std::make_unique<EditorDispositivo>(*app, d(i), app.get());
  }
};

TEST_F(Editor, CamposIniciais) {
  auto e = editor(0);
  EXPECT_EQ(e->windowTitle().toStdString(), "Editar — 10.0.0.5");
  EXPECT_TRUE(e->isModal());
  EXPECT_EQ(e->campo_apelido()->text().toStdString(), "Câmera IP 05");
  EXPECT_EQ(e->menu_grupo()->currentText().toStdString(), "NVR Portaria");
  QStringList grupos;
  // The order matters as well as the content: "no group" first, then the groups as they stand in
  // estado, then the "new group" entry. With two groups that last entry has index 3, which the
  // Grupos test relies on.
  for (int i = 0; i < e->menu_grupo()->count(); ++i) grupos << e->menu_grupo()->itemText(i);
  EXPECT_EQ(grupos, (QStringList{"— Sem grupo —", "NVR Portaria", "NVR Garagem", "➕ Novo grupo…"}));
  EXPECT_FALSE(e->caixa_gravador()->isChecked());
  EXPECT_EQ(e->menu_tipo()->currentText().toStdString(), "Câmera IP");
  EXPECT_EQ(e->campo_senha()->echoMode(), QLineEdit::Password);
  e->botao_olho()->click();
  EXPECT_EQ(e->campo_senha()->echoMode(), QLineEdit::Normal);
  e->botao_olho()->click();
  EXPECT_EQ(e->campo_senha()->echoMode(), QLineEdit::Password);
  QStringList rotulos;
  // The labels are searched by text. contains() compares whole strings, so the line ending in
  // "confiança 80%" does not satisfy the later check for the same words without a percentage: both
  // labels must exist.
  for (auto* l : e->findChildren<QLabel*>()) rotulos << l->text();
  EXPECT_TRUE(rotulos.contains("⚠ Este IP mudou sozinho — provável DHCP"));
  EXPECT_TRUE(rotulos.contains("Antes: 10.0.0.4   →   Agora: 10.0.0.5"));
  EXPECT_TRUE(rotulos.contains("AA:00:00:00:00:05"));
  EXPECT_TRUE(rotulos.contains("Atualmente: detectado automaticamente — confiança 80%"));
  EXPECT_TRUE(rotulos.contains("Atualmente: detectado automaticamente")) << rotulos.join("|").toStdString();
  EXPECT_EQ(e->caixa_ip_manual()->text().toStdString(), "Eu troquei o IP deste equipamento para 10.0.0.5");
  auto recorder = editor(1);
  EXPECT_TRUE(recorder->caixa_gravador()->isChecked());
}

// Saving without touching a field still counts as accepting the automatic name: it goes to the
// store and loses its automatic flag. The type is treated differently and gets no manual mark.
TEST_F(Editor, SalvarSemMudarConfirmaONomeAutomatico) {
  editor(0)->salvar();
  EXPECT_EQ(texto(devices_db::obter("AA0000000005"), "apelido"), "Câmera IP 05");
  EXPECT_FALSE(flag(d(0), "apelido_automatico"));
  EXPECT_EQ(coluna(3)[0], "Câmera IP 05");  // without the ✨
  EXPECT_EQ(app->texto_status().toStdString(), "Salvo: Câmera IP 05");
  // An unchanged type stays detected.
  EXPECT_EQ(texto(d(0), "tipo_manual"), "");
  EXPECT_EQ(texto(devices_db::obter("AA0000000005"), "tipo_manual"), "");
  // And the name survives switching automatic names off.
  tabela().caixa_auto_nome()->setChecked(false);
  EXPECT_EQ(texto(d(0), "apelido"), "Câmera IP 05");
}

TEST_F(Editor, IdaEVoltaAoArmazem) {
  auto e = editor(0);
  // The padding here and in the user and password below is deliberate: "  Câmera hall " must be
  // stored as "Câmera hall" and "  123456  " as "123456".
  e->campo_apelido()->setText("  Câmera hall ");
  e->campo_local()->setText("Hall de entrada");
  e->campo_obs()->setText("fonte trocada");
  e->menu_tipo()->setCurrentText("Controle de acesso");
  // The device came in with a model, so this checks that emptying the field really clears it on
  // the device instead of bringing the old value back.
  e->campo_modelo()->setText("");
  e->campo_usuario()->setText(" admin ");
  e->campo_senha()->setText("  123456  ");
  e->caixa_ip_manual()->setChecked(true);
  e->salvar();
  auto s = devices_db::obter("AA0000000005");
  EXPECT_EQ(texto(s, "apelido"), "Câmera hall");
  EXPECT_EQ(texto(s, "local"), "Hall de entrada");
  EXPECT_EQ(texto(s, "obs"), "fonte trocada");
  EXPECT_EQ(texto(s, "tipo_manual"), "Controle de acesso");
  EXPECT_EQ(texto(s, "modelo_manual"), "");
  EXPECT_EQ(texto(s, "usuario"), "admin");
  EXPECT_EQ(texto(s, "senha"), "123456");
  EXPECT_EQ(texto(s, "ip_definido_manual"), "10.0.0.5");
  EXPECT_EQ(texto(d(0), "apelido"), "Câmera hall");
  // The notes have two keys: "obs" in the store and "obs_disp" on the device.
  EXPECT_EQ(texto(d(0), "obs_disp"), "fonte trocada");
  EXPECT_EQ(texto(d(0), "tipo"), "Controle de acesso");
  // A type picked by hand counts as certain, so the confidence becomes 100 and the type column
  // gains a ✓.
  EXPECT_EQ(inteiro(d(0), "confianca"), 100);
  EXPECT_EQ(texto(d(0), "modelo"), "");
  EXPECT_EQ(texto(d(0), "senha"), "123456");
  EXPECT_FALSE(flag(d(0), "dhcp_suspeito"));
  EXPECT_EQ(coluna(7)[0], "✓ Controle de acesso");

  // The next scan gets it all back by MAC; unchecking the IP mark removes it again.
  auto e2 = editor(0);
  EXPECT_TRUE(e2->caixa_ip_manual()->isChecked());
  e2->caixa_ip_manual()->setChecked(false);
  e2->salvar();
  EXPECT_TRUE(ausente(d(0), "ip_definido_manual"));
  EXPECT_EQ(texto(devices_db::obter("AA0000000005"), "ip_definido_manual"), "");
}

// The four saves share one state and build on each other: the group made in the second is
// grupos[2], and the third still finds device 1 in g1. Changing their order changes the indexes
// and the starting groups.
TEST_F(Editor, Grupos) {
  // A new group, then cancelled: "— Sem grupo —", so saving takes the device out.
  auto e = editor(0);
  // std::nullopt is a cancelled prompt; a QString is a typed answer.
  dialogos->textos = {std::nullopt};
  e->menu_grupo()->setCurrentIndex(3);
  // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the test
  // emits it to make the editor ask for the name.
  emit e->menu_grupo()->activated(3);
  EXPECT_EQ(e->menu_grupo()->currentText().toStdString(), "— Sem grupo —");
  e->salvar();
  EXPECT_EQ(texto(d(0), "grupo"), "");

  // A new group by name, typed again with other case later, is the same group.
  auto e2 = editor(0);
  dialogos->textos = {QString(" Poste 3 ")};
  e2->menu_grupo()->setCurrentIndex(3);
  emit e2->menu_grupo()->activated(3);
  EXPECT_EQ(e2->menu_grupo()->currentText().toStdString(), "Poste 3");
  e2->salvar();
  // This stops the test before grupos[2] is read if the new group was not added to the two from
  // SetUp. The name was trimmed on the way, from " Poste 3 " to "Poste 3".
  ASSERT_EQ(app->estado.grupos.size(), 3u);
  EXPECT_EQ(texto(d(0), "grupo"), texto(app->estado.grupos[2], "id"));
  EXPECT_EQ(texto(app->estado.grupos[2], "gravador"), "");

  // The recorder moved to another group unchecked becomes a plain member; the old group
  // loses nothing else.
  auto e3 = editor(1);
  e3->menu_grupo()->setCurrentText("NVR Garagem");
  e3->caixa_gravador()->setChecked(false);
  e3->salvar();
  EXPECT_EQ(texto(d(1), "grupo"), "g2");
  EXPECT_EQ(texto(app->estado.grupos[1], "gravador"), "");

  // Checked on a group that already has a recorder: this device takes over.
  app->estado.grupos[1]["gravador"] = "AA0000000077";
  auto e4 = editor(0);
  e4->menu_grupo()->setCurrentText("NVR Garagem");
  e4->caixa_gravador()->setChecked(true);
  e4->salvar();
  // Ticking the box overwrites the group's recorder, here AA0000000077 with device 0's MAC, so a
  // group holds one recorder at a time.
  EXPECT_EQ(texto(app->estado.grupos[1], "gravador"), "AA0000000005");
  EXPECT_EQ(coluna(5)[0], "🎥 NVR Garagem");
}

TEST_F(Editor, TipoPersonalizadoSoVaiAoArmazemAoSalvar) {
  auto e = editor(0);
  dialogos->textos = {QString("Cerca elétrica")};
  e->novo_tipo();
  EXPECT_EQ(e->menu_tipo()->currentText().toStdString(), "Cerca elétrica");
  // The new type is appended at the end of the menu and selected, but so far it exists in this
  // editor alone.
  EXPECT_EQ(e->menu_tipo()->itemText(e->menu_tipo()->count() - 1).toStdString(), "Cerca elétrica");
  e->reject();  // cancelled: no trace
  EXPECT_TRUE(devices_db::tipos_personalizados().empty());
  auto e2 = editor(0);
  // A blank answer is handled like no answer: nothing is added and the selection stays on the
  // detected type.
  dialogos->textos = {QString("  ")};
  e2->novo_tipo();
  EXPECT_EQ(e2->menu_tipo()->currentText().toStdString(), "Câmera IP");
  dialogos->textos = {QString("Cerca elétrica")};
  e2->novo_tipo();
  e2->salvar();
  EXPECT_EQ(devices_db::tipos_personalizados(), std::vector<std::string>{"Cerca elétrica"});
  auto e3 = editor(1);
  // The saved type is offered for other devices too. findText returns -1 when there is no such
  // entry.
  EXPECT_GE(e3->menu_tipo()->findText("Cerca elétrica"), 0);
}

// A device without MAC (the scanning computer itself, a camera behind a VPN) can be named:
// the name stays on screen and in the project, by address, across a rescan; the store,
// which keys by MAC, is left alone.
TEST_F(Editor, SemMacEditaPeloIpNoProjeto) {
  na_tela({disp("10.0.0.7", "", {{"tipo", "Computador"}})});
  // The total is taken before the save, so the later comparison shows that no record was added for
  // a device without MAC.
  const auto guardados = devices_db::total();
  EditorDispositivo e(*app, d(0), app.get());
  ASSERT_TRUE(e.findChild<QLabel*>("sem_mac"));
  e.campo_apelido()->setText("Este computador");
  e.campo_local()->setText("Rack");
  e.salvar();
  EXPECT_EQ(texto(d(0), "apelido"), "Este computador");
  EXPECT_EQ(devices_db::total(), guardados);
  // The message goes through the queue as the end of a scan does. Its device has neither name nor
  // place, so the values checked below can only have been put back by matching the address
  // 10.0.0.7.
  gui::MsgConcluido m{{disp("10.0.0.7", "", {{"tipo", "Computador"}})}, {}};
  m.alvo = "10.0.0.0/24";
  app->fila.colocar(std::move(m));
  app->processar_fila();
  ASSERT_EQ(app->estado.dispositivos.size(), 1u);
  EXPECT_EQ(texto(d(0), "apelido"), "Este computador");
  EXPECT_EQ(texto(d(0), "local"), "Rack");
}

// The editor outlives the list it was opened from. The save must still reach the store by MAC, and
// must not write to the device that now sits at index 0.
TEST_F(Editor, SalvarDepoisDeUmaVarreduraTrocarALista) {
  auto e = editor(0);
  e->campo_apelido()->setText("Câmera hall");
  // A scan finished meanwhile: the list on screen is a new one, without this device.
  na_tela({disp("10.0.0.8", "AA0000000008")});
  e->salvar();
  EXPECT_EQ(texto(devices_db::obter("AA0000000005"), "apelido"), "Câmera hall");
  EXPECT_EQ(texto(app->estado.dispositivos[0], "apelido"), "");
}

TEST_F(Editor, SugestaoDoProprioEquipamento) {
  // With the ONVIF name empty, "CAM-HALL-01" in nome is there to give a suggestion. The exact
  // suggested text is left open below: it only has to be non-empty and different from the old
  // name.
  d(0)["onvif_nome"] = "";
  d(0)["nome"] = "CAM-HALL-01";
  auto e = editor(0);
  ASSERT_TRUE(e->botao_usar_sugestao());
  e->botao_usar_sugestao()->click();
  EXPECT_FALSE(e->campo_apelido()->text().isEmpty());
  EXPECT_NE(e->campo_apelido()->text().toStdString(), "Câmera IP 05");
}

// ---- details -------------------------------------------------------------------------

TEST(Detalhes, TextoDaIdentificacao) {
  // The five ports spread over two lines of the expected text, and 12345, which has no service
  // name, is printed as a bare number.
  Dispositivo d = {{"confianca", 92},
                   {"motivos", Json::array({"ONVIF respondeu", "porta 554 (RTSP)"})},
                   {"desc_modelo", "Hikvision DS"},
                   {"server", "App-webs/"},
                   {"realm", "DS-2CD"},
                   {"portas", Json::array({80, 554, 8000, 8899, 12345})}};
  EXPECT_EQ(gui::JanelaDetalhes::texto_identificacao(d),
            "Confiança: 92%\n• ONVIF respondeu\n• porta 554 (RTSP)\nLinha do produto: Hikvision DS\nServidor: "
            "App-webs/\nAutenticação: DS-2CD\nPortas abertas (5):\n   80(HTTP), 554(RTSP), 8000(Hik-SDK), "
            "8899(DVR-alt)\n   12345");
}

TEST_F(JanelaTeste, DetalhesDeUmaLinhaSemDispositivoECopiaCisco) {
  // Without a device the window has just the address and the MAC text to work from. The
  // lower-case, hyphenated MAC is parsed and offered in four notations.
  gui::JanelaDetalhes j(*app, std::nullopt, "10.0.0.50", "aa-bb-cc-dd-ee-ff");
  EXPECT_EQ(j.windowTitle().toStdString(), "Detalhes — 10.0.0.50");
  EXPECT_TRUE(j.findChildren<QPlainTextEdit*>().isEmpty());
  QStringList valores;
  for (auto* e : j.findChildren<QLineEdit*>()) valores << e->text();
  EXPECT_EQ(valores, (QStringList{"AA:BB:CC:DD:EE:FF", "AA-BB-CC-DD-EE-FF", "AABB.CCDD.EEFF", "AABBCCDDEEFF"}));
  // Every button must be a copy button before one is picked by position: index 2 then belongs to
  // the third notation, AABB.CCDD.EEFF.
  for (auto* b : j.findChildren<QPushButton*>()) ASSERT_EQ(b->text().toStdString(), "Copiar");
  j.findChildren<QPushButton*>()[2]->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "AABB.CCDD.EEFF");
  EXPECT_EQ(app->texto_status().toStdString(), "Copiado: AABB.CCDD.EEFF");
  // Text that is no MAC yields no field at all, rather than four wrong ones.
  gui::JanelaDetalhes invalido(*app, std::nullopt, "10.0.0.51", "xyz");
  EXPECT_TRUE(invalido.findChildren<QLineEdit*>().isEmpty());
}

TEST_F(JanelaTeste, DetalhesComDispositivoMostraWebEEditar) {
  // The MAC argument is empty because the device brings its own. Port 8080 has to show up in the
  // address on the web button.
  gui::JanelaDetalhes j(*app, disp("10.0.0.5", "AA0000000005", {{"porta_web", 8080}, {"modelo", "VIP 3230 B"},
                                                               {"apelido", "Cam"}, {"local", "Hall"}}),
                        "10.0.0.5", "");
  QStringList botoes, rotulos;
  for (auto* b : j.findChildren<QPushButton*>()) botoes << b->text();
  for (auto* l : j.findChildren<QLabel*>()) rotulos << l->text();
  EXPECT_TRUE(botoes.contains("🌐  Abrir http://10.0.0.5:8080"));
  EXPECT_TRUE(botoes.contains("✎  Editar identificação e local"));
  EXPECT_TRUE(rotulos.contains("Modelo: VIP 3230 B"));
  EXPECT_TRUE(rotulos.contains("Cam · Hall"));
  EXPECT_TRUE(rotulos.contains("Câmera IP — Hikvision"));
}

}  // namespace
}  // namespace oskel::teste
