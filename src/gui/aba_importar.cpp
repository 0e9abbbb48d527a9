#include "gui/aba_importar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>

#include "core/analise/importer.hpp"
#include "core/analise/mesclador.hpp"
#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "gui/app.hpp"
#include "gui/janela_detalhes.hpp"
#include "gui/janela_mesclagem.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/tabela.hpp"
#include "gui/trabalho_fundo.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

constexpr std::size_t FABRICANTE_MAX = 45;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string ou_traco(const std::string& s) { return s.empty() ? std::string("—") : s; }

}  // namespace

std::string AbaImportar::normalizar_busca(std::string_view texto) {
  auto s = texto_util::minusculas_utf8(texto);
  std::string r;
  for (char c : s)
    if (c != ':' && c != '-') r += c;
  return texto_util::aparar(r);
}

AbaImportar::AbaImportar(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(10, 10, 10, 8);
  coluna->setSpacing(6);
  coluna->addWidget(rotulo("Cole a lista (Advanced IP Scanner, arp -a, CSV, Excel...) ou abra um arquivo:", this));
  texto_ = new QPlainTextEdit(this);
  texto_->setFixedHeight(120);
  coluna->addWidget(texto_);

  auto* linha = new QHBoxLayout();
  processar_ = botao("Processar texto", this);
  auto* abrir = botao("Abrir arquivo...", this, 0, "#444");
  linha->addWidget(processar_);
  linha->addWidget(abrir);
  linha->addSpacing(12);
  linha->addWidget(rotulo("Buscar:", this));
  busca_ = new QLineEdit(this);
  // Wide enough for its whole placeholder in this font.
  busca_->setFixedWidth(300);
  busca_->setPlaceholderText("IP, MAC em qualquer formato, fabricante");
  linha->addWidget(busca_);
  linha->addStretch(1);
  coluna->addLayout(linha);

  tabela_ = app_.nova_tabela(
      this, {{"ip", "IP", 150}, {"mac", "MAC", 200}, {"fab", "Fabricante", 300}, {"cat", "Categoria", 170}});
  coluna->addWidget(tabela_, 1);
  resumo_ = rotulo("—", this);
  resumo_->setObjectName("resumo_importacao");
  coluna->addWidget(resumo_);

  connect(processar_, &QPushButton::clicked, this, &AbaImportar::processar_import);
  connect(abrir, &QPushButton::clicked, this, &AbaImportar::abrir_arquivo);
  connect(busca_, &QLineEdit::textChanged, this, [this] { render_import(); });
  connect(tabela_, &QAbstractItemView::doubleClicked, this, [this] { abrir_detalhes(); });

  app_.registrar_acao(ACAO_MESCLAR, [this] { importar_e_mesclar(); });
}

void AbaImportar::substituir(std::vector<Dispositivo> registros) {
  app_.estado.importados = std::move(registros);
  render_import();
}

