// Single-line text layout without shaping: characters are mapped to glyphs one
// by one through the font's character map and the pen advances by the font's
// unhinted advance widths, with fixed rules for spaces, tabs, control
// characters and characters the font lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::gui_runtime::native_plume::text_renderer {
class FreetypeFace;
}

namespace corvane::gui_runtime::native_plume::text_renderer::layout {

struct PositionedGlyph {
  std::uint32_t glyph = 0;
  float x = 0.0f;  // pen position before the glyph, relative to the run origin

  bool operator==(const PositionedGlyph&) const = default;
};

// A place the caret can stand: the byte offset just after a character and the
// pen position after its advance.
struct CaretStop {
  std::uint64_t byte_offset = 0;
  float x = 0.0f;

  bool operator==(const CaretStop&) const = default;
};

// The layout of the first line of a text (up to the first CR or LF) at one size.
struct TextLayout {
  std::vector<PositionedGlyph> glyphs;
  std::vector<CaretStop> caret_stops;  // (0, 0) first, then one per character
  bool needs_complex_shaping = false;
  std::uint64_t unsupported_scalars = 0;  // characters of the line when complex, else 0
  std::uint64_t fallback_glyphs = 0;      // characters drawn with the "?" glyph
  std::uint64_t missing_glyphs = 0;       // characters left as a gap
  float width = 0.0f;
};

// Whether a character belongs to a script that needs shaping to be drawn
// properly (combining marks, Hebrew, Arabic, Indic, Thai, joiners, variation
// selectors, emoji skin tones).
bool needs_complex_shaping(char32_t c);

// Lays out `text` at font size `size`; nullopt when the face is missing.
std::optional<TextLayout> layout_text(const FreetypeFace* face, std::string_view text, float size);

}  // namespace corvane::gui_runtime::native_plume::text_renderer::layout
