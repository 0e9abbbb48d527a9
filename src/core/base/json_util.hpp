#pragma once
// Readers that treat a missing or null field as its empty value, and the one
// writer every JSON store goes through.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The library's insertion-ordered object, growing by half its size (at least four) instead of
// doubling: a device record's 35-odd fields then sit in room for 40, not 64, which is most of
// what a /16 of live hosts holds.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct MapaOrdenado : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
  using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
  using typename Base::iterator;
  using typename Base::key_type;
  using typename Base::value_type;
  using Base::Base;
  MapaOrdenado() = default;

  template <class... A>
  std::pair<iterator, bool> emplace(A&&... a) {
    abrir_espaco();
    return Base::emplace(std::forward<A>(a)...);
  }
  T& operator[](const key_type& chave) {
    abrir_espaco();
    return Base::operator[](chave);
  }
  const T& operator[](const key_type& chave) const { return Base::operator[](chave); }
  std::pair<iterator, bool> insert(value_type&& v) {
    abrir_espaco();
    return Base::insert(std::move(v));
  }
  std::pair<iterator, bool> insert(const value_type& v) {
    abrir_espaco();
    return Base::insert(v);
  }
  template <class It>
  void insert(It primeiro, It ultimo) {
    for (; primeiro != ultimo; ++primeiro) insert(*primeiro);
  }

 private:
  void abrir_espaco() {
    if (this->size() == this->capacity()) this->reserve(this->size() + std::max<std::size_t>(4, this->size() / 2));
  }
};

namespace detalhe {
// A JSON value keeps each text, object and list behind a pointer to a 24- or 32-byte block;
// from malloc each such block costs 32 or 48 bytes with its header, and a device record holds
// about thirty of them. These hand out slots of exactly that size from shared pages instead
// (a /16 of live hosts saves about 30 MB). Freed slots are reused, never given back.
bool vaga_serve(std::size_t tamanho, std::size_t alinhamento);
void* tomar_vaga(std::size_t tamanho);
void devolver_vaga(void* p, std::size_t tamanho) noexcept;
// Pages taken so far for the slots (tests: freed slots must be reused).
std::size_t paginas_de_vagas();
}  // namespace detalhe

template <class T>
struct AlocadorJson {
  using value_type = T;
  AlocadorJson() noexcept = default;
  template <class U>
  AlocadorJson(const AlocadorJson<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n == 1 && detalhe::vaga_serve(sizeof(T), alignof(T))) return static_cast<T*>(detalhe::tomar_vaga(sizeof(T)));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && detalhe::vaga_serve(sizeof(T), alignof(T)))
      detalhe::devolver_vaga(p, sizeof(T));
    else
      std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const AlocadorJson<U>&) const noexcept {
    return true;
  }
};

using Json = nlohmann::basic_json<MapaOrdenado, std::vector, std::string, bool, std::int64_t, std::uint64_t, double,
                                  AlocadorJson>;

// Text of a field; numbers and booleans are not converted (empty text).
std::string texto(const Json& obj, std::string_view campo);
// True only for a boolean true (a missing field, null or any other type is false).
bool flag(const Json& obj, std::string_view campo);
// An integer field (integral or a whole floating value); nothing otherwise.
std::optional<std::int64_t> inteiro(const Json& obj, std::string_view campo);
// A number field, integral or fractional.
std::optional<double> numero(const Json& obj, std::string_view campo);
// A list of texts; other elements are skipped.
std::vector<std::string> lista_texto(const Json& obj, std::string_view campo);
// The port list of a record: integers 1-65535, as stored.
std::vector<int> portas(const Json& obj);
// True when the field is absent or null.
bool ausente(const Json& obj, std::string_view campo);

// UTF-8, two-space indent, non-ASCII as itself. Invalid UTF-8 is replaced, never thrown.
std::string json_para_texto(const Json& valor);

// Nesting deeper than this is refused by every reader: walking such a value (copying,
// comparing, writing it) would exhaust the stack. Our own files nest a handful of levels.
inline constexpr int PROFUNDIDADE_MAXIMA = 64;

// The most a stored file may hold, by kind; a larger one is damaged (never read whole). Files
// are only ever read when they are regular files, opened without blocking, so a FIFO or a
// device in a store's place is refused at once.
inline constexpr std::uintmax_t LIMITE_PEQUENO = 4u << 20;  // settings, company data, status, outcomes
inline constexpr std::uintmax_t LIMITE_GRANDE = 1u << 30;   // stores that grow with the network

