// The project archive tab: saving (directly and under a name), opening, renaming, deleting,
// the archived reports, and the full backup with its restore into another data folder.
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <fstream>

#include "core/base/tempo.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/aba_arquivo.hpp"
#include "gui/aba_cliente.hpp"
#include "gui/tabela.hpp"
#include "janela_teste.hpp"

namespace oskel::teste {
namespace {

namespace fs = std::filesystem;

// Builds the date part of a default project name. The first ten characters of the date text are
// the day, and its slashes become dashes because a project name is also a file name: "03/01/2025
// 10:00" gives "03-01-2025".
std::string hoje() {
  auto d = tempo::data_hora(tempo::agora()).substr(0, 10);
  std::replace(d.begin(), d.end(), '/', '-');
  return d;
}

// The helpers read the labels and rows of the tab itself, so the tests compare what the user sees;
// app->estado and the files on disk are checked separately.
class AbaArquivoTeste : public JanelaTeste {
 protected:
  // Looked up through app at each call and not stored, so after reabrir() it yields the tab of the
  // current app.
  gui::AbaArquivo& arq() { return *app->aba_arquivo(); }
  std::string rotulo() { return arq().rotulo_projeto()->text().toStdString(); }
  // Takes the first cell of each row in the model's own order, so the result serves for checking
  // both which projects are listed and how they are sorted.
  std::vector<std::string> nomes_listados() {
    std::vector<std::string> r;
    for (const auto& l : arq().tabela_projetos()->modelo()->linhas()) r.push_back(l.celulas[0].toStdString());
    return r;
  }
  // Focuses the project row with that name.
  void escolher(const std::string& nome) {
    const auto& ls = arq().tabela_projetos()->modelo()->linhas();
    for (std::size_t i = 0; i < ls.size(); ++i)
      if (ls[i].celulas[0].toStdString() == nome) {
        // The index is the row's place in the model as it stands now, so sort or refresh the table
        // before calling this, not after.
        arq().tabela_projetos()->focar_linha(static_cast<int>(i));
        return;
      }
    // ADD_FAILURE records the failure without ending the test; the lines after the call still run,
    // with whatever row was focused before.
    ADD_FAILURE() << "sem projeto " << nome;
  }
  // Writes through projetos and not through the tab, so no box is recorded and
  // estado.projeto_atual is left alone. The tab knows nothing of the new file, hence the refresh
  // that follows. The empty braces are the conflict list.
  void salvar(const std::string& nome, std::vector<Dispositivo> ds, Json cliente = Json::object()) {
    projetos::salvar(nome, "10.0.0.0/24", ds, {}, cliente);
    arq().listar_projetos();
  }
};

TEST_F(AbaArquivoTeste, SalvarDiretoCriaOProjetoEDepoisSoSalva) {
  // With no devices on screen the save ends at a box, before any project is created or opened.
  arq().salvar_alteracoes();
  EXPECT_EQ(dialogos->caixas.back().titulo, "Nada para salvar");
  EXPECT_EQ(rotulo(), "Nenhum projeto aberto");

  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  aba().campo_alvo()->setText("192.168.1.0/24");
  // Goes through the command's label instead of calling the method, so this also checks that the
  // label leads to the save.
  app->executar_acao("💾 Salvar alterações");
  const auto nome = "192.168.1.0-24 - " + hoje();
  ASSERT_EQ(app->estado.projeto_atual.value_or(""), nome);
  EXPECT_EQ(rotulo(), "Projeto aberto: " + nome);
  EXPECT_EQ(nomes_listados(), std::vector<std::string>{nome});
  EXPECT_EQ(app->texto_status().toStdString(), "Projeto criado e salvo: " + nome);
  // Fatal on purpose: the next check reads element 0, which must exist.
  ASSERT_EQ(dialogos->com_titulo("Projeto criado").size(), 1u);
  EXPECT_EQ(dialogos->com_titulo("Projeto criado")[0].texto,
            "Salvei como '" + nome +
                "'.\n\nAs próximas alterações já salvam direto neste projeto.\nPara trocar o nome, use "
                "'Renomear'.");
  EXPECT_EQ(arq().rotulo_pasta()->text().toStdString(),
            "1 projeto(s) em: " + (tmp.caminho() / "projetos").string());

  // Put straight into the state: the second save has to take its devices from there and write them
  // to the project already open.
  app->estado.dispositivos.push_back(disp("192.168.1.11", "AABBCCDDEE02"));
  arq().salvar_alteracoes();
  // Still one box in the record. The explanation belongs to the first save; later ones report in
  // the status line alone.
  EXPECT_EQ(dialogos->com_titulo("Projeto criado").size(), 1u);
  EXPECT_EQ(app->texto_status().toStdString(), "Alterações salvas em '" + nome + "'.");
  // Read back from disk, since the status text alone would not prove that the second device was
  // written.
  EXPECT_EQ(projetos::abrir(projetos::caminho(nome))["dispositivos"].size(), 2u);

  // "Limpar tela" closes the project; a second visit the same day gets a name of its own.
  dialogos->respostas = {gui::Resposta::sim};
  // Clearing the screen asks first; the answer scripted above lets it go through.
  aba().limpar_tela();
  EXPECT_EQ(rotulo(), "Nenhum projeto aberto");
  na_tela({disp("192.168.1.20", "AABBCCDDEE03")});
  aba().campo_alvo()->setText("192.168.1.0/24");
  arq().salvar_alteracoes();
  // The target and the day are the same, so the default name is already taken and the new project
  // gets " (2)" instead of writing over the first.
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), nome + " (2)");
  // The first project's file still has its two devices; the new screen had one, so an overwrite
  // would show here.
  EXPECT_EQ(projetos::abrir(projetos::caminho(nome))["dispositivos"].size(), 2u);
}

