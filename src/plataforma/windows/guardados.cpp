// Stored files on Windows: the same rules as on Linux where Windows has the same risks (no
// blocking read, regular files only, a cap, exclusive temporaries under unpredictable names
// renamed over the target). Paths are opened as given: ProgramData's ACL, set by the
// installer, keeps other users out of the data folder, and files inherit it.
// The Windows headers first, in their order (interno.hpp).
#include "plataforma/windows/interno.hpp"

#include <bcrypt.h>
#include <io.h>

#include <chrono>
#include <cstring>
#include <system_error>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace fs = std::filesystem;
using namespace windows;

namespace {

std::string aleatorio_hex() {
  unsigned char b[8] = {};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    auto v = static_cast<unsigned long long>(::GetTickCount64()) ^
             (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32);
    std::memcpy(b, &v, sizeof b);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string r;
  for (auto c : b) {
    r += HEX[c >> 4];
    r += HEX[c & 15];
  }
  return r;
}

}  // namespace

bool fixar_pasta_segura(const fs::path& pasta, std::string* erro) {
  std::error_code ec;
  if (fs::is_directory(pasta, ec)) return true;
  if (erro) *erro = "não é uma pasta";
  return false;
}

std::FILE* abrir_para_ler(const fs::path& arquivo, std::uintmax_t limite, std::uintmax_t* tamanho,
                          EstadoArquivo* estado) {
  auto dizer = [&](EstadoArquivo e) -> std::FILE* {
    if (estado) *estado = e;
    return nullptr;
  };
  HANDLE h = ::CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    auto e = ::GetLastError();
    return dizer(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EstadoArquivo::ausente
                                                                        : EstadoArquivo::falhou);
  }
  Alca alca(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return dizer(EstadoArquivo::nao_regular);
  auto bytes = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (bytes > limite) return dizer(EstadoArquivo::grande_demais);
  constexpr int SO_LEITURA_BINARIA = 0x0000 | 0x8000;  // _O_RDONLY | _O_BINARY
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), SO_LEITURA_BINARIA);
  if (fd < 0) return dizer(EstadoArquivo::falhou);
  alca.h = nullptr;  // the descriptor owns it now
  std::FILE* f = ::_fdopen(fd, "rb");
  if (!f) {
    ::_close(fd);
    return dizer(EstadoArquivo::falhou);
  }
  if (tamanho) *tamanho = bytes;
  if (estado) *estado = EstadoArquivo::lido;
  return f;
}

Leitura ler_arquivo(const fs::path& arquivo, std::uintmax_t limite) {
  Leitura r;
  std::uintmax_t tamanho = 0;
  std::FILE* f = abrir_para_ler(arquivo, limite, &tamanho, &r.estado);
  if (!f) return r;
  r.bytes.reserve(static_cast<std::size_t>(tamanho));
  char buf[1 << 16];
  for (;;) {
    auto n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) {
      if (std::ferror(f)) r.estado = EstadoArquivo::falhou;
      break;
    }
    if (r.bytes.size() + n > limite) {
      r.estado = EstadoArquivo::grande_demais;
      break;
    }
    r.bytes.append(buf, n);
  }
  std::fclose(f);
  if (r.estado != EstadoArquivo::lido) r.bytes.clear();
  return r;
}

struct ArquivoNovo::Estado {
  fs::path destino, temporario;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string buffer;
  bool falhou = false;

  ~Estado() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!temporario.empty()) ::DeleteFileW(temporario.c_str());
  }

  bool despejar() {
    std::size_t feito = 0;
    while (feito < buffer.size()) {
      DWORD n = 0;
      auto parte = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - feito, 1u << 30));
      if (!::WriteFile(h, buffer.data() + feito, parte, &n, nullptr) || n == 0) return false;
      feito += n;
    }
    buffer.clear();
    return true;
  }
};

ArquivoNovo::ArquivoNovo() = default;
ArquivoNovo::ArquivoNovo(ArquivoNovo&& outro) noexcept = default;
ArquivoNovo& ArquivoNovo::operator=(ArquivoNovo&& outro) noexcept = default;
ArquivoNovo::~ArquivoNovo() = default;

bool ArquivoNovo::aberto() const { return e_ && e_->h != INVALID_HANDLE_VALUE; }

