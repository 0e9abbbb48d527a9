/*
 * Speaks the client side of RTSP on text and bytes handed in by a caller, with no socket of its
 * own. ler_resposta cuts one answer off the front of a buffer, ler_desafios and desafio_digest
 * turn its 401 headers into a challenge, and the autorizacao functions build the header value that
 * pedido then carries. After PLAY the same connection mixes binary frames with answers, so
 * Desenquadrador keeps its state between calls and falls back on ler_resposta wherever no frame
 * starts. The remaining functions build stream addresses from a maker's family and a channel
 * number.
 */
#include "core/saude/rtsp.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

#include "core/base/texto.hpp"

namespace oskel::rtsp {

namespace {

// Desenquadrador stops storing statuses at this count and drops the later ones, so the first
// answer, the one that tells how PLAY went, stays at the front.
constexpr std::size_t RESPOSTAS_GUARDADAS = 16;
// The fixed part of an RTP header in bytes; the CSRC list and the extension come after it and are
// added in contar.
constexpr std::size_t CABECALHO_RTP = 12;

std::string hex(const unsigned char* d, unsigned n) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  std::string r;
  for (unsigned i = 0; i < n; ++i) {
    r += DIGITOS[d[i] >> 4];
    r += DIGITOS[d[i] & 15];
  }
  return r;
}

// The result is lower-case hexadecimal text because Digest feeds it into the next hash as text:
// ha1 and ha2 in autorizacao_digest are joined with colons and hashed again.
std::string resumo(const EVP_MD* md, std::string_view s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(s.data(), s.size(), d, &n, md, nullptr);
  return hex(d, n);
}

// Standard Base64 with padding: three bytes become four letters of six bits each. One byte left
// over gives two letters and "==", two give three letters and "=": "a" becomes "YQ==" and "ab"
// becomes "YWI=". The casts to unsigned char keep bytes above 127 from spreading their sign over
// the other bits.
std::string codificar_base64(std::string_view s) {
  static constexpr char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  std::size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    std::uint32_t v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8) |
                      static_cast<unsigned char>(s[i + 2]);
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += T[(v >> 6) & 63];
    r += T[v & 63];
  }
  if (i + 1 == s.size()) {
    std::uint32_t v = static_cast<unsigned char>(s[i]) << 16;
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += "==";
  } else if (i + 2 == s.size()) {
    std::uint32_t v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8);
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += T[(v >> 6) & 63];
    r += '=';
  }
  return r;
}

// key=value and key="value" items after a scheme's name, up to the next scheme.
std::map<std::string, std::string> itens(std::string_view v, std::size_t& i) {
  std::map<std::string, std::string> r;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == ',' || v[i] == '\t')) ++i;
    std::size_t inicio = i;
    while (i < v.size() && v[i] != '=' && v[i] != ' ' && v[i] != ',') ++i;
    if (i >= v.size() || v[i] != '=') {
      // A word with no "=" after it belongs to the next challenge, so the index goes back to its
      // start and ler_desafios reads it as a scheme. In `Digest realm="a", nonce="b", Basic
      // realm="c"` the first call stops at "Basic" with two items read.
      i = inicio;  // a new scheme's name
      return r;
    }
    std::string chave = texto_util::minusculas(v.substr(inicio, i - inicio));
    ++i;
    std::string valor;
    if (i < v.size() && v[i] == '"') {
      ++i;
      while (i < v.size() && v[i] != '"') {
        // A backslash inside quotes is dropped and the character after it taken literally, so an
        // escaped quote does not end the value.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        valor += v[i++];
      }
      ++i;
    } else {
      while (i < v.size() && v[i] != ',' && v[i] != ' ') valor += v[i++];
    }
    r[chave] = valor;
  }
  return r;
}

