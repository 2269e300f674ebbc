// The CLIPBOARD selection owner for file lists and texts. A file list offers
// `text/uri-list`, `x-special/gnome-copied-files` (a paste is a copy) and
// `UTF8_STRING`; a text offers GTK's text targets. The content is served from
// memory for as long as this process owns the selection; at exit a clipboard
// manager, when one runs, is asked to keep it.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvane::gui_runtime::native_plume::generic_runtime::clipboard {

// Where the application's copy actions write; the GTK owner below, or a fake.
class ClipboardWriter {
 public:
  virtual ~ClipboardWriter() = default;
  virtual std::expected<void, std::string> write_files(std::span<const std::filesystem::path> paths) = 0;
  virtual std::expected<void, std::string> write_text(std::string_view text) = 0;
};

// The selection owner on GTK's default display (UI thread). Errors:
// "Clipboard open failed: {}" without a display, "Clipboard write failed: {}"
// and "Clipboard write failed (text): {}" when GTK refuses the ownership.
class GtkClipboardWriter final : public ClipboardWriter {
 public:
  std::expected<void, std::string> write_files(std::span<const std::filesystem::path> paths) override;
  std::expected<void, std::string> write_text(std::string_view text) override;
};

// The shared GTK writer.
ClipboardWriter& gtk_clipboard_writer();

// Hands what this process still owns to a clipboard manager. Called once the
// event loop has ended and its sources and handlers are gone.
void store_at_exit();

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::clipboard