TEST_F(AbaArquivoTeste, SalvarDiretoQueFalhaNaoDeixaProjetoAberto) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  app->aba_cliente()->campo("nome")->setText("Loja");
  // The projects folder is a plain file: nothing can be written there, not even by root.
  fs::remove_all(tmp.caminho() / "projetos");
  // The temporary stream closes at the end of this statement, so the plain file is in place before
  // the save tries to use it as a folder.
  std::ofstream(tmp.caminho() / "projetos") << "x";
  arq().salvar_alteracoes();
  ASSERT_EQ(dialogos->com_titulo("Erro ao salvar").size(), 1u);
  // An open project must have a file behind it. The name may be set only after the write succeeds,
  // and the devices stay on screen so that nothing is lost.
  EXPECT_FALSE(app->estado.projeto_atual);
  EXPECT_EQ(rotulo(), "Nenhum projeto aberto");
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);
}

// "Salvar como…" saves a copy (the original stays); renaming is its own command, which takes
// the project's reports along. Both ask before replacing another project, "Não" by default.
TEST_F(AbaArquivoTeste, SalvarComoFazCopiaERenomearLevaOsRelatorios) {
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // C exists on disk but is not the open project; it serves as the name to collide with further
  // down.
  salvar("C", {disp("10.0.0.9")});
  // What the name prompt will return. The blanks around it have to be trimmed, as the project is
  // expected to be called "A".
  dialogos->textos = {QString("  A  ")};
  arq().salvar_projeto();
  // The record joins the prompt's label and its suggested name with a bar. This test sets no
  // target, and the suggestion starts with "rede".
  EXPECT_EQ(dialogos->com_titulo("Salvar projeto")[0].texto, "Nome do projeto:|rede - " + hoje());
  ASSERT_EQ(app->estado.projeto_atual.value_or(""), "A");
  EXPECT_EQ(dialogos->com_titulo("Salvo").back().texto, "Projeto 'A' salvo com 1 dispositivo(s).");
  const auto pdf = tmp.caminho() / "a.pdf";
  // 300 bytes is well under a kilobyte, so the size column has to show "1 KB" and not round down
  // to 0.
  std::ofstream(pdf) << std::string(300, 'x');
  ASSERT_FALSE(projetos::arquivar_relatorio("A", pdf).empty());
  // The report was archived without going through the tab, so its list must be refreshed by hand.
  arq().listar_relatorios();
  ASSERT_EQ(arq().tabela_relatorios()->modelo()->linhas().size(), 1u);
  EXPECT_EQ(arq().tabela_relatorios()->modelo()->linhas()[0].celulas[2].toStdString(), "1 KB");
  EXPECT_EQ(arq().rotulo_relatorios()->text().toStdString(), "1 relatório(s) de A");

  // To another project's name: asked first, "Não" the default; "no" changes nothing.
  dialogos->textos = {QString("C")};
  // No answer is scripted for the question, so the box gives back its default, "Não", and A stays
  // the open project.
  arq().salvar_projeto();
  EXPECT_EQ(dialogos->com_titulo("Já existe").back().texto, "Já existe um projeto chamado 'C'.\nSubstituir?");
  EXPECT_EQ(dialogos->com_titulo("Já existe").back().padrao, gui::Resposta::nao);
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), "A");
  EXPECT_TRUE(projetos::existe("A"));

  // A copy: B is open now, A is still there as it was.
  dialogos->textos = {QString("B")};
  arq().salvar_projeto();
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), "B");
  EXPECT_TRUE(projetos::existe("A"));
  EXPECT_TRUE(projetos::existe("B"));
  EXPECT_EQ(dialogos->com_titulo("Salvo").back().texto,
            "Projeto 'B' salvo com 1 dispositivo(s).\n\nO projeto 'A' continua salvo como estava.");
  EXPECT_EQ(app->texto_status().toStdString(), "Projeto salvo: " + projetos::caminho("B").string());

  // Renaming B to D: B's file goes, its reports go with it.
  ASSERT_FALSE(projetos::arquivar_relatorio("B", pdf).empty());
  dialogos->textos = {QString("D")};
  arq().renomear_projeto();
  EXPECT_EQ(dialogos->com_titulo("Renomear projeto").back().texto, "Novo nome do projeto:|B");
  // The open project follows the rename; otherwise the next direct save would write under the old
  // name.
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), "D");
  EXPECT_FALSE(projetos::existe("B"));
  EXPECT_TRUE(projetos::existe("D"));
  EXPECT_EQ(projetos::listar_relatorios("D").size(), 1u);
  // A has a report from the same PDF, and it must stay: renaming moves what belongs to the old
  // name B and touches no other project.
  EXPECT_EQ(projetos::listar_relatorios("A").size(), 1u);
  EXPECT_EQ(rotulo(), "Projeto aberto: D");
  EXPECT_EQ(dialogos->com_titulo("Salvo").back().texto, "Projeto 'D' renomeado com 1 dispositivo(s).");

  // Saving under its own name again asks nothing.
  const auto perguntas = dialogos->com_titulo("Já existe").size();
  dialogos->textos = {QString("D")};
  arq().salvar_projeto();
  EXPECT_EQ(dialogos->com_titulo("Já existe").size(), perguntas);
  EXPECT_EQ(dialogos->com_titulo("Salvo").back().texto, "Projeto 'D' salvo com 1 dispositivo(s).");
}

