#pragma once
// RTSP as the video check speaks it, without any I/O: requests, the server's answers, the
// login challenges (Digest and Basic) and the answers to them, the interleaved framing of
// RTP over the RTSP connection (RFC 2326 §10.12), and the stream paths of the usual makers.
// Everything read here is bounded: a header block, a body and a frame each have a cap, and
// the reader of the interleaved stream counts without keeping what it counts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::rtsp {

inline constexpr std::size_t CABECALHO_MAXIMO = 16 * 1024;
inline constexpr std::string_view USER_AGENT = "CorvexaPro/saude";

struct Resposta {
  int status = 0;
  std::string motivo;
  // Header names in lower case; a repeated header keeps every value, in order.
  std::multimap<std::string, std::string> cabecalhos;
  std::string corpo;
  // The first value of a header (any letter case), or empty text.
  std::string cabecalho(std::string_view nome) const;
  std::vector<std::string> todos(std::string_view nome) const;
};

enum class Leitura {
  incompleta,    // more bytes are needed
  completa,      // `resposta` and `consumidos` hold it
  invalida,      // not an RTSP answer
  grande_demais  // the header block or the announced body passes its cap
};

struct Lido {
  Leitura leitura = Leitura::incompleta;
  Resposta resposta;
  std::size_t consumidos = 0;
};

// One answer at the start of `dados` (an interleaved frame before it is not an answer: see
// Desenquadrador). The body is Content-Length bytes, at most `corpo_maximo`.
Lido ler_resposta(std::string_view dados, std::size_t corpo_maximo);

// "METODO url RTSP/1.0", CSeq, User-Agent, the extra lines ("Nome: valor"), a blank line.
std::string pedido(std::string_view metodo, std::string_view url, int cseq,
                   const std::vector<std::string>& extras = {});

// ---- logins ------------------------------------------------------------------------------

struct Desafio {
  std::string esquema;  // "digest" or "basic"
  std::string realm;
  std::string nonce;
  std::string opaque;
  std::string algoritmo;  // as sent ("MD5", "MD5-sess", "SHA-256"); empty: MD5
  bool qop_auth = false;  // the server offered qop=auth
};

// Every challenge of the WWW-Authenticate values, in the order sent; unknown schemes left out.
std::vector<Desafio> ler_desafios(const std::vector<std::string>& valores);
// The Digest challenge to answer (SHA-256 before MD5 when both are offered), or nullptr.
const Desafio* desafio_digest(const std::vector<Desafio>& desafios);
bool pede_basic(const std::vector<Desafio>& desafios);

// The Authorization value for a Digest challenge (RFC 7616, qop=auth when offered).
// `cnonce` and `nc` are the client's (the tests fix them).
std::string autorizacao_digest(const Desafio& d, std::string_view usuario, std::string_view senha,
                               std::string_view metodo, std::string_view uri, std::string_view cnonce, unsigned nc);
std::string autorizacao_basic(std::string_view usuario, std::string_view senha);

// ---- the interleaved stream ------------------------------------------------------------

// Counts what comes down an RTSP connection after PLAY: "$", the channel byte and a 16-bit
// length before each packet, with RTSP answers (a keep-alive's, the PLAY's own) between
// them. Only the counts are kept.
class Desenquadrador {
 public:
  // Video arrives on `canal_video` (the RTP channel asked in SETUP); only RTP packets of
  // version 2 count, and their payload alone (after the header, its CSRC and extension).
  explicit Desenquadrador(int canal_video = 0) : canal_video_(canal_video) {}

  void alimentar(std::string_view dados);
  std::uint64_t bytes_video() const { return bytes_video_; }
  std::uint64_t pacotes_video() const { return pacotes_video_; }
  std::uint64_t bytes_total() const { return bytes_total_; }
  // Answers seen between the packets (their statuses, at most 16 kept).
  const std::vector<int>& respostas() const { return respostas_; }
  // The stream is neither frames nor answers: what follows is not counted.
  bool invalido() const { return invalido_; }

 private:
  void contar(std::string_view parte);
  int canal_video_;
  std::string pendente_;    // an incomplete frame header or answer (at most an answer's cap)
  std::size_t faltam_ = 0;  // bytes of the current frame still to come
  std::size_t tamanho_quadro_ = 0;
  bool quadro_video_ = false;
  bool cabecalho_lido_ = false;
  std::string inicio_rtp_;  // the current video packet's first bytes, until its header is known
  std::uint64_t bytes_video_ = 0;
  std::uint64_t pacotes_video_ = 0;
  std::uint64_t bytes_total_ = 0;
  std::vector<int> respostas_;
  bool invalido_ = false;
};

// The session id of a Session header ("12345678;timeout=60" gives "12345678").
std::string sessao(std::string_view cabecalho_session);

// ---- where the usual makers serve video ------------------------------------------------

// The main stream's paths to try for a camera of the family ("intelbras", "hikvision",
// "axis", "uniview", "reolink", or empty), the family's own first, then a few common ones;
// at most MAXIMO_CAMINHOS.
inline constexpr std::size_t MAXIMO_CAMINHOS = 4;
std::vector<std::string> caminhos(std::string_view familia);
// A recorder channel's stream (1-based), empty when the family's recorders are not known.
std::string caminho_canal(std::string_view familia, int canal);

// "rtsp://ip[:porta]/caminho" (no port for 554). Never carries a login.
std::string url(std::string_view ip, int porta, std::string_view caminho);

}  // namespace oskel::rtsp
