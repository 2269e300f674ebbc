// The GL stage of GPU surfaces: one `GpuSurfaceRenderer` per window, made in
// the window's GL context beside its 2D renderer. After the 2D scene was
// copied into the frame target, `render_gpu_surfaces` draws every GPU
// surface of the paint plan over it in paint order, each only in the pieces
// the opaque fills above it leave free, and keeps what it creates per
// `surface_key` until a frame no longer draws that key.
//
// Textures sampled here hold their top row in texel row 0; targets are framebuffer
// objects of the caller (never the default framebuffer), whose GL rows count
// from the bottom.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/binding.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/pipeline.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

using gui::paint::PaintPrimitive;

// Where the surfaces are drawn: a framebuffer object, its size in pixels and
// the window's scale factor (logical to target pixels).
struct GpuSurfaceTarget {
  std::uint32_t framebuffer = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 1.0f;
};

// One texture drawn at one request's rectangle.
struct SurfaceCompositeRequest {
  GLuint texture = 0;
  std::uint32_t texture_width = 0;
  std::uint32_t texture_height = 0;
  const GpuSurfaceRequest* request = nullptr;
  std::span<const Rect> occluders;
  TexelRect source;  // texels
};

// The signal surface's caches; it fills their entries.
struct SignalPipelineSlot {};
struct SignalSummaryEntry {};
struct SignalBindingEntry {};
struct SignalBodyEntry {};

struct SurfaceTextureEntry {
  std::uint64_t content_revision = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  GlTexture texture;
};

struct CompositeBindingEntry {
  GlBuffer uniforms;  // the 240-byte SurfaceBlitParams
  GLuint texture = 0;
  std::uint32_t texture_width = 0;
  std::uint32_t texture_height = 0;
  std::uint64_t generation = 0;
};

// Entries per cache, for tests and diagnostics.
struct SurfaceCacheSizes {
  std::size_t surface_textures = 0;
  std::size_t composite_bindings = 0;
  std::size_t custom_pipelines = 0;
  std::size_t custom_bindings = 0;
  std::size_t signal_summaries = 0;
  std::size_t signal_bindings = 0;
  std::size_t signal_bodies = 0;
  friend bool operator==(const SurfaceCacheSizes&, const SurfaceCacheSizes&) = default;
};

class GpuSurfaceRenderer {
 public:
  // Builds the composite program in the current context.
  static std::expected<std::unique_ptr<GpuSurfaceRenderer>, std::string> create();
  ~GpuSurfaceRenderer();
  GpuSurfaceRenderer(const GpuSurfaceRenderer&) = delete;
  GpuSurfaceRenderer& operator=(const GpuSurfaceRenderer&) = delete;

  // Draws the GPU surfaces of `items` onto the target, then drops the cache
  // entries of keys this frame did not draw. Leaves the target bound,
  // blending and scissor off.
  GpuSurfaceStats render_gpu_surfaces(const GpuSurfaceTarget& target, std::span<const PaintPrimitive> items);

  // Draws one texture at one request's rectangle, in its visible pieces.
  void composite_gpu_surface(const GpuSurfaceTarget& target, const SurfaceCompositeRequest& request,
                             GpuSurfaceStats& stats);

  SurfaceCacheSizes cache_sizes() const;
  std::uint64_t composite_pipeline_generation() const { return composite_generation_; }
  custom_shader::ShaderPlatform shader_platform() const { return platform_; }
  // Storage through texel buffers even where the context offers storage
  // blocks (the path of GL 3.3 contexts).
  void force_texel_buffer_storage() { platform_.storage_ssbo = false; }

 private:
  GpuSurfaceRenderer() = default;
  void texture_path(const GpuSurfaceTarget& target, const GpuSurfaceRequest& request,
                    const content::Texture& texture, std::span<const Rect> occluders, GpuSurfaceStats& stats);
  void custom_shader_path(const GpuSurfaceTarget& target, const GpuSurfaceRequest& request,
                          const content::CustomShaderSurface& surface, std::span<const Rect> occluders,
                          GpuSurfaceStats& stats);
  void prune_surface_caches();

  // Composite pipeline state.
  GlProgram composite_program_;
  GlSampler sampler_;
  GlVertexArray empty_vertex_array_;  // the quads come from the vertex index
  std::uint64_t composite_generation_ = 0;
  GLint max_texture_size_ = 0;
  custom_shader::ShaderPlatform platform_;

  // The per-key caches; `prune_surface_caches` treats all seven alike.
  std::unordered_map<std::uint64_t, SurfaceTextureEntry> surface_textures_;
  std::unordered_map<std::uint64_t, CompositeBindingEntry> composite_bindings_;
  std::unordered_map<std::uint64_t, custom_shader::PipelineEntry> custom_pipelines_;
  std::unordered_map<std::uint64_t, custom_shader::BindingEntry> custom_bindings_;
  SignalPipelineSlot signal_pipeline_;
  std::unordered_map<std::uint64_t, SignalSummaryEntry> signal_summaries_;
  std::unordered_map<std::uint64_t, SignalBindingEntry> signal_bindings_;
  std::unordered_map<std::uint64_t, SignalBodyEntry> signal_bodies_;
  std::unordered_set<std::uint64_t> drawn_keys_;
};

// Sets the target up for surface draws: bound, whole viewport, standard
// alpha blending, no depth or stencil.
void begin_gpu_surface_pass(const GpuSurfaceTarget& target);
// Scissor tests and blending off again; the target stays bound.
void end_gpu_surface_pass();
// Applies one piece's scissor; false when the piece shows nothing.
bool scissor_piece(const GpuSurfaceTarget& target, const Rect& piece);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
