#pragma once
// One JSON file per surveyed site in the data folder's "projetos", and beside them, per
// project, the archive of the PDF reports produced for it. Nothing is kept in memory.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::projetos {

using Projeto = Json;
using Cliente = Json;
using Grupo = Json;

inline constexpr std::string_view PASTA = "projetos";
inline constexpr std::string_view PASTA_RELATORIOS = "Relatorios";

// Saving or opening failed; the message is ready for the technician.
class ErroProjeto : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The file changed on disk since it was opened (the agent saved it, say): saving would
// erase that change. Open the project again, or save without a base to replace it.
class ErroProjetoAlterado : public ErroProjeto {
 public:
  using ErroProjeto::ErroProjeto;
};

// The content of a project file as one caller last read or wrote it.
struct Versao {
  bool existe = false;
  std::string resumo;  // SHA-256 of the bytes
  bool operator==(const Versao&) const = default;
};
Versao versao_de(const std::filesystem::path& arquivo);

std::filesystem::path pasta_projetos();
std::filesystem::path caminho(std::string_view nome);
bool existe(std::string_view nome);

// Writes the whole project beside its file and renames it over. With a base, refuses
// (ErroProjetoAlterado) when the file no longer holds that version, and on success
// moves the base to what was written. Raises ErroProjeto when the file cannot be written.
std::filesystem::path salvar(std::string_view nome, std::string_view alvo, const std::vector<Dispositivo>& dispositivos,
                             const std::vector<Conflito>& conflitos = {}, const Cliente& cliente = Json::object(),
                             const std::vector<Grupo>& grupos = {}, Versao* base = nullptr);
// Reads a project with its defaults filled in; `versao`, when given, receives what was read.
// A file that is not a project (not JSON, no device list, devices, groups or conflicts that
// are not records) raises ErroProjeto "... não é um projeto válido." rather than opening as
// blank rows.
Projeto abrir(const std::filesystem::path& arquivo, Versao* versao = nullptr);
// Deletes the old name's file when it is not the new name's (the caller saved the new one)
// and moves the old name's report folder to the new name when that has none.
void renomear(std::string_view nome_antigo, std::string_view nome_novo);
// {nome, alvo, salvo_em, total, caminho, mtime}, most recently modified first; a .json file
// that cannot be read as a project is listed too, under its file's name, with `ilegivel`.
std::vector<Json> listar();
bool excluir(const std::filesystem::path& arquivo);
std::string sugerir_nome(std::string_view alvo, std::string_view cliente_nome);

std::filesystem::path pasta_relatorios(std::string_view nome_projeto);
// Copies the PDF into the project's report folder; the archived path, or empty on failure.
std::filesystem::path arquivar_relatorio(std::string_view nome_projeto, const std::filesystem::path& caminho_pdf);
// {arquivo, caminho, data, tamanho_kb, mtime}, newest first.
std::vector<Json> listar_relatorios(std::string_view nome_projeto);

namespace detalhe {
// The shape every project file has: an object with a `dispositivos` list of records, and
// `grupos`, `conflitos` lists of records and `cliente` an object when present.
bool forma_de_projeto(const Json& j);
// "Condomínio São José" -> "Condomínio_São_José.json"; never a path of more than one part.
std::string nome_arquivo(std::string_view nome);
// A project file's bytes with its defaults filled in, as abrir reads them; raises
// ErroProjeto naming `nome_arquivo` when they are no project.
Projeto interpretar(std::string_view bytes, std::string_view nome_arquivo);
}  // namespace detalhe

}  // namespace oskel::projetos