// A project file that cannot be read is listed, marked; opening it says why.
TEST_F(AbaArquivoTeste, ProjetoIlegivelApareceMarcado) {
  salvar("Loja", {disp("10.0.0.5")});
  // An ofstream does not create folders. This works because salvar() has just written "Loja" into
  // the same one.
  std::ofstream(tmp.caminho() / "projetos" / "Obra antiga.json") << "{ isto não é json";
  arq().listar_projetos();
  ASSERT_EQ(nomes_listados().size(), 2u);
  // The content cannot be parsed, so the name listed can come from nowhere but the file name
  // without its extension.
  escolher("Obra antiga");
  const auto* l = arq().tabela_projetos()->linha_atual();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->celulas[1].toStdString(), "⚠ arquivo ilegível");
  // Nothing is on screen and no answer is scripted. The read error still appears, so the question
  // about replacing the screen, whose default is "Não", did not stand in the way.
  arq().abrir_projeto();
  ASSERT_EQ(dialogos->com_titulo("Erro ao abrir").size(), 1u);
  EXPECT_TRUE(app->estado.dispositivos.empty());
}

TEST_F(AbaArquivoTeste, AbrirSubstituiATelaEOClienteMasNaoAEmpresa) {
  // Has neither "tipo" nor "rede", as opening is expected to fill in both: the type by classifying
  // the device, the network from the project.
  Dispositivo sem_tipo = {{"ip", "10.0.0.7"}, {"mac", "AABBCCDDEE07"}, {"portas", Json::array({554, 80})}};
  // After the devices come the conflicts, the client data and the groups, one entry for each list,
  // so that every part can be told apart once loaded.
  projetos::salvar("Loja", "10.0.0.0/24", {disp("10.0.0.5", "AABBCCDDEE05", {{"grupo", "g1"}}), sem_tipo},
                   {{{"ip", "10.0.0.5"}, {"tipo", "IP duplicado"}}}, {{"nome", "Loja Centro"}, {"obs", "portão"}},
                   {{{"id", "g1"}, {"nome", "NVR"}, {"gravador", ""}}});
  arq().listar_projetos();
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // Two fields with opposite fates: the project has no "endereco", so this text must vanish, while
  // "empresa" belongs to the user's own company and must survive.
  app->aba_cliente()->campo("endereco")->setText("Rua antiga");
  app->aba_cliente()->campo("empresa")->setText("Minha empresa");
  // Leaves the first tab, so the later check for index 0 proves that opening a project switches
  // back to it.
  app->abas()->setCurrentIndex(4);

  escolher("Loja");
  arq().abrir_projeto();  // "Não" to replacing the screen
  EXPECT_EQ(dialogos->com_titulo("Abrir projeto")[0].texto,
            "Isso vai substituir o que está na tela agora.\n\nContinuar?");
  EXPECT_EQ(dialogos->com_titulo("Abrir projeto")[0].padrao, gui::Resposta::nao);
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);

  dialogos->respostas = {gui::Resposta::sim};
  arq().abrir_projeto();
  const auto& est = app->estado;
  ASSERT_EQ(est.dispositivos.size(), 2u);
  // The devices just opened also become the base for comparison, so a later scan can be held
  // against the project.
  EXPECT_EQ(est.base_comparacao.size(), 2u);
  EXPECT_FALSE(texto(est.dispositivos[1], "tipo").empty()) << "classificado ao abrir";
  EXPECT_EQ(texto(est.dispositivos[1], "rede"), "10.0.0.0/24");
  EXPECT_EQ(est.conflitos.size(), 1u);
  EXPECT_EQ(est.grupos.size(), 1u);
  EXPECT_EQ(est.projeto_atual.value_or(""), "Loja");
  EXPECT_EQ(aba().alvo().toStdString(), "10.0.0.0/24");
  EXPECT_FALSE(aba().previa()->text().isEmpty());
  auto* cli = app->aba_cliente();
  EXPECT_EQ(cli->campo("nome")->text().toStdString(), "Loja Centro");
  EXPECT_EQ(cli->campo("obs")->text().toStdString(), "portão");
  // A key absent from the project must blank its field. Otherwise the previous client's address
  // would stay and be saved into this project.
  EXPECT_TRUE(cli->campo("endereco")->text().isEmpty());
  EXPECT_EQ(cli->campo("empresa")->text().toStdString(), "Minha empresa");
  EXPECT_EQ(rotulo(), "Projeto aberto: Loja");
  EXPECT_EQ(app->abas()->currentIndex(), 0);
  EXPECT_EQ(coluna(0), (std::vector<std::string>{"10.0.0.5", "10.0.0.7"}));
  EXPECT_EQ(app->texto_status().toStdString(), "Projeto 'Loja' aberto — 2 dispositivo(s).");

  // A later save keeps the opened project's groups and client.
  arq().salvar_alteracoes();
  auto p = projetos::abrir(projetos::caminho("Loja"));
  EXPECT_EQ(p["grupos"].size(), 1u);
  EXPECT_EQ(texto(p["cliente"], "nome"), "Loja Centro");
}

