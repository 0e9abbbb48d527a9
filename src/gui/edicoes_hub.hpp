#pragma once
// The edits made on the Oskel Hub reach the open project's file through the background
// agent; every 15 s the window looks whether that file changed and takes the hub's fields
// (name, place, note) into the devices on screen, so that its next save keeps them.
#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

class QTimer;

namespace oskel::gui {

class App;

inline constexpr int INTERVALO_EDICOES_HUB_MS = 15000;

class VerificadorEdicoesHub : public QObject {
  Q_OBJECT
 public:
  // Starts checking 15 s from now.
  explicit VerificadorEdicoesHub(App& app);

  // One check; the number of fields copied. Failures count as none.
  int verificar();

 private:
  App& app_;
  QTimer* timer_ = nullptr;
  // The open project and its file's modification time when last looked at.
  std::string projeto_;
  std::optional<std::filesystem::file_time_type> mtime_;
};

}  // namespace oskel::gui
