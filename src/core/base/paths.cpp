#include "core/base/paths.hpp"

#include <cstdio>
#include <mutex>
#include <optional>
#include <random>

#include "core/base/avisos.hpp"
#include "core/base/json_util.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::paths {

namespace fs = std::filesystem;

namespace detalhe {

namespace {

bool definida(const std::optional<std::string>& v) { return v && !v->empty(); }

// Folders recursively (merged into existing ones), files with their times and (owner-only
// or not) their rights, links as links. Written as every stored file is: nothing planted in
// the destination meanwhile is followed. Throws on the first failure.
void copiar_conteudo(const fs::path& de, const fs::path& para) {
  for (const auto& entrada : fs::directory_iterator(de)) {
    auto alvo = para / entrada.path().filename();
    auto estado = entrada.symlink_status();
    if (fs::is_symlink(estado)) {
      if (!fs::exists(fs::symlink_status(alvo))) fs::copy_symlink(entrada.path(), alvo);
    } else if (fs::is_directory(estado)) {
      if (!plataforma::criar_pastas(alvo)) throw fs::filesystem_error("", alvo, std::error_code());
      copiar_conteudo(entrada.path(), alvo);
    } else if (fs::is_regular_file(estado)) {
      auto bytes = ler_texto(entrada.path());
      const bool so_do_dono = (estado.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
      auto novo = plataforma::ArquivoNovo::criar(
          alvo, so_do_dono ? plataforma::Direitos::privado : plataforma::Direitos::comum);
      if (!bytes || !novo.aberto() || !novo.escrever(*bytes) || !novo.concluir(fs::last_write_time(entrada.path())))
        throw fs::filesystem_error("", alvo, std::error_code());
    }
  }
}

}  // namespace

bool pode_gravar(const fs::path& pasta) { return plataforma::gravar_e_apagar(pasta / ".escrita_teste.tmp"); }

bool dentro_de_programas(const fs::path& pasta, const Variavel& variavel) {
  auto p = plataforma::caminho_comparavel(pasta);
  for (const char* nome : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    auto v = variavel(nome);
    if (!definida(v)) continue;
    auto base = plataforma::caminho_comparavel(plataforma::caminho_utf8(*v));
    if (base.empty() || base.back() != fs::path::preferred_separator) base += fs::path::preferred_separator;
    if (p.size() > base.size() && p.compare(0, base.size(), base) == 0) return true;
  }
  return false;
}

void migrar_appdata_antigo(const fs::path& destino, const Variavel& variavel) {
  try {
    if (!fs::is_directory(destino) || !fs::is_empty(destino)) return;
    auto local = variavel("LOCALAPPDATA");
    if (!definida(local)) return;
    fs::path antiga = plataforma::caminho_utf8(*local) / APP_NAME;
    if (plataforma::caminho_comparavel(antiga) == plataforma::caminho_comparavel(destino)) return;
    if (!fs::is_directory(antiga)) return;
    copiar_conteudo(antiga, destino);
  } catch (const std::exception&) {
    // What was copied stays; the rest is given up.
  }
}

std::optional<fs::path> pasta_maquina(const Variavel& variavel) {
  auto maquina = variavel("PROGRAMDATA");
  if (!definida(maquina)) return std::nullopt;
  return plataforma::caminho_utf8(*maquina) / APP_NAME;
}

namespace {

// A per-user folder holds the technician's logins: for the owner only, from its creation.
bool criar_pasta_pessoal(const fs::path& pasta) {
  std::error_code ec;
  bool criada = fs::create_directories(pasta, ec);
  if (ec || !fs::is_directory(pasta, ec)) return false;
  if (criada) plataforma::restringir_pasta(pasta);
  return true;
}

// A fresh folder of this process under the system's temporary folder, when no other could
// be made; empty when even that fails.
fs::path pasta_temporaria() {
  std::error_code ec;
  auto base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device rd;
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    auto p = base / (std::string(APP_NAME) + "-" + std::to_string(plataforma::id_processo()) + "-" +
                     std::to_string(rd() % 1000000));
    // Created here and now, never one that someone else prepared.
    if (fs::create_directory(p, ec) && !ec) {
      plataforma::restringir_pasta(p);
      return p;
    }
  }
  return {};
}

}  // namespace

fs::path decidir(const fs::path& programa, const Variavel& variavel, const fs::path& pessoal) {
  std::error_code ec;
  if (fs::exists(programa / "portable.txt", ec)) return programa;
  if (!dentro_de_programas(programa, variavel) && pode_gravar(programa)) return programa;

  auto maquina = pasta_maquina(variavel);
  if (maquina) {
    fs::create_directories(*maquina, ec);
    if (pode_gravar(*maquina)) {
      migrar_appdata_antigo(*maquina, variavel);
      return *maquina;
    }
  }

  fs::path base = pessoal;
  for (const char* nome : {"LOCALAPPDATA", "APPDATA"}) {
    if (auto v = variavel(nome); definida(v)) {
      base = plataforma::caminho_utf8(*v);
      break;
    }
  }
  fs::path usuario = base / APP_NAME;
  fs::path escolhida;
  if (criar_pasta_pessoal(usuario))
    escolhida = usuario;
  else if (fs::path casa = pessoal / APP_NAME; !pessoal.empty() && criar_pasta_pessoal(casa))
    escolhida = casa;
  if (!escolhida.empty()) {
    // The agent's folder is there, but this user may not write to it: say why the window
    // and the agent will not see the same data.
    if (maquina && fs::is_directory(*maquina, ec))
      avisos::avisar_uma_vez("sem permissão para gravar na pasta de dados compartilhada com o agente (" +
                             utf8_caminho(*maquina) + "); usando " + utf8_caminho(escolhida) + "." +
                             (plataforma::EH_WINDOWS
                                  ? std::string()
                                  : " Para usar a mesma pasta do agente, entre no grupo " + std::string(GRUPO_DADOS) +
                                        " (sudo usermod -aG " + std::string(GRUPO_DADOS) +
                                        " $USER) e abra uma nova sessão."));
    return escolhida;
  }

  // Neither the per-user folder nor the home folder can be made (a HOME that this user may
  // not write to): the work of this run still needs somewhere to go.
  auto temporaria = pasta_temporaria();
  auto onde = utf8_caminho(pessoal.empty() ? usuario : pessoal / APP_NAME);
  if (temporaria.empty()) {
    avisos::avisar("não foi possível criar a pasta de dados (" + onde +
                   ") nem uma pasta temporária; nomes, histórico e projetos desta execução não serão gravados.");
    return usuario;
  }
  avisos::avisar("não foi possível criar a pasta de dados (" + onde + "); os dados desta execução ficam em " +
                 utf8_caminho(temporaria) + " e se perdem quando a pasta temporária for limpa.");
  return temporaria;
}

bool preparar_se_compartilhada(const fs::path& dados, const Variavel& variavel, const std::string& grupo,
                               const std::string& usuario) {
  auto maquina = pasta_maquina(variavel);
  if (!maquina || !plataforma::eh_admin()) return false;
  if (plataforma::caminho_comparavel(*maquina) != plataforma::caminho_comparavel(dados)) return false;
  if (plataforma::preparar_pasta_compartilhada(dados, grupo, usuario)) return true;
  if (!plataforma::EH_WINDOWS)
    avisos::avisar_uma_vez("não foi possível entregar a pasta de dados " + utf8_caminho(dados) + " ao grupo " + grupo +
                           "; a janela de um técnico sem privilégios vai usar uma pasta só dele.");
  return false;
}

namespace {

// "<nome>.json.tmp<pid>-<n>", "<nome>.pdf.tmp<pid>", "<nome>.json.restaurando<pid>",
// "<nome>.json.copiando<pid>-<n>" (n in hexadecimal): what a write that was killed midway
// leaves beside its target. The id of its process, and whether it is a complete copy still to
// be put in place.
struct Sobra {
  int processo = 0;
  bool copia = false;
  std::string alvo;
};

std::optional<Sobra> sobra(const std::string& nome) {
  for (std::string_view marca : {".tmp", ".restaurando", ".copiando"}) {
    auto pos = nome.rfind(marca);
    if (pos == std::string::npos) continue;
    auto alvo = std::string_view(nome).substr(0, pos);
    if (!alvo.ends_with(".json") && !alvo.ends_with(".pdf") && !alvo.ends_with(".txt")) continue;
    auto resto = std::string_view(nome).substr(pos + marca.size());
    auto hifen = resto.find('-');
    auto pid = resto.substr(0, hifen);
    auto sufixo = hifen == std::string_view::npos ? std::string_view() : resto.substr(hifen + 1);
    auto so_de = [](std::string_view d, std::string_view digitos) {
      return !d.empty() && d.size() <= 16 && d.find_first_not_of(digitos) == std::string_view::npos;
    };
    if (!so_de(pid, "0123456789") || pid.size() >= 10 ||
        (hifen != std::string_view::npos && !so_de(sufixo, "0123456789abcdef")))
      continue;
    return Sobra{std::stoi(std::string(pid)), marca == ".copiando", std::string(alvo)};
  }
  return std::nullopt;
}

void limpar_pasta(const fs::path& pasta, bool recursivo) {
  for (const auto& e : plataforma::listar_pasta(pasta)) {
    if (e.pasta && recursivo) limpar_pasta(e.caminho, true);
    if (!e.regular) continue;
    auto s = sobra(utf8_caminho(e.caminho.filename()));
    // A writer that still runs may be about to rename it; ours cannot have any yet.
    if (!s || (s->processo != plataforma::id_processo() && plataforma::processo_existe(s->processo))) continue;
    if (s->copia) {
      // A rewrite in place stopped halfway: the complete copy goes where it was headed.
      auto conteudo = ler_texto(e.caminho);
      if (!conteudo || !gravar_texto_atomico(pasta / caminho_utf8(s->alvo), *conteudo)) continue;
    }
    plataforma::remover(e.caminho);
  }
}

}  // namespace

void limpar_sobras(const fs::path& dados) {
  limpar_pasta(dados, false);
  limpar_pasta(dados / "projetos", true);
}

}  // namespace detalhe

