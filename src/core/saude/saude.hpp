#pragma once
// The site's health after a scan, three checks over the scan's devices with the site's
// logins (each device's own stored login first, then the ones given):
//
//  - recorders against the network: each Intelbras/Dahua or Hikvision recorder's IP channels
//    read with its login and crossed with what the scan found (gravacao.hpp);
//  - video that really arrives: per camera, and per recorder channel, an RTSP DESCRIBE in the
//    makers' usual paths, the codec and resolution of its SDP, then a short PLAY over the
//    RTSP connection (at most 2 s and a byte cap) that counts video bytes;
//  - clocks: ONVIF GetSystemDateAndTime (no login), else the maker's time CGI with the login,
//    against this computer's clock.
//
//   saude::Opcoes op;  op.logins = {...};  op.no_alvo = [&](std::string_view ip) { ... };
//   auto r = saude::verificar(dispositivos, op);   // each checked device gets its `saude`
//   r.achados;                                     // the site's findings, most serious first
//
// Logins: Digest always; Basic only to the device whose stored login it is, while its address
// answers with its MAC (RTSP here; HTTP through the HTTP client's own rule). A device that
// refuses a login is never asked with it again during the check, whatever the service; a
// login is never written into a record, a finding, a message or a log line.
//
// The checks of one device run one after another; devices run at once (`em_paralelo`), on
// the async engine of the scan (RTSP, ONVIF) and its blocking pool (the CGIs through libcurl).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"
#include "core/monitoramento/identificacao_autenticada.hpp"

namespace oskel::saude {

using Credencial = identificacao_autenticada::Credencial;

// Video outcomes, as the technician reads them.
inline constexpr std::string_view VIDEO_OK = "vídeo OK";
inline constexpr std::string_view SEM_VIDEO = "sem vídeo";
inline constexpr std::string_view SENHA_RECUSADA = "senha recusada";
inline constexpr std::string_view RTSP_FECHADO = "RTSP fechado";
inline constexpr std::string_view SEM_SENHA = "sem senha cadastrada";
inline constexpr std::string_view SENHA_NAO_ENVIADA = "senha não enviada";
inline constexpr std::string_view SUFIXO_RELOGIO = ": as gravações ficam com a hora errada";

struct Opcoes {
  std::vector<Credencial> logins;  // after each device's own stored login, in this order
  // Whether the scan looked at an address: a channel pointing there at nothing is a finding;
  // elsewhere only the recorder's own state says anything. Empty: every address.
  std::function<bool(std::string_view ip)> no_alvo;
  std::size_t em_paralelo = 32;        // devices at once
  std::size_t canais_em_paralelo = 4;  // streams of one recorder at once
  std::chrono::milliseconds prazo_conexao{1500};
  std::chrono::milliseconds prazo_resposta{3000};      // each RTSP or ONVIF answer
  std::chrono::milliseconds prazo_dispositivo{10000};  // the whole video check of one stream
  // A recorder's channel streams start within this (each then keeps its own bound), so a
  // recorder of many silent channels still ends in bounded time.
  std::chrono::milliseconds prazo_gravador{20000};
  std::chrono::milliseconds prazo_play{2000};          // how long the stream is counted
  std::size_t bytes_video = 64 * 1024;                 // the count stops here
  double timeout_http = 4.0;                           // seconds, each CGI request
  std::function<bool()> cancelar;
  std::function<void(std::size_t feito, std::size_t total, const std::string& texto)> progresso;
};

struct Resultado {
  std::vector<Json> achados;  // {tipo, gravidade, texto, ip, chave, gravador, canal, titulo}
  std::size_t cameras = 0;    // cameras checked
  std::size_t com_video = 0;
  std::size_t gravadores = 0;
  std::size_t gravadores_lidos = 0;
  std::size_t relogios = 0;  // clocks read
  double duracao_s = 0;
  std::string verificado_em;  // dd/mm/yyyy HH:MM
  bool interrompida = false;  // cancelled: nothing was written into the records
};

// Runs the checks and writes each checked device's `saude` (video, relogio, gravado_por,
// gravador, achados, verificado_em); a device this check has nothing about loses the
// `saude` of an earlier one, which would read as current. Cancelled, it writes nothing
// (a device not reached would read as healthy). Never throws for what a device does.
Resultado verificar(std::vector<Dispositivo>& dispositivos, const Opcoes& opcoes);

// "Saúde: 12 câmera(s), 10 com vídeo; 3 gravador(es) lido(s); 4 achado(s)".
std::string resumo(const Resultado& r);
// The site's part of the JSON and of the status document: verificado_em, resumo, achados.
Json documento(const Resultado& r);
// The same rebuilt from the records' `saude` (a project saved after a check): the findings
// of every device in list order, most serious first; null when no device was checked.
Json documento_dos_dispositivos(const std::vector<Dispositivo>& dispositivos);

namespace detalhe {
// The video outcome's text: "vídeo OK (H.264, 1920×1080)", "sem vídeo", ...
std::string texto_video(std::string_view resultado, std::string_view codec, std::optional<int> largura,
                        std::optional<int> altura);
// This computer's offset from UTC at `t`, in seconds.
std::int64_t deslocamento_local(std::int64_t t);
// The maker family for the video paths and the CGIs: "intelbras", "hikvision", "axis",
// "uniview", "reolink" or empty.
std::string familia(const Dispositivo& d);
}  // namespace detalhe

}  // namespace oskel::saude
