#include "gui/aba_arquivo.hpp"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "core/base/texto.hpp"
#include "core/conhecimento/backup.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/conhecimento/projetos.hpp"
#include "core/varredura/pos_varredura.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/aba_varredura.hpp"
#include "gui/app.hpp"
#include "gui/layout_fluxo.hpp"
#include "gui/linhas_dispositivos.hpp"
#include "gui/restaurar_base.hpp"
#include "gui/tabela.hpp"
#include "gui/tabela_dispositivos.hpp"
#include "gui/trabalho_fundo.hpp"
#include "gui/widgets.hpp"

namespace oskel::gui {

namespace {

namespace fs = std::filesystem;

constexpr int ALTURA_LINHA = 25;
constexpr const char* FILTROS_BACKUP = "Backup Oskel Scanner (*.cxbackup);;Todos (*)";

QString q(const std::string& s) { return QString::fromStdString(s); }

bool mesmo_arquivo(const std::string& nome_a, const std::string& nome_b) {
  return projetos::caminho(nome_a) == projetos::caminho(nome_b);
}

// The suggested name, or with " (2)", " (3)", … the first that no project holds: a second
// visit on the same day must not replace the first one's project.
std::string nome_livre(const std::string& sugestao) {
  if (!projetos::existe(sugestao)) return sugestao;
  for (int n = 2;; ++n) {
    auto nome = sugestao + " (" + std::to_string(n) + ")";
    if (!projetos::existe(nome)) return nome;
  }
}

}  // namespace

AbaArquivo::AbaArquivo(App& app, QWidget* pai) : QWidget(pai), app_(app) {
  auto* coluna = new QVBoxLayout(this);
  coluna->setContentsMargins(12, 10, 12, 8);
  coluna->setSpacing(6);

  auto* titulo = new QHBoxLayout();
  titulo->addWidget(rotulo("Projetos salvos", this, {}, 21, true));
  titulo->addStretch(1);
  rotulo_projeto_ = rotulo("Nenhum projeto aberto", this, "#8ab4f8", 0, true);
  rotulo_projeto_->setObjectName("projeto_aberto");
  titulo->addWidget(rotulo_projeto_);
  coluna->addLayout(titulo);
  coluna->addWidget(rotulo("Cada projeto guarda a varredura de uma rede: dispositivos, nomes, locais e conflitos.\n"
                           "Abra um projeto para consultar depois, ou comece um novo para não misturar redes.",
                           this, "#999"));

  auto* barra_botoes = new QWidget(this);
  auto* botoes = new LayoutFluxo(barra_botoes, 6, 4);
  auto* nova = botao("🆕 Nova varredura", this, 160);
  auto* salvar = botao("💾 Salvar alterações", this, 170, "#2e7d5b", "#25936a");
  auto* salvar_como = botao("🆕 Salvar como…", this, 140);
  auto* renomear = botao("✎ Renomear…", this, 120, "#444");
  auto* abrir = botao("📂 Abrir selecionado", this, 160, "#3a6ea5");
  auto* atualizar = botao("🔄 Atualizar lista", this, 140, "#444");
  auto* excluir = botao("🗑 Excluir", this, 110, "#7a2020");
  for (auto* b : {nova, salvar, salvar_como, renomear, abrir, atualizar, excluir}) botoes->addWidget(b);
  coluna->addWidget(barra_botoes);

  projetos_ = app_.nova_tabela(this, {{"nome", "Projeto", 300},
                                      {"alvo", "Rede varrida", 200},
                                      {"total", "Dispositivos", 110},
                                      {"data", "Salvo em", 160}});
  projetos_->setMinimumHeight(ALTURA_LINHA * 7);
  coluna->addWidget(projetos_, 1);

  coluna->addWidget(rotulo("Relatórios PDF deste cliente (histórico de visitas)", this, "#8ab4f8", 17, true));
  relatorios_ = new Tabela({{"arq", "Arquivo", 420}, {"data", "Gerado em", 160}, {"tam", "Tamanho", 90}}, this);
  relatorios_->setFixedHeight(ALTURA_LINHA * 5 + 4);
  coluna->addWidget(relatorios_);

  auto* barra_rel = new QWidget(this);
  auto* linha_rel = new LayoutFluxo(barra_rel, 6, 4);
  auto* base_csv = botao("⭳ Restaurar base de CSV", barra_rel, 190, "#2e7d5b");
  auto* abrir_pdf = botao("📄 Abrir PDF", barra_rel, 120);
  auto* pasta_pdfs = botao("Abrir pasta de PDFs", barra_rel, 160, "#444");
  rotulo_relatorios_ = rotulo({}, barra_rel, "#777", 13);
  for (auto* b : {base_csv, abrir_pdf, pasta_pdfs}) linha_rel->addWidget(b);
  linha_rel->addWidget(rotulo_relatorios_);
  coluna->addWidget(barra_rel);

  auto* barra = new QFrame(this);
  barra->setObjectName("barra_backup");
  barra->setStyleSheet("QFrame#barra_backup { background: #1f2e1f; border-radius: 6px; }");
  auto* lb = new LayoutFluxo(barra, 8, 4);
  lb->setContentsMargins(12, 8, 12, 8);
  lb->addWidget(rotulo("💾 BACKUP COMPLETO DO PROJETO (levar para outro PC):", barra, "#8fe0a8", 16, true));
  auto* fazer_backup = botao("⭱ Efetuar backup completo", barra, 210, "#2e7d5b", "#25936a");
  QFont negrito = fazer_backup->font();
  negrito.setBold(true);
  negrito.setPixelSize(16);
  fazer_backup->setFont(negrito);
  auto* restaurar_b = botao("⭳ Restaurar backup", barra, 170, "#3a6ea5");
  rotulo_backup_ = rotulo({}, barra, "#8fe0a8", 13);
  lb->addWidget(fazer_backup);
  lb->addWidget(restaurar_b);
  lb->addWidget(rotulo_backup_);
  coluna->addWidget(barra);

  auto* rodape = new QHBoxLayout();
  rotulo_pasta_ = rotulo({}, this, "#777", 13);
  rotulo_pasta_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long folder path never widens the window.
  rotulo_pasta_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* abrir_pasta = botao("Abrir pasta", this, 110, "#444");
  rodape->addWidget(rotulo_pasta_, 1);
  rodape->addWidget(abrir_pasta);
  coluna->addLayout(rodape);

  connect(nova, &QPushButton::clicked, this, [this] { app_.aba_varredura()->limpar_tela(); });
  connect(salvar, &QPushButton::clicked, this, &AbaArquivo::salvar_alteracoes);
  connect(salvar_como, &QPushButton::clicked, this, &AbaArquivo::salvar_projeto);
  connect(renomear, &QPushButton::clicked, this, &AbaArquivo::renomear_projeto);
  connect(abrir, &QPushButton::clicked, this, &AbaArquivo::abrir_projeto);
  connect(atualizar, &QPushButton::clicked, this, &AbaArquivo::listar_projetos);
  connect(excluir, &QPushButton::clicked, this, &AbaArquivo::excluir_projeto);
  connect(projetos_, &QAbstractItemView::doubleClicked, this, &AbaArquivo::abrir_projeto);
  connect(projetos_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &AbaArquivo::listar_relatorios);
  connect(projetos_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AbaArquivo::listar_relatorios);
  connect(relatorios_, &QAbstractItemView::doubleClicked, this, &AbaArquivo::abrir_relatorio);
  connect(base_csv, &QPushButton::clicked, this, [this] { restaurar_base_csv(app_, this); });
  connect(abrir_pdf, &QPushButton::clicked, this, &AbaArquivo::abrir_relatorio);
  connect(pasta_pdfs, &QPushButton::clicked, this, &AbaArquivo::abrir_pasta_relatorios);
  connect(fazer_backup, &QPushButton::clicked, this, &AbaArquivo::gerar_backup);
  connect(restaurar_b, &QPushButton::clicked, this, &AbaArquivo::restaurar_backup);
  connect(abrir_pasta, &QPushButton::clicked, this,
          [this] { app_.abrir(q(utf8_caminho(projetos::pasta_projetos()))); });

  listar_projetos();
  listar_relatorios();
  app_.registrar_acao(ACAO_SALVAR, [this] { salvar_alteracoes(); });
}

void AbaArquivo::atualizar_rotulo_projeto() {
  const auto& p = app_.estado.projeto_atual;
  rotulo_projeto_->setText(p ? q("Projeto aberto: " + *p) : QString("Nenhum projeto aberto"));
}

void AbaArquivo::listar_projetos() {
  try {
    projetos_cache_ = projetos::listar();
  } catch (...) {
    projetos_cache_.clear();
  }
  std::vector<LinhaTabela> linhas;
  for (std::size_t i = 0; i < projetos_cache_.size(); ++i) {
    const auto& e = projetos_cache_[i];
    LinhaTabela t;
    if (flag(e, "ilegivel")) {
      // Listed, so it does not look deleted; opening it says why it cannot be read.
      t.celulas << q(texto(e, "nome")) << "⚠ arquivo ilegível" << "—" << "";
      t.cor_texto = QColor("#ff8a8a");
    } else {
      t.celulas << q(texto(e, "nome")) << q(texto(e, "alvo")) << QString::number(inteiro(e, "total").value_or(0))
                << q(texto(e, "salvo_em"));
    }
    t.etiqueta = i % 2 == 0 ? "alt" : "";
    t.indice = i;
    linhas.push_back(std::move(t));
  }
  projetos_->definir_linhas(std::move(linhas));
  std::string pasta;
  try {
    pasta = utf8_caminho(projetos::pasta_projetos());
  } catch (...) {
  }
  rotulo_pasta_->setText(q(std::to_string(projetos_cache_.size()) + " projeto(s) em: " + pasta));
  listar_relatorios();
}

int AbaArquivo::linha_selecionada() const {
  const auto atual = projetos_->currentIndex();
  if (atual.isValid() && projetos_->selectionModel()->isRowSelected(atual.row())) return atual.row();
  const auto sel = projetos_->selectionModel()->selectedRows();
  if (!sel.isEmpty()) return sel.front().row();
  return atual.isValid() ? atual.row() : -1;
}

std::optional<std::string> AbaArquivo::projeto_dos_relatorios() const {
  const int linha = linha_selecionada();
  if (const auto* l = projetos_->modelo()->linha(linha); l && l->indice < projetos_cache_.size())
    return texto(projetos_cache_[l->indice], "nome");
  return app_.estado.projeto_atual;
}

void AbaArquivo::listar_relatorios() {
  relatorios_cache_.clear();
  const auto nome = projeto_dos_relatorios();
  if (!nome) {
    relatorios_->definir_linhas({});
    rotulo_relatorios_->setText("Selecione um projeto para ver os PDFs.");
    return;
  }
  try {
    relatorios_cache_ = projetos::listar_relatorios(*nome);
  } catch (...) {
    relatorios_cache_.clear();
  }
  std::vector<LinhaTabela> linhas;
  for (std::size_t i = 0; i < relatorios_cache_.size(); ++i) {
    const auto& r = relatorios_cache_[i];
    LinhaTabela t;
    t.celulas << q(texto(r, "arquivo")) << q(texto(r, "data"))
              << QString::number(inteiro(r, "tamanho_kb").value_or(0)) + " KB";
    t.indice = i;
    linhas.push_back(std::move(t));
  }
  relatorios_->definir_linhas(std::move(linhas));
  rotulo_relatorios_->setText(q(std::to_string(relatorios_cache_.size()) + " relatório(s) de " + *nome));
}

std::optional<Json> AbaArquivo::projeto_selecionado() {
  const int linha = linha_selecionada();
  const auto* l = projetos_->modelo()->linha(linha);
  if (!l) {
    app_.dialogos().informar(this, "Selecione", "Escolha um projeto na lista.");
    return std::nullopt;
  }
  if (l->indice >= projetos_cache_.size()) return std::nullopt;
  return projetos_cache_[l->indice];
}

void AbaArquivo::salvar_alteracoes() {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  if (est.dispositivos.empty()) {
    dlg.avisar(this, "Nada para salvar", "Faça uma varredura antes de salvar.");
    return;
  }
  const auto alvo = texto_util::aparar(app_.aba_varredura()->alvo().toStdString());
  const Json cliente = app_.cliente();
  const bool criado = !est.projeto_atual;
  if (criado) {
    est.projeto_atual = nome_livre(projetos::sugerir_nome(alvo, texto_util::aparar(texto(cliente, "nome"))));
    est.versao_projeto = projetos::Versao{};  // the file must not appear meanwhile
  }
  const auto nome = *est.projeto_atual;
  try {
    projetos::Versao* base = est.versao_projeto ? &*est.versao_projeto : nullptr;
    projetos::salvar(nome, alvo, est.dispositivos, est.conflitos, cliente, est.grupos, base);
  } catch (const std::exception& e) {
    if (criado) {
      est.projeto_atual.reset();
      est.versao_projeto.reset();
    }
    app_.projeto_mudou();
    dlg.erro(this, "Erro ao salvar", q(e.what()));
    return;
  }
  app_.projeto_mudou();
  listar_projetos();
  if (criado) {
    app_.status(q("Projeto criado e salvo: " + nome));
    dlg.informar(this, "Projeto criado",
                 q("Salvei como '" + nome +
                   "'.\n\nAs próximas alterações já salvam direto neste projeto.\nPara trocar o nome, use "
                   "'Renomear'."));
  } else {
    app_.status(q("Alterações salvas em '" + nome + "'."));
  }
}

void AbaArquivo::salvar_projeto() { salvar_sob_nome(false); }

void AbaArquivo::renomear_projeto() {
  if (!app_.estado.projeto_atual) {
    app_.dialogos().informar(this, "Nenhum projeto aberto", "Abra (ou salve) o projeto que quer renomear.");
    return;
  }
  salvar_sob_nome(true);
}

void AbaArquivo::salvar_sob_nome(bool renomeando) {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  if (est.dispositivos.empty()) {
    dlg.avisar(this, "Nada para salvar", "Faça uma varredura antes de salvar o projeto.");
    return;
  }
  const auto alvo = texto_util::aparar(app_.aba_varredura()->alvo().toStdString());
  const Json cliente = app_.cliente();
  const auto sugestao =
      est.projeto_atual ? *est.projeto_atual : projetos::sugerir_nome(alvo, texto_util::aparar(texto(cliente, "nome")));
  auto resposta = renomeando ? dlg.pedir_texto(this, "Renomear projeto", "Novo nome do projeto:", q(sugestao))
                             : dlg.pedir_texto(this, "Salvar projeto", "Nome do projeto:", q(sugestao));
  if (!resposta) return;
  const auto nome = texto_util::aparar(resposta->toStdString());
  if (nome.empty()) return;
  const auto antigo = est.projeto_atual;
  if (renomeando && (!antigo || *antigo == nome)) return;
  const bool o_aberto = antigo && mesmo_arquivo(*antigo, nome);
  if (!o_aberto && projetos::existe(nome) &&
      dlg.sim_nao(this, "Já existe", q("Já existe um projeto chamado '" + nome + "'.\nSubstituir?"), Resposta::nao) !=
          Resposta::sim)
    return;
  // The question ran an event loop: the list may have changed under it.
  if (est.dispositivos.empty()) return;
  fs::path arquivo;
  try {
    // The open project's own file keeps its guard against the agent's saves; another one
    // is replaced as the technician just confirmed.
    projetos::Versao nova{};
    projetos::Versao* base = o_aberto && est.versao_projeto ? &*est.versao_projeto : nullptr;
    if (!base) nova = projetos::versao_de(projetos::caminho(nome));
    arquivo = projetos::salvar(nome, alvo, est.dispositivos, est.conflitos, cliente, est.grupos, base ? base : &nova);
    if (!base) est.versao_projeto = nova;
    // "Salvar como" makes a copy: the original stays as it was saved.
    if (renomeando && antigo && !o_aberto) projetos::renomear(*antigo, nome);
  } catch (const std::exception& e) {
    dlg.erro(this, "Erro ao salvar", q(e.what()));
    return;
  }
  est.projeto_atual = nome;
  app_.projeto_mudou();
  listar_projetos();
  app_.status(q("Projeto salvo: " + utf8_caminho(arquivo)));
  const bool renomeado = renomeando && antigo && *antigo != nome;
  dlg.informar(this, "Salvo",
               q("Projeto '" + nome + "' " + (renomeado ? "renomeado" : "salvo") + " com " +
                 std::to_string(est.dispositivos.size()) + " dispositivo(s)." +
                 (!renomeando && antigo && !o_aberto ? "\n\nO projeto '" + *antigo + "' continua salvo como estava." : "")));
}

void AbaArquivo::abrir_projeto() {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  auto entrada = projeto_selecionado();
  if (!entrada) return;
  if (!est.dispositivos.empty() &&
      dlg.sim_nao(this, "Abrir projeto", "Isso vai substituir o que está na tela agora.\n\nContinuar?",
                  Resposta::nao) != Resposta::sim)
    return;
  abrir_arquivo_projeto(texto(*entrada, "caminho"), texto(*entrada, "nome"));
}

bool AbaArquivo::abrir_arquivo_projeto(const std::string& caminho, const std::string& nome_da_lista) {
  auto& est = app_.estado;
  projetos::Projeto p;
  projetos::Versao versao;
  try {
    p = projetos::abrir(caminho_utf8(caminho), &versao);
  } catch (const std::exception& e) {
    app_.dialogos().erro(this, "Erro ao abrir", q(e.what()));
    return false;
  }
  std::vector<Dispositivo> dispositivos;
  for (const auto& d : p["dispositivos"]) {
    Dispositivo copia = d;
    if (texto(copia, "tipo").empty()) pos_varredura::classificar(copia);
    dispositivos.push_back(std::move(copia));
  }
  est.base_comparacao = dispositivos;
  est.dispositivos = std::move(dispositivos);
  est.conflitos.clear();
  est.fora_da_faixa.clear();
  if (p.contains("conflitos") && p["conflitos"].is_array())
    for (const auto& c : p["conflitos"]) est.conflitos.push_back(c);
  est.grupos.clear();
  if (p.contains("grupos") && p["grupos"].is_array())
    for (const auto& g : p["grupos"]) est.grupos.push_back(g);
  auto nome = texto(p, "nome");
  if (nome.empty()) nome = nome_da_lista;
  est.projeto_atual = nome;
  est.versao_projeto = versao;

  auto* aba = app_.aba_varredura();
  if (auto alvo = texto(p, "alvo"); !alvo.empty()) aba->campo_alvo()->setText(q(alvo));
  if (auto* cliente = app_.aba_cliente()) cliente->definir_cliente(p.contains("cliente") ? p["cliente"] : Json());

  auto* tabela = app_.tabela_dispositivos();
  tabela->definir_tipos(linhas::tipos_do_filtro(est.dispositivos));
  tabela->menu_tipo()->setCurrentIndex(0);
  for (auto& d : est.dispositivos)
    if (!texto(d, "ip").empty() && texto(d, "rede").empty()) pos_varredura::definir_rede(d);
  tabela->menu_rede()->setCurrentIndex(0);
  tabela->atualizar_filtro_redes();
  tabela->atualizar_filtro_grupos();

  app_.projeto_mudou();
  tabela->render();
  app_.abas()->setCurrentIndex(0);
  app_.status(q("Projeto '" + nome + "' aberto — " + std::to_string(est.dispositivos.size()) + " dispositivo(s)."));
  return true;
}

void AbaArquivo::excluir_projeto() {
  auto& est = app_.estado;
  auto& dlg = app_.dialogos();
  auto entrada = projeto_selecionado();
  if (!entrada) return;
  const auto nome = texto(*entrada, "nome");
  if (dlg.sim_nao(this, "Excluir", q("Excluir o projeto '" + nome + "'?\n\nEssa ação não pode ser desfeita."),
                  Resposta::nao) != Resposta::sim)
    return;
  const auto arquivo = caminho_utf8(texto(*entrada, "caminho"));
  if (!projetos::excluir(arquivo)) {
    dlg.erro(this, "Erro", "Não consegui excluir o arquivo.");
    return;
  }
  if (est.projeto_atual && projetos::caminho(*est.projeto_atual) == arquivo) {
    est.projeto_atual.reset();
    est.versao_projeto.reset();
  }
  app_.projeto_mudou();
  listar_projetos();
  app_.status("Projeto excluído.");
}

void AbaArquivo::abrir_relatorio() {
  const LinhaTabela* l = relatorios_->linha_atual();
  if (!l || l->indice >= relatorios_cache_.size()) {
    app_.dialogos().informar(this, "Nenhum relatório", "Selecione um relatório da lista.");
    return;
  }
  const auto caminho = q(texto(relatorios_cache_[l->indice], "caminho"));
  if (!QFileInfo::exists(caminho)) {
    app_.dialogos().erro(this, "Erro ao abrir", "Arquivo não encontrado: " + caminho);
    return;
  }
  app_.abrir(caminho);
}

void AbaArquivo::abrir_pasta_relatorios() {
  const auto nome = projeto_dos_relatorios();
  if (!nome) {
    app_.dialogos().informar(this, "Nenhum projeto", "Selecione um projeto primeiro.");
    return;
  }
  app_.abrir(q(utf8_caminho(projetos::pasta_relatorios(*nome))));
}

void AbaArquivo::gerar_backup() {
  auto& dlg = app_.dialogos();
  const auto escolhido = dlg.salvar_arquivo(this, "Salvar backup completo", FILTROS_BACKUP,
                                            q(backup::nome_sugerido()), qtexto(backup::EXTENSAO));
  if (escolhido.isEmpty()) return;
  const auto destino = caminho_utf8(escolhido.toStdString());
  auto resumo = std::make_shared<Json>();
  auto concluir = [this, resumo] {
    const auto n = inteiro(*resumo, "projetos").value_or(0);
    const auto caminho = texto(*resumo, "caminho");
    rotulo_backup_->setText(q("Backup gerado · " + std::to_string(n) + " projeto(s)"));
    app_.status(q("Backup salvo: " + caminho));
    const auto r = app_.dialogos().sim_nao(
        this, "Backup gerado",
        q("Backup salvo com sucesso!\n\nProjetos: " + std::to_string(n) + "\nData: " + texto(*resumo, "data") +
          "\n\nCopie este arquivo para o outro PC e use \"Restaurar backup\" lá.\n\nAbrir a pasta do arquivo agora?"));
    if (r == Resposta::sim) app_.abrir(q(utf8_caminho(caminho_utf8(caminho).parent_path())));
  };
  TrabalhoFundo::iniciar(
      app_, this, "Gerando o backup completo…",
      [destino, resumo](Progresso& p) {
        p.passo("Compactando projetos, relatórios e dados…");
        *resumo = backup::exportar(destino);
      },
      std::move(concluir), [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao gerar backup", q(erro)); });
}

void AbaArquivo::restaurar_backup() {
  const auto arquivo = app_.dialogos().abrir_arquivo(this, "Escolher backup para restaurar", FILTROS_BACKUP);
  if (arquivo.isEmpty()) return;
  const auto origem = caminho_utf8(arquivo.toStdString());
  auto manifesto = std::make_shared<Json>();
  TrabalhoFundo::iniciar(
      app_, this, "Lendo o backup…",
      [origem, manifesto](Progresso& p) {
        p.passo("Lendo o conteúdo do backup…");
        *manifesto = backup::ler_manifesto(origem);
      },
      [this, arquivo, manifesto] { restaurar(arquivo, *manifesto); },
      [this](const std::string& erro) { app_.dialogos().erro(this, "Backup inválido", q(erro)); });
}

void AbaArquivo::restaurar(const QString& arquivo, const Json& manifesto) {
  auto data = texto(manifesto, "data");
  if (data.empty()) data = "desconhecida";
  const auto n = inteiro(manifesto, "projetos").value_or(0);
  const auto r = app_.dialogos().sim_nao(
      this, "Restaurar backup",
      q("Este backup contém:\n\n• " + std::to_string(n) +
        " projeto(s)\n• Dados da empresa, dispositivos e histórico\n• Feito em: " + data +
        "\n\nOs dados atuais com o MESMO nome serão substituídos pelos do backup.\n\nDeseja continuar?"),
      Resposta::nao);
  if (r != Resposta::sim) return;
  const auto origem = caminho_utf8(arquivo.toStdString());
  auto resultado = std::make_shared<Json>();
  auto concluir = [this, resultado] {
    // The stores read the restored files on their next use.
    devices_db::descartar();
    historico::descartar();
    listar_projetos();
    try {
      if (auto* cliente = app_.aba_cliente()) cliente->carregar_dados_empresa();
    } catch (...) {
    }
    const auto total = inteiro(*resultado, "total").value_or(0);
    rotulo_backup_->setText(q("Restaurado · " + std::to_string(total) + " arquivo(s)"));
    app_.status(q("Backup restaurado: " + std::to_string(total) + " arquivo(s)."));
    app_.dialogos().informar(this, "Backup restaurado",
                             q("Pronto! " + std::to_string(total) +
                               " arquivo(s) restaurado(s).\n\nSeus projetos e dados já estão disponíveis nas abas."));
  };
  TrabalhoFundo::iniciar(
      app_, this, "Restaurando o backup…",
      [origem, resultado](Progresso& p) {
        p.passo("Restaurando projetos, relatórios e dados…");
        *resultado = backup::importar(origem, true);
      },
      std::move(concluir), [this](const std::string& erro) { app_.dialogos().erro(this, "Erro ao restaurar", q(erro)); });
}

}  // namespace oskel::gui
