// A file only its owner may read (the device logins of --logins), as Windows' access lists say.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "plataforma/plataforma.hpp"
#include "windows/wine.hpp"

#include <aclapi.h>

namespace oskel::plataforma {
namespace {

// Replaces the file's access list with the one written in SDDL, not inherited; the number of
// entries the system kept (Wine keeps only those it can map to the file's Unix rights).
int dar_acesso(const std::filesystem::path& arquivo, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return -1;
  bool ok = ::SetFileSecurityW(arquivo.wstring().c_str(), DACL_SECURITY_INFORMATION, sd) != FALSE;
  ::LocalFree(sd);
  if (!ok) return -1;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(arquivo.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return -1;
  int n = dacl ? dacl->AceCount : 0;
  ::LocalFree(sd);
  return n;
}

TEST(ArquivoPrivadoWindows, SoODonoSystemEAdministradoresLeem) {
  auto pasta = std::filesystem::temp_directory_path() / caminho_utf8("oskel-privado-" + std::to_string(id_processo()));
  std::filesystem::create_directories(pasta);
  auto arquivo = pasta / caminho_utf8("logins ção.txt");
  std::ofstream(arquivo, std::ios::binary) << "admin:segredo\r\n";
  const std::string sid = id_usuario();
  const std::wstring so_dono = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + std::wstring(sid.begin(), sid.end()) + L")";
  const int entradas = dar_acesso(arquivo, so_dono);
  ASSERT_GT(entradas, 0);
  std::string erro;
  auto lido = ler_arquivo_privado(arquivo, erro);
  ASSERT_TRUE(lido) << erro;
  EXPECT_EQ(*lido, "admin:segredo\r\n");

  // Everyone, the Users, the authenticated users reading: refused. Those writing without
  // reading: still only the owner reads.
  const std::pair<const wchar_t*, bool> casos[] = {
      {L"(A;;FR;;;WD)", false}, {L"(A;;GR;;;BU)", false}, {L"(A;;FA;;;AU)", false}, {L"(A;;FW;;;WD)", true}};
  for (const auto& [outro, aceito] : casos) {
    if (dar_acesso(arquivo, so_dono + outro) <= entradas) {
      ASSERT_TRUE(teste::sob_wine()) << "a entrada não ficou na lista";
      std::cout << "Wine não guarda a entrada " << std::string(outro, outro + std::wcslen(outro))
                << " (só as que correspondem às permissões Unix do arquivo)\n";
      continue;
    }
    erro.clear();
    EXPECT_EQ(ler_arquivo_privado(arquivo, erro).has_value(), aceito) << erro;
    if (!aceito) EXPECT_NE(erro.find("outros usuários deste computador podem ler"), std::string::npos) << erro;
  }

  EXPECT_FALSE(ler_arquivo_privado(pasta, erro));
  EXPECT_FALSE(ler_arquivo_privado(pasta / "nao_existe.txt", erro));
  EXPECT_NE(erro.find("não foi possível abrir"), std::string::npos) << erro;
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace oskel::plataforma