namespace {

std::mutex trava;
std::optional<fs::path> programa_fixado;
std::optional<fs::path> dados_fixados;

// From now on the data folder's files are reached through one checked descriptor of it.
void fixar_segura(const fs::path& dados) {
  std::string erro;
  std::error_code ec;
  if (!fs::is_directory(dados, ec)) return;  // nothing to keep yet: paths are opened as given
  if (!plataforma::fixar_pasta_segura(dados, &erro))
    avisos::avisar_uma_vez("a pasta de dados " + utf8_caminho(dados) + " não é segura (" + erro +
                           "): os arquivos nela são abertos como estão.");
}

}  // namespace

fs::path pasta_programa() {
  std::lock_guard lock(trava);
  if (!programa_fixado) {
    auto exe = plataforma::executavel();
    std::error_code ec;
    programa_fixado = exe.empty() ? fs::current_path(ec) : exe.parent_path();
  }
  return *programa_fixado;
}

fs::path pasta_dados() {
  auto programa = pasta_programa();
  std::lock_guard lock(trava);
  if (!dados_fixados) {
    auto dados = detalhe::decidir(programa, plataforma::pasta_do_sistema, plataforma::pasta_pessoal());
    detalhe::preparar_se_compartilhada(dados, plataforma::pasta_do_sistema, std::string(GRUPO_DADOS),
                                       std::string(plataforma::USUARIO_AGENTE));
    fixar_segura(dados);
    detalhe::limpar_sobras(dados);
    dados_fixados = dados;
  }
  return *dados_fixados;
}

