// The machine-bound secret on Linux: AES-256-GCM under a key derived from a random key
// file in the data folder (its owner's only, or the group's to read in the shared folder),
// and this machine's id. A copy of the data
// folder taken to another machine (key file included) reads nothing back there.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "plataforma/linux/pasta_segura.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

// Turns bytes into a blob that opens again only with the same key file, machine id and entropy.
// Both directions take their key from chave_cifra, which reads the key file, mixes in the id and
// the entropy, and makes the file only when ciphering finds nothing there. The blob is MAGICO,
// nonce, ciphertext and tag, and both ends must keep that order. A failure comes back as nullopt
// with a reason in erro; the pinned id is the only state held in memory between calls.
constexpr std::string_view ARQUIVO_CHAVE = ".chave_maquina";
// Also authenticated by the tag, so changing it makes existing blobs unreadable.
constexpr std::string_view MAGICO = "OSK1";  // blob version
// With the 4 bytes of MAGICO they add 32 bytes to a text: 10 bytes become a blob of 42.
constexpr std::size_t TAM_CHAVE = 32, TAM_NONCE = 12, TAM_TAG = 16;

using Chave = std::array<unsigned char, TAM_CHAVE>;

std::mutex trava_id;
// While set, even to empty text, it is used instead of the id files; read and written under
// trava_id.
std::optional<std::string> id_fixado;

void anotar(std::string* erro, std::string texto) {
  if (erro) *erro = std::move(texto);
}

std::string id_maquina() {
  {
    // The inner block lets the lock go before any file is read.
    std::lock_guard lk(trava_id);
    if (id_fixado) return *id_fixado;
  }
  // The second file is tried when the first is missing or its first line is empty; with neither,
  // the id is empty text.
  for (const char* arquivo : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(arquivo);
    std::string id;
    if (in && std::getline(in, id) && !id.empty()) return id;
  }
  return {};
}

// read may return fewer bytes than asked, so it loops: 20 bytes and then 12 make a key of 32. An
// end of file before n is a failure, and a call interrupted by a signal is repeated.
bool ler_exato(int fd, unsigned char* destino, std::size_t n) {
  std::size_t lidos = 0;
  while (lidos < n) {
    ssize_t r = ::read(fd, destino + lidos, n - lidos);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    lidos += static_cast<std::size_t>(r);
  }
  return true;
}

// The key file's bytes, when it is a whole key. In the shared data folder it is the group's
// to read (the technicians' window deciphers what the agent ciphered, as DPAPI's machine
// scope lets every process of the machine); anywhere else its owner's only. A file open to
// more than that is tightened when we own it.
std::optional<Chave> ler_chave(const std::filesystem::path& arquivo, std::string* erro) {
  auto p = guardados::pasta_de(arquivo, false, Direitos::privado);
  int fd = p ? guardados::abrir_leitura(*p, 0) : -1;
  if (fd < 0) {
    // ENOENT gets a text of its own, since a key not made yet is not the same as one that cannot
    // be read.
    anotar(erro, errno == ENOENT ? "sem chave da máquina"
                                 : "chave da máquina ilegível (" + std::string(std::strerror(errno)) + ")");
    return std::nullopt;
  }
  // Closes the descriptor on every return below; it points at fd, which must stay in scope and
  // unchanged.
  std::unique_ptr<int, void (*)(int*)> fecha(&fd, [](int* f) { ::close(*f); });
  struct stat st {};
  // Checked on the open descriptor, so the file examined is the one read. The size must match
  // exactly: 31 or 33 bytes are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(TAM_CHAVE)) {
    anotar(erro, "chave da máquina corrompida");
    return std::nullopt;
  }
  const mode_t permitido = p->compartilhada() ? 0640 : 0600;
  // Only bits beyond the permitted ones count: 0644 in the shared folder leaves 0004 and is set to
  // 0640, while 0600 there leaves nothing and is not widened.
  if ((st.st_mode & 0777 & ~permitido) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, permitido);
  Chave k{};
  if (!ler_exato(fd, k.data(), k.size())) {
    anotar(erro, "chave da máquina ilegível");
    return std::nullopt;
  }
  return k;
}

