#pragma once
// A window of its own per test, with a data folder of its own, whose message boxes and
// questions are answered by the test and recorded.
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/paths.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/dialogos.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/trabalho_fundo.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {

struct Caixa {
  std::string tipo;  // "informar", "avisar", "erro", "sim_nao", "sim_nao_cancelar", "texto", "arquivo", "salvar"
  std::string titulo;
  std::string texto;
  gui::Resposta padrao = gui::Resposta::sim;  // the button Enter would press (questions)
};

// Answers in the order given; a question without an answer left is answered "Não" (or
// "Cancelar"), a prompt with cancel, a file dialog with none.
class DialogosRoteiro : public gui::Dialogos {
 public:
  std::vector<Caixa> caixas;
  std::deque<gui::Resposta> respostas;
  std::deque<std::optional<QString>> textos;
  std::deque<QString> arquivos;
  std::deque<QString> destinos;  // answers of the save dialogs
  std::function<void(const Caixa&)> ao_abrir;  // runs while the box is "open"

  bool caixas_reais = false;  // notices also shown as the window shows them (a test closes them)

  void informar(QWidget* p, const QString& t, const QString& x) override {
    registrar("informar", t, x);
    if (caixas_reais) gui::Dialogos::informar(p, t, x);
  }
  void avisar(QWidget* p, const QString& t, const QString& x) override {
    registrar("avisar", t, x);
    if (caixas_reais) gui::Dialogos::avisar(p, t, x);
  }
  void erro(QWidget* p, const QString& t, const QString& x) override {
    registrar("erro", t, x);
    if (caixas_reais) gui::Dialogos::erro(p, t, x);
  }
  gui::Resposta sim_nao(QWidget*, const QString& t, const QString& x, gui::Resposta padrao) override {
    registrar("sim_nao", t, x, padrao);
    return proxima(gui::Resposta::nao);
  }
  gui::Resposta sim_nao_cancelar(QWidget*, const QString& t, const QString& x, gui::Resposta padrao) override {
    registrar("sim_nao_cancelar", t, x, padrao);
    return proxima(gui::Resposta::cancelar);
  }
  std::optional<QString> pedir_texto(QWidget*, const QString& t, const QString& x, const QString& sugestao) override {
    registrar("texto", t, x + "|" + sugestao);
    if (textos.empty()) return std::nullopt;
    auto r = textos.front();
    textos.pop_front();
    return r;
  }
  QString abrir_arquivo(QWidget*, const QString& t, const QString&) override {
    registrar("arquivo", t, {});
    if (arquivos.empty()) return {};
    auto r = arquivos.front();
    arquivos.pop_front();
    return r;
  }

  QString salvar_arquivo(QWidget*, const QString& t, const QString&, const QString& nome, const QString&) override {
    registrar("salvar", t, nome);
    if (destinos.empty()) return {};
    auto r = destinos.front();
    destinos.pop_front();
    return r;
  }

  // The boxes with that title.
  std::vector<Caixa> com_titulo(const std::string& titulo) const {
    std::vector<Caixa> r;
    for (const auto& c : caixas)
      if (c.titulo == titulo) r.push_back(c);
    return r;
  }

 private:
  void registrar(const char* tipo, const QString& t, const QString& x, gui::Resposta padrao = gui::Resposta::sim) {
    caixas.push_back({tipo, t.toStdString(), x.toStdString(), padrao});
    if (ao_abrir) ao_abrir(caixas.back());
  }
  gui::Resposta proxima(gui::Resposta padrao) {
    if (respostas.empty()) return padrao;
    auto r = respostas.front();
    respostas.pop_front();
    return r;
  }
};

class JanelaTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::fixar_pasta_dados(tmp.caminho());
    // Each test's window remembers into its own folder (a first run, unless it reopens).
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((tmp.caminho() / "lembrancas").string()));
    devices_db::detalhe::usar_arquivo(tmp.caminho() / "dispositivos.json");
    historico::detalhe::usar_arquivo(tmp.caminho() / "historico.json");
    reabrir();
  }
  // A new window over the same data folder (what the technician sees at the next start).
  void reabrir() {
    app.reset();
    auto d = std::make_unique<DialogosRoteiro>();
    dialogos = d.get();
    app = std::make_unique<gui::App>(std::move(d));
    // Nothing reaches the system's opener from a test: what would be opened is recorded.
    app->usar_abridor([this](const QUrl& u) {
      abertos.push_back(u.toString().toStdString());
      return abridor_funciona;
    });
  }
  void TearDown() override {
    app.reset();
    devices_db::detalhe::usar_arquivo({});
    historico::detalhe::usar_arquivo({});
  }

  gui::AbaVarredura& aba() { return *app->aba_varredura(); }
  gui::TabelaDispositivos& tabela() { return *app->tabela_dispositivos(); }
  // The cells of one column of the device table, in screen order.
  std::vector<std::string> coluna(int c) const {
    std::vector<std::string> r;
    for (const auto& l : app->tabela_dispositivos()->vista()->modelo()->linhas()) r.push_back(l.celulas[c].toStdString());
    return r;
  }
  std::vector<std::string> etiquetas() const {
    std::vector<std::string> r;
    for (const auto& l : app->tabela_dispositivos()->vista()->modelo()->linhas()) r.push_back(l.etiqueta);
    return r;
  }
  // Puts devices on screen as a finished scan would leave them (without the pipeline).
  void na_tela(std::vector<Dispositivo> ds, std::vector<Conflito> cs = {}) {
    app->estado.dispositivos = std::move(ds);
    app->estado.conflitos = std::move(cs);
    tabela().atualizar_filtro_redes();
    tabela().atualizar_filtro_grupos();
    tabela().render();
  }
  // Focuses the row of the device at that address.
  void selecionar(const std::string& ip) {
    const auto& ls = tabela().vista()->modelo()->linhas();
    for (std::size_t i = 0; i < ls.size(); ++i)
      if (ls[i].celulas[0].toStdString() == ip) {
        tabela().vista()->focar_linha(static_cast<int>(i));
        return;
      }
    ADD_FAILURE() << "sem linha para " << ip;
  }

  // Waits for the window's long jobs (PDF, backup, imports) to hand their outcome back.
  void esperar_trabalhos(int ms = 60000) {
    EXPECT_TRUE(QTest::qWaitFor([] { return gui::TrabalhoFundo::em_andamento() == 0; }, ms))
        << "um trabalho em segundo plano não terminou";
  }

  PastaTemporaria tmp;
  DialogosRoteiro* dialogos = nullptr;
  std::vector<std::string> abertos;  // what the window handed to the system's opener
  bool abridor_funciona = true;
  std::unique_ptr<gui::App> app;
};

inline Dispositivo disp(const std::string& ip, const std::string& mac = "", Json extra = Json::object()) {
  Dispositivo d = {{"ip", ip}, {"mac", mac}, {"fabricante", "Hikvision"}, {"tipo", "Câmera IP"},
                   {"confianca", 80}, {"portas", Json::array({80, 554})}, {"apelido", ""}, {"local", ""}};
  for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
  return d;
}

}  // namespace oskel::teste
