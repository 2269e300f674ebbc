/*
 * Guards each clipboard write. An empty file list or an empty text is refused with a status
 * sentence before the writer is called; otherwise the writer's own result, success or error text,
 * is passed back unchanged.
 */
#include "gui_app/folder_browser/clipboard.h"

namespace ombrel::gui_app::folder_browser {

std::expected<void, std::string> copy_files_checked(ClipboardWriter& clipboard,
                                                    std::span<const std::filesystem::path> paths) {
  if (paths.empty()) return std::unexpected(std::string("No files to copy"));
  return clipboard.write_files(paths);
}

std::expected<void, std::string> copy_text_checked(ClipboardWriter& clipboard, std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("No text to copy"));
  return clipboard.write_text(text);
}

}  // namespace ombrel::gui_app::folder_browser