// Makes the key file once: written whole under a name of its own, then linked into place, so
// two processes racing here end with the same key.
std::optional<Chave> criar_chave(const std::filesystem::path& arquivo, std::string* erro) {
  Chave k{};
  // Drawn before the folder is touched, so a failure here leaves nothing on disk.
  if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1) {
    anotar(erro, "sem fonte de números aleatórios");
    return std::nullopt;
  }
  auto p = guardados::pasta_de(arquivo, true, Direitos::privado);
  if (!p) {
    anotar(erro, "não foi possível criar a chave da máquina (" + std::string(std::strerror(errno)) + ")");
    return std::nullopt;
  }
  const std::string tmp = p->nome + ".tmp" + std::to_string(::getpid()) + "-" + guardados::aleatorio_hex();
  int fd = ::openat(p->fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    anotar(erro, "não foi possível criar a chave da máquina (" + std::string(std::strerror(errno)) + ")");
    return std::nullopt;
  }
  // The mode given to openat is cut by the umask; this sets the exact one, before the key is
  // written.
  bool ok = ::fchmod(fd, p->compartilhada() ? 0640 : 0600) == 0;
  // A short write counts as a failure, and fsync comes before the link, so the final name is not
  // given to a key still unwritten.
  ok = ok && ::write(fd, k.data(), k.size()) == static_cast<ssize_t>(k.size()) && ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  // linkat never replaces an existing name, as a rename would. EEXIST means another process was
  // first: its key stands and this one is dropped.
  if (ok && ::linkat(p->fd, tmp.c_str(), p->fd, p->nome.c_str(), 0) != 0 && errno != EEXIST) ok = false;
  // Saved here because unlinkat may overwrite errno.
  int erro_link = errno;
  ::unlinkat(p->fd, tmp.c_str(), 0);
  if (!ok) {
    anotar(erro, "não foi possível gravar a chave da máquina (" + std::string(std::strerror(erro_link)) + ")");
    return std::nullopt;
  }
  // Read back instead of returning k, which is not the key in use when another process won the
  // race.
  return ler_chave(arquivo, erro);
}

// The cipher key: the key file's bytes bound to this machine's id and the entropy.
std::optional<Chave> chave_cifra(const std::filesystem::path& pasta, std::string_view entropia, bool criar,
                                 std::string* erro) {
  // HMAC-SHA256 keyed with the file's bytes, over a label, the entropy and the machine id; its 32
  // bytes fill a Chave exactly. The label, the order and the separators are part of the format:
  // changing one makes earlier blobs unreadable. When a key is made here, erro may still hold the
  // text of the first read, so success is told by the returned value alone.
  auto arquivo = pasta / ARQUIVO_CHAVE;
  auto base = ler_chave(arquivo, erro);
  std::error_code ec;
  // symlink_status does not follow a link, so even a dangling one counts as present. A damaged or
  // unreadable key is not replaced either: a new one could not open the blobs made under the old.
  if (!base && criar && !std::filesystem::exists(std::filesystem::symlink_status(arquivo, ec)))
    base = criar_chave(arquivo, erro);
  if (!base) return std::nullopt;
  std::string info = "CorvexaPro-segredo";
  // Keeps the fields apart: entropy "ab" with id "c" gives other bytes than "a" with "bc". It is
  // added as a char because a string literal would end at the zero.
  info += '\0';
  info += entropia;
  info += '\0';
  info += id_maquina();
  Chave k{};
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), base->data(), static_cast<int>(base->size()),
            reinterpret_cast<const unsigned char*>(info.data()), info.size(), k.data(), &n) ||
      n != k.size()) {
    anotar(erro, "falha ao derivar a chave");
    return std::nullopt;
  }
  return k;
}

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

namespace detalhe {
void fixar_id_maquina(std::optional<std::string> id) {
  std::lock_guard lk(trava_id);
  id_fixado = std::move(id);
}
}  // namespace detalhe

