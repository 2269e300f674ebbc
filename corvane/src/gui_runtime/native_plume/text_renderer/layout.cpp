/*
 * Lays out the first line of a text at one size by walking its UTF-8 characters, mapping each to a
 * glyph through the face's Unicode map and moving a pen by that glyph's advance scaled to the
 * size. Along the way it records a caret stop after every character. It counts characters drawn
 * with the '?' glyph or left as gaps, and flags text in scripts that need shaping this code does
 * not do.
 */
#include "gui_runtime/native_plume/text_renderer/layout.h"

#include <cmath>

#include "gui_runtime/native_plume/text_renderer/freetype_face.h"
#include "gui_runtime/native_plume/text_renderer/utf8_walk.h"

namespace corvane::gui_runtime::native_plume::text_renderer::layout {

// A linear scan over ten inclusive ranges; for example 0x0627 falls in 0x0600–0x06FF and answers
// true, while 0x0041 matches none.
bool needs_complex_shaping(char32_t c) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range ranges[] = {
      {0x0300, 0x036F}, {0x0590, 0x05FF}, {0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF},
      {0x0900, 0x0D7F}, {0x0E00, 0x0E7F}, {0x200C, 0x200D}, {0xFE00, 0xFE0F}, {0x1F3FB, 0x1F3FF},
  };
  for (const auto& r : ranges) {
    if (c >= r.lo && c <= r.hi) return true;
  }
  return false;
}

std::optional<TextLayout> layout_text(const FreetypeFace* face, std::string_view text, float size) {
  if (face == nullptr) return std::nullopt;
  // Looked up once per call; when the face has no '?' either, unmapped characters become gaps.
  const std::uint32_t fallback = face->glyph_for(U'?');
  const std::uint32_t upem = face->units_per_em();

  TextLayout out;
  out.caret_stops.push_back({0, 0.0f});
  std::uint64_t characters = 0;
  float pen = 0.0f;
  // Scales font units to the size, e.g. 1229 units at 2048 per em and size 16 give 1229 × 16 /
  // 2048 = 9.6015625. Without units per em or an advance, it guesses 0.55 × size, 8.8 at size 16.
  const auto advance_of = [&](std::uint32_t glyph) -> float {
    const auto units = upem == 0 ? std::nullopt : face->advance_units(glyph);
    if (!units) return 0.55f * size;
    return static_cast<float>(*units) * size / static_cast<float>(upem);
  };

  for (Utf8Walk walk(text); !walk.done(); walk.next()) {
    const char32_t c = walk.code();
    // Only the first line is laid out; the break comes before the character is counted, so no
    // caret stop follows a CR or LF.
    if (c == U'\r' || c == U'\n') break;
    // Every character is counted, including spaces and control characters, because
    // unsupported_scalars reports the whole line.
    ++characters;
    if (needs_complex_shaping(c)) out.needs_complex_shaping = true;

    // Tabs and spaces get fixed widths without a glyph: at size 16, 32 for a tab and 5.28 for a
    // space.
    if (c == U'\t') {
      pen += 2.0f * size;
    } else if (c == U' ') {
      pen += 0.33f * size;
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // control characters take no room
    } else {
      std::uint32_t glyph = face->glyph_for(c);
      if (glyph == 0 && fallback != 0) {
        glyph = fallback;
        ++out.fallback_glyphs;
      }
      // A character with neither its own glyph nor the fallback leaves a gap of half the size.
      if (glyph == 0) {
        ++out.missing_glyphs;
        pen += 0.5f * size;
      } else {
        out.glyphs.push_back({glyph, pen});
        const float advance = advance_of(glyph);
        if (advance > 0.0f) pen += advance;  // negative or NaN adds nothing
      }
    }
    // A stop follows every counted character, control characters included, so caret_stops has one
    // more entry than the line has characters.
    out.caret_stops.push_back({walk.offset() + walk.length(), pen});
  }
  out.width = pen;
  // A single character that needs shaping marks the whole line, so all its characters count as
  // unsupported.
  out.unsupported_scalars = out.needs_complex_shaping ? characters : 0;
  return out;
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer::layout
