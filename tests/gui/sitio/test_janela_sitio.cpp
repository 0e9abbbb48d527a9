// The real window under X (xvfb-run) inside the simulated site: the technician types the
// site's network, clicks "▶ Iniciar", answers the boxes that come up, and the table shows
// the site as it is. With OSKEL_CAPTURAS=<folder> it also writes a screenshot of every tab,
// the editor, the details window and the recorder view into that folder.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "core/base/mac_utils.hpp"
#include "core/base/paths.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/varredura/modos.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/editor_dispositivo.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/janela_gravadores.hpp"
#include "gui/tabela.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "integracao/sitio.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {
namespace {

using namespace std::chrono_literals;

// What the site's technician typed on an earlier visit (names only, by MAC).
const std::map<std::string, std::string> NOMES = {
    {"cam-hik-1", "Câmera portaria"}, {"nvr-hik", "NVR principal"}, {"interfone", "Porteiro do portão social"}};

// Clicks through every message box the scan brings up, remembering what it said.
class Atendente : public QObject {
 public:
  std::vector<std::pair<std::string, std::string>> vistas;  // (title, text)
  Atendente() {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { atender(); });
    timer_.start();
  }

 private:
  void atender() {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caixa || !caixa->isVisible()) return;
    vistas.emplace_back(caixa->windowTitle().toStdString(), caixa->text().toStdString());
    const QString pasta = qEnvironmentVariable("OSKEL_CAPTURAS");
    if (!pasta.isEmpty() && QDir().mkpath(pasta))
      caixa->grab().save(pasta + "/9-caixa-" + QString::number(vistas.size()) + ".png");
    for (auto* b : caixa->buttons())
      if (b->text() == "OK" || b->text() == "Não") {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
  }
  QTimer timer_;
};

std::string dois_pontos(const std::string& mac) {
  auto f = mac_utils::formatos(mac);
  return f.is_object() && f.contains("colon") ? texto(f, "colon") : "—";
}

void capturar(QWidget* w, const QString& pasta, const QString& nome) {
  QTest::qWait(300);
  EXPECT_TRUE(w->grab().save(pasta + "/" + nome + ".png")) << nome.toStdString();
}