void AbaImportar::processar_import() {
  auto texto_colado = std::make_shared<std::string>(texto_->toPlainText().toStdString());
  auto resultado = std::make_shared<std::vector<Dispositivo>>();
  TrabalhoFundo::iniciar(
      app_, this, "Lendo a lista colada…",
      [texto_colado, resultado](Progresso& p) {
        p.passo("Lendo a lista colada…");
        *resultado = importer::importar_texto(*texto_colado, "colado");
      },
      [this, resultado] { substituir(std::move(*resultado)); },
      [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao importar", q(erro)); });
}

void AbaImportar::abrir_arquivo() {
  const auto arquivo = app_.dialogos().abrir_arquivo(this, "Abrir lista", "Listas (*.csv *.txt);;Todos (*)");
  if (!arquivo.isEmpty()) importar_arquivo(arquivo);
}

void AbaImportar::importar_arquivo(const QString& caminho_texto) {
  const auto caminho = caminho_utf8(caminho_texto.toStdString());
  auto resultado = std::make_shared<std::vector<Dispositivo>>();
  auto abriu = std::make_shared<bool>(false);
  TrabalhoFundo::iniciar(
      app_, this, "Lendo " + caminho_texto + "…",
      [caminho, resultado, abriu](Progresso& p) {
        // A file that cannot be opened leaves the list as it was, without a box.
        if (!std::ifstream(caminho, std::ios::binary)) return;
        *abriu = true;
        p.passo("Lendo " + utf8_caminho(caminho.filename()) + "…");
        *resultado = importer::importar_arquivo(caminho);
      },
      [this, resultado, abriu, caminho_texto] {
        if (!*abriu) {
          app_.status("Não consegui abrir o arquivo " + caminho_texto + ".");
          return;
        }
        substituir(std::move(*resultado));
      },
      [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao importar", q(erro)); });
}

void AbaImportar::render_import() {
  const auto& lista = app_.estado.importados;
  const auto conflitos = importer::detectar_conflitos(lista);
  std::set<std::string> ips_conflito;
  for (const auto& c : conflitos.ips) ips_conflito.insert(c.ip);
  const auto busca = normalizar_busca(busca_->text().toStdString());
  // A MAC in the Cisco form (a414.3712.3456) is looked for without its dots; an address
  // keeps them.
  std::string busca_mac;
  {
    bool letra = false, grupos_de_quatro = busca.find('.') != std::string::npos;
    std::size_t grupo = 0;
    for (std::size_t i = 0; i <= busca.size(); ++i) {
      const char c = i < busca.size() ? busca[i] : '.';
      if (c == '.') {
        if (i < busca.size() && grupo != 4) grupos_de_quatro = false;
        grupo = 0;
        continue;
      }
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        busca_mac.clear();
        letra = grupos_de_quatro = false;
        break;
      }
      letra |= std::isalpha(static_cast<unsigned char>(c)) != 0;
      ++grupo;
      busca_mac += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!letra && !grupos_de_quatro) busca_mac.clear();
  }

  std::vector<LinhaTabela> linhas;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const auto& d = lista[i];
    const auto ip = texto(d, "ip"), mac = texto(d, "mac"), fabricante = texto(d, "fabricante");
    if (!busca.empty() && !texto_util::contem(normalizar_busca(ip + " " + mac + " " + fabricante), busca) &&
        !(busca_mac.size() >= 4 && texto_util::contem(mac_utils::limpar(mac), busca_mac)))
      continue;
    LinhaTabela t;
    t.indice = i;
    t.etiqueta = ips_conflito.count(ip) ? "conflito" : i % 2 == 0 ? "alt" : "";
    t.celulas << q(ip) << q(ou_traco(linhas::mac_dois_pontos(mac)))
              << q(texto_util::cortar_utf8(ou_traco(fabricante), FABRICANTE_MAX))
              << q(ou_traco(texto(d, "categoria_oui")));
    linhas.push_back(std::move(t));
  }
  resumo_->setText(q(std::to_string(linhas.size()) + "/" + std::to_string(lista.size()) + " exibidos | " +
                     std::to_string(conflitos.ips.size()) + " IP(s) em conflito | " +
                     std::to_string(conflitos.macs.size()) + " MAC(s) em mais de um IP"));
  tabela_->definir_linhas(std::move(linhas));
}

void AbaImportar::abrir_detalhes() {
  const LinhaTabela* l = tabela_->linha_atual();
  const auto& lista = app_.estado.importados;
  if (!l || l->indice >= lista.size()) return;
  const auto ip = texto(lista[l->indice], "ip");
  const auto mac = texto(lista[l->indice], "mac");
  std::optional<Dispositivo> achado;
  if (!ip.empty())
    for (const auto& d : app_.estado.dispositivos)
      if (texto(d, "ip") == ip) {
        achado = d;
        break;
      }
  auto* janela = new JanelaDetalhes(app_, achado, ip, mac, window());
  janela->show();
}

void AbaImportar::importar_e_mesclar() {
  auto& dlg = app_.dialogos();
  if (app_.estado.dispositivos.empty()) {
    dlg.informar(this, "Sem varredura",
                 "Faça uma varredura ou abra um projeto primeiro.\n\nA mesclagem compara o arquivo com o que está na "
                 "tela.");
    return;
  }
  const auto arquivo = dlg.abrir_arquivo(this, "Escolha o CSV editado", "CSV (*.csv);;Todos (*)");
  if (arquivo.isEmpty()) return;
  const auto caminho = caminho_utf8(arquivo.toStdString());
  auto leitura = std::make_shared<importer::Leitura>();
  auto concluir = [this, leitura] {
    auto& caixas = app_.dialogos();
    if (!leitura->erro.empty()) {
      caixas.erro(this, "Erro ao ler o arquivo", q(leitura->erro));
      return;
    }
    if (leitura->registros.empty()) {
      caixas.avisar(this, "Arquivo vazio",
                 "Não consegui ler equipamentos desse arquivo.\n\nUse um CSV exportado por este programa (botão "
                 "Exportar CSV), editado na planilha.");
      return;
    }
    auto r = mesclador::comparar(leitura->registros, app_.estado.dispositivos);
    if (inteiro(r.resumo, "divergencias").value_or(0) == 0) {
      caixas.informar(this, "Tudo igual",
                   q(std::to_string(leitura->registros.size()) + " equipamento(s) lido(s) do arquivo.\n\n" +
                     mesclador::texto_resumo(r.resumo)));
      return;
    }
    auto* janela = new JanelaMesclagem(app_, std::move(r.linhas), r.resumo, window());
    janela->show();
  };
  TrabalhoFundo::iniciar(
      app_, this, "Lendo " + arquivo + "…",
      [caminho, leitura](Progresso& p) {
        p.passo("Lendo " + utf8_caminho(caminho.filename()) + "…");
        *leitura = importer::ler_csv_completo(caminho);
      },
      std::move(concluir), [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao ler o arquivo", q(erro)); });
}

}  // namespace oskel::gui
