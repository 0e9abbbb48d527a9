/*
 * Wraps libsodium for hashing passwords and values, drawing random tokens and codes, and comparing
 * texts. The functions share no state beyond the library's one-time start, which they trigger
 * themselves, so callers need no particular order. Installation codes have a generator and a
 * normaliser that agree on one form, so a typed code can be brought to the same text as the issued
 * one.
 */
#include "hub/cripto.hpp"

#include <sodium.h>

#include <stdexcept>

namespace oskel::central::cripto {

void iniciar() {
  // The static runs sodium_init once, even with several threads arriving together. The call
  // returns 1 when the library was already started, hence >= 0; a failure is remembered, and each
  // later call throws again.
  static const bool pronto = sodium_init() >= 0;
  if (!pronto) throw std::runtime_error("libsodium não pôde iniciar");
}

std::string hash_senha(std::string_view senha) {
  iniciar();
  char saida[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(saida, senha.data(), senha.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("memória insuficiente para o hash da senha");
  // libsodium ends the text with a zero, so the array converts to a string of the right length.
  return saida;
}

// Salt and cost are read from the hash itself, so changing the limits in hash_senha does not
// invalidate stored hashes. The copy gives the ending zero that the check needs; a malformed hash
// simply fails to match.
bool conferir_senha(std::string_view hash, std::string_view senha) {
  iniciar();
  std::string h(hash);
  return crypto_pwhash_str_verify(h.c_str(), senha.data(), senha.size()) == 0;
}

std::string sha256_hex(std::string_view dados) {
  iniciar();
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
  // Two digits for each of the 32 bytes plus the ending zero: 65 places, 64 of them returned.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string token(std::size_t bytes) {
  iniciar();
  std::string bruto(bytes, '\0');
  randombytes_buf(bruto.data(), bruto.size());
  // The computed length includes the ending zero, which the resize below cuts off. For 32 bytes,
  // 256 bits at 6 per character make 43 characters in a buffer of 44.
  std::string saida(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(saida.data(), saida.size(), reinterpret_cast<const unsigned char*>(bruto.data()), bruto.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  saida.resize(saida.find('\0'));
  sodium_memzero(bruto.data(), bruto.size());
  return saida;
}

bool iguais(std::string_view a, std::string_view b) {
  iniciar();
  // sodium_memcmp takes a single length, so texts of different sizes are told apart first. Two
  // empty texts count as equal, so a caller for whom empty means missing must test that itself, as
  // Painel::login does.
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string nova_chave_local(std::string_view prefixo) { return std::string(prefixo) + token(32); }

std::string novo_codigo() {
  iniciar();
  static constexpr char ALFABETO[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols: 60 bits
  std::string c;
  for (int i = 0; i < 12; ++i) {
    // Adds the hyphen before the fifth and ninth characters, when i is 4 and 8.
    if (i && i % 4 == 0) c += '-';
    c += ALFABETO[randombytes_uniform(32)];
  }
  return c;
}

// Other characters are dropped, so "abcd efgh-jk23" becomes "ABCD-EFGH-JK23". The count inside the
// loop stops a long input at its thirteenth kept character. Membership of novo_codigo's alphabet
// is not checked: a 0 or an O passes.
std::optional<std::string> normalizar_codigo(std::string_view codigo) {
  std::string limpo;
  for (char c : codigo) {
    bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letra || (c >= '0' && c <= '9')) limpo += static_cast<char>(letra && c >= 'a' ? c - 'a' + 'A' : c);
    if (limpo.size() > 12) return std::nullopt;
  }
  if (limpo.size() != 12) return std::nullopt;
  return limpo.substr(0, 4) + "-" + limpo.substr(4, 4) + "-" + limpo.substr(8, 4);
}

}  // namespace oskel::central::cripto