TEST(JanelaNoSitio, VarreduraPorCliqueMostraOSitio) {
  OSKEL_SITIO_OU_PULAR(sitio);
  PastaTemporaria tmp;
  paths::fixar_pasta_dados(tmp.caminho());
  // The site's history as the last visit left it, and the names typed back then.
  ASSERT_TRUE(gravar_json(tmp.caminho() / "historico.json", sitio.historico_inicial()));
  for (const auto& [id, nome] : NOMES) {
    devices_db::Campos c;
    c.apelido = nome;
    devices_db::definir(sitio.dispositivo(id).mac, c);
  }

  gui::App app;
  app.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
  auto& aba = *app.aba_varredura();
  QTest::keyClicks(aba.campo_alvo(), QString::fromStdString(sitio.alvo()));
  EXPECT_TRUE(aba.previa()->text().startsWith("→ 254 endereços"));
  Atendente atendente;
  QTest::mouseClick(aba.botao_iniciar(), Qt::LeftButton);
  ASSERT_FALSE(aba.botao_iniciar()->isEnabled()) << "a varredura não começou";

  const auto fim = std::chrono::steady_clock::now() + 300s;
  while (!aba.botao_iniciar()->isEnabled() && std::chrono::steady_clock::now() < fim) QTest::qWait(50);
  ASSERT_TRUE(aba.botao_iniciar()->isEnabled()) << "a varredura não terminou em 5 minutos";
  QTest::qWait(500);  // the boxes after the scan

  // The records behind the table are the site as it is.
  OpcoesConferencia op;
  op.portas_sondadas = modos::portas(*modos::achar("completo"), "conhecidas");
  op.nomes_automaticos = true;
  const auto& est = app.estado;
  auto erros = conferir(sitio, Json(est.dispositivos), Json(est.conflitos), op);
  if (!plataforma::eh_admin()) {
    // Without root nothing listens to raw ARP: a duplicate address shows one of its MACs
    // (the kernel's neighbour entry), and so no duplicate-address conflict.
    std::set<std::string> duplicados;
    for (const auto& c : sitio.conflitos_esperados())
      if (texto(c, "tipo") == "IP duplicado") duplicados.insert(texto(c, "ip"));
    std::vector<std::string> restantes;
    for (const auto& e : erros) {
      if (e.rfind("conflitos diferentes", 0) == 0) continue;
      if (!duplicados.count(e.substr(0, e.find(':')))) restantes.push_back(e);
    }
    erros = restantes;
    for (const auto& ip : duplicados)
      EXPECT_TRUE(std::any_of(est.dispositivos.begin(), est.dispositivos.end(),
                              [&](const Dispositivo& d) { return texto(d, "ip") == ip; }))
          << ip;
  }
  std::string juntos;
  for (const auto& e : erros) juntos += e + "\n";
  EXPECT_TRUE(erros.empty()) << juntos;

  // And the table shows one row per record, in list order, with its address and MAC.
  const auto& linhas = app.tabela_dispositivos()->vista()->modelo()->linhas();
  ASSERT_EQ(linhas.size(), est.dispositivos.size());
  std::set<std::string> enderecos_vivos;
  for (const auto& e : sitio.enderecos()) enderecos_vivos.insert(e.ip);
  std::size_t offline = 0;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const auto& d = est.dispositivos[i];
    const auto& l = linhas[i];
    EXPECT_EQ(l.celulas[0].toStdString(), texto(d, "ip"));
    // The MAC, and how many more answered at the address.
    const auto extras = lista_texto(d, "macs_extras");
    EXPECT_EQ(l.celulas[2].toStdString(),
              dois_pontos(texto(d, "mac")) + (extras.empty() ? "" : " (+" + std::to_string(extras.size()) + ")"));
    if (flag(d, "offline")) {
      ++offline;
      EXPECT_EQ(l.etiqueta, "offline");
      EXPECT_TRUE(l.celulas[7].startsWith("⚠ OFFLINE — "));
    } else {
      EXPECT_TRUE(enderecos_vivos.count(texto(d, "ip"))) << texto(d, "ip");
    }
  }
  EXPECT_EQ(offline, 2u);  // the two remembered devices that are gone
  // The duplicate address is red; the stored names are back by MAC.
  for (const auto& c : sitio.conflitos_esperados()) {
    if (texto(c, "tipo") != "IP duplicado" || !plataforma::eh_admin()) continue;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      if (linhas[i].celulas[0].toStdString() == texto(c, "ip") && !flag(est.dispositivos[i], "novo")) {
        EXPECT_EQ(linhas[i].etiqueta, "conflito");
      }
    }
  }
  for (const auto& [id, nome] : NOMES) {
    bool achou = false;
    for (const auto& l : linhas)
      if (l.celulas[2].toStdString() == dois_pontos(sitio.dispositivo(id).mac)) {
        achou = true;
        EXPECT_EQ(l.celulas[3].toStdString(), nome);
      }
    EXPECT_TRUE(achou) << id;
  }
  EXPECT_TRUE(app.texto_status().startsWith("Varredura concluída — ")) << app.texto_status().toStdString();
  std::set<std::string> titulos;
  for (const auto& [t, x] : atendente.vistas) titulos.insert(t);
  EXPECT_TRUE(titulos.count("Conflitos detectados!"));
  EXPECT_TRUE(titulos.count("Equipamentos novos na rede"));
  // The site's cameras on factory addresses of other networks are named to the technician.
  std::string fora;
  for (const auto& [t, x] : atendente.vistas)
    if (t == "Equipamentos fora da faixa") fora = x;
  for (const auto& u : sitio.descricao()["fora_da_faixa"])
    EXPECT_NE(fora.find(texto(u, "ip")), std::string::npos) << texto(u, "ip") << "\n" << fora;

  const QString pasta = qEnvironmentVariable("OSKEL_CAPTURAS");
  if (pasta.isEmpty()) return;
  QDir().mkpath(pasta);
  // The other tabs are captured after the whole visit (test_janela_visita.cpp), with content.
  app.abas()->setCurrentIndex(0);
  capturar(&app, pasta, "1-varredura");
  // A recorder with its cameras, for the recorder view.
  auto& lista = app.estado.dispositivos;
  auto achar = [&](const std::string& id) -> Dispositivo* {
    for (auto& d : lista)
      if (texto(d, "mac") == sitio.dispositivo(id).mac) return &d;
    return nullptr;
  };
  Dispositivo* nvr = achar("nvr-hik");
  Dispositivo* cam = achar("cam-hik-1");
  ASSERT_TRUE(nvr && cam);
  auto g = grupos::criar(app.estado.grupos, "Gravador da portaria", nvr);
  grupos::atribuir(*cam, texto(g, "id"));
  app.tabela_dispositivos()->pos_mudou_grupos("");
  capturar(&app, pasta, "1-varredura-grupo");

  gui::EditorDispositivo editor(app, *cam, &app);
  editor.show();
  capturar(&editor, pasta, "6-editor");
  editor.close();
  auto* detalhes = new gui::JanelaDetalhes(app, *nvr, texto(*nvr, "ip"), "", &app);
  detalhes->show();
  capturar(detalhes, pasta, "7-detalhes");
  detalhes->close();
  auto* gravadores = new gui::JanelaGravadores(app, &app);
  gravadores->show();
  capturar(gravadores, pasta, "8-por-gravador");
  gravadores->close();
}

}  // namespace
}  // namespace oskel::teste
