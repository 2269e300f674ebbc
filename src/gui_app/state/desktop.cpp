/*
 * Supplies the default desktop services. A file manager hands reveal and open requests to the
 * folder browser's explorer helpers, and the clipboard falls back to the GTK writer when none is
 * set.
 */
#include "gui_app/state/desktop.h"

#include "gui_app/folder_browser/reveal.h"

namespace ombrel::gui_app {

namespace {

class DesktopFileManager final : public FileManager {
 public:
  std::expected<void, std::string> reveal_file(const std::filesystem::path& path) override {
    return folder_browser::reveal_in_explorer(path);
  }
  std::expected<void, std::string> open_folder(const std::filesystem::path& path) override {
    return folder_browser::open_folder_in_explorer(path);
  }
};

}  // namespace

FileManager& desktop_file_manager() {
  // A function-local static: built on the first call and shared by every caller after it.
  static DesktopFileManager manager;
  return manager;
}

folder_browser::ClipboardWriter& DesktopServices::clipboard_writer() const {
  return clipboard ? *clipboard : corvane::gui_runtime::native_plume::generic_runtime::clipboard::gtk_clipboard_writer();
}

}  // namespace ombrel::gui_app
