/*
 * Packs a GPU surface's rectangle, source texels and overlays into the composite shader's std140
 * uniform block, and turns one visible piece into a GL scissor rectangle.
 * build_surface_blit_params starts from surface_uniform_block, which fills `dest` and
 * `target_size`, then adds the source rectangle and copies the lanes from pack_overlay_lanes into
 * the block's flat arrays. Non-finite or out-of-range inputs become neutral values before they
 * reach the shader: ratio -1 turns a lane off, width 1 replaces a bad width, and a side of at
 * least 1 keeps the shaders' divisions finite.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace {

// Maps each byte 0..255 to 0..1; for example, an alpha of 255 gives 1.0 and 51 gives 0.2.
std::array<float, 4> unit_color(const Rgba& c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

template <class LineLike>
void fill_line(OverlayLanes& lanes, std::size_t lane, const LineLike& line) {
  // A NaN or infinite ratio turns the lane off with -1; a finite ratio is clamped, so 1.4 becomes
  // 1.
  lanes.ratios[lane] = std::isfinite(line.ratio) ? std::clamp(line.ratio, 0.0f, 1.0f) : -1.0f;
  // A zero, negative or non-finite width falls back to 1, so a line lane always carries a positive
  // width.
  lanes.widths[lane] = std::isfinite(line.width) && line.width > 0.0f ? line.width : 1.0f;
  lanes.colors[lane] = unit_color(line.color);
}

// fill_line only writes positive widths, while a range writes zero or less, so the sign separates
// the two kinds. For example, start 0.7 and end 0.2 give ratio 0.2 and width -0.7.
void fill_range(OverlayLanes& lanes, std::size_t lane, const overlay::Range& range) {
  if (std::isfinite(range.start_ratio) && std::isfinite(range.end_ratio)) {
    const float a = std::clamp(range.start_ratio, 0.0f, 1.0f);
    const float b = std::clamp(range.end_ratio, 0.0f, 1.0f);
    lanes.ratios[lane] = std::min(a, b);
    lanes.widths[lane] = -std::max(a, b);
  } else {
    // A range with a non-finite end is packed like an unused lane, which is off.
    lanes.ratios[lane] = -1.0f;
    lanes.widths[lane] = 1.0f;
  }
  lanes.colors[lane] = unit_color(range.color);
}

// Saturating float to u32: NaN and negatives give 0.
std::uint64_t saturate_u32(float v) {
  // The negated test also sends NaN to 0, because every comparison with NaN is false.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

OverlayLanes pack_overlay_lanes(std::span<const SurfaceOverlay> overlays) {
  OverlayLanes lanes;
  lanes.ratios.fill(-1.0f);
  lanes.widths.fill(1.0f);
  lanes.colors.fill({1.0f, 1.0f, 1.0f, 0.0f});
  std::size_t next = 0;
  // The first pass packs the non-hover overlays and the second pass packs the hover lines. For
  // example, [HoverLine, Line, Range] fills lanes 0 to 2 as Line, Range, HoverLine.
  for (const bool hover_round : {false, true}) {
    for (const SurfaceOverlay& o : overlays) {
      // The check comes before anything is packed, so the ninth overlay to be placed ends packing
      // with all eight lanes filled.
      if (next == kOverlayLanes) return lanes;
      const bool is_hover = std::holds_alternative<overlay::HoverLine>(o);
      if (is_hover != hover_round) continue;
      if (const auto* line = std::get_if<overlay::Line>(&o)) fill_line(lanes, next, *line);
      else if (const auto* hover = std::get_if<overlay::HoverLine>(&o)) fill_line(lanes, next, *hover);
      else fill_range(lanes, next, std::get<overlay::Range>(o));
      ++next;
    }
  }
  return lanes;
}

float usable_target_side(float side) { return std::isnan(side) ? 1.0f : std::max(side, 1.0f); }

SurfaceBlitParams surface_uniform_block(const Rect& rect, float scale, float target_width, float target_height) {
  SurfaceBlitParams p;
  // Scales logical pixels to target pixels; a rect from x 10 to 30 at scale 2 gives x 20 and width
  // 40.
  p.dest[0] = rect.x0 * scale;
  p.dest[1] = rect.y0 * scale;
  p.dest[2] = (rect.x1 - rect.x0) * scale;
  p.dest[3] = (rect.y1 - rect.y0) * scale;
  p.target_size[0] = usable_target_side(target_width);
  p.target_size[1] = usable_target_side(target_height);
  return p;
}

SurfaceBlitParams build_surface_blit_params(const GpuSurfaceRequest& request, const TexelRect& source, float scale,
                                            float target_width, float target_height) {
  SurfaceBlitParams p = surface_uniform_block(request.rect, scale, target_width, target_height);
  // The source is already in texels, so it is not scaled.
  p.source[0] = source.x0;
  p.source[1] = source.y0;
  p.source[2] = source.x1 - source.x0;
  p.source[3] = source.y1 - source.y0;
  const OverlayLanes lanes = pack_overlay_lanes(request.overlays);
  // Lane i's colour goes to overlay_colors[i*4] through [i*4+3], as r, g, b, a.
  for (std::size_t i = 0; i < kOverlayLanes; ++i) {
    p.overlay_ratios[i] = lanes.ratios[i];
    p.overlay_widths[i] = lanes.widths[i];
    for (std::size_t c = 0; c < 4; ++c) p.overlay_colors[i * 4 + c] = lanes.colors[i][c];
  }
  return p;
}

std::optional<GlScissor> piece_scissor(const Rect& piece, float scale, std::uint32_t target_width,
                                       std::uint32_t target_height) {
  // The differences are tested on their own because two finite corners can still overflow when
  // subtracted, for example -3e38 and 3e38.
  const bool finite = std::isfinite(piece.x0) && std::isfinite(piece.y0) && std::isfinite(piece.x1) &&
                      std::isfinite(piece.y1) && std::isfinite(piece.x1 - piece.x0) &&
                      std::isfinite(piece.y1 - piece.y0);
  // An empty or inverted piece gives no scissor.
  if (!finite || !(piece.x1 > piece.x0) || !(piece.y1 > piece.y0)) return std::nullopt;
  // The extents are measured from the origin as it is clamped to the target:
  // a piece reaching left of (or above) it would otherwise keep its whole
  // width from 0 and draw past its right (bottom) edge, over the fill that cut it.
  const float x0 = std::max(piece.x0, 0.0f);
  const float y0 = std::max(piece.y0, 0.0f);
  // For example, with x0 -5, x1 10 and scale 2, the origin becomes 0 and the width is ceil(20) =
  // 20, not 30.
  const std::uint64_t w = saturate_u32(std::ceil((piece.x1 - x0) * scale));
  const std::uint64_t h = saturate_u32(std::ceil((piece.y1 - y0) * scale));
  if (w == 0 || h == 0) return std::nullopt;
  const std::uint64_t x = saturate_u32(std::floor(x0 * scale));
  const std::uint64_t y = saturate_u32(std::floor(y0 * scale));
  // A piece that starts at or past the right or bottom edge leaves nothing on the target.
  if (x >= target_width || y >= target_height) return std::nullopt;
  // Clips the far edges to the target; the near edges are already at 0 or more.
  const std::uint64_t x_end = std::min<std::uint64_t>(x + w, target_width);
  const std::uint64_t y_end = std::min<std::uint64_t>(y + h, target_height);
  // Flips rows to GL's bottom-up order: with y 10, height 20 and a target 100 high, y_end is 30
  // and the GL y is 70.
  return GlScissor{static_cast<std::int32_t>(x), static_cast<std::int32_t>(target_height - y_end),
                   static_cast<std::int32_t>(x_end - x), static_cast<std::int32_t>(y_end - y)};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
