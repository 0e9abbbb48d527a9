#include "core/base/paths.hpp"

#include <cstdio>
#include <mutex>
#include <optional>

#include "plataforma/plataforma.hpp"

namespace oskel::paths {

namespace fs = std::filesystem;

namespace detalhe {

namespace {

bool definida(const std::optional<std::string>& v) { return v && !v->empty(); }

// Folders recursively (merged into existing ones), files with their times and
// permissions, links as links. Throws on the first failure.
void copiar_conteudo(const fs::path& de, const fs::path& para) {
  for (const auto& entrada : fs::directory_iterator(de)) {
    auto alvo = para / entrada.path().filename();
    auto estado = entrada.symlink_status();
    if (fs::is_symlink(estado)) {
      if (!fs::exists(fs::symlink_status(alvo))) fs::copy_symlink(entrada.path(), alvo);
    } else if (fs::is_directory(estado)) {
      fs::create_directories(alvo);
      copiar_conteudo(entrada.path(), alvo);
    } else if (fs::is_regular_file(estado)) {
      fs::copy_file(entrada.path(), alvo, fs::copy_options::overwrite_existing);
      fs::last_write_time(alvo, fs::last_write_time(entrada.path()));
      fs::permissions(alvo, estado.permissions(), fs::perm_options::replace);
    }
  }
}

}  // namespace

bool pode_gravar(const fs::path& pasta) {
  auto arquivo = pasta / ".escrita_teste.tmp";
  std::FILE* f = plataforma::abrir_arquivo(arquivo, "wb");
  if (!f) return false;
  bool ok = std::fwrite("ok", 1, 2, f) == 2;
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  ok = fs::remove(arquivo, ec) && ok;
  return ok;
}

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

fs::path decidir(const fs::path& programa, const Variavel& variavel, const fs::path& pessoal) {
  std::error_code ec;
  if (fs::exists(programa / "portable.txt", ec)) return programa;
  if (!dentro_de_programas(programa, variavel) && pode_gravar(programa)) return programa;

  if (auto maquina = variavel("PROGRAMDATA"); definida(maquina)) {
    fs::path m = plataforma::caminho_utf8(*maquina) / APP_NAME;
    fs::create_directories(m, ec);
    if (pode_gravar(m)) {
      migrar_appdata_antigo(m, variavel);
      return m;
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
  fs::create_directories(usuario, ec);
  if (!ec && fs::is_directory(usuario)) return usuario;
  // The last resort: a failure here reaches the caller.
  fs::path casa = pessoal / APP_NAME;
  fs::create_directories(casa);
  return casa;
}

}  // namespace detalhe

namespace {

std::mutex trava;
std::optional<fs::path> programa_fixado;
std::optional<fs::path> dados_fixados;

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
  if (!dados_fixados)
    dados_fixados = detalhe::decidir(programa, plataforma::pasta_do_sistema, plataforma::pasta_pessoal());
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
  std::error_code ec;
  if (r.has_parent_path()) fs::create_directories(r.parent_path(), ec);
  return r;
}

std::string onde_estou() { return plataforma::texto_utf8(pasta_dados()); }

fs::path recurso(std::string_view relativo) {
  auto programa = pasta_programa();
  auto ao_lado = programa / plataforma::caminho_utf8(relativo);
  std::error_code ec;
  if (fs::exists(ao_lado, ec) || programa.filename() != "bin") return ao_lado;
  auto compartilhado = programa.parent_path() / "share" / "oskel-scanner" / plataforma::caminho_utf8(relativo);
  return fs::exists(compartilhado, ec) ? compartilhado : ao_lado;
}

void fixar_pasta_programa(const fs::path& pasta) {
  std::lock_guard lock(trava);
  programa_fixado = pasta;
}

void fixar_pasta_dados(const fs::path& pasta) {
  std::lock_guard lock(trava);
  dados_fixados = pasta;
}

}  // namespace oskel::paths
