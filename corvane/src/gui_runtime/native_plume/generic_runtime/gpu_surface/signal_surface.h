// The GPU signal surface: an audio signal (`RawSignal`, or the min/max
// `SignalSummary` the waveform loader builds) drawn by the signal shader into
// a body texture of the surface's pixel size. The body is kept per
// `surface_key` and drawn again only when one of its inputs changes; every
// frame composites it under the surface's marker lines, ranges and hover
// cursor, so moving those never redraws the signal.
//
// Only the summary level that suits the surface's width is uploaded. A level
// larger than the context's storage limit falls back to the finest coarser
// level that fits, so a long file zoomed in still draws.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/pipeline.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

class GpuSurfaceRenderer;
struct GpuSurfaceTarget;

// What a signal content shows, after the checks of `validate_gpu_surface`.
struct SignalSource {
  std::uint64_t frames = 0;  // usable frames
  std::uint64_t lanes = 0;
  float range_start = 0.0f;
  float range_end = 0.0f;
  std::uint64_t widest = 0;  // largest pair count of a level; a raw signal's sample count
  friend bool operator==(const SignalSource&, const SignalSource&) = default;
};

// Nothing for contents that are not signals or fail validation.
std::optional<SignalSource> describe_signal_source(const GpuSurfaceContent& content);

// The min/max pyramid of frame-major samples: level k has 2^k frames per
// bucket; a non-finite sample is stored as (0, 0); an odd last bucket is its
// one child copied. No frames give one level of `lanes` (0, 0) pairs.
GpuSignalSummary build_signal_summary_levels(std::span<const float> samples, std::uint64_t frames,
                                             std::uint64_t lanes);

// The signal shader's std140 uniform block `Params`.
struct SignalSurfaceParams {
  float dest[4] = {};            // the rectangle in pixels of the target: x, y, width, height
  float frame_range[4] = {};     // visible start, visible end, frames, lanes
  float summary_meta[4] = {};    // bucket frames, time buckets, level index, 0
  float gain_preview_a[4] = {};  // on, selection start, selection end, gain
  float gain_preview_b[4] = {};  // fade-in length, fade-in curve, fade-out length, fade-out curve
  float gain_preview_c[4] = {};  // fade-in mute, fade-out mute, 0, 0
  float target_size[2] = {};
  float cursor_ratio = -1.0f;  // below 0: no line
  float cursor_width = 1.0f;   // half width, pixels
  float cursor_color[4] = {1.0f, 1.0f, 1.0f, 0.92f};
};
static_assert(sizeof(SignalSurfaceParams) == 128);
static_assert(offsetof(SignalSurfaceParams, frame_range) == 16);
static_assert(offsetof(SignalSurfaceParams, summary_meta) == 32);
static_assert(offsetof(SignalSurfaceParams, gain_preview_a) == 48);
static_assert(offsetof(SignalSurfaceParams, gain_preview_b) == 64);
static_assert(offsetof(SignalSurfaceParams, gain_preview_c) == 80);
static_assert(offsetof(SignalSurfaceParams, target_size) == 96);
static_assert(offsetof(SignalSurfaceParams, cursor_ratio) == 104);
static_assert(offsetof(SignalSurfaceParams, cursor_width) == 108);
static_assert(offsetof(SignalSurfaceParams, cursor_color) == 112);

// The signal as the body pass reads it.
struct SignalInput {
  std::optional<GainPreview> gain_preview;
  const GpuSignalSummary* summary = nullptr;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  float range_start = 0.0f;
  float range_end = 0.0f;
};

// The body pass parameters: (0, 0, W, H), no cursor line.
SignalSurfaceParams pack_signal_uniforms(const SignalInput& signal, const SignalSummaryLevel& level,
                                         std::size_t level_index, std::uint32_t width, std::uint32_t height);

// Everything a body's pixels depend on besides the summary data (the
// content revision stands for that). Compared bit for bit.
struct SignalBodyInputs {
  bool has_gain_preview = false;
  GainPreview gain_preview;
  std::uint64_t content_revision = 0;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  std::uint64_t pair_count = 0;
  std::size_t level_index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float range_start = 0.0f;
  float range_end = 0.0f;
};
bool same_body_inputs(const SignalBodyInputs& a, const SignalBodyInputs& b);

struct PreparedSignal {
  std::size_t level_index = 0;
  const SignalSummaryLevel* level = nullptr;
  std::uint32_t width = 0;  // body size, pixels
  std::uint32_t height = 0;
  // The level the width asked for was over the storage limit.
  bool level_size_fallback = false;
  SignalBodyInputs inputs;
  SignalSurfaceParams params;
};

// The level for the surface's width and the body size, or nothing when
// there is nothing to draw (no level, no drawable rectangle, a 0-pixel body,
// no level within `max_level_pairs`).
std::optional<PreparedSignal> prepare_signal_uniforms(
    float scale, const GpuSurfaceRequest& request, const SignalInput& signal,
    std::uint64_t max_level_pairs = std::numeric_limits<std::uint64_t>::max());

// Draws one signal surface for this frame: summary, level, bindings, body
// (cached), then the body composited with the request's overlays.
void render_signal_surface(GpuSurfaceRenderer& renderer, const GpuSurfaceTarget& target,
                           const GpuSurfaceRequest& request, std::span<const Rect> occluders,
                           GpuSurfaceStats& stats);

// The renderer's signal caches and pipeline.
struct SignalPipelineSlot {
  GlProgram program;
  custom_shader::ShaderPlatform platform;
  GlFramebuffer framebuffer;  // attached to each body as it is drawn
  std::uint64_t generation = 0;
};
struct SignalSummaryEntry {
  std::shared_ptr<const GpuSignalSummary> summary;
  std::uint64_t content_revision = 0;
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  std::uint64_t sample_count = 0;
};
struct SignalBindingEntry {
  GlBuffer storage;          // the chosen level's pairs
  GlTexture storage_texels;  // its RG32F view on the texel-buffer path
  GlBuffer uniforms;         // SignalSurfaceParams
  std::uint64_t content_revision = 0;
  std::size_t level_index = 0;
  std::uint64_t value_count = 0;
  std::uint64_t generation = 0;
};
struct SignalBodyEntry {
  GlTexture texture;
  std::uint64_t generation = 0;
  SignalBodyInputs inputs;
};

// The storage limit of a platform in pairs: 8-byte pairs in a storage block,
// or RG32F texels of a texture buffer.
std::uint64_t signal_storage_pair_limit(const custom_shader::ShaderPlatform& platform,
                                        std::int64_t max_storage_block_bytes, std::int64_t max_texture_buffer_texels);

// Test entries, in the current context. One body of W x H (`params.dest`
// and `target_size` as given, cursor included) over these pairs, read back
// as RGBA8 rows top first; and `preview_gain_at_position(local.x)` of the
// shader at each column centre of a `width` x 1 float target.
std::expected<std::vector<std::uint8_t>, std::string> draw_signal_body_for_test(
    const SignalSurfaceParams& params, std::span<const std::pair<float, float>> pairs,
    custom_shader::ShaderPlatform platform, std::uint32_t width, std::uint32_t height);
std::expected<std::vector<float>, std::string> read_preview_gain_for_test(const SignalSurfaceParams& params,
                                                                          custom_shader::ShaderPlatform platform,
                                                                          std::uint32_t width);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