fs::path caminho_dados(std::initializer_list<std::string_view> partes) {
  fs::path r = pasta_dados();
  // Parts often carry names the technician typed (a project's name): a root or ".." in
  // them must not lead out of the data folder.
  for (auto p : partes) {
    for (const auto& componente : plataforma::caminho_utf8(p).relative_path()) {
      if (componente == ".." || componente == "." || componente.empty()) continue;
      r /= componente;
    }
  }
  if (r.has_parent_path()) plataforma::criar_pastas(r.parent_path());
  return r;
}

std::string onde_estou() { return plataforma::texto_utf8(pasta_dados()); }

namespace {

// Said once: without its resources the program still works, but worse, and the technician
// should know why every vendor reads "Desconhecido".
void avisar_ausente(const fs::path& programa, std::string_view relativo) {
  std::error_code ec;
  auto rel = plataforma::caminho_utf8(relativo);
  auto pasta_recursos = programa / *rel.begin();
  if (rel.has_parent_path() && !fs::is_directory(pasta_recursos, ec))
    avisos::avisar_uma_vez("a pasta de recursos do programa não foi encontrada (" + utf8_caminho(pasta_recursos) +
                           "): sem a base de fabricantes todos aparecem como \"Desconhecido\", e o PDF sai sem o "
                           "logo padrão.");
  else
    avisos::avisar_uma_vez("o arquivo de recurso " + utf8_caminho(programa / rel) + " não foi encontrado.");
}

}  // namespace

std::optional<fs::path> recurso_se_houver(std::string_view relativo) {
  auto programa = pasta_programa();
  auto ao_lado = programa / plataforma::caminho_utf8(relativo);
  std::error_code ec;
  if (fs::exists(ao_lado, ec)) return ao_lado;
  if (programa.filename() == "bin") {
    auto compartilhado = programa.parent_path() / "share" / "oskel-scanner" / plataforma::caminho_utf8(relativo);
    if (fs::exists(compartilhado, ec)) return compartilhado;
  }
  return std::nullopt;
}

fs::path recurso(std::string_view relativo) {
  if (auto achado = recurso_se_houver(relativo)) return *achado;
  auto programa = pasta_programa();
  avisar_ausente(programa, relativo);
  return programa / plataforma::caminho_utf8(relativo);
}

bool conferir_recursos() {
  std::error_code ec;
  return fs::exists(recurso("data/oui.dat.gz"), ec);
}

void fixar_pasta_programa(const fs::path& pasta) {
  std::lock_guard lock(trava);
  programa_fixado = pasta;
}

void fixar_pasta_dados(const fs::path& pasta) {
  std::lock_guard lock(trava);
  dados_fixados = pasta;
  fixar_segura(pasta);
}

}  // namespace oskel::paths
