// The browser's copy actions on the clipboard: a list of sample files for a
// file manager to paste, or a text (the copy-path command). Empty requests
// are refused before the clipboard is touched. Errors are status-line texts.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "gui_runtime/native_plume/generic_runtime/clipboard.h"

namespace ombrel::gui_app::folder_browser {

using ClipboardWriter = corvane::gui_runtime::native_plume::generic_runtime::clipboard::ClipboardWriter;

// "No files to copy" for an empty list; otherwise the writer's answer.
std::expected<void, std::string> copy_files_checked(ClipboardWriter& clipboard,
                                                    std::span<const std::filesystem::path> paths);
// "No text to copy" for an empty text; otherwise the writer's answer.
std::expected<void, std::string> copy_text_checked(ClipboardWriter& clipboard, std::string_view text);

}  // namespace ombrel::gui_app::folder_browser
