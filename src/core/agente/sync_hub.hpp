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

inline constexpr std::string_view SEM_EQUIPAMENTO = "equipamento não está no projeto deste PC";
// The most an edit from the hub keeps (code points), after it is cleaned as scanned texts are:
// a name or a place, and a note.
inline constexpr std::size_t MAX_EDICAO = 120;
inline constexpr std::size_t MAX_OBSERVACAO = 500;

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
// (client data, devices, conflicts) -> the PDF's bytes; throws on failure.
using GeradorPdf =
    std::function<std::string(const Json&, const std::vector<Dispositivo>&, const std::vector<Conflito>&)>;

// Generating or reading the document failed; the message says why.
class ErroDocumento : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The project's PDF, credentials left out, as bytes: what goes up is exactly what was drawn,
// never a file in the shared folder that someone could change between writing and sending.
// Throws ErroDocumento when this build has no PDF generator, projetos::ErroProjeto when the
// project cannot be opened, and whatever the generator throws.
std::string gerar_documento(std::string_view nome_projeto, const GeradorPdf& gerador);

// The push URL with its last path segment replaced by "corvexa-doc"; empty without a "/".
std::string url_documento(std::string_view url_status);

struct ResultadoEnvio {
  bool aceito = false;
  std::string mensagem;
};
// Uploads the raw PDF with the site key, only over HTTPS (plain HTTP to the loopback alone,
// for a hub on this PC), never following a redirect: an answer that sends it elsewhere is a
// failure. `autoridades`: the hub's own authorities (hub::autoridades). Failures come back as
// the result.
ResultadoEnvio enviar_documento(const std::string& url, const std::string& token, std::string pdf,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                const std::string& autoridades = {});

}  // namespace oskel::sync_hub