TEST_F(AbaArquivoTeste, OrdenarPorDataEAbrirALinhaCerta) {
  // The dates run against both the saving order and the alphabet. By date the order is Norte,
  // Leste, Sul; by name it would be Leste, Norte, Sul.
  for (const auto& [nome, data] : std::vector<std::pair<std::string, std::string>>{
           {"Sul", "03/01/2025 10:00"}, {"Norte", "01/01/2025 10:00"}, {"Leste", "02/01/2025 10:00"}}) {
    salvar(nome, {disp("10.0.0.1")});
    // Saving stamps the current time, which would be about the same for all three, so the file is
    // rewritten with a fixed date before the list is read.
    auto j = *ler_json(projetos::caminho(nome));
    j["salvo_em"] = data;
    gravar_json(projetos::caminho(nome), j);
  }
  arq().listar_projetos();
  app->ordenar(arq().tabela_projetos(), 3);
  EXPECT_EQ(nomes_listados(), (std::vector<std::string>{"Norte", "Leste", "Sul"}));
  // Row 1 is Leste by date but would be Norte by name, so opening it shows that the row leads to
  // the project displayed there, not to an earlier order.
  arq().tabela_projetos()->focar_linha(1);
  arq().abrir_projeto();
  EXPECT_EQ(app->estado.projeto_atual.value_or(""), "Leste");
}

