#include "gui/aba_cliente.hpp"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "core/analise/importer.hpp"
#include "core/analise/livres.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/documentacao/report.hpp"
#include "core/varredura/alvos.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/janela_livres.hpp"
#include "gui/trabalho_fundo.hpp"
#include "gui/widgets.hpp"
#include "pdf/pdf.hpp"

namespace oskel::gui {

namespace {

constexpr int LARGURA_CAMPO = 520;
constexpr int LARGURA_LOGO = 330;
constexpr int ALTURA_BOTOES = 44;
// Both forms' labels share one width, so their entries line up.
constexpr int LARGURA_ROTULO = 150;

QString q(const std::string& s) { return QString::fromStdString(s); }

struct DefCampo {
  std::string_view chave;
  const char* rotulo;
  const char* dica;
};
constexpr DefCampo FORM_EMPRESA[] = {
    {"empresa", "Empresa:", "Ex.: Segurança Tec Instalações Ltda"},
    {"cnpj", "CNPJ:", "00.000.000/0001-00"},
    {"telefone_empresa", "Telefone:", "Ex.: (11) 3456-7890"},
    {"email_empresa", "E-mail:", "Ex.: contato@suaempresa.com.br"},
};
constexpr DefCampo FORM_CLIENTE[] = {
    {"nome", "Nome do cliente:", ""},         {"endereco", "Endereço:", ""},
    {"contato", "Contato / telefone:", ""},   {"tecnico", "Técnico responsável:", ""},
    {"rede", "Rede / VLAN:", ""},             {"obs", "Observações:", ""},
};
struct DefFonte {
  const char* rotulo;
  std::string_view valor;
};
constexpr DefFonte FONTES[] = {{"Varredura", "varredura"}, {"Lista importada", "importada"}, {"Ambos", "ambos"}};

QLabel* rotulo_form(const char* texto, QWidget* pai) {
  auto* r = rotulo(texto, pai);
  r->setMinimumWidth(LARGURA_ROTULO);
  r->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return r;
}

QFrame* quadro(QWidget* pai, const QString& titulo, QFormLayout*& form) {
  auto* f = new QFrame(pai);
  f->setObjectName("cartao");
  auto* c = new QVBoxLayout(f);
  c->setContentsMargins(18, 14, 18, 14);
  c->setSpacing(8);
  c->addWidget(rotulo(titulo, f, "#8ab4f8", 18, true));
  form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(6);
  c->addLayout(form);
  return f;
}

// The scan's conflicts, or with the imported list as the source the addresses it gives to
// several MACs.
std::vector<Conflito> conflitos_da_fonte(const EstadoJanela& est) {
  if (est.fonte_pdf != "importada") return est.conflitos;
  std::vector<Conflito> r;
  for (const auto& c : importer::detectar_conflitos(est.importados).ips)
    r.push_back(Conflito{{"ip", c.ip}, {"macs", c.macs}, {"tipo", "IP duplicado"}});
  return r;
}

}  // namespace

AbaCliente::AbaCliente(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(10, 10, 10, 8);
  coluna->setSpacing(8);

  auto* area = new QScrollArea(this);
  area->setWidgetResizable(true);
  auto* conteudo = new QWidget(area);
  auto* pilha = new QVBoxLayout(conteudo);
  pilha->setContentsMargins(0, 0, 8, 0);
  pilha->setSpacing(12);

  auto novo_campo = [this](QWidget* dono, const DefCampo& d, int largura) {
    auto* e = new QLineEdit(dono);
    e->setObjectName(qtexto(d.chave));
    e->setFixedWidth(largura);
    if (*d.dica) e->setPlaceholderText(d.dica);
    campos_[std::string(d.chave)] = e;
    return e;
  };

  QFormLayout* form = nullptr;
  auto* empresa = quadro(conteudo, "Dados da sua empresa (aparecem no topo do PDF)", form);
  for (const auto& d : FORM_EMPRESA) form->addRow(rotulo_form(d.rotulo, empresa), novo_campo(empresa, d, LARGURA_CAMPO));
  auto* linha_logo = new QHBoxLayout();
  linha_logo->setSpacing(6);
  linha_logo->addWidget(novo_campo(empresa, {"logo", "", "Nenhuma logo selecionada"}, LARGURA_LOGO));
  auto* escolher = botao("Escolher...", empresa);
  auto* remover = botao("Remover", empresa, 0, "#444");
  linha_logo->addWidget(escolher);
  linha_logo->addWidget(remover);
  linha_logo->addStretch(1);
  form->addRow(rotulo_form("Logo:", empresa), linha_logo);
  form->addRow(QString(), rotulo("PNG ou JPG. Fica salva para os próximos relatórios.", empresa, "#777", 12));
  pilha->addWidget(empresa);

  auto* cliente = quadro(conteudo, "Dados do cliente / obra", form);
  for (const auto& d : FORM_CLIENTE) form->addRow(rotulo_form(d.rotulo, cliente), novo_campo(cliente, d, LARGURA_CAMPO));
  pilha->addWidget(cliente);
  pilha->addStretch(1);
  area->setWidget(conteudo);
  coluna->addWidget(area, 1);

  auto* linha_fonte = new QHBoxLayout();
  linha_fonte->addWidget(rotulo("Fonte dos dispositivos:", this));
  auto* grupo = new QButtonGroup(this);
  for (const auto& f : FONTES) {
    auto* r = new QRadioButton(f.rotulo, this);
    r->setChecked(f.valor == app_.estado.fonte_pdf);
    grupo->addButton(r);
    fontes_[std::string(f.valor)] = r;
    linha_fonte->addWidget(r);
    const std::string valor(f.valor);
    connect(r, &QRadioButton::toggled, this, [this, valor](bool marcado) {
      if (marcado) app_.estado.fonte_pdf = valor;
    });
  }
  linha_fonte->addStretch(1);
  coluna->addLayout(linha_fonte);

  auto* linha_botoes = new QHBoxLayout();
  pdf_ = botao("📄 Gerar PDF da documentação", this, 280);
  csv_ = botao("📊 Exportar CSV", this, 170, "#444");
  for (auto* b : {pdf_, csv_}) {
    b->setFixedHeight(ALTURA_BOTOES);
    linha_botoes->addWidget(b);
  }
  QFont grande = pdf_->font();
  grande.setPixelSize(19);
  grande.setBold(true);
  pdf_->setFont(grande);
  linha_botoes->addStretch(1);
  coluna->addLayout(linha_botoes);

  connect(escolher, &QPushButton::clicked, this, &AbaCliente::escolher_logo);
  connect(remover, &QPushButton::clicked, this, &AbaCliente::remover_logo);
  connect(pdf_, &QPushButton::clicked, this, &AbaCliente::gerar_pdf);
  connect(csv_, &QPushButton::clicked, this, &AbaCliente::exportar_csv);

  carregar_dados_empresa();
  app_.registrar_acao(ACAO_EXPORTAR, [this] { exportar_csv(); });
  app_.registrar_acao(ACAO_LIVRES, [this] { JanelaLivres::mostrar(app_, window()); });
}

QLineEdit* AbaCliente::campo(std::string_view chave) const {
  auto it = campos_.find(chave);
  return it == campos_.end() ? nullptr : it->second;
}

QRadioButton* AbaCliente::opcao_fonte(std::string_view valor) const {
  auto it = fontes_.find(valor);
  return it == fontes_.end() ? nullptr : it->second;
}

Json AbaCliente::dados() const {
  Json r = Json::object();
  for (auto chave : CAMPOS_EMPRESA) r[std::string(chave)] = campo(chave)->text().toStdString();
  for (auto chave : CAMPOS_CLIENTE) r[std::string(chave)] = campo(chave)->text().toStdString();
  return r;
}

void AbaCliente::preencher_rede_se_vazia(const std::string& rede) {
  if (campo("rede")->text().isEmpty()) campo("rede")->setText(q(rede));
}

void AbaCliente::definir_cliente(const Json& cliente) {
  for (auto chave : CAMPOS_CLIENTE) {
    campo(chave)->clear();
    if (auto v = texto(cliente, chave); !v.empty()) campo(chave)->setText(q(v));
  }
}

void AbaCliente::carregar_dados_empresa() {
  try {
    auto j = ler_json(paths::caminho_dados({"empresa.json"}));
    if (!j || !j->is_object()) return;
    for (auto chave : CAMPOS_ARQUIVO_EMPRESA)
      if (auto v = texto(*j, chave); !v.empty()) campo(chave)->setText(q(v));
  } catch (...) {
    // an unreadable company file changes nothing
  }
}

void AbaCliente::salvar_dados_empresa() {
  try {
    Json j = Json::object();
    for (auto chave : CAMPOS_ARQUIVO_EMPRESA)
      j[std::string(chave)] = texto_util::aparar(campo(chave)->text().toStdString());
    gravar_json(paths::caminho_dados({"empresa.json"}), j);
  } catch (...) {
    // never a message: the fields keep their text for the next write
  }
}

void AbaCliente::escolher_logo() {
  const auto arquivo = app_.dialogos().abrir_arquivo(this, "Escolha a logo da empresa",
                                                     "Imagens (*.png *.jpg *.jpeg *.gif *.bmp);;Todos (*)");
  if (arquivo.isEmpty()) return;
  campo("logo")->setText(arquivo);
  salvar_dados_empresa();
  app_.status("Logo selecionada.");
}

void AbaCliente::remover_logo() {
  campo("logo")->clear();
  salvar_dados_empresa();
  app_.status("Logo removida.");
}

std::string AbaCliente::nome_pdf(std::string_view cliente) {
  auto nome = texto_util::substituir_todos(texto_util::aparar(cliente), " ", "_");
  return "rede_" + (nome.empty() ? std::string("cliente") : nome) + ".pdf";
}

void AbaCliente::gerar_pdf() {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  auto lista = app_.fonte();
  if (lista.empty()) {
    dlg.avisar(this, "Sem dados", "Faça uma varredura ou importe uma lista primeiro.");
    return;
  }
  const Json cliente = dados();
  salvar_dados_empresa();
  const auto escolhido = dlg.salvar_arquivo(this, "Salvar PDF da documentação", "PDF (*.pdf)",
                                            q(nome_pdf(texto(cliente, "nome"))), ".pdf");
  if (escolhido.isEmpty()) return;
  const auto caminho = caminho_utf8(escolhido.toStdString());

  // Everything the worker reads is a copy taken here.
  auto conflitos = conflitos_da_fonte(est);
  const auto alvo = texto_util::aparar(app_.aba_varredura()->alvo().toStdString());
  auto varridos = alvo.empty() ? std::vector<Dispositivo>{} : est.dispositivos;
  // The units outside the range belong to the scan, not to an imported list.
  auto fora_da_faixa = est.fonte_pdf == "importada" ? std::vector<Json>{} : est.fora_da_faixa;
  std::optional<livres::FaixaDhcp> faixa;
  if (!texto_util::aparar(est.dhcp_inicio).empty())
    faixa = livres::FaixaDhcp{texto_util::aparar(est.dhcp_inicio), texto_util::aparar(est.dhcp_fim)};
  const auto projeto = est.projeto_atual;

  auto corpo = [caminho, cliente, lista = std::move(lista), conflitos = std::move(conflitos), alvo,
                varridos = std::move(varridos), faixa, projeto, fora_da_faixa = std::move(fora_da_faixa)](Progresso& p) {
    std::vector<livres::Bloco> blocos;
    if (!varridos.empty()) {
      p.passo("Calculando os endereços livres…");
      try {
        const auto historico_rede = historico::entradas(alvos::rede_para_historico(alvo));
        blocos = livres::agrupar_em_blocos(livres::calcular(alvo, varridos, historico_rede, faixa));
      } catch (...) {
        blocos.clear();  // the PDF goes without free addresses
      }
    }
    p.passo("Desenhando o PDF (" + std::to_string(lista.size()) + " equipamento(s))…");
    pdf::gerar_pdf(caminho, cliente, lista, conflitos, blocos, true, fora_da_faixa);
    if (projeto) {
      p.passo("Arquivando no projeto…");
      projetos::arquivar_relatorio(*projeto, caminho);  // a failure leaves the PDF where it is
    }
  };
  const QString texto_caminho = escolhido;
  auto concluir = [this, projeto, texto_caminho] {
    if (projeto && app_.aba_arquivo()) app_.aba_arquivo()->listar_relatorios();
    app_.status("PDF salvo: " + texto_caminho);
    if (app_.dialogos().sim_nao(this, "PDF gerado", "Salvo em:\n" + texto_caminho + "\n\nAbrir agora?") ==
        Resposta::sim)
      app_.abrir(texto_caminho);
  };
  auto falhar = [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao gerar PDF", q(erro)); };
  TrabalhoFundo::iniciar(app_, this, "Gerando o PDF da documentação…", std::move(corpo), std::move(concluir),
                         std::move(falhar));
}

void AbaCliente::exportar_csv() {
  auto& dlg = app_.dialogos();
  auto lista = app_.fonte();
  if (lista.empty()) lista = app_.estado.dispositivos;
  if (lista.empty()) {
    dlg.avisar(this, "Sem dados", "Nada para exportar.");
    return;
  }
  const auto escolhido = dlg.salvar_arquivo(this, "Exportar CSV", "CSV (*.csv)", "dispositivos_rede.csv", ".csv");
  if (escolhido.isEmpty()) return;
  const auto caminho = caminho_utf8(escolhido.toStdString());
  auto corpo = [caminho, lista = std::move(lista)](Progresso& p) {
    p.passo("Gravando " + std::to_string(lista.size()) + " equipamento(s)…");
    report::gravar_csv(caminho, lista, true);
  };
  auto concluir = [this, escolhido] {
    app_.status("CSV salvo: " + escolhido);
    if (app_.dialogos().sim_nao(this, "CSV gerado", "Salvo em:\n" + escolhido + "\n\nAbrir agora?") == Resposta::sim)
      app_.abrir(escolhido);
  };
  auto falhar = [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao exportar", q(erro)); };
  TrabalhoFundo::iniciar(app_, this, "Exportando o CSV…", std::move(corpo), std::move(concluir), std::move(falhar));
}

}  // namespace oskel::gui
