// The fonts a native window can draw with, and how the one it uses is chosen.
//
// A window draws with exactly one font, picked once when its text renderer is
// made: the first in-memory font that parses, else the first font file that
// reads and parses among the configured files, the file named by
// CORVANE_NATIVE_FONT_PATH and the system's monospace and sans-serif faces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::gui_runtime::native_plume::text_renderer {

// Immutable font bytes shared by every user of one font. Each blob made gets a
// process-wide unique identity, so caches (the glyph atlas) can key on the
// font without comparing bytes.
class FontBlob {
 public:
  explicit FontBlob(std::vector<std::uint8_t> bytes);
  FontBlob(const FontBlob&) = delete;
  FontBlob& operator=(const FontBlob&) = delete;

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t id() const { return id_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t id_;
};

// An in-memory font: shared bytes and the face to use within them.
struct FontData {
  std::shared_ptr<const FontBlob> blob;
  std::uint32_t face_index = 0;
};

// The font part of a window's options.
struct FontConfig {
  std::vector<FontData> font_data;                // tried first, in order
  std::vector<std::filesystem::path> font_paths;  // then these files, in order
};

// The font a renderer draws with. A font read from a file is face index 0.
struct LoadedFont {
  std::shared_ptr<const FontBlob> blob;
  std::uint32_t face_index = 0;
};

// Where the file candidates after the configured paths come from. The default
// reads the process environment and asks fontconfig; tests replace either.
// An empty function stands for "nothing there".
struct FontEnvironment {
  // The value of an environment variable, nullopt when it is not set.
  std::function<std::optional<std::string>(const char* name)> variable;
  // The system's font files, best first.
  std::function<std::vector<std::filesystem::path>()> system_fonts;

  static FontEnvironment process();
};

// fontconfig's best files for "monospace" and then "sans-serif" (duplicates
// removed); empty when fontconfig has nothing.
std::vector<std::filesystem::path> fontconfig_fallback_files();

// Whether the face at `face_index` of these bytes opens as a font.
bool font_parses(std::span<const std::uint8_t> bytes, std::uint32_t face_index);

std::optional<LoadedFont> resolve_fallback_fonts(const FontConfig& config, const FontEnvironment& environment);
std::optional<LoadedFont> resolve_fallback_fonts(const FontConfig& config);

}  // namespace corvane::gui_runtime::native_plume::text_renderer
