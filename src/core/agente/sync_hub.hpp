#pragma once
// The site's documentation kept in step with the Oskel Hub both ways: the edits made on the
// hub to a device's name, place and note land in the project and the identification
// store; the site's PDF (without the credentials table) goes up to the hub.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::sync_hub {

// The hub's edit fields and the device fields they set, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> CAMPOS_HUB = {
    {{"nome", "apelido"}, {"posicao", "local"}, {"observacao", "obs_disp"}}};

inline constexpr std::string_view NOME_TEMPORARIO = "documentacao-hub.pdf";
inline constexpr std::string_view SEM_EQUIPAMENTO = "equipamento não está no projeto deste PC";

using Log = std::function<void(const std::string&)>;

// The elements of one of a project's lists ("dispositivos", "conflitos", "grupos"); none when
// the project lacks it or it is not a list.
std::vector<Json> lista_de(const Json& projeto, std::string_view campo);

// The MAC without ":" and "-", else the IP, else empty text; all lower case.
std::string chave_hub(const Dispositivo& d);

struct ResultadoAlteracoes {
  std::vector<std::int64_t> tratados;  // every id handled, found or not
  Json erros = Json::object();         // id as text -> message, for devices not found
};
// Applies the hub's edits (each {id, chave, campos}) to the named project and the
// identification store. Edits without a whole-number id are skipped and not acknowledged.
// The project is saved only when something changed, and never over a save that another
// program made meanwhile (it is reopened and the edits applied again). A failure to open
// or save the project is thrown (projetos::ErroProjeto); `log` defaults to standard output.
ResultadoAlteracoes aplicar_alteracoes(std::string_view nome_projeto, const Json& alteracoes, Log log = {});

// Opens the project, lets `alterar` change it (true when it did) and saves it, never over a
// save that another program made meanwhile: then it opens it again and changes that. With
// `ilegivel_como_vazio`, a missing or unreadable project starts as an empty one (the
// unreadable file is first kept aside as NOME.corrompido-AAAAMMDD-HHMMSS, or nothing is
// saved); otherwise projetos::ErroProjeto is thrown. True when it saved.
bool alterar_projeto(std::string_view nome, const std::function<bool(Json& projeto)>& alterar,
                     bool ilegivel_como_vazio = false);

// What draws the PDF: the core never does, the program hands it in (src/pdf with Qt).
// (output file, client data, devices, conflicts); throws on failure.
using GeradorPdf = std::function<void(const std::filesystem::path&, const Json&, const std::vector<Dispositivo>&,
                                      const std::vector<Conflito>&)>;

// Generating or reading the document failed; the message says why.
class ErroDocumento : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The project's PDF, credentials left out, written to `caminho_saida`. Throws
// ErroDocumento when this build has no PDF generator, projetos::ErroProjeto when the project
// cannot be opened, and whatever the generator throws.
std::filesystem::path gerar_documento(std::string_view nome_projeto, const std::filesystem::path& caminho_saida,
                                      const GeradorPdf& gerador);

// The push URL with its last path segment replaced by "corvexa-doc"; empty without a "/".
std::string url_documento(std::string_view url_status);

struct ResultadoEnvio {
  bool aceito = false;
  std::string mensagem;
};
// Uploads the raw PDF with the site key. Failures come back as the result; only a file
// that cannot be read throws (ErroDocumento).
ResultadoEnvio enviar_documento(const std::string& url, const std::string& token,
                                const std::filesystem::path& caminho_pdf,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// documentacao-hub.pdf in the data folder.
std::filesystem::path caminho_temporario();

}  // namespace oskel::sync_hub
