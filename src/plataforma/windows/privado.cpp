// Files that only their owner may read: the file's access list names no one else who may
// read it (SYSTEM and the Administrators read everything anyway).
// plataforma.hpp first: the COM headers that aclapi.h brings define `interface`.
#include "plataforma/plataforma.hpp"

#include <cstdio>
#include <vector>

#include "plataforma/windows/interno.hpp"

#include <aclapi.h>
#include <io.h>

namespace oskel::plataforma {

namespace {

using windows::Alca;
using windows::codigo_erro;

constexpr ACCESS_MASK LEITURA = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;

bool sid_conhecido(PSID sid, WELL_KNOWN_SID_TYPE tipo) { return ::IsWellKnownSid(sid, tipo) != FALSE; }

// The user this process runs as, kept in `guarda`; nullptr when it cannot be read.
PSID usuario_do_processo(std::vector<BYTE>& guarda) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  Alca t(token);
  DWORD n = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  guarda.resize(n);
  if (n == 0 || !::GetTokenInformation(token, TokenUser, guarda.data(), n, &n)) return nullptr;
  return reinterpret_cast<TOKEN_USER*>(guarda.data())->User.Sid;
}

}  // namespace

std::optional<std::string> ler_arquivo_privado(const std::filesystem::path& arquivo, std::string& erro,
                                               std::size_t limite) {
  const std::string nome = texto_utf8(arquivo);
  Alca h(::CreateFileW(arquivo.wstring().c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    erro = "não foi possível abrir " + nome + " (erro " + codigo_erro(::GetLastError()) + ").";
    return std::nullopt;
  }
  if (::GetFileType(h.h) != FILE_TYPE_DISK) {
    erro = nome + " não é um arquivo comum.";
    return std::nullopt;
  }
  PSID dono = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD r = ::GetSecurityInfo(h.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dono,
                              nullptr, &dacl, nullptr, &sd);
  if (r != ERROR_SUCCESS) {
    erro = "não foi possível conferir quem pode ler " + nome + " (erro " + codigo_erro(r) + ").";
    return std::nullopt;
  }
  std::vector<BYTE> guarda;
  PSID eu = usuario_do_processo(guarda);
  bool aberto = dacl == nullptr;  // no list at all: everyone may
  for (DWORD i = 0; dacl && i < dacl->AceCount && !aberto; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* permitido = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (!(permitido->Mask & LEITURA)) continue;
    PSID sid = &permitido->SidStart;
    if ((dono && ::EqualSid(sid, dono)) || (eu && ::EqualSid(sid, eu)) || sid_conhecido(sid, WinLocalSystemSid) ||
        sid_conhecido(sid, WinBuiltinAdministratorsSid) || sid_conhecido(sid, WinCreatorOwnerSid))
      continue;
    aberto = true;
  }
  ::LocalFree(sd);
  if (aberto) {
    erro = "outros usuários deste computador podem ler " + nome +
           "; deixe-o só para você (Propriedades > Segurança: só o seu usuário, SYSTEM e Administradores).";
    return std::nullopt;
  }
  LARGE_INTEGER tamanho{};
  if (!::GetFileSizeEx(h.h, &tamanho) || static_cast<std::uint64_t>(tamanho.QuadPart) > limite) {
    erro = nome + " é grande demais (mais de " + std::to_string(limite / 1024) + " KiB).";
    return std::nullopt;
  }
  std::string conteudo(static_cast<std::size_t>(tamanho.QuadPart), '\0');
  DWORD lidos = 0;
  if (!conteudo.empty() && (!::ReadFile(h.h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &lidos, nullptr))) {
    erro = "não foi possível ler " + nome + " (erro " + codigo_erro(::GetLastError()) + ").";
    return std::nullopt;
  }
  conteudo.resize(lidos);
  return conteudo;
}

bool eh_terminal(std::FILE* fluxo) {
  if (!fluxo) return false;
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(fluxo)));
  DWORD modo = 0;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &modo);
}

}  // namespace oskel::plataforma