std::optional<std::string> proteger_na_maquina(std::string_view dados, std::string_view entropia, const std::string&,
                                               std::string* erro, const std::filesystem::path& pasta_chave) {
  if (pasta_chave.empty()) {
    anotar(erro, "sem pasta para a chave da máquina");
    return std::nullopt;
  }
  // true: the first secret ciphered in a folder also makes its key.
  auto k = chave_cifra(pasta_chave, entropia, true, erro);
  if (!k) return std::nullopt;
  // Drawn anew for each call: GCM loses its protection when a nonce repeats under one key.
  std::array<unsigned char, TAM_NONCE> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    anotar(erro, "sem fonte de números aleatórios");
    return std::nullopt;
  }
  Contexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM output is as long as its input; the 16 spare bytes are cut off by the resize below.
  std::string saida(dados.size() + 16, '\0');
  int n = 0, fim = 0;
  std::array<unsigned char, TAM_TAG> tag{};
  auto* out = reinterpret_cast<unsigned char*>(saida.data());
  // The order matters: key and nonce, then MAGICO with a null output (authenticated, not
  // ciphered), then the data, and the tag only after Final. The data call overwrites the n set by
  // MAGICO, so out + n is the end of the ciphertext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(MAGICO.data()),
                        static_cast<int>(MAGICO.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(dados.data()),
                        static_cast<int>(dados.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + n, &fim) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    anotar(erro, "falha ao cifrar");
    return std::nullopt;
  }
  saida.resize(static_cast<std::size_t>(n + fim));
  std::string blob(MAGICO);
  blob.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  blob += saida;
  blob.append(reinterpret_cast<const char*>(tag.data()), tag.size());
  return blob;
}

std::optional<std::string> desproteger_na_maquina(std::string_view blob, std::string_view entropia, std::string* erro,
                                                  const std::filesystem::path& pasta_chave) {
  if (pasta_chave.empty()) {
    anotar(erro, "sem pasta para a chave da máquina");
    return std::nullopt;
  }
  // The minimum is 4 + 12 + 16 = 32 bytes, the blob of an empty text; it also keeps the
  // subtraction that sizes cifrado from wrapping below zero.
  if (blob.size() < MAGICO.size() + TAM_NONCE + TAM_TAG || blob.substr(0, MAGICO.size()) != MAGICO) {
    anotar(erro, "valor cifrado em outro formato");
    return std::nullopt;
  }
  // false: reading never makes a key, since a new one could not open this blob.
  auto k = chave_cifra(pasta_chave, entropia, false, erro);
  if (!k) return std::nullopt;
  auto nonce = blob.substr(MAGICO.size(), TAM_NONCE);
  // In a blob of 42 bytes the nonce is bytes 4 to 15, this is 16 to 25 and the tag 26 to 41.
  auto cifrado = blob.substr(MAGICO.size() + TAM_NONCE, blob.size() - MAGICO.size() - TAM_NONCE - TAM_TAG);
  // Copied because the control call takes a pointer to writable memory.
  std::string tag(blob.substr(blob.size() - TAM_TAG));
  Contexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string saida(cifrado.size() + 16, '\0');
  int n = 0, fim = 0;
  auto* out = reinterpret_cast<unsigned char*>(saida.data());
  // Mirrors the ciphering, with the tag set before Final, which compares it. Until Final succeeds
  // the bytes in saida are unverified and must not be returned. A wrong key, id or entropy and an
  // altered byte all fail alike there.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(),
                         reinterpret_cast<const unsigned char*>(nonce.data())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(MAGICO.data()),
                        static_cast<int>(MAGICO.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(cifrado.data()),
                        static_cast<int>(cifrado.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAM_TAG), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + n, &fim) != 1) {
    anotar(erro, "valor cifrado em outro computador ou alterado");
    return std::nullopt;
  }
  saida.resize(static_cast<std::size_t>(n + fim));
  return saida;
}

}  // namespace oskel::plataforma
