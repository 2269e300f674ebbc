// The per-window text renderer: one font chosen at creation, single-line
// layouts kept in two least-recently-used caches (the text atoms and the
// layouts per text and size), and the counters the render profile reports.
//
// Drawing a run produces one GlyphRun (font, size, solid colour, glyph ids at
// logical positions with the baseline as y) handed to a GlyphRunSink, which is
// the window's 2D scene. Turning glyph runs into textured quads is the glyph
// atlas's work (glyph_atlas.h), done at the scale the scene is drawn at.
//
// UI thread only; nothing here takes a lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui_runtime/native_plume/text_renderer/font.h"
#include "gui_runtime/native_plume/text_renderer/layout.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

class FreetypeFace;

using layout::CaretStop;
using layout::TextLayout;

enum class TextAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };

// Any byte other than 0 and 1 aligns at the end.
constexpr TextAlign text_align_from_byte(std::uint8_t value) {
  return value == 0 ? TextAlign::Start : value == 1 ? TextAlign::Center : TextAlign::End;
}

// One text to draw. Colours are packed RGBA8 with red in the lowest byte.
struct TextRun {
  std::uint32_t bounded = 0;  // 1: clipped to and aligned within max_width
  float max_width = 0.0f;
  std::shared_ptr<const std::string> text;
  float x = 0.0f;
  float top_y = 0.0f;  // the baseline lies at top_y + font_size
  float font_size = 0.0f;
  std::uint32_t colour = 0;
  TextAlign alignment = TextAlign::Start;
};

struct GlyphPosition {
  std::uint32_t glyph = 0;
  float x = 0.0f;  // pen position, logical pixels
  float y = 0.0f;  // baseline, logical pixels

  bool operator==(const GlyphPosition&) const = default;
};

// What the scene receives for one drawn run: glyphs of `font` at `font_size`
// (logical pixels), filled non-zero with one solid colour (RGBA, 0..1), with
// no hinting and an identity glyph transform.
struct GlyphRun {
  LoadedFont font;
  float font_size = 0.0f;
  std::array<float, 4> colour{};
  std::vector<GlyphPosition> glyphs;
};

class GlyphRunSink {
 public:
  virtual ~GlyphRunSink() = default;
  virtual void draw_glyph_run(GlyphRun run) = 0;
};

// The counters the render profile takes. Every increment saturates.
struct TextCounters {
  std::uint64_t text_atom_cache_hits = 0;
  std::uint64_t text_atom_cache_misses = 0;
  std::uint64_t text_atom_cache_evictions = 0;
  std::uint64_t text_layout_cache_hits = 0;
  std::uint64_t text_layout_cache_misses = 0;
  std::uint64_t text_layout_cache_evictions = 0;
  std::uint64_t text_unsupported_shaping_runs = 0;
  std::uint64_t text_unsupported_shaping_scalars = 0;
  std::uint64_t text_fallback_glyphs = 0;
  std::uint64_t text_missing_glyphs = 0;

  bool operator==(const TextCounters&) const = default;
};

class TextRenderer {
 public:
  static constexpr std::size_t kMaxAtoms = 4096;
  static constexpr std::size_t kMaxLayouts = 2048;
  // Atoms and layouts together stay within this many bytes besides their
  // counts: a long text costs about 25 bytes a character once laid out.
  static constexpr std::size_t kCacheByteBudget = std::size_t{64} << 20;

  // Usually made by init_text_renderer; an absent font makes every lookup
  // return nothing and every run be dropped.
  explicit TextRenderer(std::optional<LoadedFont> font);
  ~TextRenderer();
  TextRenderer(TextRenderer&&) noexcept;
  TextRenderer& operator=(TextRenderer&&) noexcept;

  const std::optional<LoadedFont>& font() const { return font_; }

  // The layout of `text` at `font_size`, through the caches; nullptr when
  // there is no font. The pointer stays valid until the next lookup or draw.
  const TextLayout* lookup_text_layout(std::string_view text, float font_size);

  // Draws one run into the sink, or drops it silently (no font, empty text,
  // size not positive and finite, position not finite, bounded with a width
  // not positive and finite).
  void draw_text_run(GlyphRunSink& scene, const TextRun& run);
  // Draws and consumes every run in order; `runs` is left empty.
  void draw_text_runs(GlyphRunSink& scene, std::vector<TextRun>& runs);

  // Copies of the counters; `take_counters` also sets them to zero.
  const TextCounters& counters() const { return counters_; }
  TextCounters take_counters();

  std::size_t atom_count() const;
  std::size_t layout_count() const;
  // What the kept atoms and layouts cost, and the budget they are held to:
  // oldest entries go first when it is exceeded; a text or layout larger
  // than the whole budget is used once and not kept.
  std::size_t atom_bytes() const;
  std::size_t layout_bytes() const;
  std::size_t cache_byte_budget() const;
  void set_cache_byte_budget(std::size_t bytes);

 private:
  struct Caches;

  std::optional<LoadedFont> font_;
  std::unique_ptr<FreetypeFace> face_;
  std::unique_ptr<Caches> caches_;
  TextCounters counters_;
};

// Resolves the font (font_data, font_paths, CORVANE_NATIVE_FONT_PATH, then the
// system's fonts) and logs a warning when none is usable.
TextRenderer init_text_renderer(const FontConfig& config, const FontEnvironment& environment);
TextRenderer init_text_renderer(const FontConfig& config);

inline constexpr const char* kTextRendererTarget = "corvane::gui_runtime::native_plume::text_renderer";

}  // namespace corvane::gui_runtime::native_plume::text_renderer