TEST_F(AbaArquivoTeste, ExcluirOAbertoGuardaATela) {
  salvar("Loja", {disp("10.0.0.1")});
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  // Marks the project as open without loading it, so the screen keeps a device that is not in the
  // file. A direct write to the state needs projeto_mudou() for the tab to follow.
  app->estado.projeto_atual = "Loja";
  app->projeto_mudou();
  arq().excluir_projeto();  // nothing selected
  EXPECT_EQ(dialogos->caixas.back().titulo, "Selecione");
  EXPECT_EQ(dialogos->caixas.back().texto, "Escolha um projeto na lista.");
  escolher("Loja");
  dialogos->respostas = {gui::Resposta::sim};
  arq().excluir_projeto();
  EXPECT_EQ(dialogos->com_titulo("Excluir")[0].texto, "Excluir o projeto 'Loja'?\n\nEssa ação não pode ser desfeita.");
  EXPECT_EQ(dialogos->com_titulo("Excluir")[0].padrao, gui::Resposta::nao);
  EXPECT_FALSE(projetos::existe("Loja"));
  // Deleting the open project closes it, but the devices on screen stay and can still be saved as
  // a new project.
  EXPECT_FALSE(app->estado.projeto_atual);
  EXPECT_EQ(rotulo(), "Nenhum projeto aberto");
  EXPECT_EQ(app->estado.dispositivos.size(), 1u);
  EXPECT_TRUE(nomes_listados().empty());
  EXPECT_EQ(app->texto_status().toStdString(), "Projeto excluído.");
}

TEST_F(AbaArquivoTeste, RelatoriosDoSelecionadoOuDoAbertoSemPerguntar) {
  // Filling the report panel with nothing selected must give a hint in the label and no box, since
  // the user has not asked for anything yet.
  EXPECT_EQ(arq().rotulo_relatorios()->text().toStdString(), "Selecione um projeto para ver os PDFs.");
  EXPECT_TRUE(dialogos->caixas.empty());
  arq().abrir_pasta_relatorios();
  arq().abrir_relatorio();
  // The boxes are recorded in call order: index 0 is from the folder command, index 1 from opening
  // a report.
  ASSERT_EQ(dialogos->caixas.size(), 2u);
  EXPECT_EQ(dialogos->caixas[0].texto, "Selecione um projeto primeiro.");
  EXPECT_EQ(dialogos->caixas[1].titulo, "Nenhum relatório");

  salvar("Loja", {disp("10.0.0.1")});
  // No row is selected after the refresh, so the reports below can come only through the open
  // project.
  app->estado.projeto_atual = "Loja";
  const auto pdf = tmp.caminho() / "loja.pdf";
  std::ofstream(pdf) << "%PDF";
  projetos::arquivar_relatorio("Loja", pdf);
  arq().listar_relatorios();
  EXPECT_EQ(arq().rotulo_relatorios()->text().toStdString(), "1 relatório(s) de Loja");
  arq().abrir_pasta_relatorios();  // the open project's folder, without a box
  EXPECT_EQ(dialogos->caixas.size(), 2u);
}

