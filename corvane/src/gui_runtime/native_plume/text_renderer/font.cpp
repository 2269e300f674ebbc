/*
 * Picks the one font a native window draws with and wraps font bytes in shared, uniquely numbered
 * blobs. resolve_fallback_fonts walks its candidates in a fixed order and returns the first that
 * FreeType opens. Each file candidate is read whole into memory and test-opened as face 0.
 * FontEnvironment supplies the environment lookup and the fontconfig query as replaceable
 * functions, and the one-argument overload binds them to the running process.
 */
#include "gui_runtime/native_plume/text_renderer/font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

#include "gui_runtime/native_plume/text_renderer/freetype_face.h"
#include "support/text.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

namespace {

// Starts at 1, so no blob has id 0; relaxed ordering suffices because only the uniqueness of the
// value matters.
std::atomic<std::uint64_t> next_blob_id{1};

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Non-regular files such as directories are refused before their size is asked for.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that changed size while being read is read as far as it went.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::filesystem::path> fontconfig_match(FcConfig* config, const char* family) {
  // The family name is parsed as a fontconfig pattern, given the configuration and default
  // substitutions, and then matched.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern == nullptr) return std::nullopt;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> file;
  FcChar8* name = nullptr;
  // The file name string belongs to the match pattern, so it is copied into a path before the
  // pattern is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name != nullptr) {
    file = std::filesystem::path(reinterpret_cast<const char*>(name));
  }
  FcPatternDestroy(match);
  return file;
}

}  // namespace

FontBlob::FontBlob(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), id_(next_blob_id.fetch_add(1, std::memory_order_relaxed)) {}

FontEnvironment FontEnvironment::process() {
  return FontEnvironment{
      .variable = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (v == nullptr) return std::nullopt;
        return std::string(v);
      },
      .system_fonts = fontconfig_fallback_files,
  };
}

std::vector<std::filesystem::path> fontconfig_fallback_files() {
  std::vector<std::filesystem::path> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return files;
  for (const char* family : {"monospace", "sans-serif"}) {
    if (auto file = fontconfig_match(config, family)) {
      // When both families resolve to the same file, that file is listed once.
      if (std::find(files.begin(), files.end(), *file) == files.end()) files.push_back(std::move(*file));
    }
  }
  FcConfigDestroy(config);
  return files;
}

bool font_parses(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
  // FreeType reads the bits above the low 16 of a face index as a named-instance selector, so
  // larger indices are refused rather than passed on.
  if (bytes.empty() || face_index > 0xFFFFu) return false;
  FT_Library library = nullptr;
  // Each call makes and releases its own FreeType library, and the face is closed before
  // returning, so nothing keeps pointing at the bytes.
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                     static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face_index),
                                     &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

std::optional<LoadedFont> resolve_fallback_fonts(const FontConfig& config, const FontEnvironment& environment) {
  for (const FontData& entry : config.font_data) {
    // Null blobs and blobs that fail to open are skipped, keeping the list's order.
    if (entry.blob && font_parses(entry.blob->bytes(), entry.face_index)) {
      return LoadedFont{entry.blob, entry.face_index};
    }
  }

  const auto try_file = [](const std::filesystem::path& path) -> std::optional<LoadedFont> {
    auto bytes = read_whole_file(path);
    if (!bytes || !font_parses(*bytes, 0)) return std::nullopt;
    // File fonts are always face 0, and each resolve makes a new blob for them, so each gets a new
    // id.
    return LoadedFont{std::make_shared<const FontBlob>(std::move(*bytes)), 0};
  };
  for (const auto& path : config.font_paths) {
    if (auto font = try_file(path)) return font;
  }
  if (environment.variable) {
    // A value that is not valid UTF-8 cannot name a file the user meant; it is
    // ignored rather than guessed at.
    if (auto value = environment.variable("CORVANE_NATIVE_FONT_PATH"); value && support::is_valid_utf8(*value)) {
      if (auto font = try_file(*value)) return font;
    }
  }
  // The system is asked only when nothing configured was usable.
  if (environment.system_fonts) {
    // Each system file is read and test-opened in turn until one works.
    for (const auto& path : environment.system_fonts()) {
      if (auto font = try_file(path)) return font;
    }
  }
  return std::nullopt;
}

std::optional<LoadedFont> resolve_fallback_fonts(const FontConfig& config) {
  // Uses the real process environment and fontconfig.
  return resolve_fallback_fonts(config, FontEnvironment::process());
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer
