// The CPU side of a window's glyph atlas: glyph coverage rasterised by
// FreeType (unhinted, 8-bit) once per font, glyph, physical size and
// horizontal sub-pixel phase (quarters of a pixel), packed on shelves into one
// single-channel texture image, and turned into quads for the GL renderer.
// Quads land on whole device pixels (the baseline too) and are drawn texel
// for pixel, so text is as crisp as FreeType's own rendering at that phase.
//
// How the GL side uses it, per frame:
//   atlas.begin_frame();                         // may drop every glyph, see below
//   for each GlyphRun of the scene, in order:
//     atlas.append_quads(run, scale, quads);     // rasterises what is new
//   if (auto r = atlas.take_dirty_region())      // upload before drawing
//     upload pixels() rows r->y .. r->y + r->height, columns r->x .. r->x + r->width
//     (row stride width(); reallocate the texture first when width()/height()
//     differ from its size: the atlas grows by doubling, keeping its content)
//   draw each GlyphQuad: sample coverage in `atlas` (pixel units; divide by
//   width()/height() for texture coordinates), multiply `colour` by it, cover
//   the destination rect (logical pixels, like the rest of the scene).
//
// When a frame needs more glyphs than fit at the largest size, the ones that
// do not fit get no quad; begin_frame of the next frame then empties the
// atlas so that frame packs only what it uses, and reports it, so the window
// can draw once more.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

struct AtlasRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;

  bool operator==(const AtlasRect&) const = default;
};

struct GlyphQuad {
  AtlasRect atlas;                  // coverage pixels in the atlas, with a one-texel empty margin
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // destination, logical pixels
  std::array<float, 4> colour{};    // straight RGBA, 0..1
};

class GlyphAtlas {
 public:
  static constexpr std::uint32_t kDefaultInitialSide = 512;
  static constexpr std::uint32_t kDefaultMaxSide = 4096;
  // Glyphs are not rasterised above this many physical pixels per em.
  static constexpr float kMaxPhysicalSize = 2048.0f;
  // Horizontal pen positions a glyph is rasterised at, per device pixel.
  static constexpr std::uint32_t kSubpixelPhases = 4;

  explicit GlyphAtlas(std::uint32_t initial_side = kDefaultInitialSide, std::uint32_t max_side = kDefaultMaxSide);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // Appends one quad per visible glyph of `run` drawn at `scale` physical
  // pixels per logical pixel, a logical point p landing on the device pixel
  // p × scale + (device_dx, device_dy); glyphs are rasterised at font size ×
  // scale. Nothing is appended when the scale or the size is not positive
  // and finite.
  void append_quads(const GlyphRun& run, float scale, std::vector<GlyphQuad>& out, float device_dx = 0.0f,
                    float device_dy = 0.0f);

  // Empties the atlas when the previous frame ran out of room; true when it did.
  bool begin_frame();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // width() × height() coverage bytes, top row first.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // The part changed since the last call (the whole atlas after it grew or was
  // emptied); nullopt when nothing changed.
  std::optional<AtlasRect> take_dirty_region();

  // Glyphs kept, each phase of a glyph counted once.
  std::size_t glyph_count() const { return slot_count_; }
  // How many times a glyph was rasterised since the atlas was made.
  std::uint64_t rasterised_count() const { return rasterised_; }

 private:
  struct GlyphKey {
    std::uint64_t font_id;
    std::uint32_t face_index;
    std::uint32_t glyph;
    std::uint32_t size_bits;
    bool operator==(const GlyphKey&) const = default;
  };
  struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
  };
  struct Slot {
    bool has_bitmap = false;  // false for glyphs without ink (or that did not fit)
    AtlasRect rect;
    std::int32_t left = 0;  // bitmap offset from the pen, physical pixels
    std::int32_t top = 0;   // bitmap top above the baseline, physical pixels
  };
  struct Shelf {
    std::uint32_t y = 0, height = 0, next_x = 0;
  };

  const Slot* slot_for(const LoadedFont& font, std::uint32_t glyph, float physical_size, std::uint32_t phase);
  std::optional<AtlasRect> allocate(std::uint32_t w, std::uint32_t h);
  bool grow();
  void mark_dirty(const AtlasRect& r);
  void clear();

  std::uint32_t width_, height_, max_side_;
  std::vector<std::uint8_t> pixels_;
  std::vector<Shelf> shelves_;
  struct Phases {
    std::array<Slot, kSubpixelPhases> slots{};
    std::uint8_t known = 0;  // bit p: slots[p] is rasterised (or known to be inkless)
  };
  std::unordered_map<GlyphKey, Phases, GlyphKeyHash> glyphs_;
  std::size_t slot_count_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<FreetypeFace>> faces_;  // by font blob id and face
  std::optional<AtlasRect> dirty_;
  bool overflowed_ = false;
  std::uint64_t rasterised_ = 0;
};

}  // namespace corvane::gui_runtime::native_plume::text_renderer
