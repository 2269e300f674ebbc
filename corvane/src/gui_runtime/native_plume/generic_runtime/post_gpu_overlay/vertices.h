// The post-GPU overlay's geometry: what is painted after the last GPU surface
// (translucent fills, strokes, texts), cut to the surfaces' visible pieces,
// and the transient overlays (hover, press and drag-preview highlights),
// as coloured triangles in clip space. Texts are set in a 5 x 7 pixel font
// of its own, so the overlay needs no glyph atlas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gui/paint/plan.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

using gui::layout_core::Rect;
using gui::paint::PaintPrimitive;
using gui::theme::Rgba;

// 24 bytes: clip-space position, then a straight (not premultiplied) colour.
struct OverlayVertex {
  float x = 0.0f;
  float y = 0.0f;
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};
static_assert(sizeof(OverlayVertex) == 24);

// The rows of one glyph of the overlay font, top first; bits 0x10 .. 0x01
// are the columns from left to right. Lower-case letters use the upper-case
// glyphs; a character without a glyph is a blank cell.
std::optional<std::array<std::uint8_t, 7>> overlay_glyph(char32_t c);

// Logical target size; clip space spans it.
struct OverlaySize {
  float width = 0.0f;
  float height = 0.0f;
};

void push_overlay_quad(std::vector<OverlayVertex>& out, OverlaySize size, const Rect& rect, Rgba color);
// The four bars of a stroked rectangle (they overlap at the corners).
std::array<Rect, 4> stroke_bars(const Rect& rect, float width);
// `text` in the overlay font inside `layout` (the text's own or a cut rect).
void append_overlay_text(std::vector<OverlayVertex>& out, OverlaySize size, const gui::paint::item::Text& text,
                         const Rect& layout);
// The transient primitives, unclipped.
void append_overlay_primitives(std::span<const PaintPrimitive> items, OverlaySize size,
                               std::vector<OverlayVertex>& out);
// The primitives after the last surface, each drawn once per clip piece and
// only inside it; opaque fills are left out (they were cut out of the surfaces).
void append_clipped_overlay_primitives(std::span<const PaintPrimitive> items, OverlaySize size,
                                       std::span<const Rect> clip_pieces, std::vector<OverlayVertex>& out);

// Fills `out` with the frame's overlay: the clipped primitives, then the
// transient ones on top. Empty when there is nothing to draw.
void build_overlay_vertices(std::vector<OverlayVertex>& out, OverlaySize size,
                            std::span<const PaintPrimitive> clipped, std::span<const Rect> clip_pieces,
                            std::span<const PaintPrimitive> transient);

// The vertex buffer size asked for: the smallest power of two of bytes that
// holds the vertices (24 bytes ask for 32).
std::size_t overlay_buffer_bytes(std::size_t vertices);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
