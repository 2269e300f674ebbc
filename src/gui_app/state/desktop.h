// The desktop services the browser's commands reach: the clipboard and the
// file manager. The application uses GTK's clipboard owner and the
// freedesktop file manager (D-Bus, else `xdg-open`); tests put recording
// fakes in their place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "gui_app/folder_browser/clipboard.h"

namespace ombrel::gui_app {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // The file's folder with the file selected. Errors are status-line texts.
  virtual std::expected<void, std::string> reveal_file(const std::filesystem::path& path) = 0;
  virtual std::expected<void, std::string> open_folder(const std::filesystem::path& path) = 0;
};

// The desktop's own file manager.
FileManager& desktop_file_manager();

struct DesktopServices {
  folder_browser::ClipboardWriter* clipboard = nullptr;  // none: GTK's owner
  FileManager* file_manager = nullptr;                   // none: the desktop's

  folder_browser::ClipboardWriter& clipboard_writer() const;
  FileManager& files() const { return file_manager ? *file_manager : desktop_file_manager(); }
};

}  // namespace ombrel::gui_app
