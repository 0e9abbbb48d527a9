#pragma once
// Layer saude: the site's health beyond a scan — which recorder records each camera, whether
// video really arrives, whether the cameras' clocks are right. It may use every core folder
// before it: base up to monitoramento (the recorder client and the HTTP client with Digest).
// Every reply format is read here by pure functions (this file, rtsp, relogio, gravacao);
// saude.hpp holds the checks that move the bytes.
//
// The session description a camera sends to RTSP DESCRIBE (SDP): the media it offers, the
// video codec and, where the description says it, the resolution — from a framesize or
// dimensions attribute, else from the H.264 or H.265 sequence parameter set carried in the
// fmtp line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::sdp {

// What is read of a description: at most this many bytes, lines and media.
inline constexpr std::size_t TAMANHO_MAXIMO = 64 * 1024;
inline constexpr std::size_t LINHAS_MAXIMAS = 2048;
inline constexpr std::size_t MIDIAS_MAXIMAS = 16;

struct Midia {
  std::string tipo;            // "video", "audio", "application"...
  std::vector<int> formatos;   // RTP payload types of the m= line, in order
  std::string codificacao;     // the first format's rtpmap encoding name ("H264"), as sent
  std::string controle;        // a=control (a URL or a path relative to the base)
  std::optional<int> largura;  // pixels, when the description gives them
  std::optional<int> altura;
};

struct Sessao {
  std::string controle;  // session-level a=control
  std::vector<Midia> midias;
};

// Nothing when the text is not a session description (no "v=0" line first).
std::optional<Sessao> ler(std::string_view texto);

// The first video media, or nullptr.
const Midia* video(const Sessao& s);

// The codec as a technician reads it: "H.264", "H.265", "MJPEG", "MPEG-4", or the encoding
// name as sent (cleaned); empty for none.
std::string nome_codec(std::string_view codificacao);

// The control URL of a media for SETUP: an absolute rtsp:// URL as it is; "*" or empty is
// the base; otherwise the path joined to the base (Content-Base, else the DESCRIBE URL).
std::string url_controle(std::string_view base, std::string_view controle);

namespace detalhe {
struct Resolucao {
  int largura = 0;
  int altura = 0;
};
// The picture size of an H.264 sequence parameter set (the NAL unit, header byte included,
// emulation prevention bytes still in); nothing when it does not read.
std::optional<Resolucao> resolucao_h264(std::string_view sps);
// The same for an H.265 one (two-byte NAL header included).
std::optional<Resolucao> resolucao_h265(std::string_view sps);
// Standard base64 (padding optional); nothing for other characters.
std::optional<std::string> base64(std::string_view texto);
}  // namespace detalhe

}  // namespace oskel::sdp
