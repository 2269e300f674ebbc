// The desktop's file manager: the freedesktop FileManager1 interface on the
// session bus, and `xdg-open` as the fallback. Programs are always started
// from an argument vector (`posix_spawnp`), never through a shell.
#pragma once

#include <expected>
#include <string>

namespace ombrel::gui_app::platform {

// `ShowItems([uri], "")` (select the file in its folder) or
// `ShowFolders([uri], "")` of org.freedesktop.FileManager1 at
// /org/freedesktop/FileManager1, waiting at most 2 s. The error is D-Bus's
// own text (no bus, no such service, a timeout).
std::expected<void, std::string> file_manager_show_items(const std::string& uri);
std::expected<void, std::string> file_manager_show_folders(const std::string& uri);

struct OpenFailure {
  enum class Kind { Launch, Exit };
  Kind kind = Kind::Launch;
  std::string error;  // the system's text of a launch failure
};

// Runs `xdg-open URI` and waits up to 2 s: a zero exit, or a program still
// running then (it is reaped in the background), is success.
std::expected<void, OpenFailure> xdg_open(const std::string& uri);

}  // namespace ombrel::gui_app::platform
