#pragma once
// The channel client of Intelbras recorders (NVR, DVR, MHDX, iNVD) and of the Dahua ones
// they are built on, over their HTTP CGI interface. It only reads: model and serial, the
// title of every channel, and whether each channel has a working camera (on an NVR, whether
// its IP camera is connected; on a DVR, which channels lost video).
//
//   intelbras::GravadorIntelbras g("192.168.1.108", "admin", "senha", 80);
//   Json id = g.info();                     // {"modelo", "serial", "hardware"}; a login test
//   std::vector<Json> linhas = g.canais();  // {"canal", "nome", "online", "ip", "origem"}
//
// Requests go through libcurl on the calling thread: Digest with the stored login (Basic
// over HTTPS, and over plain HTTP only to the recorder the login belongs to, see
// permitir_basic_para), HTTPS without certificate or host-name checks (recorders carry
// self-signed certificates), the User-Agent "CorvexaPro/canais", each path and query sent as
// written.
// Every failure is an `ErroGravador` whose text is ready for the technician.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::intelbras {

// The one error the client raises; its text is shown to the technician as it is.
class ErroGravador : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view USER_AGENT = "CorvexaPro/canais";
inline constexpr double TIMEOUT_PADRAO = 6.0;

// The error texts.
inline constexpr std::string_view ERRO_401 = "usuário ou senha do gravador recusados (401)";
inline constexpr std::string_view ERRO_SEM_CANAIS = "o gravador não informou os canais (modelo sem suporte à API)";
// "recurso não suportado por este modelo (HTTP <code>)" for 400, 404 and 501.
std::string erro_nao_suportado(long codigo);
// "sem resposta do gravador (<reason>)".
std::string erro_sem_resposta(std::string_view motivo);
// A recorder that asks for the password in the clear where it may not go: "a senha não foi
// enviada: <reason>".
std::string erro_basic(std::string_view motivo);
inline constexpr std::string_view INICIO_ERRO_BASIC = "a senha não foi enviada: ";

class GravadorIntelbras {
 public:
  // `porta`: a whole number, a text holding one, or null for the scheme's default (443 with
  // HTTPS, 80 without). Anything else raises std::invalid_argument (not ErroGravador): the
  // caller treats it as an unexpected failure. `timeout`: seconds allowed for each request.
  GravadorIntelbras(std::string ip, std::string usuario, std::string senha, const Json& porta = nullptr,
                    bool https = false, double timeout = TIMEOUT_PADRAO);

  const std::string& ip() const { return ip_; }
  int porta() const { return porta_; }
  bool https() const { return https_; }
  double timeout() const { return timeout_; }
  // Scheme and address, with ":<port>" only when the port is not the scheme's default.
  const std::string& base() const { return base_; }

  // While this answers true, no request starts and one in flight ends as "sem resposta"
  // within about a second: the monitor stopping does not wait for a slow recorder.
  void definir_interrupcao(std::function<bool()> interromper) { interromper_ = std::move(interromper); }
  // The login is the one stored for the recorder of this MAC: a recorder that refuses Digest
  // gets it by Basic over plain HTTP only while its address answers with this MAC.
  void permitir_basic_para(std::string mac) { mac_basic_ = std::move(mac); }

  // {"modelo", "serial", "hardware"}: the system information's deviceType, unless it is a
  // bare number (a family code some firmwares put there): then its updateSerial; else the
  // device type answer's type; empty texts for what the recorder did not say.
  Json info();
  // One row per channel with a camera, by channel number: connected/unconnected IP cameras
  // on an NVR (empty channels and disabled cameras left out), else every channel of the
  // channel count with its video-loss state.
  std::vector<Json> canais();

  // The body of GET base + caminho: any failure raises ErroGravador.
  std::string pedir(std::string_view caminho);
  // The same read as optional: an unsupported resource or an answer starting with "error"
  // gives an empty map; wrong credentials and a silent recorder still raise.
  std::map<std::string, std::string> pedir_opcional(std::string_view caminho);

 private:
  std::string ip_;
  std::string usuario_;
  std::string senha_;
  int porta_ = 80;
  bool https_ = false;
  double timeout_ = TIMEOUT_PADRAO;
  std::string base_;
  std::function<bool()> interromper_;
  std::string mac_basic_;
};

// The fixed paths, sent exactly as written (the square brackets are not escaped).
namespace caminhos {
inline constexpr std::string_view INFO_SISTEMA = "/cgi-bin/magicBox.cgi?action=getSystemInfo";
inline constexpr std::string_view TIPO = "/cgi-bin/magicBox.cgi?action=getDeviceType";
inline constexpr std::string_view TITULOS = "/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle";
inline constexpr std::string_view ESTADOS = "/cgi-bin/LogicDeviceManager.cgi?action=getCameraState&uniqueChannels[0]=-1";
inline constexpr std::string_view CAMERAS = "/cgi-bin/LogicDeviceManager.cgi?action=getCameraAll";
inline constexpr std::string_view ENTRADAS_REMOTAS =
    "/cgi-bin/magicBox.cgi?action=getProductDefinition&name=MaxRemoteInputChannels";
inline constexpr std::string_view ENTRADAS_VIDEO = "/cgi-bin/devVideoInput.cgi?action=getCollect";
inline constexpr std::string_view PERDA_VIDEO = "/cgi-bin/eventManager.cgi?action=getEventIndexes&code=VideoLoss";
}  // namespace caminhos

// True for a device record that reads as an Intelbras or Dahua recorder: the texts of
// fabricante, fabricante_fp, modelo, modelo_manual, tipo and nome, joined and lower-cased,
// contain "intelbras", "dahua", "mhdx", "nvd", "invd", "imhdx" or "vip ".
bool eh_intelbras_ou_dahua(const Dispositivo& d);

namespace detalhe {
// The model info() takes from the system information and, when it was asked (no deviceType),
// the device type answer's `type`.
std::string modelo_do_sistema(const std::map<std::string, std::string>& sistema,
                              const std::optional<std::string>& tipo);
// An answer as a map: each line with "=" split at its first "=", key and value trimmed, a
// later key replacing an earlier one, lines without "=" ignored.
std::map<std::string, std::string> kv(std::string_view texto);

// From such a map, every key "<prefixo>[N].<rest>" (N decimal digits, rest not empty):
// N → (rest → value). Other keys are ignored.
std::map<long long, std::map<std::string, std::string>> indices(const std::map<std::string, std::string>& chaves,
                                                                std::string_view prefixo);
// An optional read's body as a map: empty when the recorder answered with an error text.
std::map<std::string, std::string> resposta_opcional(std::string_view corpo);
// canais() over answers read by `pedir_opcional` (path → the map pedir_opcional gives).
using LeitorOpcional = std::function<std::map<std::string, std::string>(std::string_view caminho)>;
std::vector<Json> canais_de(const LeitorOpcional& pedir_opcional);
}  // namespace detalhe

}  // namespace oskel::intelbras
