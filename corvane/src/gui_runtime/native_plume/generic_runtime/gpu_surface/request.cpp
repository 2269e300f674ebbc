/*
 * Checks whether a GPU surface's content can be drawn, and returns the first failed check together
 * with the values it tested. validate_gpu_surface picks one checker for each kind of content. Each
 * checker runs its tests in a fixed order and stops at the first failure. That order therefore
 * decides which code a content with several faults gets. Both signal checkers end with the same
 * frame range check.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

#include <cmath>

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace {

using Result = std::expected<void, GpuSurfaceError>;

// Wraps an error as the unexpected side of Result, so each check can fail in one expression.
Result fail(GpuSurfaceError error) { return std::unexpected(error); }

// A texture passes when its image has pixels and its source rectangle is finite, non-empty and
// inside the image. For a 100 x 50 image, source (10, 0, 60, 50) passes and (10, 0, 101, 50) fails
// as outside.
Result validate_texture(const content::Texture& t) {
  const auto w = t.image.width;
  const auto h = t.image.height;
  const TexelRect& s = t.source;
  if (w == 0 || h == 0) return fail({.code = GpuSurfaceErrorCode::EmptyTexture, .width = w, .height = h});
  // The spans are tested too because finite corners can still overflow. For example, x0 = -3e38
  // and x1 = 3e38 give an infinite width in f32.
  const float sw = s.x1 - s.x0;
  const float sh = s.y1 - s.y0;
  if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1) ||
      !std::isfinite(sw) || !std::isfinite(sh))
    return fail({.code = GpuSurfaceErrorCode::NonFiniteSourceRect, .source = s});
  // Written as a negation so that equal edges fail as well as reversed ones, e.g. x0 = x1 = 5.
  if (!(s.x1 > s.x0 && s.y1 > s.y0)) return fail({.code = GpuSurfaceErrorCode::EmptySourceRect, .source = s});
  // Compared in double: a texture width need not be exact in f32.
  if (s.x0 < 0.0f || s.y0 < 0.0f || static_cast<double>(s.x1) > static_cast<double>(w) ||
      static_cast<double>(s.y1) > static_cast<double>(h))
    return fail({.code = GpuSurfaceErrorCode::SourceRectOutsideTexture, .width = w, .height = h, .source = s});
  return {};
}

// A range passes only when both ends and their difference are finite and the end lies strictly
// after the start. For example, start 10 with end 10 fails.
Result validate_range(float start, float end) {
  const float span = end - start;
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(span) || !(span > 0.0f))
    return fail({.code = GpuSurfaceErrorCode::InvalidFrameRange, .range_start = start, .range_end = end});
  return {};
}

// A null sample buffer counts as 0 samples, so it is reported as NoSignalFrames. Lanes are tested
// first so that the division below never divides by zero.
Result validate_raw(const content::RawSignal& r) {
  const std::uint64_t samples = r.sample_count();
  if (r.lanes == 0) return fail({.code = GpuSurfaceErrorCode::ZeroLanes, .lanes = 0});
  // The usable frames are min(samples / lanes, frames). For example, 10 samples in 4 lanes give 2
  // whole frames, and 3 samples in 4 lanes give none.
  if (samples < r.lanes || std::min(samples / r.lanes, r.frames) == 0)
    return fail(
        {.code = GpuSurfaceErrorCode::NoSignalFrames, .frames = r.frames, .lanes = r.lanes, .sample_count = samples});
  return validate_range(r.range_start, r.range_end);
}

Result validate_summary(const content::SignalSummary& s) {
  static const GpuSignalSummary kEmpty;
  // A missing summary is compared as an empty one with zero frames and lanes. Lanes are already
  // nonzero at that point, so it fails the shape check.
  const GpuSignalSummary& summary = s.summary ? *s.summary : kEmpty;
  if (s.lanes == 0) return fail({.code = GpuSurfaceErrorCode::ZeroLanes, .lanes = 0});
  if (s.frames != summary.frames || s.lanes != summary.lanes)
    return fail({.code = GpuSurfaceErrorCode::SummaryShapeMismatch,
                 .frames = s.frames,
                 .lanes = s.lanes,
                 .summary_frames = summary.frames,
                 .summary_lanes = summary.lanes});
  if (summary.levels.empty()) return fail({.code = GpuSurfaceErrorCode::SummaryWithoutLevels});
  // Every level must hold a whole, non-zero number of time buckets. With 2 lanes, 6 pairs pass,
  // while 5 or 0 pairs fail.
  for (std::size_t i = 0; i < summary.levels.size(); ++i) {
    const std::uint64_t pairs = summary.levels[i].pair_count();
    if (pairs < s.lanes || pairs % s.lanes != 0)
      return fail(
          {.code = GpuSurfaceErrorCode::InvalidSummaryLevel, .lanes = s.lanes, .level_index = i, .pair_count = pairs});
  }
  // The preview values are only tested for finiteness; their ranges and order are not checked
  // here.
  if (s.gain_preview) {
    const GainPreview& g = *s.gain_preview;
    for (const float v : {g.selection_start, g.selection_end, g.gain, g.fade_in_length, g.fade_in_curve, g.fade_in_mute,
                          g.fade_out_length, g.fade_out_curve, g.fade_out_mute})
      if (!std::isfinite(v)) return fail({.code = GpuSurfaceErrorCode::NonFiniteGainPreview});
  }
  // This runs after the shape match, so a summary that agrees on zero frames is reported as
  // NoSignalFrames, not as a mismatch.
  if (s.frames == 0) return fail({.code = GpuSurfaceErrorCode::NoSignalFrames, .frames = 0, .lanes = s.lanes});
  return validate_range(s.range_start, s.range_end);
}

// A surface without a source or a fragment entry point is not invalid: the
// frame loop counts it as unsupported. A fragment entry point is required
// once a source is given.
Result validate_shader(const content::CustomShader& c) {
  static const content::CustomShaderSurface kEmpty;
  // A missing surface is checked as a default one, so it fails at the empty shader key.
  const content::CustomShaderSurface& s = c.surface ? *c.surface : kEmpty;
  if (s.shader_key.empty()) return fail({.code = GpuSurfaceErrorCode::EmptyShaderKey});
  if (s.vertex_entry_point.empty()) return fail({.code = GpuSurfaceErrorCode::EmptyVertexEntryPoint});
  if (s.fragment_entry_point && s.fragment_entry_point->empty())
    return fail({.code = GpuSurfaceErrorCode::EmptyFragmentEntryPoint});
  if (!s.fragment_entry_point && s.glsl_source) return fail({.code = GpuSurfaceErrorCode::MissingFragmentEntryPoint});
  if (s.glsl_source && s.glsl_source->empty()) return fail({.code = GpuSurfaceErrorCode::EmptyShaderSource});
  if (s.vertex_count == 0) return fail({.code = GpuSurfaceErrorCode::ZeroVertexCount});
  return {};
}

}  // namespace

// The lambda calls the checker whose parameter type matches the active alternative exactly.
std::expected<void, GpuSurfaceError> validate_gpu_surface(const GpuSurfaceContent& content) {
  return std::visit(
      [](const auto& c) -> Result {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, content::Texture>) return validate_texture(c);
        if constexpr (std::is_same_v<T, content::RawSignal>) return validate_raw(c);
        if constexpr (std::is_same_v<T, content::SignalSummary>) return validate_summary(c);
        if constexpr (std::is_same_v<T, content::CustomShader>) return validate_shader(c);
      },
      content);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
