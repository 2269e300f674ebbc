// The GL-free half of drawing a GPU surface: the composite shader's uniform
// block, the overlay lanes packed into it, the scissor rectangle of one
// visible piece, and the statistics a frame's surface loop reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

inline constexpr std::size_t kOverlayLanes = 8;

// Lane i of the block sits at vec4 i / 4, component i % 4.
struct OverlayLanes {
  std::array<float, kOverlayLanes> ratios;
  std::array<float, kOverlayLanes> widths;
  std::array<std::array<float, 4>, kOverlayLanes> colors;
};

// Non-hover overlays first in list order, then the hover lines, so the hover
// line is painted last; overlays past the eighth lane are dropped. An unused
// lane has ratio -1 (off), width 1 and a transparent white colour; a range
// is its lower ratio with the negated upper ratio as width.
OverlayLanes pack_overlay_lanes(std::span<const SurfaceOverlay> overlays);

// The composite shader's std140 uniform block `Params` (240 bytes).
struct SurfaceBlitParams {
  float dest[4] = {};         // the request's rect in target pixels: x, y, width, height
  float source[4] = {};       // source rectangle in texels: x, y, width, height
  float target_size[2] = {};  // each at least 1
  float padding[2] = {};
  float overlay_ratios[kOverlayLanes] = {};
  float overlay_widths[kOverlayLanes] = {};
  float overlay_colors[kOverlayLanes * 4] = {};
};
static_assert(sizeof(SurfaceBlitParams) == 240);
static_assert(offsetof(SurfaceBlitParams, source) == 16);
static_assert(offsetof(SurfaceBlitParams, target_size) == 32);
static_assert(offsetof(SurfaceBlitParams, overlay_ratios) == 48);
static_assert(offsetof(SurfaceBlitParams, overlay_widths) == 80);
static_assert(offsetof(SurfaceBlitParams, overlay_colors) == 112);

// A target side as the shaders divide by it: at least 1, a NaN counting as 1.
float usable_target_side(float side);

// `dest` and `target_size` only; the rest stays zero. This is also the
// surface uniform block of custom shader surfaces.
SurfaceBlitParams surface_uniform_block(const Rect& rect, float scale, float target_width, float target_height);

// The whole block of one composite draw.
SurfaceBlitParams build_surface_blit_params(const GpuSurfaceRequest& request, const TexelRect& source, float scale,
                                            float target_width, float target_height);

// A GL scissor rectangle: x, y from the bottom-left corner of the target.
struct GlScissor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const GlScissor&, const GlScissor&) = default;
};

// The scissor of one visible piece (logical pixels) on a target of this
// size: the piece in target pixels (its origin clamped at 0 and floored, its
// extents from there rounded up), clipped to the target and flipped to GL's
// bottom-up rows.
// Nothing for a piece that is not drawable or leaves nothing on the target.
// Every GL scissor of the surface stages is made here.
std::optional<GlScissor> piece_scissor(const Rect& piece, float scale, std::uint32_t target_width,
                                       std::uint32_t target_height);

// What a frame's surface loop did, reported by the render profile.
struct GpuSurfaceStats {
  std::uint64_t gpu_surface_atlas_texture_uploads = 0;
  std::uint64_t gpu_surface_atlas_texture_cache_hits = 0;
  // Filled by the signal surface.
  std::uint64_t gpu_signal_summary_builds = 0;
  std::uint64_t gpu_signal_summary_cache_hits = 0;
  std::uint64_t gpu_signal_body_renders = 0;
  std::uint64_t gpu_signal_body_cache_hits = 0;
  std::uint64_t gpu_signal_body_encode_us = 0;
  std::uint64_t gpu_surface_composite_binding_rebuilds = 0;
  std::uint64_t gpu_surface_composite_binding_cache_hits = 0;
  std::uint64_t gpu_surface_custom_shader_surfaces_rendered = 0;
  std::uint64_t gpu_surface_custom_shader_pipeline_rebuilds = 0;
  std::uint64_t gpu_surface_custom_shader_binding_rebuilds = 0;
  std::uint64_t gpu_surface_custom_shader_binding_cache_hits = 0;
  std::uint64_t gpu_surface_custom_shader_surfaces_failed = 0;
  std::uint64_t gpu_surface_custom_shader_shader_module_failures = 0;
  std::uint64_t gpu_surface_custom_shader_pipeline_failures = 0;
  std::uint64_t gpu_surface_custom_shader_binding_failures = 0;
  std::uint64_t gpu_surface_unsupported_custom_shader_surfaces = 0;
  std::uint64_t gpu_surface_unsupported_custom_shader_vertices = 0;
  std::uint64_t gpu_surface_unsupported_custom_shader_source_bytes = 0;
  std::uint64_t gpu_surface_unsupported_custom_shader_uniform_bytes = 0;
  std::uint64_t gpu_surface_unsupported_custom_shader_storage_bytes = 0;
  std::uint64_t gpu_surface_composite_encode_us = 0;
  friend bool operator==(const GpuSurfaceStats&, const GpuSurfaceStats&) = default;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
