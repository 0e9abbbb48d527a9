/*
 * Stores a project as one JSON file in the data folder, reads it back, and keeps its PDF reports
 * in a folder of matching name. Paths come from the free-text project name, which nome_arquivo
 * reduces to a file name, so names that reduce alike share one file. abrir hands out a Versao, a
 * hash of the bytes it read; salvar compares it with the file as it stands and refuses to
 * overwrite a changed one. A rename is a save under the new name followed by renomear, which
 * removes the old file and moves the reports.
 */
#include "core/conhecimento/projetos.hpp"

#include <openssl/evp.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::projetos {

namespace fs = std::filesystem;

namespace {

// Applies to the name alone; ".json" is added after the cut.
constexpr std::size_t MAX_NOME = 60;

// ASCII is settled without a lookup: tab to carriage return, and 0x1C to the space. Above it the
// separator categories count, such as the no-break space, and U+0085 is named because its category
// is control.
bool eh_espaco(utf8proc_int32_t cp) {
  if ((cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20)) return true;
  if (cp < 0x80) return false;
  auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP || cp == 0x85;
}

// Combining marks are not among the categories, so "ã" is kept as one character, but stored as "a"
// plus a separate tilde it loses the tilde.
bool eh_palavra(utf8proc_int32_t cp) {
  if (cp == '_') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// The characters of a name that may stand in a file name, with runs of white space
// between words as one "_". Invalid bytes are dropped.
std::string so_caracteres_validos(std::string_view nome) {
  // Filtering comes before trimming and joining, so the spaces around a dropped character form one
  // run: " Loja / Centro " gives "Loja_Centro". The views point into `nome`, which outlives them.
  std::vector<std::pair<utf8proc_int32_t, std::string_view>> mantidos;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(nome.data());
  std::size_t i = 0;
  while (i < nome.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(nome.size() - i), &cp);
    if (n <= 0) {
      // Steps over a single byte, so decoding picks up again at the next valid character.
      ++i;
      continue;
    }
    auto bytes = nome.substr(i, static_cast<std::size_t>(n));
    i += static_cast<std::size_t>(n);
    if (eh_palavra(cp) || eh_espaco(cp) || cp == '-' || cp == '.') mantidos.emplace_back(cp, bytes);
  }
  std::size_t a = 0, b = mantidos.size();
  while (a < b && eh_espaco(mantidos[a].first)) ++a;
  while (b > a && eh_espaco(mantidos[b - 1].first)) --b;
  std::string r;
  for (std::size_t k = a; k < b; ++k) {
    if (eh_espaco(mantidos[k].first)) {
      if (k == a || !eh_espaco(mantidos[k - 1].first)) r.push_back('_');
    } else {
      r.append(mantidos[k].second);
    }
  }
  return r;
}

// Device names Windows reserves whatever the extension: "CON.json" is not a file there.
bool reservado_no_windows(std::string_view base) {
  auto m = texto_util::maiusculas(base);
  for (std::string_view r : {"CON", "PRN", "AUX", "NUL"})
    if (m == r) return true;
  // COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" pass.
  return m.size() == 4 && (m.starts_with("COM") || m.starts_with("LPT")) && m[3] >= '1' && m[3] <= '9';
}

// Cuts the 5 characters of ".json", which nome_arquivo puts on each name it returns, so the
// subtraction cannot go below zero. The reports folder thus follows the same reduction as the
// project file.
std::string radical(std::string_view nome) {
  auto arquivo = detalhe::nome_arquivo(nome);
  return arquivo.substr(0, arquivo.size() - 5);
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md.data(), &n, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  // Two digits per byte, high half first: 0xAF gives "af", and the 32 bytes of SHA-256 give 64
  // characters.
  for (unsigned int i = 0; i < n; ++i) {
    r.push_back(hex[md[i] >> 4]);
    r.push_back(hex[md[i] & 15]);
  }
  return r;
}

// The hash covers the raw bytes: a change of white space alone makes another version, while a
// rewrite with identical bytes does not.
Versao versao_do_conteudo(std::string_view bytes) { return {true, sha256_hex(bytes)}; }

// Goes through the system clock because the epoch of file_clock differs between implementations;
// the result is seconds since 1970, with a fraction.
double segundos(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

tempo::Instante instante(fs::file_time_type t) {
  return std::chrono::time_point_cast<tempo::Instante::duration>(std::chrono::file_clock::to_sys(t));
}

bool termina_sem_caixa(const fs::path& p, std::string_view extensao) {
  return texto_util::termina_com(texto_util::minusculas(utf8_caminho(p.filename())), extensao);
}

// Each item must carry a numeric `mtime`, or the get throws. Items with equal times keep the order
// of the folder listing.
void mais_recentes_primeiro(std::vector<Json>& lista) {
  std::stable_sort(lista.begin(), lista.end(),
                   [](const Json& a, const Json& b) { return a["mtime"].get<double>() > b["mtime"].get<double>(); });
}

}  // namespace

namespace detalhe {

// Checks the types that later code relies on. `dispositivos` is required, while `grupos`,
// `conflitos` and `cliente` may be missing; a wrong type in one of them rejects the whole file.
// {"dispositivos": []} passes and {"dispositivos": [1]} does not.
bool forma_de_projeto(const Json& j) {
  if (!j.is_object()) return false;
  auto dispositivos = j.find("dispositivos");
  if (dispositivos == j.end() || !dispositivos->is_array()) return false;
  for (const auto& d : *dispositivos)
    if (!d.is_object()) return false;
  for (const char* lista : {"grupos", "conflitos"}) {
    auto it = j.find(lista);
    if (it == j.end()) continue;
    if (!it->is_array()) return false;
    for (const auto& item : *it)
      if (!item.is_object()) return false;
  }
  auto cliente = j.find("cliente");
  return cliente == j.end() || cliente->is_object() || cliente->is_null();
}

std::string nome_arquivo(std::string_view nome) {
  auto base = texto_util::cortar_utf8(so_caracteres_validos(nome), MAX_NOME);
  // Only dots would make the report folder "." or "..": out of its place.
  if (base.find_first_not_of('.') == std::string::npos) base = "projeto";
  // "con" becomes "_con", which Windows does not reserve.
  if (reservado_no_windows(base)) base = texto_util::cortar_utf8("_" + base, MAX_NOME);
  return base + ".json";
}

Projeto interpretar(std::string_view bytes, std::string_view nome_arquivo) {
  auto lido = ler_json_texto(bytes);
  if (!lido || !forma_de_projeto(*lido))
    throw ErroProjeto("O arquivo " + std::string(nome_arquivo) + " não é um projeto válido.");
  Projeto p = std::move(*lido);
  // Undoes the para_arquivo that salvar applied to each device.
  for (auto& d : p["dispositivos"]) d = dispositivo::de_arquivo(d);
  // Callers can count on `grupos` being an array, but `conflitos` and `cliente` may still be
  // absent.
  if (!p.contains("grupos")) p["grupos"] = Json::array();
  return p;
}

}  // namespace detalhe

Versao versao_de(const fs::path& arquivo) {
  std::error_code ec;
  // A missing file gives the default Versao, so a project not yet saved can use that as its base.
  if (!fs::exists(arquivo, ec)) return {};
  auto bytes = ler_texto(arquivo);
  if (!bytes) return {true, ""};  // there, but unreadable: matches no version
  return versao_do_conteudo(*bytes);
}

// Creates the folder on each call, so a mere question such as existe may leave it on disk.
fs::path pasta_projetos() {
  auto pasta = paths::pasta_dados() / caminho_utf8(PASTA);
  // Projects and their reports hold logins: a folder for its owner (or the shared group).
  plataforma::criar_pastas(pasta, plataforma::Direitos::privado);
  return pasta;
}

fs::path caminho(std::string_view nome) { return pasta_projetos() / caminho_utf8(detalhe::nome_arquivo(nome)); }

// Asks about the reduced name: with "Loja_Centro" saved, "Loja Centro" exists too.
bool existe(std::string_view nome) {
  std::error_code ec;
  return fs::is_regular_file(caminho(nome), ec);
}

fs::path salvar(std::string_view nome, std::string_view alvo, const std::vector<Dispositivo>& dispositivos,
                const std::vector<Conflito>& conflitos, const Cliente& cliente, const std::vector<Grupo>& grupos,
                Versao* base) {
  Projeto p = Json::object();
  p["nome"] = std::string(nome);
  p["alvo"] = std::string(alvo);
  p["salvo_em"] = tempo::data_hora(tempo::agora());
  p["cliente"] = cliente.is_object() ? cliente : Json::object();
  p["conflitos"] = Json(conflitos);
  p["grupos"] = Json(grupos);
  auto& lista = p["dispositivos"] = Json::array();
  for (const auto& d : dispositivos) lista.push_back(dispositivo::para_arquivo(d));

  auto arquivo = caminho(nome);
  // Kept in a variable because the same bytes are written and then hashed into the new base.
  auto conteudo = json_para_texto(p) + "\n";
  // A file deleted since it was opened differs from the base as well and also stops the save. A
  // null `base` skips the comparison.
  if (base && versao_de(arquivo) != *base)
    throw ErroProjetoAlterado("O projeto \"" + std::string(nome) +
                              "\" foi alterado por outro programa (por exemplo, o agente) depois de aberto. "
                              "Abra o projeto de novo para não perder essas alterações.");
  // A project keeps the devices' logins.
  if (!gravar_texto_atomico(arquivo, conteudo, Acesso::privado))
    throw ErroProjeto("Não foi possível gravar o projeto em " + utf8_caminho(arquivo) + ".");
  // Moves the caller's base forward, or its next save would take this one for another program's
  // change. When a throw comes first, the base stays as it was.
  if (base) *base = versao_do_conteudo(conteudo);
  return arquivo;
}

Projeto abrir(const fs::path& arquivo, Versao* versao) {
  auto bytes = ler_texto(arquivo);
  if (!bytes) throw ErroProjeto("Não foi possível ler o projeto " + utf8_caminho(arquivo) + ".");
  auto p = detalhe::interpretar(*bytes, utf8_caminho(arquivo.filename()));
  // Hashes the bytes just parsed, not a second read, so the version describes exactly what the
  // caller received.
  if (versao) *versao = versao_do_conteudo(*bytes);
  return p;
}

void renomear(std::string_view nome_antigo, std::string_view nome_novo) {
  auto antigo = caminho(nome_antigo);
  auto novo = caminho(nome_novo);
  std::error_code ec;
  // "Loja 1" and "Loja_1" lead to one file, and removing it would delete the project itself.
  // symlink_status looks at a link and not at its target, so a link pointing nowhere is still
  // found.
  if (antigo == novo || !fs::exists(fs::symlink_status(antigo, ec))) return;
  // On a case-insensitive disk "Loja" and "loja" are one file: the one just saved.
  if (fs::equivalent(antigo, novo, ec)) return;
  plataforma::remover(antigo);
  // The visits' reports go with the project, unless the new name already has reports.
  const auto relatorios = pasta_projetos() / caminho_utf8(PASTA_RELATORIOS);
  const auto de = relatorios / caminho_utf8(radical(nome_antigo)), para = relatorios / caminho_utf8(radical(nome_novo));
  // An empty folder under the new name blocks the move as well, and pasta_relatorios creates one,
  // so call renomear before listing or archiving reports under the new name.
  if (de != para && fs::is_directory(fs::symlink_status(de, ec)) && !fs::exists(fs::symlink_status(para, ec)))
    fs::rename(de, para, ec);
}

std::vector<Json> listar() {
  std::vector<Json> r;
  for (const auto& item : plataforma::listar_pasta(pasta_projetos())) {
    const auto& entrada = item.caminho;
    std::error_code e2;
    if (!termina_sem_caixa(entrada, ".json") || !item.regular) continue;
    auto mtime = fs::last_write_time(entrada, e2);
    // A file that vanished after the folder was read is passed over.
    if (e2) continue;
    // Only the outer object is checked, not the full shape, so a project listed as readable may
    // still make abrir throw.
    auto p = ler_json(entrada);
    if (!p || !p->is_object()) {
      // Listed all the same, marked: a project that vanished from the list looks deleted.
      Json e = Json::object();
      e["nome"] = utf8_caminho(entrada.stem());
      e["alvo"] = "";
      e["salvo_em"] = "";
      e["total"] = 0;
      e["caminho"] = utf8_caminho(entrada);
      e["mtime"] = segundos(mtime);
      e["ilegivel"] = true;
      r.push_back(std::move(e));
      continue;
    }
    auto nome = texto(*p, "nome");
    if (!p->contains("nome") || !(*p)["nome"].is_string()) nome = utf8_caminho(entrada.stem());
    auto dispositivos = p->find("dispositivos");
    Json e = Json::object();
    e["nome"] = nome;
    e["alvo"] = texto(*p, "alvo");
    e["salvo_em"] = texto(*p, "salvo_em");
    e["total"] = (dispositivos != p->end() && dispositivos->is_array()) ? dispositivos->size() : 0;
    e["caminho"] = utf8_caminho(entrada);
    e["mtime"] = segundos(mtime);
    r.push_back(std::move(e));
  }
  mais_recentes_primeiro(r);
  return r;
}

// False both when nothing is there and when the removal fails. The project's reports folder stays
// in place.
bool excluir(const fs::path& arquivo) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(arquivo, ec)) && plataforma::remover(arquivo);
}