TEST_F(AbaArquivoTeste, ProjetoIlegivelMostraOErroEGuardaATela) {
  // Made by hand because no project has been saved in this test, and the stream below would not
  // create it.
  fs::create_directories(tmp.caminho() / "projetos");
  // Valid JSON of the wrong shape: "dispositivos" is a number, not a list. It gets past the
  // parser, so the refusal has to come from checking the content.
  std::ofstream(tmp.caminho() / "projetos" / "Ruim.json") << R"({"nome": "Ruim", "dispositivos": 5})";
  arq().listar_projetos();
  na_tela({disp("192.168.1.10", "AABBCCDDEE01")});
  escolher("Ruim");
  dialogos->respostas = {gui::Resposta::sim};
  arq().abrir_projeto();
  ASSERT_EQ(dialogos->com_titulo("Erro ao abrir").size(), 1u);
  EXPECT_NE(dialogos->com_titulo("Erro ao abrir")[0].texto.find("não é um projeto válido"), std::string::npos);
  // The screen is intact although the replacement was confirmed: the file must be read and checked
  // in full before the state is touched.
  EXPECT_EQ(coluna(0), std::vector<std::string>{"192.168.1.10"});
  EXPECT_FALSE(app->estado.projeto_atual);
}

// ---- the full backup -------------------------------------------------------------------