// Compares whole items, so a qop of "auth-int" alone does not pass for "auth", while "auth-int,
// auth" does. Only the list is put in lower case; the item must come that way already.
bool tem_item(std::string_view lista, std::string_view item) {
  for (const auto& p : texto_util::dividir(lista, ','))
    if (texto_util::minusculas(texto_util::aparar(p)) == item) return true;
  return false;
}

// Reads the high byte first, the network order of the frame length and of the RTP extension
// length: bytes 01 02 give 258. The caller must make sure that p + 1 is inside the text.
std::uint16_t le16(std::string_view s, std::size_t p) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[p]) << 8) | static_cast<unsigned char>(s[p + 1]));
}

}  // namespace

// ler_resposta stores the names in lower case, so lowering the asked name is enough to match any
// spelling. A missing header and one with an empty value look the same to the caller.
std::string Resposta::cabecalho(std::string_view nome) const {
  auto it = cabecalhos.find(texto_util::minusculas(nome));
  return it == cabecalhos.end() ? std::string() : it->second;
}

std::vector<std::string> Resposta::todos(std::string_view nome) const {
  std::vector<std::string> r;
  auto [a, b] = cabecalhos.equal_range(texto_util::minusculas(nome));
  for (auto it = a; it != b; ++it) r.push_back(it->second);
  return r;
}

// Works on whatever has arrived so far and keeps no state: on incompleta the caller adds bytes and
// calls again with the whole buffer. Only completa sets consumidos, the number of bytes to drop
// before looking for the next answer.
Lido ler_resposta(std::string_view dados, std::size_t corpo_maximo) {
  Lido r;
  constexpr std::string_view INICIO = "RTSP/";
  if (dados.size() < INICIO.size()) {
    // Fewer than five bytes are judged by what they could become: "RT" may still grow into an
    // answer, "HT" cannot. An empty buffer counts as incomplete.
    r.leitura = INICIO.substr(0, dados.size()) == dados ? Leitura::incompleta : Leitura::invalida;
    return r;
  }
  if (dados.substr(0, INICIO.size()) != INICIO) {
    r.leitura = Leitura::invalida;
    return r;
  }
  auto fim = dados.find("\r\n\r\n");
  std::size_t separador = 4;
  // Headers may end their lines with a bare LF as well. The earlier of the two blank lines wins,
  // otherwise a CRLF pair inside the body could be taken for the end of the headers.
  if (auto so_lf = dados.find("\n\n");
      so_lf != std::string_view::npos && (fim == std::string_view::npos || so_lf < fim)) {
    fim = so_lf;
    separador = 2;
  }
  if (fim == std::string_view::npos) {
    // Without this cap a server that never sends the blank line would make the caller's buffer
    // grow without end.
    r.leitura = dados.size() > CABECALHO_MAXIMO ? Leitura::grande_demais : Leitura::incompleta;
    return r;
  }
  if (fim > CABECALHO_MAXIMO) {
    r.leitura = Leitura::grande_demais;
    return r;
  }
  auto bloco = dados.substr(0, fim);
  auto linhas = texto_util::dividir(bloco, '\n');
  for (auto& l : linhas)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  // "RTSP/1.0 200 OK"
  const auto& primeira = linhas[0];
  auto e1 = primeira.find(' ');
  if (e1 == std::string::npos) {
    r.leitura = Leitura::invalida;
    return r;
  }
  int status = 0;
  auto numero = std::string_view(primeira).substr(e1 + 1);
  auto [p, ec] = std::from_chars(numero.data(), numero.data() + std::min<std::size_t>(3, numero.size()), status);
  // The status must be exactly three digits: "20 OK" stops the number after two characters and
  // "099" falls below 100, and both make the answer invalid.
  if (ec != std::errc() || p != numero.data() + 3 || status < 100 || status > 999) {
    r.leitura = Leitura::invalida;
    return r;
  }
  r.resposta.status = status;
  r.resposta.motivo = texto_util::aparar(numero.substr(3));
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    auto dp = linhas[i].find(':');
    if (dp == std::string::npos) continue;
    r.resposta.cabecalhos.emplace(texto_util::minusculas(texto_util::aparar(std::string_view(linhas[i]).substr(0, dp))),
                                  texto_util::aparar(std::string_view(linhas[i]).substr(dp + 1)));
  }
  std::size_t corpo = 0;
  if (auto cl = r.resposta.cabecalho("content-length"); !cl.empty()) {
    auto [q, ec2] = std::from_chars(cl.data(), cl.data() + cl.size(), corpo);
    // The whole value must be a number that fits. "12x", "-1" or an overflowing length is refused,
    // because a wrong length would put the start of the next answer in the wrong place.
    if (ec2 != std::errc() || q != cl.data() + cl.size()) {
      r.leitura = Leitura::invalida;
      return r;
    }
  }
  if (corpo > corpo_maximo) {
    r.leitura = Leitura::grande_demais;
    return r;
  }
  const std::size_t inicio_corpo = fim + separador;
  // The subtraction cannot wrap, since the blank line was found inside the buffer and inicio_corpo
  // is therefore at most its size.
  if (dados.size() - inicio_corpo < corpo) {
    r.leitura = Leitura::incompleta;
    return r;
  }
  r.resposta.corpo = std::string(dados.substr(inicio_corpo, corpo));
  r.consumidos = inicio_corpo + corpo;
  r.leitura = Leitura::completa;
  return r;
}

