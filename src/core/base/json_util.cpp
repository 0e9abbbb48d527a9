/*
 * Reads and writes JSON stores, and hands out the small memory blocks that JSON values live in.
 * The field readers share one lookup that turns a missing or null field into nothing. A stored
 * file passes through a size cap, a nesting check, the parser and a type check, and ends as one of
 * four situations. Whole texts and pieces alike are written through one new-file object that is
 * completed only after the last piece. A merge holds the store's lock from before its read until
 * after its write, and moves an unusable file aside in between. The slot lists are shared by all
 * threads under one mutex.
 */
#include "core/base/json_util.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/base/avisos.hpp"
#include "core/base/tempo.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel {

// Under the address sanitizer every block goes to malloc, so that a slot used after it was
// freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define OSKEL_VAGAS_DO_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer with a macro and Clang through __has_feature. The test sits in its
// own nested #if because a preprocessor without __has_feature could not parse the call.
#define OSKEL_VAGAS_DO_MALLOC 1
#endif
#endif

namespace {

// Two independent free lists and two pages, one per slot size, all guarded by `trava`. A free slot
// stores the link to the next one in its own bytes, so the lists need no memory of their own.
struct Vagas {
  static constexpr std::size_t PAGINA = 64 * 1024;
  std::mutex trava;
  // Per size (24, 32): the freed slots, linked through their first word, and the rest of
  // the page slots are being cut from.
  void* livres[2] = {nullptr, nullptr};
  char* pagina[2] = {nullptr, nullptr};
  std::size_t resta[2] = {0, 0};
  std::size_t paginas = 0;
};

// Never destroyed: values in other static objects may be freed after it would be.
Vagas& vagas() {
  static Vagas* v = [] {
    // The fork handlers look the object up only when a fork happens. Calling vagas() from inside
    // this initialiser would enter it again before it is done.
    auto* novas = new Vagas;
    // A child forked while another thread held the lock would wait on it forever.
    plataforma::ao_bifurcar([] { vagas().trava.lock(); }, [] { vagas().trava.unlock(); });
    return novas;
  }();
  return *v;
}

// Any size other than 24 lands in class 1, so callers must have asked vaga_serve first.
int classe(std::size_t tamanho) { return tamanho == 24 ? 0 : 1; }

}  // namespace

bool detalhe::vaga_serve(std::size_t tamanho, std::size_t alinhamento) {
#ifdef OSKEL_VAGAS_DO_MALLOC
  (void)tamanho;
  (void)alinhamento;
  return false;
#else
  // Slots are cut back to back, so each starts at a multiple of 24 or 32 from the start of its
  // page. With 8-byte pointers both sizes keep pointer alignment, but no stricter one.
  return (tamanho == 24 || tamanho == 32) && alinhamento <= alignof(void*);
#endif
}

// Takes the most recently freed slot of this size if there is one, otherwise cuts the next from
// the current page.
void* detalhe::tomar_vaga(std::size_t tamanho) {
  auto& v = vagas();
  const int c = classe(tamanho);
  std::lock_guard lk(v.trava);
  if (void* p = v.livres[c]) {
    // The slot's first word holds the next free slot and must be read before the caller overwrites
    // it.
    v.livres[c] = *static_cast<void**>(p);
    return p;
  }
  // A tail too short for one slot is abandoned. A page of 65536 bytes gives 2730 slots of 24 bytes
  // and leaves 16 unused; with 32 bytes it gives exactly 2048.
  if (v.resta[c] < tamanho) {
    // If this allocation throws, the old page and its remainder are still as they were.
    v.pagina[c] = static_cast<char*>(::operator new(Vagas::PAGINA));
    v.resta[c] = Vagas::PAGINA;
    ++v.paginas;
  }
  void* p = v.pagina[c];
  v.pagina[c] += tamanho;
  v.resta[c] -= tamanho;
  return p;
}

std::size_t detalhe::paginas_de_vagas() {
  auto& v = vagas();
  std::lock_guard lk(v.trava);
  return v.paginas;
}

