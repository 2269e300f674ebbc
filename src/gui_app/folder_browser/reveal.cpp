/*
 * Opens the desktop file manager on a file or folder, and builds the copy-path and display texts
 * of paths. Both open functions check that the path exists, make it absolute and normalised, and
 * hand it to `show`. `show` converts the paths to file URIs and asks the file manager over D-Bus
 * to select the file or show the folder. When that fails it falls back to `xdg-open` on the
 * folder. Every failure returns a status text that names the path as the caller gave it.
 */
#include "gui_app/folder_browser/reveal.h"

#include <fmt/format.h>

#include <system_error>

#include "gui_app/platform/file_manager.h"
#include "gui_runtime/native_plume/generic_runtime/file_uris.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::folder_browser {

namespace {

namespace uris = corvane::gui_runtime::native_plume::generic_runtime::file_uris;

constexpr std::string_view kTarget = "ombrel::gui_app::folder_browser::reveal";

std::filesystem::path absolute_of(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::absolute(path, ec);
  // If absolute() fails the path is used as given; otherwise "a/./b/../c" becomes the current
  // directory joined with "a/c".
  return ec ? path : out.lexically_normal();
}

// The D-Bus call first; any failure of it hands the folder to `xdg-open`.
std::expected<void, std::string> show(const std::filesystem::path& shown, const std::filesystem::path& folder,
                                      bool select, const std::filesystem::path& reported) {
  auto shown_uri = uris::path_to_file_uri(shown);
  auto folder_uri = uris::path_to_file_uri(folder);
  if (!shown_uri || !folder_uri) {
    return std::unexpected(fmt::format("Failed to launch file manager: {}",
                                       shown_uri ? folder_uri.error() : shown_uri.error()));
  }
  auto asked = select ? platform::file_manager_show_items(*shown_uri) : platform::file_manager_show_folders(*shown_uri);
  if (asked) return {};
  slog::debug(kTarget, "file manager over D-Bus unavailable, using xdg-open", {{"error", asked.error()}});
  // The fallback opens only the folder, so for a file it shows the parent without selecting the
  // file.
  auto opened = platform::xdg_open(*folder_uri);
  if (opened) return {};
  // Only a failure to start the program carries its own error text; any other failure is reported
  // as an unsuccessful exit.
  if (opened.error().kind == platform::OpenFailure::Kind::Launch) {
    return std::unexpected(fmt::format("Failed to launch file manager: {}", opened.error().error));
  }
  return std::unexpected(fmt::format("File manager exited unsuccessfully for {}", reported.string()));
}

}  // namespace

std::expected<void, std::string> reveal_in_explorer(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A failed status() call is reported as "not found" too.
  if (ec || !std::filesystem::exists(status)) return std::unexpected(fmt::format("File not found: {}", path.string()));
  const std::filesystem::path file = absolute_of(path);
  // The file is passed with its parent folder, so the fallback still opens a folder.
  return show(file, file.parent_path(), true, path);
}

std::expected<void, std::string> open_folder_in_explorer(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    return std::unexpected(fmt::format("Folder not found: {}", path.string()));
  }
  if (!std::filesystem::is_directory(status)) return std::unexpected(fmt::format("Not a folder: {}", path.string()));
  const std::filesystem::path folder = absolute_of(path);
  return show(folder, folder, false, path);
}

std::string copy_path_text(const std::filesystem::path& path) {
  std::string text = support::utf8::lossy(path.native());
  // Only a space causes quoting: "/s/My kit/a.wav" becomes "\"/s/My kit/a.wav\"".
  if (text.find(' ') != std::string::npos) return fmt::format("\"{}\"", text);
  return text;
}

std::string pathbuf_display_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  // "a/." names "a", as a path's components read it.
  if (name == "." && path.has_parent_path()) name = path.parent_path().filename();
  // "/" and "a/.." have no usable last name, so the whole path's text is shown.
  if (name.empty() || name == "." || name == "..") return support::utf8::lossy(path.native());
  return support::utf8::lossy(name.native());
}

}  // namespace ombrel::gui_app::folder_browser
