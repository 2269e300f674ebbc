// The paint item of a GPU surface: a rectangle of the paint plan whose pixels
// come from the GPU (a texture, an audio signal or an application shader)
// instead of the 2D scene, with the overlay lanes drawn over it (marker lines,
// ranges, the hover cursor). The framework core only carries the request
// through the plan; it is defined here, next to what draws it.
//
// Large payloads (pixels, samples, summaries, shader bytes) are shared and
// never changed after creation, so copying a request is cheap; the hover
// handling relies on that when it replaces a request with an edited copy.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/paint/plan.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

using gui::layout_core::Rect;
using gui::paint::ImagePixels;
using gui::theme::Rgba;

// A rectangle in texels of a texture.
struct TexelRect {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  friend bool operator==(const TexelRect&, const TexelRect&) = default;
};

// One level of a min/max summary: `buckets` holds (min, max) pairs, time
// bucket major, `lanes` pairs per time bucket.
struct SignalSummaryLevel {
  std::uint64_t bucket_frames = 0;
  std::shared_ptr<const std::vector<std::pair<float, float>>> buckets;
  std::uint64_t pair_count() const { return buckets ? buckets->size() : 0; }
};

// The min/max summary of a signal, levels in order of growing bucket size.
struct GpuSignalSummary {
  std::vector<SignalSummaryLevel> levels;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
};

// The gain, fade and mute settings previewed over a selection.
struct GainPreview {
  float selection_start = 0.0f;
  float selection_end = 0.0f;
  float gain = 1.0f;
  float fade_in_length = 0.0f;
  float fade_in_curve = 0.0f;
  float fade_in_mute = 0.0f;
  float fade_out_length = 0.0f;
  float fade_out_curve = 0.0f;
  float fade_out_mute = 0.0f;
};

namespace content {

struct Texture {
  ImagePixels image;
  TexelRect source;
};

// Samples frame major: lane l of frame f at f * lanes + l.
struct RawSignal {
  std::shared_ptr<const std::vector<float>> samples;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  float range_start = 0.0f;  // visible frame range
  float range_end = 0.0f;
  std::uint64_t sample_count() const { return samples ? samples->size() : 0; }
};

struct SignalSummary {
  std::optional<GainPreview> gain_preview;
  std::shared_ptr<const GpuSignalSummary> summary;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  float range_start = 0.0f;
  float range_end = 0.0f;
};

// An application shader drawn into the surface's rectangle.
struct CustomShaderSurface {
  std::string shader_key;
  std::string vertex_entry_point;
  std::optional<std::string> fragment_entry_point;
  std::shared_ptr<const std::vector<std::uint8_t>> uniform_bytes;
  std::shared_ptr<const std::vector<std::uint8_t>> storage_bytes;
  // GLSL without a `#version` line (the stage adds its preamble); null when absent.
  std::shared_ptr<const std::string> glsl_source;
  std::uint32_t vertex_count = 0;
};

struct CustomShader {
  std::shared_ptr<const CustomShaderSurface> surface;
};

}  // namespace content

using GpuSurfaceContent =
    std::variant<content::Texture, content::RawSignal, content::SignalSummary, content::CustomShader>;

// Overlays drawn over a surface; ratios are fractions of the surface's width
// from its left edge, widths physical pixels on each side of a line.
namespace overlay {
struct Line {
  float ratio = 0.0f;
  Rgba color;
  float width = 1.0f;
  friend bool operator==(const Line&, const Line&) = default;
};
// The hover cursor's line; at most one per request.
struct HoverLine {
  float ratio = 0.0f;
  Rgba color;
  float width = 1.0f;
  friend bool operator==(const HoverLine&, const HoverLine&) = default;
};
struct Range {
  float start_ratio = 0.0f;
  float end_ratio = 0.0f;
  Rgba color;
  friend bool operator==(const Range&, const Range&) = default;
};
}  // namespace overlay

using SurfaceOverlay = std::variant<overlay::Line, overlay::HoverLine, overlay::Range>;

struct HoverCursor {
  Rgba color;
  float width = 1.0f;
  friend bool operator==(const HoverCursor&, const HoverCursor&) = default;
};

// What the window's input handling knows of one visible piece of a surface.
struct SurfaceHoverTarget {
  std::optional<HoverCursor> hover_cursor;
  Rect rect;
  bool local_hover = false;
  bool coalesce_wheel = false;
  friend bool operator==(const SurfaceHoverTarget&, const SurfaceHoverTarget&) = default;
};

enum class GpuSurfaceErrorCode : std::uint8_t {
  EmptyTexture = 0,
  NonFiniteSourceRect = 1,
  EmptySourceRect = 2,
  SourceRectOutsideTexture = 3,
  ZeroLanes = 4,
  NoSignalFrames = 5,
  InvalidFrameRange = 6,
  SummaryShapeMismatch = 7,
  SummaryWithoutLevels = 8,
  InvalidSummaryLevel = 9,
  NonFiniteGainPreview = 10,
  EmptyShaderKey = 11,
  EmptyVertexEntryPoint = 12,
  EmptyFragmentEntryPoint = 13,
  MissingFragmentEntryPoint = 14,
  EmptyShaderSource = 15,
  ZeroVertexCount = 16,
};

// Why a content cannot be drawn, with the values the failed check tested
// (the others stay 0). There is no message text: invalid surfaces are
// skipped silently.
struct GpuSurfaceError {
  GpuSurfaceErrorCode code = GpuSurfaceErrorCode::EmptyTexture;
  std::uint64_t width = 0;  // texture size
  std::uint64_t height = 0;
  TexelRect source;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  std::uint64_t sample_count = 0;
  std::uint64_t summary_frames = 0;
  std::uint64_t summary_lanes = 0;
  float range_start = 0.0f;
  float range_end = 0.0f;
  std::size_t level_index = 0;
  std::uint64_t pair_count = 0;
  std::uint32_t vertex_count = 0;
  friend bool operator==(const GpuSurfaceError&, const GpuSurfaceError&) = default;
};

// The first failing check of the content, or nothing when it can be drawn.
std::expected<void, GpuSurfaceError> validate_gpu_surface(const GpuSurfaceContent& content);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface

namespace corvane::gui::paint {

struct GpuSurfaceRequest {
  std::vector<gui_runtime::native_plume::generic_runtime::gpu_surface::SurfaceOverlay> overlays;
  std::optional<gui_runtime::native_plume::generic_runtime::gpu_surface::HoverCursor> hover_cursor;
  // Pointer moves inside the surface only move its hover cursor.
  bool local_hover = false;
  // Wheel steps over the surface are summed until the next present.
  bool coalesce_wheel = false;
  gui_runtime::native_plume::generic_runtime::gpu_surface::GpuSurfaceContent content;
  std::uint64_t surface_key = 0;
  std::uint64_t content_revision = 0;
  layout_core::Rect rect;
};

}  // namespace corvane::gui::paint

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {
using GpuSurfaceRequest = gui::paint::GpuSurfaceRequest;
}
