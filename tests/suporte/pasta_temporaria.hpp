/*
 * Ties a randomly named directory under the system's temporary path to an object's lifetime, so
 * the path is good only while the object lives.
 */
#pragma once
// A fresh folder per test, removed at the end whatever happens.
#include <filesystem>
#include <random>
#include <string>

namespace oskel::teste {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::random_device rd;
    caminho_ = std::filesystem::temp_directory_path() / ("oskel-teste-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(caminho_);
  }
  ~PastaTemporaria() {
    // Errors land here unread, since an exception leaving a destructor would end the process.
    std::error_code ec;
    // Emptying a folder needs owner write and search rights on it, which a test may have removed;
    // subfolders keep theirs.
    std::filesystem::permissions(caminho_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(caminho_, ec);
  }
  // A copy's destructor would delete the folder while the other object still uses it.
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

}  // namespace oskel::teste