std::string sugerir_nome(std::string_view alvo, std::string_view cliente_nome) {
  auto base = texto_util::aparar(cliente_nome);
  // The client's name wins, then the target, then "rede". A target ending in "/24" ends in "-24"
  // here.
  if (base.empty()) base = alvo.empty() ? std::string("rede") : texto_util::substituir_todos(alvo, "/", "-");
  // The first ten characters are dd/mm/yyyy. The slashes become dashes because nome_arquivo drops
  // slashes and would run the digits together.
  auto hoje = tempo::data_hora(tempo::agora()).substr(0, 10);
  std::replace(hoje.begin(), hoje.end(), '/', '-');
  return base + " - " + hoje;
}

fs::path pasta_relatorios(std::string_view nome_projeto) {
  auto pasta = pasta_projetos() / caminho_utf8(PASTA_RELATORIOS) / caminho_utf8(radical(nome_projeto));
  plataforma::criar_pastas(pasta, plataforma::Direitos::privado);
  return pasta;
}

fs::path arquivar_relatorio(std::string_view nome_projeto, const fs::path& caminho_pdf) {
  std::error_code ec;
  // A path ending in a separator has no file name, and the destination would be the reports folder
  // itself.
  if (!caminho_pdf.has_filename()) return {};
  auto destino = pasta_relatorios(nome_projeto) / caminho_pdf.filename();
  // A report already in the archive is returned as it is, not copied onto itself.
  if (fs::exists(destino, ec) && fs::equivalent(destino, caminho_pdf, ec)) return destino;
  std::uintmax_t tamanho = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> origem(
      plataforma::abrir_para_ler(caminho_pdf, LIMITE_GRANDE, &tamanho), &std::fclose);
  if (!origem) return {};
  // Handed to concluir for the copy, because listar_relatorios takes a report's date and place in
  // the list from its file time.
  auto mtime = fs::last_write_time(caminho_pdf, ec);
  if (ec) return {};
  // Copied beside and renamed, so an archived report is never half a file.
  auto novo = plataforma::ArquivoNovo::criar(destino, plataforma::Direitos::privado);
  if (!novo.aberto()) return {};
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, origem.get())) > 0;)
    if (!novo.escrever(std::string_view(buf, n))) return {};
  // fread returns 0 both at the end and on an error, so ferror must rule out the error before
  // concluir puts the copy in place.
  if (std::ferror(origem.get()) || !novo.concluir(mtime)) return {};
  return destino;
}

std::vector<Json> listar_relatorios(std::string_view nome_projeto) {
  std::vector<Json> r;
  for (const auto& item : plataforma::listar_pasta(pasta_relatorios(nome_projeto))) {
    const auto& entrada = item.caminho;
    std::error_code e2;
    if (!termina_sem_caixa(entrada, ".pdf") || !item.regular) continue;
    auto mtime = fs::last_write_time(entrada, e2);
    // Asked only when the time was read, since a successful file_size would clear the earlier
    // error from `e2`.
    auto tamanho = e2 ? 0 : fs::file_size(entrada, e2);
    if (e2) break;
    Json e = Json::object();
    e["arquivo"] = utf8_caminho(entrada.filename());
    e["caminho"] = utf8_caminho(entrada);
    e["data"] = tempo::data_hora(instante(mtime));
    // Whole kilobytes rounded down, but at least 1: 500 bytes show as 1 and 2500 as 2.
    e["tamanho_kb"] = std::max<std::uintmax_t>(1, tamanho / 1024);
    e["mtime"] = segundos(mtime);
    r.push_back(std::move(e));
  }
  mais_recentes_primeiro(r);
  return r;
}

}  // namespace oskel::projetos