std::string pedido(std::string_view metodo, std::string_view url, int cseq, const std::vector<std::string>& extras) {
  std::string s = std::string(metodo) + " " + std::string(url) + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                  "\r\nUser-Agent: " + std::string(USER_AGENT) + "\r\n";
  for (const auto& e : extras) s += e + "\r\n";
  return s + "\r\n";
}

std::vector<Desafio> ler_desafios(const std::vector<std::string>& valores) {
  std::vector<Desafio> r;
  for (const auto& v : valores) {
    std::size_t i = 0;
    // At most eight challenges are kept over all the header values together, so a long header
    // cannot fill the list.
    while (i < v.size() && r.size() < 8) {
      while (i < v.size() && (v[i] == ' ' || v[i] == ',')) ++i;
      std::size_t inicio = i;
      while (i < v.size() && v[i] != ' ' && v[i] != ',') ++i;
      const auto esquema = texto_util::minusculas(std::string_view(v).substr(inicio, i - inicio));
      if (esquema.empty()) break;
      auto campos = itens(v, i);
      if (esquema != "digest" && esquema != "basic") continue;
      Desafio d;
      d.esquema = esquema;
      d.realm = campos["realm"];
      d.nonce = campos["nonce"];
      d.opaque = campos["opaque"];
      d.algoritmo = campos["algorithm"];
      d.qop_auth = tem_item(campos["qop"], "auth");
      r.push_back(std::move(d));
    }
  }
  return r;
}

// Returns the first SHA-256 challenge at once and otherwise the first MD5 or MD5-sess one;
// challenges with no nonce or another algorithm are passed over. The pointer goes into the given
// vector and is valid only while that vector stays unchanged.
const Desafio* desafio_digest(const std::vector<Desafio>& desafios) {
  const Desafio* md5 = nullptr;
  for (const auto& d : desafios) {
    if (d.esquema != "digest" || d.nonce.empty()) continue;
    const auto alg = texto_util::maiusculas(d.algoritmo);
    if (alg == "SHA-256") return &d;
    if ((alg.empty() || alg == "MD5" || alg == "MD5-SESS") && !md5) md5 = &d;
  }
  return md5;
}

bool pede_basic(const std::vector<Desafio>& desafios) {
  return std::any_of(desafios.begin(), desafios.end(), [](const Desafio& d) { return d.esquema == "basic"; });
}