ArquivoNovo ArquivoNovo::criar(const fs::path& destino, Direitos) {
  ArquivoNovo r;
  std::error_code ec;
  if (destino.has_parent_path()) fs::create_directories(destino.parent_path(), ec);
  auto e = std::make_unique<Estado>();
  e->destino = destino;
  for (int tentativa = 0; tentativa < 8 && e->h == INVALID_HANDLE_VALUE; ++tentativa) {
    e->temporario = destino;
    e->temporario += caminho_utf8(".tmp" + std::to_string(id_processo()) + "-" + aleatorio_hex());
    e->h = ::CreateFileW(e->temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (e->h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (e->h == INVALID_HANDLE_VALUE) {
    e->temporario.clear();
    return r;
  }
  r.e_ = std::move(e);
  return r;
}

bool ArquivoNovo::escrever(std::string_view bytes) {
  if (!aberto() || e_->falhou) return false;
  e_->buffer.append(bytes);
  if (e_->buffer.size() >= (1 << 16) && !e_->despejar()) e_->falhou = true;
  return !e_->falhou;
}

bool ArquivoNovo::concluir(std::optional<fs::file_time_type> modificado) {
  if (!aberto()) return false;
  auto& e = *e_;
  bool ok = !e.falhou && e.despejar() && ::FlushFileBuffers(e.h);
  if (ok && modificado) {
    // FILETIME counts 100 ns from 1601.
    auto sistema = std::chrono::file_clock::to_sys(*modificado);
    auto desde_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(sistema.time_since_epoch()).count() / 100;
    ULARGE_INTEGER v{};
    v.QuadPart = static_cast<ULONGLONG>(desde_1970 + 116444736000000000LL);
    FILETIME ft{v.LowPart, v.HighPart};
    ::SetFileTime(e.h, nullptr, nullptr, &ft);
  }
  ok = ::CloseHandle(e.h) && ok;
  e.h = INVALID_HANDLE_VALUE;
  if (ok && ::MoveFileExW(e.temporario.c_str(), e.destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    e.temporario.clear();
  else
    ok = false;
  e_.reset();
  return ok;
}

bool acrescentar(const fs::path& arquivo, std::string_view texto, std::uintmax_t girar_acima) {
  std::error_code ec;
  if (arquivo.has_parent_path()) fs::create_directories(arquivo.parent_path(), ec);
  auto tamanho = fs::file_size(arquivo, ec);
  if (!ec && tamanho > girar_acima) {
    auto antigo = arquivo;
    antigo += ".1";
    ::MoveFileExW(arquivo.c_str(), antigo.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  HANDLE h = ::CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  Alca alca(h);
  if (::GetFileType(h) != FILE_TYPE_DISK) return false;
  DWORD n = 0;
  return ::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &n, nullptr) && n == texto.size();
}

bool renomear(const fs::path& de, const fs::path& para, std::string* erro) {
  if (::MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (erro) *erro = "erro " + codigo_erro(::GetLastError());
  return false;
}

bool remover(const fs::path& arquivo) {
  if (::DeleteFileW(arquivo.c_str())) return true;
  auto e = ::GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

bool criar_pastas(const fs::path& pasta, Direitos) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  return fs::is_directory(pasta, ec);
}

std::vector<EntradaPasta> listar_pasta(const fs::path& pasta) {
  std::vector<EntradaPasta> r;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2) continue;
    r.push_back({it->path(), fs::is_directory(st), fs::is_regular_file(st)});
  }
  return r;
}

bool gravar_e_apagar(const fs::path& arquivo) {
  HANDLE h = ::CreateFileW(arquivo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS && ::DeleteFileW(arquivo.c_str()))
    h = ::CreateFileW(arquivo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = ::WriteFile(h, "ok", 2, &n, nullptr) && n == 2;
  ok = ::CloseHandle(h) && ok;
  return ::DeleteFileW(arquivo.c_str()) && ok;
}

std::optional<fs::path> pasta_privada(const fs::path& base, const std::string& nome) {
  std::error_code ec;
  auto pasta = base / caminho_utf8(nome);
  fs::create_directories(pasta, ec);
  if (fs::is_directory(fs::symlink_status(pasta, ec))) return pasta;
  return std::nullopt;
}

bool restringir_arquivo(const fs::path&) { return true; }

std::string dono(const fs::path&) { return {}; }

}  // namespace oskel::plataforma
