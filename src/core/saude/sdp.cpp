#include "core/saude/sdp.hpp"

#include <algorithm>
#include <charconv>

#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"

namespace oskel::sdp {

namespace {

constexpr std::size_t CODEC_MAXIMO = 32;
constexpr std::size_t CONTROLE_MAXIMO = 512;
// Sizes a camera could send: anything else is a broken attribute, not a picture.
constexpr int LADO_MAXIMO = 16384;

std::optional<int> numero(std::string_view s) {
  s = std::string_view(s.data(), s.size());
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  int v = 0;
  auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || fim == s.data()) return std::nullopt;
  return v;
}

bool lado_valido(int v) { return v > 0 && v <= LADO_MAXIMO; }

void definir(Midia& m, int largura, int altura) {
  if (!lado_valido(largura) || !lado_valido(altura)) return;
  m.largura = largura;
  m.altura = altura;
}

// Two numbers separated by one of `separadores`, the first after optional blanks.
std::optional<std::pair<int, int>> par(std::string_view s, std::string_view separadores) {
  auto a = numero(s);
  if (!a) return std::nullopt;
  auto pos = s.find_first_of(separadores);
  if (pos == std::string_view::npos) return std::nullopt;
  auto b = numero(s.substr(pos + 1));
  if (!b) return std::nullopt;
  return std::pair{*a, *b};
}

// The value of "nome=" inside an fmtp parameter list ("a; nome=v; b").
std::string parametro(std::string_view lista, std::string_view nome) {
  for (const auto& item : texto_util::dividir(lista, ';')) {
    auto t = texto_util::aparar(item);
    auto igual = t.find('=');
    if (igual == std::string::npos) continue;
    if (texto_util::minusculas(texto_util::aparar(std::string_view(t).substr(0, igual))) == nome)
      return texto_util::aparar(std::string_view(t).substr(igual + 1));
  }
  return {};
}

// Reads bits of a NAL unit's payload with the emulation prevention bytes taken out.
class Bits {
 public:
  explicit Bits(std::string_view nal) {
    int zeros = 0;
    for (unsigned char c : nal) {
      if (zeros >= 2 && c == 3) {
        zeros = 0;
        continue;
      }
      zeros = c == 0 ? zeros + 1 : 0;
      dados_.push_back(c);
    }
  }
  bool ler(unsigned n, std::uint32_t& v) {
    v = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (pos_ >= dados_.size() * 8) return false;
      v = (v << 1) | ((dados_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
      ++pos_;
    }
    return true;
  }
  bool pular(std::size_t n) {
    if (pos_ + n > dados_.size() * 8) return false;
    pos_ += n;
    return true;
  }
  // Exp-Golomb, unsigned; at most 31 leading zeros.
  bool ue(std::uint32_t& v) {
    unsigned zeros = 0;
    std::uint32_t b = 0;
    for (;;) {
      if (!ler(1, b)) return false;
      if (b) break;
      if (++zeros > 31) return false;
    }
    std::uint32_t resto = 0;
    if (!ler(zeros, resto)) return false;
    v = ((1u << zeros) - 1) + resto;
    return true;
  }
  bool se() {
    std::uint32_t v;
    return ue(v);
  }

 private:
  std::vector<unsigned char> dados_;
  std::size_t pos_ = 0;
};

bool pular_lista_escala(Bits& b, int tamanho) {
  std::int64_t ultimo = 8, proximo = 8;
  for (int j = 0; j < tamanho; ++j) {
    if (proximo != 0) {
      std::uint32_t u;
      if (!b.ue(u)) return false;
      // se(v): the code number's sign alternates.
      std::int64_t delta = (u & 1) ? static_cast<std::int64_t>((u + 1) / 2) : -static_cast<std::int64_t>(u / 2);
      proximo = (ultimo + delta + 256) % 256;
    }
    ultimo = proximo == 0 ? ultimo : proximo;
  }
  return true;
}

std::optional<detalhe::Resolucao> dimensoes(std::int64_t largura, std::int64_t altura) {
  if (largura <= 0 || altura <= 0 || largura > LADO_MAXIMO || altura > LADO_MAXIMO) return std::nullopt;
  return detalhe::Resolucao{static_cast<int>(largura), static_cast<int>(altura)};
}

std::string limpo(std::string_view s, std::size_t maximo) { return fingerprint::detalhe::limpar_campo(s, maximo); }

}  // namespace

namespace detalhe {

std::optional<std::string> base64(std::string_view t) {
  auto valor = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  std::string r;
  std::uint32_t acumulado = 0;
  int bits = 0;
  for (char c : t) {
    if (c == '=') break;
    int v = valor(c);
    if (v < 0) return std::nullopt;
    acumulado = (acumulado << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.push_back(static_cast<char>((acumulado >> bits) & 0xFF));
    }
  }
  return r;
}

std::optional<Resolucao> resolucao_h264(std::string_view sps) {
  if (sps.size() < 4 || (static_cast<unsigned char>(sps[0]) & 0x1F) != 7) return std::nullopt;
  Bits b(sps.substr(1));
  std::uint32_t perfil = 0, v = 0;
  if (!b.ler(8, perfil) || !b.pular(16) || !b.ue(v)) return std::nullopt;
  std::uint32_t croma = 1;
  static constexpr std::uint32_t ALTOS[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(ALTOS), std::end(ALTOS), perfil) != std::end(ALTOS)) {
    if (!b.ue(croma) || croma > 3) return std::nullopt;
    if (croma == 3 && !b.pular(1)) return std::nullopt;
    std::uint32_t matriz = 0;
    if (!b.ue(v) || !b.ue(v) || !b.pular(1) || !b.ler(1, matriz)) return std::nullopt;
    if (matriz) {
      const int listas = croma != 3 ? 8 : 12;
      for (int i = 0; i < listas; ++i) {
        std::uint32_t presente = 0;
        if (!b.ler(1, presente)) return std::nullopt;
        if (presente && !pular_lista_escala(b, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  std::uint32_t tipo_poc = 0;
  if (!b.ue(v) || !b.ue(tipo_poc)) return std::nullopt;
  if (tipo_poc == 0) {
    if (!b.ue(v)) return std::nullopt;
  } else if (tipo_poc == 1) {
    std::uint32_t ciclo = 0;
    if (!b.pular(1) || !b.se() || !b.se() || !b.ue(ciclo) || ciclo > 255) return std::nullopt;
    for (std::uint32_t i = 0; i < ciclo; ++i)
      if (!b.se()) return std::nullopt;
  } else if (tipo_poc != 2) {
    return std::nullopt;
  }
  std::uint32_t larg_mb = 0, alt_mapa = 0, so_quadros = 0, recorte = 0;
  if (!b.ue(v) || !b.pular(1) || !b.ue(larg_mb) || !b.ue(alt_mapa) || !b.ler(1, so_quadros)) return std::nullopt;
  if (!so_quadros && !b.pular(1)) return std::nullopt;
  if (!b.pular(1) || !b.ler(1, recorte)) return std::nullopt;
  std::uint32_t esq = 0, dir = 0, topo = 0, baixo = 0;
  if (recorte && (!b.ue(esq) || !b.ue(dir) || !b.ue(topo) || !b.ue(baixo))) return std::nullopt;
  const std::int64_t sub_l = croma == 1 || croma == 2 ? 2 : 1;
  const std::int64_t sub_a = croma == 1 ? 2 : 1;
  const std::int64_t unidade_x = croma == 0 ? 1 : sub_l;
  const std::int64_t unidade_y = (croma == 0 ? 1 : sub_a) * (2 - static_cast<std::int64_t>(so_quadros));
  const std::int64_t largura = (static_cast<std::int64_t>(larg_mb) + 1) * 16 - unidade_x * (std::int64_t{esq} + dir);
  const std::int64_t altura =
      (2 - static_cast<std::int64_t>(so_quadros)) * (static_cast<std::int64_t>(alt_mapa) + 1) * 16 -
      unidade_y * (std::int64_t{topo} + baixo);
  return dimensoes(largura, altura);
}

std::optional<Resolucao> resolucao_h265(std::string_view sps) {
  if (sps.size() < 4 || ((static_cast<unsigned char>(sps[0]) >> 1) & 0x3F) != 33) return std::nullopt;
  Bits b(sps.substr(2));
  std::uint32_t v = 0, subcamadas = 0;
  if (!b.ler(4, v) || !b.ler(3, subcamadas) || !b.pular(1)) return std::nullopt;
  // profile_tier_level: the general part, then each sub-layer's flags and what they announce.
  if (!b.pular(96)) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> presentes;
  for (std::uint32_t i = 0; i < subcamadas; ++i) {
    std::uint32_t perfil = 0, nivel = 0;
    if (!b.ler(1, perfil) || !b.ler(1, nivel)) return std::nullopt;
    presentes.emplace_back(perfil, nivel);
  }
  if (subcamadas > 0 && !b.pular(2 * (8 - subcamadas))) return std::nullopt;
  for (auto [perfil, nivel] : presentes) {
    if (perfil && !b.pular(88)) return std::nullopt;
    if (nivel && !b.pular(8)) return std::nullopt;
  }
  std::uint32_t croma = 0, largura = 0, altura = 0, janela = 0;
  if (!b.ue(v) || !b.ue(croma) || croma > 3) return std::nullopt;
  if (croma == 3 && !b.pular(1)) return std::nullopt;
  if (!b.ue(largura) || !b.ue(altura) || !b.ler(1, janela)) return std::nullopt;
  std::uint32_t esq = 0, dir = 0, topo = 0, baixo = 0;
  if (janela && (!b.ue(esq) || !b.ue(dir) || !b.ue(topo) || !b.ue(baixo))) return std::nullopt;
  const std::int64_t sub_l = croma == 1 || croma == 2 ? 2 : 1;
  const std::int64_t sub_a = croma == 1 ? 2 : 1;
  return dimensoes(static_cast<std::int64_t>(largura) - sub_l * (std::int64_t{esq} + dir),
                   static_cast<std::int64_t>(altura) - sub_a * (std::int64_t{topo} + baixo));
}

}  // namespace detalhe

std::optional<Sessao> ler(std::string_view texto) {
  if (texto.size() > TAMANHO_MAXIMO) texto = texto.substr(0, TAMANHO_MAXIMO);
  Sessao s;
  bool primeira = true;
  std::size_t linhas = 0, inicio = 0;
  Midia* atual = nullptr;
  while (inicio < texto.size() && linhas < LINHAS_MAXIMAS) {
    auto fim = texto.find('\n', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view linha = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (linha.empty()) continue;
    ++linhas;
    if (primeira) {
      if (texto_util::aparar(linha) != "v=0") return std::nullopt;
      primeira = false;
      continue;
    }
    if (linha.size() < 2 || linha[1] != '=') continue;
    const char tipo = linha[0];
    std::string_view valor = linha.substr(2);
    if (tipo == 'm') {
      if (s.midias.size() >= MIDIAS_MAXIMAS) {
        atual = nullptr;
        continue;
      }
      auto partes = texto_util::dividir(valor, ' ');
      Midia m;
      m.tipo = texto_util::minusculas(limpo(partes.empty() ? std::string() : partes[0], CODEC_MAXIMO));
      for (std::size_t i = 3; i < partes.size() && m.formatos.size() < 32; ++i)
        if (auto n = numero(partes[i]); n && *n >= 0 && *n <= 127) m.formatos.push_back(*n);
      s.midias.push_back(std::move(m));
      atual = &s.midias.back();
      continue;
    }
    if (tipo != 'a') continue;
    auto dois_pontos = valor.find(':');
    std::string nome = texto_util::minusculas(valor.substr(0, dois_pontos));
    std::string_view arg = dois_pontos == std::string_view::npos ? std::string_view() : valor.substr(dois_pontos + 1);
    if (nome == "control") {
      (atual ? atual->controle : s.controle) = limpo(arg, CONTROLE_MAXIMO);
      continue;
    }
    if (!atual) continue;
    // "<pt> rest": only attributes of the media's first format count.
    auto formato_e_resto = [&](std::string_view a) -> std::optional<std::string_view> {
      auto n = numero(a);
      if (!n || atual->formatos.empty() || *n != atual->formatos.front()) return std::nullopt;
      auto espaco = a.find(' ');
      return espaco == std::string_view::npos ? std::string_view() : a.substr(espaco + 1);
    };
    if (nome == "rtpmap") {
      if (auto resto = formato_e_resto(arg); resto && atual->codificacao.empty())
        atual->codificacao = limpo(resto->substr(0, resto->find('/')), CODEC_MAXIMO);
    } else if (nome == "framesize") {
      if (auto resto = formato_e_resto(arg))
        if (auto p = par(*resto, "-x")) definir(*atual, p->first, p->second);
    } else if (nome == "x-dimensions") {
      if (auto p = par(arg, ",")) definir(*atual, p->first, p->second);
    } else if (nome == "cliprect") {
      // top, left, bottom, right
      auto partes = texto_util::dividir(arg, ',');
      if (partes.size() == 4 && !atual->largura) {
        auto t = numero(partes[0]), l = numero(partes[1]), b = numero(partes[2]), r = numero(partes[3]);
        if (t && l && b && r) definir(*atual, *r - *l, *b - *t);
      }
    } else if (nome == "fmtp" && !atual->largura) {
      auto resto = formato_e_resto(arg);
      if (!resto) continue;
      std::optional<detalhe::Resolucao> r;
      if (auto conjuntos = parametro(*resto, "sprop-parameter-sets"); !conjuntos.empty()) {
        auto sps = detalhe::base64(conjuntos.substr(0, conjuntos.find(',')));
        if (sps) r = detalhe::resolucao_h264(*sps);
      } else if (auto sps_h265 = parametro(*resto, "sprop-sps"); !sps_h265.empty()) {
        auto sps = detalhe::base64(sps_h265);
        if (sps) r = detalhe::resolucao_h265(*sps);
      }
      if (r) definir(*atual, r->largura, r->altura);
    }
  }
  if (primeira) return std::nullopt;
  return s;
}

const Midia* video(const Sessao& s) {
  for (const auto& m : s.midias)
    if (m.tipo == "video") return &m;
  return nullptr;
}

std::string nome_codec(std::string_view codificacao) {
  const auto c = texto_util::maiusculas(texto_util::aparar(codificacao));
  if (c.empty()) return {};
  if (c == "H264" || c == "H264-SVC") return "H.264";
  if (c == "H265" || c == "HEVC") return "H.265";
  if (c == "JPEG" || c == "MJPEG") return "MJPEG";
  if (c == "MP4V-ES") return "MPEG-4";
  return limpo(codificacao, CODEC_MAXIMO);
}

std::string url_controle(std::string_view base, std::string_view controle) {
  const auto c = texto_util::aparar(controle);
  if (c.empty() || c == "*") return std::string(base);
  if (texto_util::comeca_com_sem_caixa(c, "rtsp://")) return c;
  std::string b(base);
  if (!b.empty() && b.back() != '/' && c.front() != '/') b += '/';
  if (!b.empty() && b.back() == '/' && c.front() == '/') b.pop_back();
  return b + c;
}

}  // namespace oskel::sdp
