#pragma once
// Sequence parameter sets written bit by bit, as an encoder writes them, for the SDP of the
// simulated cameras and the tests of its reader: H.264 (High profile, 4:2:0, frame cropping
// down to the size asked) and H.265 (Main, a conformance window likewise).
#include <cstdint>
#include <string>
#include <vector>

namespace oskel::teste {

class EscritorBits {
 public:
  void u(unsigned n, std::uint64_t v) {
    for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
  }
  void ue(std::uint32_t v) {
    const std::uint64_t x = static_cast<std::uint64_t>(v) + 1;
    unsigned n = 0;
    while ((x >> n) > 1) ++n;
    u(n, 0);
    u(n + 1, x);
  }
  // rbsp_trailing_bits, then emulation prevention over the payload.
  std::string fechar(std::string cabecalho) {
    bit(1);
    while (n_ % 8) bit(0);
    std::string r = std::move(cabecalho);
    int zeros = 0;
    for (auto b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        r += '\x03';
        zeros = 0;
      }
      r += static_cast<char>(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return r;
  }

 private:
  void bit(unsigned b) {
    if (n_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (n_ % 8));
    ++n_;
  }
  std::vector<std::uint8_t> bytes_;
  std::size_t n_ = 0;
};

inline std::string sps_h264(int largura, int altura) {
  EscritorBits b;
  b.u(8, 100);  // High
  b.u(8, 0);
  b.u(8, 40);
  b.ue(0);  // sps id
  b.ue(1);  // 4:2:0
  b.ue(0);
  b.ue(0);
  b.u(1, 0);
  b.u(1, 0);  // no scaling matrix
  b.ue(0);    // log2_max_frame_num - 4
  b.ue(0);    // POC type 0
  b.ue(2);
  b.ue(1);  // reference frames
  b.u(1, 0);
  const int mb_l = (largura + 15) / 16, mb_a = (altura + 15) / 16;
  b.ue(static_cast<std::uint32_t>(mb_l - 1));
  b.ue(static_cast<std::uint32_t>(mb_a - 1));
  b.u(1, 1);  // frames only
  b.u(1, 1);
  const int dir = (mb_l * 16 - largura) / 2, baixo = (mb_a * 16 - altura) / 2;
  b.u(1, dir || baixo ? 1 : 0);
  if (dir || baixo) {
    b.ue(0);
    b.ue(static_cast<std::uint32_t>(dir));
    b.ue(0);
    b.ue(static_cast<std::uint32_t>(baixo));
  }
  b.u(1, 0);  // no VUI
  return b.fechar(std::string("\x67", 1));
}

inline std::string sps_h265(int largura, int altura) {
  EscritorBits b;
  b.u(4, 0);
  b.u(3, 0);  // one sub-layer
  b.u(1, 1);
  b.u(2, 0);
  b.u(1, 0);
  b.u(5, 1);  // Main
  b.u(32, 0x60000000);
  b.u(4, 0x9);
  b.u(44, 0);
  b.u(8, 120);
  b.ue(0);
  b.ue(1);  // 4:2:0
  const int l8 = (largura + 7) / 8 * 8, a8 = (altura + 7) / 8 * 8;
  b.ue(static_cast<std::uint32_t>(l8));
  b.ue(static_cast<std::uint32_t>(a8));
  const int dir = (l8 - largura) / 2, baixo = (a8 - altura) / 2;
  b.u(1, dir || baixo ? 1 : 0);
  if (dir || baixo) {
    b.ue(0);
    b.ue(static_cast<std::uint32_t>(dir));
    b.ue(0);
    b.ue(static_cast<std::uint32_t>(baixo));
  }
  b.ue(0);  // bit depths
  b.ue(0);
  return b.fechar(std::string("\x42\x01", 2));
}

inline std::string base64_de_teste(const std::string& s) {
  static constexpr char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += i + 1 < s.size() ? T[(v >> 6) & 63] : '=';
    r += i + 2 < s.size() ? T[v & 63] : '=';
  }
  return r;
}

}  // namespace oskel::teste
