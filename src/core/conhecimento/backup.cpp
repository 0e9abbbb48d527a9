#include "core/conhecimento/backup.hpp"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/paths.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/conhecimento/historico.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::backup {

namespace fs = std::filesystem;

namespace {

const std::string INVALIDO = "O arquivo não é um backup válido do Oskel Scanner.";
constexpr zip_uint64_t MAX_MANIFESTO = 1 << 20;

struct FecharZip {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, FecharZip>;

struct FecharArquivoZip {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ArquivoZip = std::unique_ptr<zip_file_t, FecharArquivoZip>;

bool termina_json(std::string_view nome) { return texto_util::termina_com(texto_util::minusculas(nome), ".json"); }

// The backup the technician chose, read from the descriptor opened here: a regular file,
// never a FIFO that would hang the reader.
Zip abrir_leitura(const fs::path& origem) {
  std::uintmax_t tamanho = 0;
  std::FILE* f = plataforma::abrir_para_ler(origem, std::numeric_limits<std::uintmax_t>::max(), &tamanho);
  if (!f) throw ErroBackup(INVALIDO);
  zip_source_t* fonte = tamanho == 0 ? nullptr : zip_source_filep_create(f, 0, -1, nullptr);
  if (!fonte) {
    std::fclose(f);
    throw ErroBackup(INVALIDO);
  }
  zip_t* z = zip_open_from_source(fonte, ZIP_RDONLY, nullptr);
  if (!z) {
    zip_source_free(fonte);
    throw ErroBackup(INVALIDO);
  }
  return Zip(z);
}

// The archive over bytes in memory (the caller keeps them alive while it is open).
Zip abrir_memoria(std::string_view bytes) {
  if (bytes.empty()) throw ErroBackup(INVALIDO);
  zip_source_t* fonte = zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr);
  if (!fonte) throw ErroBackup(INVALIDO);
  zip_t* z = zip_open_from_source(fonte, ZIP_RDONLY, nullptr);
  if (!z) {
    zip_source_free(fonte);
    throw ErroBackup(INVALIDO);
  }
  return Zip(z);
}

std::vector<std::string> nomes_das_entradas(zip_t* z) {
  std::vector<std::string> r;
  auto n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    r.emplace_back(nome ? nome : "");
  }
  return r;
}

// The project files directly in the projects folder.
int contar_projetos(const fs::path& pasta) {
  int n = 0;
  for (const auto& e : plataforma::listar_pasta(pasta))
    if (e.regular && termina_json(utf8_caminho(e.caminho.filename()))) ++n;
  return n;
}

void juntar_arquivos(const fs::path& pasta, const fs::path& excluir, std::vector<fs::path>& r, int profundidade) {
  if (profundidade > 16) return;
  for (const auto& e : plataforma::listar_pasta(pasta)) {
    std::error_code ec;
    if (e.pasta) juntar_arquivos(e.caminho, excluir, r, profundidade + 1);
    if (!e.regular || (!excluir.empty() && fs::equivalent(e.caminho, excluir, ec))) continue;
    r.push_back(e.caminho);
  }
}

// Every file under the projects folder (no links, no folders), in a stable order.
std::vector<fs::path> arquivos_de_projetos(const fs::path& pasta, const fs::path& excluir) {
  std::vector<fs::path> r;
  std::error_code ec;
  if (!fs::exists(pasta, ec)) return r;
  juntar_arquivos(pasta, excluir, r, 0);
  std::sort(r.begin(), r.end());
  return r;
}

void adicionar(zip_t* z, zip_source_t* fonte, const std::string& nome) {
  if (!fonte) throw ErroBackup("Não foi possível incluir " + nome + " no backup.");
  auto i = zip_file_add(z, nome.c_str(), fonte, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(fonte);
    throw ErroBackup("Não foi possível incluir " + nome + " no backup.");
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
}

detalhe::Limites& limites();

// Read from the descriptor opened here (a regular file, no link followed in the data folder),
// no further than the size it had then.
void adicionar_arquivo(zip_t* z, const fs::path& arquivo, const std::string& nome) {
  std::uintmax_t tamanho = 0;
  std::FILE* f = plataforma::abrir_para_ler(arquivo, limites().maximo_entrada, &tamanho);
  if (!f) throw ErroBackup("Não foi possível incluir " + nome + " no backup.");
  auto* fonte = zip_source_filep(z, f, 0, static_cast<zip_int64_t>(tamanho));
  if (!fonte) std::fclose(f);
  adicionar(z, fonte, nome);
}

void adicionar_texto(zip_t* z, const std::string& conteudo, const std::string& nome) {
  // libzip frees the copy once the archive is written.
  void* copia = std::malloc(conteudo.size() ? conteudo.size() : 1);
  if (!copia) throw ErroBackup("Memória insuficiente para gerar o backup.");
  std::memcpy(copia, conteudo.data(), conteudo.size());
  auto* fonte = zip_source_buffer(z, copia, conteudo.size(), 1);
  if (!fonte) std::free(copia);
  adicionar(z, fonte, nome);
}

}  // namespace

// Where an entry goes in the data folder, or nothing when it would land anywhere else:
// absolute names, drive letters, backslashes, "..", the folder itself, folders. A colon is
// an ordinary character of a Linux file name (a report saved at "10:30"); on Windows it
// names a drive or a stream.
std::optional<fs::path> detalhe::destino_seguro(const fs::path& raiz, std::string_view nome) {
  if (nome.empty() || nome.back() == '/' || nome.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
    return std::nullopt;
  if (plataforma::EH_WINDOWS && nome.find(':') != std::string_view::npos) return std::nullopt;
  if (nome.size() >= 2 && nome[1] == ':' && std::isalpha(static_cast<unsigned char>(nome[0]))) return std::nullopt;
  auto relativo = caminho_utf8(nome).lexically_normal();
  if (relativo.empty() || relativo.is_absolute() || relativo.has_root_name() || relativo.has_root_directory())
    return std::nullopt;
  auto primeiro = *relativo.begin();
  if (primeiro == ".." || primeiro == "." || !relativo.has_filename()) return std::nullopt;
  return raiz / relativo;
}

namespace {

detalhe::Limites& limites() {
  static detalhe::Limites l;
  return l;
}

std::string em_mb(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// The declared size of an entry; a backup that does not say it is not ours.
std::uint64_t tamanho_da_entrada(zip_t* z, zip_uint64_t indice, const std::string& nome) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    throw ErroBackup("Não foi possível ler " + nome + " do backup.");
  if (st.size > limites().maximo_entrada)
    throw ErroBackup("O backup tem um arquivo grande demais para ser um dado do programa (" + nome + ", " +
                     em_mb(st.size) + "). Nada foi restaurado.");
  return st.size;
}

// Refuses before writing anything when the entries would leave less than the reserve free.
void conferir_espaco(const fs::path& raiz, std::uint64_t necessario) {
  auto livre = plataforma::espaco_livre(raiz);
  if (!livre) return;  // unknown: the writes themselves will tell
  auto reserva = limites().reserva_disco;
  if (*livre < reserva || *livre - reserva < necessario)
    throw ErroBackup("Espaço em disco insuficiente para restaurar o backup: ele precisa de " + em_mb(necessario) +
                     " e o disco tem " + em_mb(*livre) + " livres. Nada foi restaurado.");
}

// Streams one entry to a file beside the destination, then renames it over. Restored files
// are the program's data (logins among them): owner only.
void extrair(zip_t* z, zip_uint64_t indice, const std::string& nome, std::uint64_t declarado, const fs::path& destino) {
  ArquivoZip entrada(zip_fopen_index(z, indice, 0));
  if (!entrada) throw ErroBackup("Não foi possível ler " + nome + " do backup.");
  auto novo = plataforma::ArquivoNovo::criar(destino, plataforma::Direitos::privado);
  if (!novo.aberto()) throw ErroBackup("Não foi possível gravar " + utf8_caminho(destino) + ".");
  std::vector<char> buf(1 << 16);
  std::uint64_t escritos = 0;
  for (;;) {
    auto n = zip_fread(entrada.get(), buf.data(), buf.size());
    if (n < 0) throw ErroBackup("Não foi possível ler " + nome + " do backup.");
    if (n == 0) break;
    escritos += static_cast<std::uint64_t>(n);
    // More bytes than the archive declared: a damaged or forged entry.
    if (escritos > declarado) throw ErroBackup("O arquivo " + nome + " do backup está corrompido.");
    if (!novo.escrever(std::string_view(buf.data(), static_cast<std::size_t>(n))))
      throw ErroBackup("Não foi possível gravar " + utf8_caminho(destino) + ".");
  }
  if (!novo.concluir()) throw ErroBackup("Não foi possível gravar " + utf8_caminho(destino) + ".");
}

}  // namespace

Json exportar(const fs::path& destino_pedido) {
  auto destino = destino_pedido;
  if (!texto_util::termina_com(texto_util::minusculas(utf8_caminho(destino.filename())), EXTENSAO))
    destino += caminho_utf8(EXTENSAO);

  auto dados = paths::pasta_dados();
  auto pasta_projetos = dados / caminho_utf8(PASTA_PROJETOS);
  int projetos = contar_projetos(pasta_projetos);

  // The backup carries the logins: owner only. A file created empty first, so that the one
  // libzip writes beside it and renames over it takes its rights from the start.
  std::error_code ec_destino;
  bool criado_aqui = false;
  if (destino.has_parent_path() && !fs::is_directory(destino.parent_path(), ec_destino))
    throw ErroBackup("Não foi possível criar o backup em " + utf8_caminho(destino) + ".");
  if (!fs::exists(fs::symlink_status(destino, ec_destino))) {
    auto vazio = plataforma::ArquivoNovo::criar(destino, plataforma::Direitos::privado);
    criado_aqui = vazio.aberto() && vazio.concluir();
  }
  auto desistir = [&](const std::string& msg) {
    std::error_code e;
    if (criado_aqui) plataforma::remover(destino);
    throw ErroBackup(msg);
  };
  int erro = 0;
  Zip z(zip_open(utf8_caminho(destino).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro));
  if (!z) desistir("Não foi possível criar o backup em " + utf8_caminho(destino) + ".");

  Json arquivos = Json::array();
  for (auto nome : ARQUIVOS_RAIZ) {
    auto arquivo = dados / caminho_utf8(nome);
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(arquivo, ec))) continue;
    adicionar_arquivo(z.get(), arquivo, std::string(nome));
    arquivos.push_back(std::string(nome));
  }
  std::error_code ec;
  auto proprio = fs::weakly_canonical(destino, ec);
  for (const auto& arquivo : arquivos_de_projetos(pasta_projetos, ec ? fs::path() : proprio)) {
    auto u8 = arquivo.lexically_relative(dados).generic_u8string();
    adicionar_arquivo(z.get(), arquivo, std::string(u8.begin(), u8.end()));
  }

