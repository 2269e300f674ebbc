// A FreeType face opened over shared font bytes, with its own library handle.
// FreeType objects are not shared across threads here: each text renderer and
// each glyph atlas opens its own face, on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gui_runtime/native_plume/text_renderer/font.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

class FreetypeFace {
 public:
  // nullptr when FreeType cannot start or the face does not parse.
  static std::unique_ptr<FreetypeFace> open(std::shared_ptr<const FontBlob> blob, std::uint32_t face_index);
  ~FreetypeFace();
  FreetypeFace(const FreetypeFace&) = delete;
  FreetypeFace& operator=(const FreetypeFace&) = delete;

  FT_Face face() const { return face_; }
  const FontBlob& blob() const { return *blob_; }

  // The glyph of a character through the face's Unicode character map; 0 when
  // the map has none for it or the face has no Unicode map.
  std::uint32_t glyph_for(char32_t c) const;
  // The unhinted horizontal advance in font units; nullopt when the face has
  // no metrics for the glyph.
  std::optional<std::int64_t> advance_units(std::uint32_t glyph) const;
  // Font units per em; 0 for faces without scalable metrics.
  std::uint32_t units_per_em() const;

 private:
  FreetypeFace() = default;

  std::shared_ptr<const FontBlob> blob_;  // the bytes FreeType reads from
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool has_unicode_map_ = false;
};

}  // namespace corvane::gui_runtime::native_plume::text_renderer