TEST_F(AbaArquivoTeste, BackupRestauradoNumaPastaVaziaTrazTudoDeVolta) {
  salvar("Loja", {disp("10.0.0.1", "AABBCCDDEE01")});
  const auto pdf = tmp.caminho() / "visita.pdf";
  std::ofstream(pdf) << "%PDF-1.4 relatório";
  projetos::arquivar_relatorio("Loja", pdf);
  devices_db::Campos c;
  c.apelido = "Câmera do caixa";
  ASSERT_TRUE(devices_db::definir("AABBCCDDEE01", c));
  std::vector<Dispositivo> vistos = {disp("10.0.0.1", "AABBCCDDEE01")};
  historico::registrar("10.0.0.0/24", vistos);
  app->aba_cliente()->campo("empresa")->setText("Segurança Tec");
  // Writes the company data to disk, where the backup is to find it; text that is merely typed in
  // the field would not be there.
  app->aba_cliente()->salvar_dados_empresa();

  // A folder apart from the data folder, so the backup is still at hand after the switch to the
  // second computer and does not lie among the files it copies.
  PastaTemporaria fora;
  // Given without an extension; the file is then expected as "copia.cxbackup".
  const auto destino = fora.caminho() / "copia";
  dialogos->destinos = {QString::fromStdString(destino.string())};
  arq().gerar_backup();
  // The backup is written in the background, so the file and the labels may be checked only after
  // this wait.
  esperar_trabalhos();
  const auto arquivo = fora.caminho() / "copia.cxbackup";
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(dialogos->com_titulo("Salvar backup completo")[0].texto, "CorvexaPro_backup_" +
                                                                         tempo::data_arquivo(tempo::agora()) + ".cxbackup");
  EXPECT_EQ(arq().rotulo_backup()->text().toStdString(), "Backup gerado · 1 projeto(s)");
  const auto gerado = dialogos->com_titulo("Backup gerado");
  ASSERT_EQ(gerado.size(), 1u);
  // A match at position 0 means "starts with"; the date that follows changes from run to run and
  // is left out.
  EXPECT_EQ(gerado[0].texto.rfind("Backup salvo com sucesso!\n\nProjetos: 1\nData: ", 0), 0u);
  EXPECT_NE(gerado[0].texto.find("Copie este arquivo para o outro PC e use \"Restaurar backup\" lá.\n\nAbrir a pasta "
                                 "do arquivo agora?"),
            std::string::npos);

  // Another computer: an empty data folder.
  PastaTemporaria outro;
  // The device and history stores are pointed at the new folder separately from the general data
  // path. All three come before reabrir(), so that the new window loads from the empty folder.
  paths::fixar_pasta_dados(outro.caminho());
  devices_db::detalhe::usar_arquivo(outro.caminho() / "dispositivos.json");
  historico::detalhe::usar_arquivo(outro.caminho() / "historico.json");
  reabrir();
  EXPECT_TRUE(nomes_listados().empty());
  // The file for the open dialog and the answer to the confirmation are scripted apart; without
  // the second the default "Não" would cancel the restore.
  dialogos->arquivos = {QString::fromStdString(arquivo.string())};
  dialogos->respostas = {gui::Resposta::sim};
  arq().restaurar_backup();
  esperar_trabalhos();
  const auto pergunta = dialogos->com_titulo("Restaurar backup");
  ASSERT_EQ(pergunta.size(), 1u);
  EXPECT_EQ(pergunta[0].padrao, gui::Resposta::nao) << "Enter não substitui os dados";
  EXPECT_NE(pergunta[0].texto.find("Este backup contém:\n\n• 1 projeto(s)\n• Dados da empresa, dispositivos e "
                                   "histórico\n• Feito em: "),
            std::string::npos);
  ASSERT_EQ(dialogos->com_titulo("Backup restaurado").size(), 1u) << dialogos->caixas.back().texto;
  EXPECT_EQ(nomes_listados(), std::vector<std::string>{"Loja"});
  EXPECT_EQ(projetos::listar_relatorios("Loja").size(), 1u);
  // Asked of the running stores without another reabrir(): after a restore they must answer with
  // the new data, not with what they held before.
  EXPECT_EQ(texto(devices_db::obter("AABBCCDDEE01"), "apelido"), "Câmera do caixa");
  EXPECT_EQ(historico::total("10.0.0.0/24"), 1u);
  EXPECT_EQ(app->aba_cliente()->campo("empresa")->text().toStdString(), "Segurança Tec");
  // The five are the project, its PDF, the device names, the history and the company data.
  EXPECT_EQ(arq().rotulo_backup()->text().toStdString(), "Restaurado · 5 arquivo(s)");
  EXPECT_EQ(dialogos->com_titulo("Backup restaurado")[0].texto,
            "Pronto! 5 arquivo(s) restaurado(s).\n\nSeus projetos e dados já estão disponíveis nas abas.");
}

TEST_F(AbaArquivoTeste, RestaurarAlgoQueNaoEBackupNaoMudaNada) {
  salvar("Loja", {disp("10.0.0.1")});
  const auto falso = tmp.caminho() / "falso.cxbackup";
  // The extension is right and the content is not, so the name alone must not be enough to be
  // accepted.
  std::ofstream(falso) << "isto não é um zip";
  dialogos->arquivos = {QString::fromStdString(falso.string())};
  arq().restaurar_backup();
  esperar_trabalhos();
  const auto erro = dialogos->com_titulo("Backup inválido");
  ASSERT_EQ(erro.size(), 1u);
  EXPECT_EQ(erro[0].texto, "O arquivo não é um backup válido do Oskel Scanner.");
  // The file is checked before the question, so the user is never asked to replace data with
  // something that cannot be read.
  EXPECT_TRUE(dialogos->com_titulo("Restaurar backup").empty());
  EXPECT_EQ(nomes_listados(), std::vector<std::string>{"Loja"});

  // A backup where none can be written.
  std::ofstream(tmp.caminho() / "arquivo") << "x";
  dialogos->destinos = {QString::fromStdString((tmp.caminho() / "arquivo" / "b.cxbackup").string())};
  arq().gerar_backup();
  esperar_trabalhos();
  EXPECT_EQ(dialogos->com_titulo("Erro ao gerar backup").size(), 1u);
  // The label speaks only of a finished backup, so after a failure it must be empty.
  EXPECT_TRUE(arq().rotulo_backup()->text().isEmpty());
}

}  // namespace
}  // namespace oskel::teste