  Json manifesto = Json::object();
  manifesto["data"] = tempo::data_hora(tempo::agora());
  manifesto["arquivos"] = arquivos;
  manifesto["projetos"] = projetos;
  manifesto["versao"] = 1;
  manifesto["app"] = "Oskel Scanner";
  adicionar_texto(z.get(), json_para_texto(manifesto) + "\n", std::string(MANIFESTO));

  if (zip_close(z.get()) != 0) desistir("Não foi possível gravar o backup em " + utf8_caminho(destino) + ".");
  z.release();  // closed: nothing left to discard
  plataforma::restringir_arquivo(destino);

  Json resumo = manifesto;
  resumo["caminho"] = utf8_caminho(destino);
  return resumo;
}

namespace {

Json manifesto_de(const Zip& z) {
  auto indice = zip_name_locate(z.get(), std::string(MANIFESTO).c_str(), 0);
  if (indice >= 0) {
    zip_stat_t st;
    zip_stat_init(&st);
    const std::string corrompido = "O manifesto do backup está corrompido.";
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(indice), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > MAX_MANIFESTO)
      throw ErroBackup(corrompido);
    ArquivoZip f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(indice), 0));
    if (!f) throw ErroBackup(corrompido);
    std::string conteudo(static_cast<std::size_t>(st.size), '\0');
    if (zip_fread(f.get(), conteudo.data(), st.size) != static_cast<zip_int64_t>(st.size)) throw ErroBackup(corrompido);
    auto m = ler_json_texto(conteudo);
    if (!m || !m->is_object()) throw ErroBackup(corrompido);
    return *m;
  }

  auto nomes = nomes_das_entradas(z.get());
  Json arquivos = Json::array();
  for (auto raiz : ARQUIVOS_RAIZ)
    if (std::find(nomes.begin(), nomes.end(), raiz) != nomes.end()) arquivos.push_back(std::string(raiz));
  auto prefixo = std::string(PASTA_PROJETOS) + "/";
  auto projetos = std::count_if(nomes.begin(), nomes.end(),
                                [&](const std::string& n) { return n.starts_with(prefixo) && termina_json(n); });
  Json m = Json::object();
  m["data"] = "desconhecida";
  m["arquivos"] = arquivos;
  m["projetos"] = projetos;
  m["versao"] = 0;
  return m;
}

}  // namespace