// Metodo and uri must be exactly those of the request line, since both are hashed into ha2 and the
// server computes the same hash from the request it received.
std::string autorizacao_digest(const Desafio& d, std::string_view usuario, std::string_view senha,
                               std::string_view metodo, std::string_view uri, std::string_view cnonce, unsigned nc) {
  const auto alg = texto_util::maiusculas(d.algoritmo);
  const EVP_MD* md = alg == "SHA-256" ? EVP_sha256() : EVP_md5();
  auto h = [md](std::string_view s) { return resumo(md, s); };
  std::string ha1 = h(std::string(usuario) + ":" + d.realm + ":" + std::string(senha));
  if (alg == "MD5-SESS") ha1 = h(ha1 + ":" + d.nonce + ":" + std::string(cnonce));
  const std::string ha2 = h(std::string(metodo) + ":" + std::string(uri));
  // Eight hexadecimal digits and the final zero byte. The same text goes into the hash and into
  // the header, so nc 10 is "0000000a" in both places.
  char contagem[9];
  std::snprintf(contagem, sizeof contagem, "%08x", nc);
  std::string resposta = d.qop_auth
                             ? h(ha1 + ":" + d.nonce + ":" + contagem + ":" + std::string(cnonce) + ":auth:" + ha2)
                             : h(ha1 + ":" + d.nonce + ":" + ha2);
  // Quotes and backslashes are escaped, and line breaks are left out so that a value cannot start
  // a header line of its own. The hashes above use the values as they came, not this form.
  auto aspas = [](std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') r += '\\';
      if (c != '\r' && c != '\n') r += c;
    }
    return r + "\"";
  };
  std::string a = "Digest username=" + aspas(usuario) + ", realm=" + aspas(d.realm) + ", nonce=" + aspas(d.nonce) +
                  ", uri=" + aspas(uri) + ", response=\"" + resposta + "\"";
  if (!d.algoritmo.empty()) a += ", algorithm=" + d.algoritmo;
  if (!d.opaque.empty()) a += ", opaque=" + aspas(d.opaque);
  if (d.qop_auth) a += ", qop=auth, nc=" + std::string(contagem) + ", cnonce=" + aspas(cnonce);
  return a;
}

std::string autorizacao_basic(std::string_view usuario, std::string_view senha) {
  return "Basic " + codificar_base64(std::string(usuario) + ":" + std::string(senha));
}

// Takes the next piece of the current frame, which may be as short as one byte, and gathers bytes
// until the header length is known. The payload is then worked out from the frame's announced
// size, so the rest of the packet need not be looked at.
void Desenquadrador::contar(std::string_view parte) {
  if (!quadro_video_ || cabecalho_lido_) return;
  // The header's length is known from its first byte (CSRC count, extension flag) and, with an
  // extension, from the extension's own length; at most 12 + 60 + 4 bytes are kept for it.
  for (char c : parte) {
    inicio_rtp_ += c;
    const auto b0 = static_cast<unsigned char>(inicio_rtp_[0]);
    if ((b0 >> 6) != 2) {
      quadro_video_ = false;  // not RTP: skipped, not counted
      return;
    }
    std::size_t cabecalho = CABECALHO_RTP + 4 * static_cast<std::size_t>(b0 & 0x0F);
    if (b0 & 0x10) {
      if (inicio_rtp_.size() < cabecalho + 4) continue;
      // The extension has four bytes of its own, the last two giving its length in 32-bit words.
      // With no CSRC and a length of 2 the header is 12 + 4 + 8 = 24 bytes, so a 1000-byte frame
      // counts as 976 bytes of video.
      cabecalho += 4 + 4 * static_cast<std::size_t>(le16(inicio_rtp_, cabecalho + 2));
    } else if (inicio_rtp_.size() < cabecalho) {
      continue;
    }
    cabecalho_lido_ = true;
    if (cabecalho > tamanho_quadro_) return;  // a header longer than its packet: not video
    ++pacotes_video_;
    bytes_video_ += tamanho_quadro_ - cabecalho;
    return;
  }
}

