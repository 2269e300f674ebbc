/*
 * Turns paint primitives into coloured triangles in clip space for the overlay. push_overlay_quad
 * makes two triangles from a rectangle, a stroke becomes four bars, and text becomes one quad per
 * lit cell of a small built-in bitmap font. build_overlay_vertices clears the output and first
 * appends the clipped primitives, cut to each clip piece, then the transient ones. Because the
 * transient primitives come later in the same draw, they are blended over the clipped ones.
 */
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/vertices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <variant>

#include "runtime/controller/hit_order.h"
#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

namespace item = gui::paint::item;
using runtime::controller::rect_is_drawable;

namespace {

// One glyph: its character and seven rows, of which only the low five bits of each are read.
struct Glyph {
  char32_t c;
  std::array<std::uint8_t, 7> rows;
};

// overlay_glyph searches this table linearly; a character missing from it still takes its advance
// but draws nothing.
constexpr Glyph kFont[] = {
    {U' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {U'-', {0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x00}},
    {U'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}}, {U'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {U'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}}, {U'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {U'3', {0x1e, 0x01, 0x01, 0x0e, 0x01, 0x01, 0x1e}}, {U'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {U'5', {0x1f, 0x10, 0x10, 0x1e, 0x01, 0x01, 0x1e}}, {U'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {U'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {U'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {U'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}}, {U'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {U'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}}, {U'C', {0x0f, 0x10, 0x10, 0x10, 0x10, 0x10, 0x0f}},
    {U'D', {0x1e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1e}}, {U'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}},
    {U'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}}, {U'G', {0x0f, 0x10, 0x10, 0x17, 0x11, 0x11, 0x0f}},
    {U'H', {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}}, {U'I', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x1f}},
    {U'J', {0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0c}}, {U'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {U'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}}, {U'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {U'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {U'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
    {U'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}}, {U'Q', {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d}},
    {U'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}}, {U'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}},
    {U'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {U'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
    {U'V', {0x11, 0x11, 0x11, 0x11, 0x0a, 0x0a, 0x04}}, {U'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}},
    {U'X', {0x11, 0x0a, 0x0a, 0x04, 0x0a, 0x0a, 0x11}}, {U'Y', {0x11, 0x0a, 0x0a, 0x04, 0x04, 0x04, 0x04}},
    {U'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}}, {U'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1f}},
};
static_assert(std::size(kFont) == 40);

Rect intersect(const Rect& a, const Rect& b) {
  // Disjoint rects give an inverted result here; push_overlay_quad tests the result with
  // rect_is_drawable before using it.
  return {std::fmax(a.x0, b.x0), std::fmax(a.y0, b.y0), std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1)};
}

// A size is usable only when both sides are finite and positive; NaN fails every comparison.
bool usable(OverlaySize size) {
  return std::isfinite(size.width) && size.width > 0.0f && std::isfinite(size.height) && size.height > 0.0f;
}

void push_stroke(std::vector<OverlayVertex>& out, OverlaySize size, const Rect& rect, Rgba color, float width,
                 const Rect* clip) {
  // With a clip, each bar is intersected with it separately, so only the parts of the bars inside
  // the clip are kept.
  if (color.a == 0 || !usable(size)) return;
  for (const Rect& bar : stroke_bars(rect, width)) {
    if (!rect_is_drawable(bar)) continue;
    push_overlay_quad(out, size, clip ? intersect(bar, *clip) : bar, color);
  }
}

}  // namespace

std::optional<std::array<std::uint8_t, 7>> overlay_glyph(char32_t c) {
  // Lower-case ASCII letters are folded to upper case, the only letter case the table holds.
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  for (const Glyph& g : kFont)
    if (g.c == c) return g.rows;
  return std::nullopt;
}

void push_overlay_quad(std::vector<OverlayVertex>& out, OverlaySize size, const Rect& r, Rgba color) {
  if (!rect_is_drawable(r) || !usable(size) || color.a == 0) return;
  // Quads wholly outside the 0..size area are skipped; partly visible ones are kept whole and GL
  // clips them.
  if (!(r.x0 < size.width && r.y0 < size.height && r.x1 > 0.0f && r.y1 > 0.0f)) return;
  const float w = std::max(size.width, 1.0f);
  const float h = std::max(size.height, 1.0f);
  const float cr = color.r / 255.0f, cg = color.g / 255.0f, cb = color.b / 255.0f, ca = color.a / 255.0f;
  const auto vertex = [&](float x, float y) {
    // Maps logical pixels to clip space with y flipped: at width 200, x 50 gives 50 / 200 × 2 − 1
    // = −0.5, and y 0 gives 1, the top.
    out.push_back({x / w * 2.0f - 1.0f, 1.0f - y / h * 2.0f, cr, cg, cb, ca});
  };
  // Two triangles, (x0,y0)(x1,y0)(x0,y1) and (x0,y1)(x1,y0)(x1,y1), give six vertices per quad
  // with no index buffer.
  vertex(r.x0, r.y0);
  vertex(r.x1, r.y0);
  vertex(r.x0, r.y1);
  vertex(r.x0, r.y1);
  vertex(r.x1, r.y0);
  vertex(r.x1, r.y1);
}

std::array<Rect, 4> stroke_bars(const Rect& r, float width) {
  // The bars lie inside the rect (top, bottom, left, right), each w thick. Corners are covered by
  // two bars, so a translucent stroke blends twice there.
  const float w = std::isfinite(width) && width > 0.0f ? width : 1.0f;
  return {Rect{r.x0, r.y0, r.x1, r.y0 + w}, Rect{r.x0, r.y1 - w, r.x1, r.y1}, Rect{r.x0, r.y0, r.x0 + w, r.y1},
          Rect{r.x1 - w, r.y0, r.x1, r.y1}};
}

void append_overlay_text(std::vector<OverlayVertex>& out, OverlaySize size, const item::Text& text,
                         const Rect& layout) {
  if (!text.text || text.text->empty() || !rect_is_drawable(layout) || text.color.a == 0) return;
  if (!std::isfinite(text.font_size) || !(text.font_size > 0.0f)) return;
  // Each font cell is v pixels: the font size over 7 rows, held to 1..3. E.g. font size 14 gives v
  // = 2 and an advance of 12, five columns plus one gap.
  const float v = std::clamp(text.font_size / 7.0f, 1.0f, 3.0f);
  const float advance = 6.0f * v;
  // room is how many whole characters fit the layout width; when not even one fits, or the width
  // is NaN, nothing is drawn.
  const float room = std::floor((layout.x1 - layout.x0) / advance);
  if (!(room >= 1.0f)) return;
  const std::string_view s = *text.text;
  std::size_t characters = 0;
  // Counts code points, not bytes, for alignment; decode_one moves pos forward, which ends the
  // loop.
  for (std::size_t pos = 0; pos < s.size();) {
    (void)support::utf8::decode_one(s, pos);
    ++characters;
  }
  const float n = room;
  // j is how many characters will be drawn: 10 characters with room for 8 are aligned as 8.
  const float j = std::min(n, static_cast<float>(characters));
  float pen = layout.x0;
  // Alignment 1 centres, 0 keeps the pen at the left edge, and any other value aligns to the
  // right.
  if (text.alignment == 1) pen = layout.x0 + (layout.x1 - layout.x0 - j * advance) * 0.5f;
  else if (text.alignment != 0) pen = layout.x1 - j * advance;
  // Text is centred vertically, but never starts above the layout's top when the layout is shorter
  // than a glyph.
  const float top = layout.y0 + std::max((layout.y1 - layout.y0 - 7.0f * v) * 0.5f, 0.0f);
  float taken = 0.0f;
  // Drawing stops after room characters; a code that fails to decode (negative) still takes a
  // cell.
  for (std::size_t pos = 0; pos < s.size() && taken < n;) {
    const long code = support::utf8::decode_one(s, pos);
    ++taken;
    if (code >= 0) {
      if (const auto rows = overlay_glyph(static_cast<char32_t>(code))) {
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if ((*rows)[static_cast<std::size_t>(row)] & (0x10 >> col))
              push_overlay_quad(out, size,
                                {pen + static_cast<float>(col) * v, top + static_cast<float>(row) * v,
                                 pen + static_cast<float>(col + 1) * v, top + static_cast<float>(row + 1) * v},
                                text.color);
      }
    }
    pen += advance;
    // Drawing also stops once the pen reaches the right edge of the layout.
    if (pen >= layout.x1) break;
  }
}

void append_overlay_primitives(std::span<const PaintPrimitive> items, OverlaySize size,
                               std::vector<OverlayVertex>& out) {
  for (const PaintPrimitive& p : items) {
    // Primitive kinds other than these fills, strokes and text are skipped.
    if (const auto* f = std::get_if<item::FillRect>(&p)) {
      push_overlay_quad(out, size, f->rect, f->color);
    } else if (const auto* set = std::get_if<item::FillRectSet>(&p)) {
      // A null rect list draws nothing.
      if (set->rects)
        for (const Rect& r : *set->rects) push_overlay_quad(out, size, r, set->color);
    } else if (const auto* s = std::get_if<item::StrokeRect>(&p)) {
      push_stroke(out, size, s->rect, s->color, s->width, nullptr);
    } else if (const auto* ss = std::get_if<item::StrokeRectSet>(&p)) {
      if (ss->rects)
        for (const Rect& r : *ss->rects) push_stroke(out, size, r, ss->color, ss->width, nullptr);
    } else if (const auto* t = std::get_if<item::Text>(&p)) {
      append_overlay_text(out, size, *t, t->rect);
    }
  }
}

void append_clipped_overlay_primitives(std::span<const PaintPrimitive> items, OverlaySize size,
                                       std::span<const Rect> clip_pieces, std::vector<OverlayVertex>& out) {
  // Clipped fills with alpha above 239 are skipped; strokes and text have no such alpha test.
  constexpr std::uint8_t kTranslucentMax = 239;
  for (const PaintPrimitive& p : items) {
    // Each primitive is emitted once per clip piece, so where pieces overlap, the overlap is drawn
    // twice.
    for (const Rect& piece : clip_pieces) {
      if (const auto* f = std::get_if<item::FillRect>(&p)) {
        if (f->color.a <= kTranslucentMax && rect_is_drawable(f->rect))
          push_overlay_quad(out, size, intersect(f->rect, piece), f->color);
      } else if (const auto* set = std::get_if<item::FillRectSet>(&p)) {
        if (set->color.a > kTranslucentMax || !set->rects) continue;
        for (const Rect& r : *set->rects)
          if (rect_is_drawable(r)) push_overlay_quad(out, size, intersect(r, piece), set->color);
      } else if (const auto* s = std::get_if<item::StrokeRect>(&p)) {
        push_stroke(out, size, s->rect, s->color, s->width, &piece);
      } else if (const auto* ss = std::get_if<item::StrokeRectSet>(&p)) {
        if (ss->rects)
          for (const Rect& r : *ss->rects) push_stroke(out, size, r, ss->color, ss->width, &piece);
      } else if (const auto* t = std::get_if<item::Text>(&p)) {
        // Text is laid out in the cut rect, not its own, so alignment and truncation follow the
        // visible piece.
        const Rect cut = intersect(t->rect, piece);
        if (rect_is_drawable(cut)) append_overlay_text(out, size, *t, cut);
      }
    }
  }
}

void build_overlay_vertices(std::vector<OverlayVertex>& out, OverlaySize size,
                            std::span<const PaintPrimitive> clipped, std::span<const Rect> clip_pieces,
                            std::span<const PaintPrimitive> transient) {
  out.clear();
  // With no transient primitives and nothing clipped to draw, the output stays empty.
  if (transient.empty() && (clipped.empty() || clip_pieces.empty())) return;
  append_clipped_overlay_primitives(clipped, size, clip_pieces, out);
  append_overlay_primitives(transient, size, out);
}

std::size_t overlay_buffer_bytes(std::size_t vertices) {
  // Rounds the byte count up to a power of two, at least 1: e.g. 2400 bytes become 4096.
  return std::bit_ceil(std::max<std::size_t>(vertices * sizeof(OverlayVertex), 1));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