// `tamanho` must be the size the slot was taken with: it alone picks the list, and a 24-byte slot
// on the 32-byte list would later be handed out too short.
void detalhe::devolver_vaga(void* p, std::size_t tamanho) noexcept {
  if (!p) return;
  auto& v = vagas();
  const int c = classe(tamanho);
  std::lock_guard lk(v.trava);
  *static_cast<void**>(p) = v.livres[c];
  v.livres[c] = p;
}

namespace {

// The pointer leads into `obj` and is good only while that value lives unchanged. A value that is
// not an object has no fields, so it gives null too.
const Json* campo_de(const Json& obj, std::string_view campo) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(campo);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::string texto(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (v && v->is_string()) return v->get<std::string>();
  return {};
}

bool flag(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<std::int64_t> inteiro(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  if (v->is_number_float()) {
    double d = v->get<double>();
    // A whole value such as 3.0 gives 3, while 3.5 gives nothing. The bound stays below 2^63
    // (about 9.22e18), beyond which the conversion would be undefined.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> numero(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

std::vector<std::string> lista_texto(const Json& obj, std::string_view campo) {
  std::vector<std::string> r;
  const Json* v = campo_de(obj, campo);
  if (!v || !v->is_array()) return r;
  for (const auto& e : *v)
    if (e.is_string()) r.push_back(e.get<std::string>());
  return r;
}

std::vector<int> portas(const Json& obj) {
  std::vector<int> r;
  const Json* v = campo_de(obj, "portas");
  if (!v || !v->is_array()) return r;
  for (const auto& e : *v) {
    // A port written as text ("80") or as a floating value (80.0) is skipped, not converted. Order
    // and duplicates stay as stored.
    if (!e.is_number_integer() && !e.is_number_unsigned()) continue;
    auto p = e.get<std::int64_t>();
    if (p >= 1 && p <= 65535) r.push_back(static_cast<int>(p));
  }
  return r;
}

bool ausente(const Json& obj, std::string_view campo) { return campo_de(obj, campo) == nullptr; }

std::string json_para_texto(const Json& valor) { return valor.dump(2, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> ler_texto(const std::filesystem::path& arquivo, std::uintmax_t limite) {
  auto lido = plataforma::ler_arquivo(arquivo, limite);
  if (lido.estado != plataforma::EstadoArquivo::lido) return std::nullopt;
  return std::move(lido.bytes);
}

namespace {

// Deepest nesting of arrays and objects, counted outside strings; stops counting once past
// the limit. The text need not be valid JSON: the parser judges that afterwards.
bool fundo_demais(std::string_view texto) {
  int profundidade = 0;
  bool em_texto = false;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (em_texto) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and the brackets after it are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        em_texto = false;
    } else if (c == '"') {
      em_texto = true;
    } else if (c == '[' || c == '{') {
      // 64 open levels pass and the 65th is refused.
      if (++profundidade > PROFUNDIDADE_MAXIMA) return true;
    } else if (c == ']' || c == '}') {
      --profundidade;
    }
  }
  return false;
}

// `discarded` stands for "any type" here. It cannot clash with a real value, since ler_json_texto
// never returns a discarded one.
bool do_tipo(const Json& j, Json::value_t tipo) { return tipo == Json::value_t::discarded || j.type() == tipo; }

// "AAAAMMDD-HHMMSS" of now.
std::string carimbo_agora() {
  std::string r;
  // Dropping the colons also matters for the file name built from this stamp: Windows does not
  // allow them there.
  for (char c : tempo::iso8601(tempo::agora())) {
    if (c == 'T')
      r.push_back('-');
    else if (c != '-' && c != ':')
      r.push_back(c);
  }
  return r;
}

}  // namespace

std::optional<Json> ler_json(const std::filesystem::path& arquivo, std::uintmax_t limite) {
  auto conteudo = ler_texto(arquivo, limite);
  if (!conteudo) return std::nullopt;
  return ler_json_texto(*conteudo);
}

std::optional<Json> ler_json_texto(std::string_view conteudo) {
  // Depth is judged on the raw text, so a value nested too deeply is never built.
  if (fundo_demais(conteudo)) return std::nullopt;
  Json j = Json::parse(conteudo, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

namespace {

// One attempt without any lock. Only content that was read in full goes on to the parser; a failed
// read stays apart from damage, because only damage is worth a second look in ler_json_guardado.
LeituraJson ler_uma_vez(const std::filesystem::path& arquivo, Json::value_t tipo, std::uintmax_t limite) {
  auto lido = plataforma::ler_arquivo(arquivo, limite);
  switch (lido.estado) {
    case plataforma::EstadoArquivo::ausente:
      return {};
    case plataforma::EstadoArquivo::falhou:
      return {Situacao::ilegivel, {}};
    case plataforma::EstadoArquivo::nao_regular:
    case plataforma::EstadoArquivo::grande_demais:
      return {Situacao::danificado, {}};
    case plataforma::EstadoArquivo::lido:
      break;
  }
  auto j = ler_json_texto(lido.bytes);
  if (!j || !do_tipo(*j, tipo)) return {Situacao::danificado, {}};
  return {Situacao::valido, std::move(*j)};
}

// The suffix is appended to the whole name: "a.json" gives "a.json.trava". The lock needs a file
// of its own because a save replaces the store by renaming, and a lock on the store itself would
// stay with the replaced file.
std::filesystem::path nome_da_trava(const std::filesystem::path& arquivo) {
  auto r = arquivo;
  r += ".trava";
  return r;
}

}  // namespace

LeituraJson ler_json_guardado(const std::filesystem::path& arquivo, Json::value_t tipo, std::uintmax_t limite) {
  auto r = ler_uma_vez(arquivo, tipo, limite);
  if (r.situacao != Situacao::danificado) return r;
  std::error_code ec;
  // With no lock file there is no writer to wait for, so the first verdict stands.
  if (!std::filesystem::exists(nome_da_trava(arquivo), ec)) return r;
  auto trava = plataforma::TravaArquivo::obter(nome_da_trava(arquivo), std::chrono::seconds(2));
  // When the lock does not come within two seconds the caller gets "damaged" from the first read.
  if (!trava.ativa()) return r;
  return ler_uma_vez(arquivo, tipo, limite);
}

std::filesystem::path afastar_danificado(const std::filesystem::path& arquivo) {
  auto base = arquivo;
  base += ".corrompido-" + carimbo_agora();
  auto destino = base;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as a taken name. Names
  // run base, base-2, base-3.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(destino, ec)); ++n) {
    destino = base;
    destino += "-" + std::to_string(n);
  }
  std::string erro;
  bool ok = plataforma::renomear(arquivo, destino, &erro);
  if (!ok) {
    // Someone else's file in the sticky shared folder: its bytes are kept aside all the same,
    // and the save that follows rewrites it in place.
    auto lido = plataforma::ler_arquivo(arquivo, LIMITE_GRANDE);
    ok = lido.estado == plataforma::EstadoArquivo::lido && gravar_texto_atomico(destino, lido.bytes, Acesso::privado);
  }
  if (!ok) {
    avisos::avisar(utf8_caminho(arquivo.filename()) + " não pôde ser lido e também não pôde ser guardado à parte (" +
                   erro + "); as alterações ficam só na memória.");
    // The empty path tells the caller to give up the save; gravar_mesclando_guardado returns false
    // on it.
    return {};
  }
  avisos::avisar(utf8_caminho(arquivo.filename()) + " estava danificado e foi guardado como " +
                 utf8_caminho(destino.filename()) + "; um arquivo novo foi criado no lugar.");
  return destino;
}

bool gravar_texto_atomico(const std::filesystem::path& arquivo, std::string_view conteudo, Acesso acesso) {
  return gravar_texto_atomico(arquivo, [conteudo](const Escritor& escrever) { return escrever(conteudo); }, acesso);
}

bool gravar_texto_atomico(const std::filesystem::path& arquivo, const std::function<bool(const Escritor&)>& produzir,
                          Acesso acesso) {
  auto novo = plataforma::ArquivoNovo::criar(
      arquivo, acesso == Acesso::privado ? plataforma::Direitos::privado : plataforma::Direitos::comum);
  if (!novo.aberto()) return false;
  // A refused piece or a producer that gives up returns before concluir, the step that completes
  // the file.
  if (!produzir([&novo](std::string_view parte) { return novo.escrever(parte); })) return false;
  return novo.concluir();
}

Carimbo carimbo_de(const std::filesystem::path& arquivo) {
  std::error_code ec;
  Carimbo c;
  c.mtime = std::filesystem::last_write_time(arquivo, ec);
  // Any failure gives the default stamp, never a half-filled one, so two stamps of a missing file
  // compare equal.
  if (ec) return {};
  c.tamanho = std::filesystem::file_size(arquivo, ec);
  if (ec) return {};
  c.existe = true;
  return c;
}

bool gravar_mesclando(const std::filesystem::path& arquivo, Json::value_t tipo, const Mesclador& mesclar, Acesso acesso,
                      std::chrono::milliseconds prazo, std::uintmax_t limite) {
  // Lives in this frame because the inner call receives a reference to it and still uses it after
  // the lambda has returned.
  Json mesclado;
  return gravar_mesclando_guardado(
      arquivo, tipo,
      [&](std::optional<Json> no_disco) -> const Json& {
        mesclado = mesclar(std::move(no_disco));
        return mesclado;
      },
      acesso, prazo, limite);
}

bool gravar_mesclando_guardado(const std::filesystem::path& arquivo, Json::value_t tipo,
                               const MescladorGuardado& mesclar, Acesso acesso, std::chrono::milliseconds prazo,
                               std::uintmax_t limite) {
  std::error_code ec;
  // Taken before the read and held until the write is over: a change saved by another process in
  // between would otherwise be lost.
  auto trava = plataforma::TravaArquivo::obter(nome_da_trava(arquivo), prazo);
  if (!trava.ativa()) return false;
  // A folder in the file's place is no damaged store to move aside: the save just fails.
  if (std::filesystem::is_directory(arquivo, ec)) return false;
  // ler_json_guardado would not do here, as on damage it asks for the very lock this call holds.
  auto lido = ler_uma_vez(arquivo, tipo, limite);  // the lock is ours: no one writes meanwhile
  std::optional<Json> no_disco;
  if (lido.situacao == Situacao::valido)
    no_disco = std::move(lido.valor);
  else if (lido.situacao != Situacao::ausente && afastar_danificado(arquivo).empty())
    return false;
  // The argument is evaluated first, so `mesclar` runs under the lock, and its wait counts against
  // the `prazo` of other processes.
  return gravar_json(arquivo, mesclar(std::move(no_disco)), acesso);
}

std::filesystem::path caminho_utf8(std::string_view texto) { return plataforma::caminho_utf8(texto); }

std::string utf8_caminho(const std::filesystem::path& caminho) { return plataforma::texto_utf8(caminho); }

bool gravar_json(const std::filesystem::path& arquivo, const Json& valor, Acesso acesso) {
  // An object is written member by member, each as json_para_texto nests it: a large store
  // never sits whole in memory as text beside itself.
  if (!valor.is_object() || valor.empty())
    return gravar_texto_atomico(arquivo, json_para_texto(valor) + "\n", acesso);
  auto produzir = [&valor](const Escritor& escrever) {
    std::string parte = "{\n";
    std::size_t k = 0;
    for (const auto& [chave, membro] : valor.items()) {
      parte += "  " + json_para_texto(Json(chave)) + ": ";
      for (char c : json_para_texto(membro)) {
        parte.push_back(c);
        // Line breaks inside strings are escaped by the dump, so each one seen here is layout and
        // gets the extra two spaces of the outer level.
        if (c == '\n') parte += "  ";
      }
      // With two members, the first ends in a comma (1 < 2) and the second closes the object.
      parte += ++k < valor.size() ? ",\n" : "\n}\n";
      if (!escrever(parte)) return false;
      parte.clear();
    }
    return true;
  };
  return gravar_texto_atomico(arquivo, produzir, acesso);
}

}  // namespace oskel