// Accepts the stream cut at any point. A frame's body is counted as it comes and tracked in
// faltam_; only a cut frame header or an incomplete answer is kept in pendente_ and joined to the
// next bytes.
void Desenquadrador::alimentar(std::string_view novos) {
  std::string junto;
  std::string_view d = novos;
  if (!pendente_.empty()) {
    junto = std::move(pendente_);
    pendente_.clear();
    junto.append(novos);
    d = junto;
  }
  while (!d.empty() && !invalido_) {
    if (faltam_ > 0) {
      const std::size_t n = std::min(faltam_, d.size());
      contar(d.substr(0, n));
      bytes_total_ += n;
      faltam_ -= n;
      d.remove_prefix(n);
      continue;
    }
    if (d[0] == '$') {
      if (d.size() < 4) break;
      quadro_video_ = static_cast<unsigned char>(d[1]) == canal_video_;
      tamanho_quadro_ = le16(d, 2);
      faltam_ = tamanho_quadro_;
      // The per-frame state starts over here, so a packet that ended before its header was
      // complete leaves nothing behind for the next one.
      cabecalho_lido_ = false;
      inicio_rtp_.clear();
      bytes_total_ += 4;
      d.remove_prefix(4);
      continue;
    }
    auto lido = ler_resposta(d, CABECALHO_MAXIMO);
    if (lido.leitura == Leitura::incompleta) break;
    if (lido.leitura != Leitura::completa) {
      // Once set, this stays: the position of the next frame is unknown, so later calls discard
      // their bytes.
      invalido_ = true;
      break;
    }
    if (respostas_.size() < RESPOSTAS_GUARDADAS) respostas_.push_back(lido.resposta.status);
    bytes_total_ += lido.consumidos;
    d.remove_prefix(lido.consumidos);
  }
  if (!invalido_ && !d.empty()) pendente_ = std::string(d);
}

std::string sessao(std::string_view cabecalho_session) {
  return texto_util::aparar(cabecalho_session.substr(0, cabecalho_session.find(';')));
}

std::vector<std::string> caminhos(std::string_view familia) {
  std::vector<std::string> r;
  if (familia == "intelbras")
    r = {"/cam/realmonitor?channel=1&subtype=0"};
  else if (familia == "hikvision")
    r = {"/Streaming/Channels/101", "/h264/ch1/main/av_stream"};
  else if (familia == "axis")
    r = {"/axis-media/media.amp"};
  else if (familia == "uniview")
    r = {"/media/video1", "/unicast/c1/s0/live"};
  else if (familia == "reolink")
    r = {"/h264Preview_01_main", "/Preview_01_main"};
  // The common paths fill the places left after the family's own, without repeats. For hikvision
  // two own paths are followed by the realmonitor path and "/live", and "/" no longer fits.
  for (const char* comum : {"/cam/realmonitor?channel=1&subtype=0", "/Streaming/Channels/101", "/live", "/"}) {
    if (r.size() >= MAXIMO_CAMINHOS) break;
    if (std::find(r.begin(), r.end(), comum) == r.end()) r.emplace_back(comum);
  }
  r.resize(std::min(r.size(), MAXIMO_CAMINHOS));
  return r;
}

std::string caminho_canal(std::string_view familia, int canal) {
  if (canal < 1) return {};
  if (familia == "intelbras") return "/cam/realmonitor?channel=" + std::to_string(canal) + "&subtype=0";
  // The channel number comes first and the stream number fills the last two digits: channel 3
  // gives 301 and channel 12 gives 1201.
  if (familia == "hikvision") return "/Streaming/Channels/" + std::to_string(canal * 100 + 1);
  return {};
}

std::string url(std::string_view ip, int porta, std::string_view caminho) {
  std::string u = "rtsp://" + std::string(ip);
  if (porta != 554) u += ":" + std::to_string(porta);
  if (caminho.empty() || caminho.front() != '/') u += '/';
  return u + std::string(caminho);
}

}  // namespace oskel::rtsp