Json ler_manifesto(const fs::path& origem) { return manifesto_de(abrir_leitura(origem)); }

Json detalhe::ler_manifesto(std::string_view bytes) { return manifesto_de(abrir_memoria(bytes)); }

std::vector<std::string> detalhe::entradas(std::string_view bytes) {
  return nomes_das_entradas(abrir_memoria(bytes).get());
}

Json importar(const fs::path& origem, bool substituir) {
  auto z = abrir_leitura(origem);
  auto raiz = paths::pasta_dados();
  Json restaurados = Json::array();
  Json ignorados = Json::array();
  auto nomes = nomes_das_entradas(z.get());

  // Every entry judged and sized first: a backup that cannot be restored whole leaves the
  // data folder as it was.
  struct Trabalho {
    std::size_t indice;
    fs::path destino;
    std::uint64_t tamanho;
  };
  std::vector<Trabalho> trabalhos;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    const auto& nome = nomes[i];
    if (nome == MANIFESTO) continue;
    auto destino = detalhe::destino_seguro(raiz, nome);
    std::error_code ec;
    if (!destino || (!substituir && fs::exists(*destino, ec))) {
      ignorados.push_back(nome);
      continue;
    }
    auto tamanho = tamanho_da_entrada(z.get(), i, nome);
    total += tamanho;
    trabalhos.push_back({i, *destino, tamanho});
  }
  conferir_espaco(raiz, total);

  for (const auto& t : trabalhos) {
    conferir_espaco(raiz, t.tamanho);  // another program may be filling the disk meanwhile
    extrair(z.get(), t.indice, nomes[t.indice], t.tamanho, t.destino);
    restaurados.push_back(nomes[t.indice]);
  }
  // The stores read the restored files on their next use.
  devices_db::descartar();
  historico::descartar();
  Json r = Json::object();
  r["restaurados"] = restaurados;
  r["ignorados"] = ignorados;
  r["total"] = restaurados.size();
  return r;
}

namespace detalhe {

void definir_limites(const Limites& l) { limites() = l; }

}  // namespace detalhe

std::string nome_sugerido() {
  return "CorvexaPro_backup_" + tempo::data_arquivo(tempo::agora()) + std::string(EXTENSAO);
}

}  // namespace oskel::backup
