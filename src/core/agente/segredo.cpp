/*
 * Turns the hub key into text that can be stored on this machine, and back. cifrar has the
 * platform protect the bytes and wraps the result in Base64 behind a prefix; tentar_decifrar picks
 * the way back by that prefix, and decifrar is the same with failures flattened to empty text.
 * Failed reads are reported through one process-wide log, whose target and last reported value
 * share a mutex.
 */
#include "core/agente/segredo.hpp"

#include <array>
#include <iostream>
#include <mutex>

#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::segredo {

namespace {

constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::mutex trava_log;
Log log_atual;
std::string ultimo_ilegivel;  // the value last reported, so a reader polling it logs once

void registrar_linha(const std::string& linha) {
  // The callback is copied under the lock and called outside it: one that itself called relatar or
  // definir_log would otherwise block on a mutex its own thread holds.
  Log log;
  {
    std::lock_guard lk(trava_log);
    log = log_atual;
  }
  if (log) {
    // A log that throws must not turn a failed read into an exception, since decifrar promises not
    // to throw.
    try {
      log(linha);
    } catch (...) {
    }
  } else {
    std::cerr << linha << "\n";
  }
}

void ilegivel(std::string_view valor, std::string_view motivo) {
  {
    std::lock_guard lk(trava_log);
    // Only the latest value is remembered: reading A, A, B, A logs three lines. The reason is not
    // compared, so the same value failing differently stays silent.
    if (ultimo_ilegivel == valor) return;
    ultimo_ilegivel = std::string(valor);
  }
  registrar_linha("Chave do Oskel Hub não pôde ser lida neste PC (" + std::string(motivo) +
                  "): registre este PC no Oskel Hub novamente.");
}

}  // namespace

namespace detalhe {

std::string base64(std::string_view bytes) {
  std::string r;
  r.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the other
    // bits. The single byte "M" (0x4D) gives v = 0x4D0000, hence indexes 19 and 16, and two pads:
    // "TQ==".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    r += ALFABETO[(v >> 18) & 63];
    r += ALFABETO[(v >> 12) & 63];
    r += i + 1 < bytes.size() ? ALFABETO[(v >> 6) & 63] : '=';
    r += i + 2 < bytes.size() ? ALFABETO[v & 63] : '=';
  }
  return r;
}

// Empty input gives an empty string, not a failure.
std::optional<std::string> de_base64(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string r;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    std::uint32_t v = 0;
    int preenchimento = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = t[i + k];
      if (c == '=') {
        // Padding only at the very end, in the last one or two places.
        if (i + 4 != t.size() || k < 2) return std::nullopt;
        ++preenchimento;
        // A pad still shifts by six bits, so the bytes read below sit in the same positions as in
        // a full group.
        v <<= 6;
        continue;
      }
      // Once a pad was seen, another character is refused, as in "TQ=A".
      if (preenchimento) return std::nullopt;
      auto pos = ALFABETO.find(c);
      if (pos == std::string_view::npos) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(pos);
    }
    // Each pad takes one byte off the three: "TWE=" gives two, "TQ==" one.
    r += static_cast<char>((v >> 16) & 0xFF);
    if (preenchimento < 2) r += static_cast<char>((v >> 8) & 0xFF);
    if (preenchimento < 1) r += static_cast<char>(v & 0xFF);
  }
  return r;
}

}  // namespace detalhe

// An empty function brings the reports back to standard error.
void definir_log(Log log) {
  std::lock_guard lk(trava_log);
  log_atual = std::move(log);
}

std::string cifrar(std::string_view texto) {
  // Empty text skips the protection, so "no secret" stays recognisable in the file as an empty
  // value.
  if (texto.empty()) return {};
  std::string erro;
  auto blob = plataforma::proteger_na_maquina(texto, ENTROPIA, std::string(DESCRICAO), &erro, paths::pasta_dados());
  if (!blob) throw ErroSegredo("Não foi possível proteger a chave do Oskel Hub neste PC (" + erro + ").");
  return std::string(PREFIXO_DPAPI) + detalhe::base64(*blob);
}

void relatar(const std::string& linha) { registrar_linha(linha); }

// Values with the "b64:" prefix and those in clear give false, which tells a caller that they
// still need cifrar.
bool ja_cifrado(std::string_view valor) { return valor.empty() || texto_util::comeca_com(valor, PREFIXO_DPAPI); }

std::string decifrar(std::string_view valor) { return tentar_decifrar(valor).value_or(std::string()); }

std::optional<std::string> tentar_decifrar(std::string_view valor) {
  if (valor.empty()) return std::string();
  bool dpapi = texto_util::comeca_com(valor, PREFIXO_DPAPI);
  // Without a known prefix the value is itself the secret and is returned as it stands, before the
  // Base64 and UTF-8 checks.
  if (!dpapi && !texto_util::comeca_com(valor, PREFIXO_B64)) return std::string(valor);
  auto bytes = detalhe::de_base64(valor.substr(dpapi ? PREFIXO_DPAPI.size() : PREFIXO_B64.size()));
  if (!bytes) {
    ilegivel(valor, "Base64 inválido");
    return std::nullopt;
  }
  std::string texto;
  if (dpapi) {
    std::string erro;
    auto claro = plataforma::desproteger_na_maquina(*bytes, ENTROPIA, &erro, paths::pasta_dados());
    if (!claro) {
      ilegivel(valor, erro);
      return std::nullopt;
    }
    texto = std::move(*claro);
  } else {
    texto = std::move(*bytes);
  }
  // Both prefixed forms meet here, so bytes that decode but are not text count as unreadable too.
  if (!texto_util::eh_utf8_valido(texto)) {
    ilegivel(valor, "não é texto UTF-8");
    return std::nullopt;
  }
  return texto;
}

}  // namespace oskel::segredo
