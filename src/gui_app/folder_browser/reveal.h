// Showing a sample in the desktop's file manager, opening a folder there,
// and the texts of a path (the copy-path text, the short display name).
// Errors are status-line texts.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ombrel::gui_app::folder_browser {

// The file's folder in the file manager with the file selected. "File not
// found: {}" when the file is gone; then the file manager's errors.
std::expected<void, std::string> reveal_in_explorer(const std::filesystem::path& path);
// "Folder not found: {}", "Not a folder: {}", then the file manager's errors.
std::expected<void, std::string> open_folder_in_explorer(const std::filesystem::path& path);

// The path's text (invalid UTF-8 replaced), wrapped in double quotes when it
// holds a space.
std::string copy_path_text(const std::filesystem::path& path);
// The last component's text; the whole path's text when it has no file name
// (a root, or a path ending in "..").
std::string pathbuf_display_name(const std::filesystem::path& path);

}  // namespace ombrel::gui_app::folder_browser