// Reads a JSON file; nothing when it is missing, not a regular file, larger than `limite`,
// cannot be parsed or nests deeper than PROFUNDIDADE_MAXIMA.
std::optional<Json> ler_json(const std::filesystem::path& arquivo, std::uintmax_t limite = LIMITE_GRANDE);
// The same for JSON text already in memory.
std::optional<Json> ler_json_texto(std::string_view conteudo);

// What a stored file held when it was read.
enum class Situacao {
  ausente,     // no file: an empty store
  valido,      // `valor` holds it
  danificado,  // there, but not JSON, too deeply nested, not of the expected type, larger than the
               // cap, or not a regular file (a FIFO, a device, a link in the data folder)
  ilegivel,    // there, but it could not be read
};
struct LeituraJson {
  Situacao situacao = Situacao::ausente;
  Json valor;
};
// A stored file read with its situation; `tipo`, when given, is what the top level must be.
// One found damaged while another process holds its lock (ARQUIVO.trava) is read again once
// that process is done: a rewrite in place may have been halfway.
LeituraJson ler_json_guardado(const std::filesystem::path& arquivo, Json::value_t tipo = Json::value_t::discarded,
                              std::uintmax_t limite = LIMITE_GRANDE);
// Keeps a file that could not be read as NOME.corrompido-AAAAMMDD-HHMMSS beside it, so the
// save that follows never overwrites what the technician typed, and says so in one line.
// Another user's file in the sticky shared folder, which only its owner may move, is copied
// aside instead. Returns the new name; empty when it could be neither moved nor copied (the
// caller must not save then).
std::filesystem::path afastar_danificado(const std::filesystem::path& arquivo);

// What a file looked like when it was last read or written: a change by another process
// shows as a different stamp.
struct Carimbo {
  bool existe = false;
  std::filesystem::file_time_type mtime{};
  std::uintmax_t tamanho = 0;
  bool operator==(const Carimbo&) const = default;
};
Carimbo carimbo_de(const std::filesystem::path& arquivo);

// Who may read a written file. `comum` keeps the rights of the file it replaces (a new file
// gets the system's default); `privado` is for files that hold credentials (owner only). In the
// shared data folder both are the group's to read and rewrite (see plataforma::Direitos).
enum class Acesso { comum, privado };

// Writes beside the target and renames over it, so a crash never leaves half a file.
bool gravar_json(const std::filesystem::path& arquivo, const Json& valor, Acesso acesso = Acesso::comum);
bool gravar_texto_atomico(const std::filesystem::path& arquivo, std::string_view conteudo,
                          Acesso acesso = Acesso::comum);
// The same with the content made in pieces: `produzir` hands each one to the writer it gets
// (which says whether it was written) and says whether it went to the end; a large file
// never sits whole in memory.
using Escritor = std::function<bool(std::string_view)>;
bool gravar_texto_atomico(const std::filesystem::path& arquivo, const std::function<bool(const Escritor&)>& produzir,
                          Acesso acesso = Acesso::comum);
// Whole file as bytes; nothing when it cannot be read, is not a regular file (a folder, a
// FIFO, a device, a link in the data folder) or holds more than `limite` bytes.
std::optional<std::string> ler_texto(const std::filesystem::path& arquivo, std::uintmax_t limite = LIMITE_GRANDE);

// A store that other processes (the window, the agent, a second scan) write too: holding the
// exclusive lock of ARQUIVO.trava, reads what the file holds now, hands it to `mesclar` to
// put this process's changes on top (nothing when the file is missing, or was damaged and
// has just been moved aside), and writes what `mesclar` returns. False, with the file as it
// was, when the lock does not come within `prazo`, the damaged file cannot be moved aside
// or the write fails.
using Mesclador = std::function<Json(std::optional<Json> no_disco)>;
bool gravar_mesclando(const std::filesystem::path& arquivo, Json::value_t tipo, const Mesclador& mesclar,
                      Acesso acesso = Acesso::comum, std::chrono::milliseconds prazo = std::chrono::seconds(15),
                      std::uintmax_t limite = LIMITE_GRANDE);
// The same for a store that keeps what it merged (its in-memory copy): `mesclar` returns a
// reference to that copy, which outlives the call, so a large store is not copied to be written.
using MescladorGuardado = std::function<const Json&(std::optional<Json> no_disco)>;
bool gravar_mesclando_guardado(const std::filesystem::path& arquivo, Json::value_t tipo,
                               const MescladorGuardado& mesclar, Acesso acesso = Acesso::comum,
                               std::chrono::milliseconds prazo = std::chrono::seconds(15),
                               std::uintmax_t limite = LIMITE_GRANDE);

// Paths from and to UTF-8 text (on Windows a plain std::string would be the ANSI code page).
std::filesystem::path caminho_utf8(std::string_view texto);
std::string utf8_caminho(const std::filesystem::path& caminho);

}  // namespace oskel
