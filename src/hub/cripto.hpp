#pragma once
// What the hub keeps secret and how: account passwords as Argon2id hashes, site keys,
// session tokens and installation codes as SHA-256 hashes (they are long random values, so a
// fast hash that can be looked up is enough), all random values from libsodium.
#include <optional>
#include <string>
#include <string_view>

namespace oskel::central::cripto {

// libsodium's start; every function below calls it.
void iniciar();

// Argon2id in libsodium's text form (algorithm, parameters, salt and hash together).
std::string hash_senha(std::string_view senha);
bool conferir_senha(std::string_view hash, std::string_view senha);

std::string sha256_hex(std::string_view dados);
// `bytes` random bytes as URL-safe base64 without padding.
std::string token(std::size_t bytes = 32);
// Constant-time comparison of two texts.
bool iguais(std::string_view a, std::string_view b);

// A site key: the build's prefix followed by 43 random URL-safe characters.
std::string nova_chave_local(std::string_view prefixo);

// Twelve characters of an alphabet without look-alikes (no 0/O, 1/I), as XXXX-XXXX-XXXX.
std::string novo_codigo();
// The agent's own normalisation: ASCII letters and digits kept and upper-cased, exactly
// twelve of them; nothing otherwise.
std::optional<std::string> normalizar_codigo(std::string_view codigo);

}  // namespace oskel::central::cripto
