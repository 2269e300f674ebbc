/*
 * Draws the GPU surfaces of a paint list into a caller's framebuffer object. Each surface is
 * scissored to the pieces that later opaque items leave uncovered. create builds the shared
 * composite program, sampler and empty vertex array once. render_gpu_surfaces then sets up the
 * pass, sends texture contents through texture_path and composite_gpu_surface and custom shader
 * contents through custom_shader_path, and prunes last. GL objects are cached per surface_key and
 * reused while the inputs that built them stay equal; a key not marked drawn in a frame loses its
 * entries in all seven caches.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace item = gui::paint::item;
using runtime::controller::rect_is_drawable;
using Clock = std::chrono::steady_clock;

namespace {

// The composite shader: the whole surface quad from the vertex index, the
// texture sampled under it, then up to eight lanes (lines, and spans where
// the width is negative) painted over it, later lanes over earlier ones. A
// line pixel is the line colour alone, so a translucent line shows the frame
// behind the surface.
constexpr const char* kParamsBlock = R"(
layout(std140) uniform Params {
  vec4 dest;
  vec4 source;
  vec2 target_size;
  vec4 overlay_ratios[2];
  vec4 overlay_widths[2];
  vec4 overlay_colors[8];
};
)";

// There is no vertex buffer: the six corners of two triangles come from gl_VertexID. Pixels map to
// clip space with y flipped, so on an 800x600 target pixel (0,0) lands at (-1, 1) and (800,600) at
// (1, -1). Texel positions are divided by the texture size, and across runs from 0 to 1 over the
// quad's width.
constexpr const char* kCompositeVertex = R"(
uniform sampler2D surface_texture;
out vec2 texcoord;
out float across;
const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));
void main() {
  vec2 corner = corners[gl_VertexID % 6];
  vec2 pixel = dest.xy + corner * dest.zw;
  gl_Position = vec4(pixel.x / target_size.x * 2.0 - 1.0, 1.0 - pixel.y / target_size.y * 2.0, 0.0, 1.0);
  texcoord = (source.xy + corner * source.zw) / vec2(textureSize(surface_texture, 0));
  across = corner.x;
}
)";

constexpr const char* kCompositeFragment = R"(
uniform sampler2D surface_texture;
in vec2 texcoord;
in float across;
out vec4 frag_color;
void main() {
  vec4 color = texture(surface_texture, texcoord);
  for (int i = 0; i < 8; ++i) {
    float r = overlay_ratios[i / 4][i % 4];
    float w = overlay_widths[i / 4][i % 4];
    vec4 c = overlay_colors[i];
    if (r >= 0.0 && w < 0.0) {
      if (across >= min(r, -w) && across <= max(r, -w)) color = mix(color, vec4(c.rgb, 1.0), c.a);
    } else {
      float half_width = max(w / max(dest.z, 1.0), 0.0005);
      if (r >= 0.0 && abs(across - r) <= half_width) color = c;
    }
  }
  frag_color = color;
}
)";

// These must agree with the block binding and sampler unit set once in create and with the binds
// made for each draw.
constexpr GLuint kParamsBinding = 0;
constexpr GLint kTextureUnit = 0;

const GpuSurfaceRequest* request_of(const PaintPrimitive& p) {
  const auto* s = std::get_if<item::GpuSurface>(&p);
  return s ? s->request.get() : nullptr;
}

std::uint64_t micros_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Drops every entry whose key was not drawn this frame; the owners inside the entries delete their
// GL objects.
template <class Map>
void keep_drawn(Map& map, const std::unordered_set<std::uint64_t>& drawn) {
  std::erase_if(map, [&](const auto& entry) { return !drawn.contains(entry.first); });
}

}  // namespace

// Resets state the 2D renderer may have left. sRGB conversion is off so colours are written
// unchanged; scissor is on because each draw is clipped to one piece.
void begin_gpu_surface_pass(const GpuSurfaceTarget& target) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  enable_standard_blending();
  glEnable(GL_SCISSOR_TEST);
}

void end_gpu_surface_pass() {
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glUseProgram(0);
  glBindVertexArray(0);
}

bool scissor_piece(const GpuSurfaceTarget& target, const Rect& piece) {
  const std::optional<GlScissor> s = piece_scissor(piece, target.scale, target.width, target.height);
  if (!s) return false;
  glScissor(s->x, s->y, s->width, s->height);
  return true;
}

std::expected<std::unique_ptr<GpuSurfaceRenderer>, std::string> GpuSurfaceRenderer::create() {
  std::unique_ptr<GpuSurfaceRenderer> r(new GpuSurfaceRenderer());
  // The composite sources carry no version line, so both stages get version 330 followed by the
  // shared Params block.
  const std::string head = std::string("#version 330 core\n") + kParamsBlock;
  BuiltProgram built = build_program(head + kCompositeVertex, head + kCompositeFragment);
  if (!built.program) return std::unexpected("the GPU surface composite shader failed: " + built.error);
  r->composite_program_ = std::move(built.program);
  const GLuint program = r->composite_program_.get();
  // Block binding and sampler unit are program state, so setting them once lets each draw bind
  // only a buffer and a texture.
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Params"), kParamsBinding);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "surface_texture"), kTextureUnit);
  glUseProgram(0);

  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  r->sampler_ = GlSampler(sampler);
  // Because the sampler is bound to the unit at draw time, its clamp and linear filtering override
  // the texture's own parameters.
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, 32.0f);
  r->empty_vertex_array_ = make_vertex_array();
  // Starts at 1 so a fresh CompositeBindingEntry, whose generation is 0, never passes as current.
  r->composite_generation_ = 1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &r->max_texture_size_);
  // epoxy reports 43 for GL 4.3 and 33 for 3.3; only 43 and up turns on version 430 and storage
  // blocks.
  const int version = epoxy_gl_version();
  r->platform_.glsl_430 = version >= 43;
  r->platform_.storage_ssbo = version >= 43;
  return r;
}

GpuSurfaceRenderer::~GpuSurfaceRenderer() = default;

SurfaceCacheSizes GpuSurfaceRenderer::cache_sizes() const {
  return {surface_textures_.size(), composite_bindings_.size(), custom_pipelines_.size(), custom_bindings_.size(),
          signal_summaries_.size(), signal_bindings_.size(),      signal_bodies_.size()};
}

GpuSurfaceStats GpuSurfaceRenderer::render_gpu_surfaces(const GpuSurfaceTarget& target,
                                                         std::span<const PaintPrimitive> items) {
  GpuSurfaceStats stats;
  // Cleared each frame so that only keys this frame reaches survive the prune.
  drawn_keys_.clear();
  begin_gpu_surface_pass(target);
  glBindVertexArray(empty_vertex_array_.get());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const GpuSurfaceRequest* request = request_of(items[i]);
    // Skipped items are never marked drawn, so a surface that stops validating loses its cached
    // objects at the end of this frame.
    if (request == nullptr || !rect_is_drawable(request->rect)) continue;
    if (!validate_gpu_surface(request->content)) continue;
    // Only items after this one paint over it, so only they can hide parts of it.
    const std::vector<Rect> occluders = collect_surface_occluders(request->rect, items.subspan(i + 1));
    if (const auto* texture = std::get_if<content::Texture>(&request->content)) {
      texture_path(target, *request, *texture, occluders, stats);
    } else if (const auto* shader = std::get_if<content::CustomShader>(&request->content)) {
      // A custom shader with no surface draws nothing, but its key is still marked below, which
      // keeps its entries.
      if (shader->surface) custom_shader_path(target, *request, *shader->surface, occluders, stats);
    }
    // Signal contents are drawn by the signal surface; until it takes them
    // here their key is only marked, so their cache slots live on.
    drawn_keys_.insert(request->surface_key);
  }
  prune_surface_caches();
  end_gpu_surface_pass();
  return stats;
}

void GpuSurfaceRenderer::prune_surface_caches() {
  keep_drawn(surface_textures_, drawn_keys_);
  keep_drawn(composite_bindings_, drawn_keys_);
  keep_drawn(custom_pipelines_, drawn_keys_);
  keep_drawn(custom_bindings_, drawn_keys_);
  keep_drawn(signal_summaries_, drawn_keys_);
  keep_drawn(signal_bindings_, drawn_keys_);
  keep_drawn(signal_bodies_, drawn_keys_);
}

void GpuSurfaceRenderer::texture_path(const GpuSurfaceTarget& target, const GpuSurfaceRequest& request,
                                      const content::Texture& texture, std::span<const Rect> occluders,
                                      GpuSurfaceStats& stats) {
  const ImagePixels& image = texture.image;
  auto found = surface_textures_.find(request.surface_key);
  // Reuse needs the same content revision and the same size; anything else uploads afresh.
  if (found != surface_textures_.end() && found->second.content_revision == request.content_revision &&
      found->second.width == image.width && found->second.height == image.height) {
    ++stats.gpu_surface_atlas_texture_cache_hits;
  } else {
    // A zero or negative limit from GL becomes 0, which lets no image upload.
    const auto limit = static_cast<std::uint64_t>(max_texture_size_ > 0 ? max_texture_size_ : 0);
    // Checks the sizes before touching the bytes. bytes/4/width >= height proves width*height*4
    // bytes exist without multiplying: a 10x5 image with 199 bytes gives 199/4/10 = 4, below 5,
    // and is refused.
    const bool uploadable = image.width != 0 && image.height != 0 && image.width < (1ull << 30) &&
                            image.height < (1ull << 32) && image.width <= limit && image.height <= limit &&
                            image.bytes && image.bytes->size() / 4 / image.width >= image.height;
    if (uploadable) {
      SurfaceTextureEntry entry{request.content_revision, image.width, image.height, make_texture()};
      glBindTexture(GL_TEXTURE_2D, entry.texture.get());
      // RGBA8 rows are multiples of 4 bytes, and a row length of 0 means rows are packed at
      // exactly width texels.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      // Rows top first: the top row lands in texel row 0.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                   0, GL_RGBA, GL_UNSIGNED_BYTE, image.bytes->data());
      // Only level 0 exists, so the texture is complete without mipmaps.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      found = surface_textures_.insert_or_assign(request.surface_key, std::move(entry)).first;
      ++stats.gpu_surface_atlas_texture_uploads;
    }
  }
  // found is at the end only when no entry existed and nothing uploaded; an older entry that
  // missed the match but could not be replaced is still drawn.
  if (found == surface_textures_.end()) return;
  const SurfaceTextureEntry& entry = found->second;
  SurfaceCompositeRequest composite;
  composite.texture = entry.texture.get();
  composite.texture_width = static_cast<std::uint32_t>(entry.width);
  composite.texture_height = static_cast<std::uint32_t>(entry.height);
  composite.request = &request;
  composite.occluders = occluders;
  composite.source = texture.source;
  composite_gpu_surface(target, composite, stats);
}

void GpuSurfaceRenderer::composite_gpu_surface(const GpuSurfaceTarget& target, const SurfaceCompositeRequest& c,
                                               GpuSurfaceStats& stats) {
  const GpuSurfaceRequest& request = *c.request;
  const SurfaceBlitParams params =
      build_surface_blit_params(request, c.source, target.scale, static_cast<float>(target.width),
                                static_cast<float>(target.height));
  // operator[] adds an empty entry for a new key, which the check below always rebuilds.
  CompositeBindingEntry& entry = composite_bindings_[request.surface_key];
  // Rebuilt when the composite generation, the texture or its size changed; otherwise only the
  // buffer contents change.
  if (entry.uniforms && entry.generation == composite_generation_ && entry.texture == c.texture &&
      entry.texture_width == c.texture_width && entry.texture_height == c.texture_height) {
    ++stats.gpu_surface_composite_binding_cache_hits;
  } else {
    // Assigning the new buffer deletes the old one; storage is sized for SurfaceBlitParams and
    // filled below.
    entry.uniforms = make_buffer();
    glBindBuffer(GL_UNIFORM_BUFFER, entry.uniforms.get());
    glBufferData(GL_UNIFORM_BUFFER, sizeof(SurfaceBlitParams), nullptr, GL_DYNAMIC_DRAW);
    entry.texture = c.texture;
    entry.texture_width = c.texture_width;
    entry.texture_height = c.texture_height;
    entry.generation = composite_generation_;
    ++stats.gpu_surface_composite_binding_rebuilds;
  }
  glBindBuffer(GL_UNIFORM_BUFFER, entry.uniforms.get());
  // Written every frame, hit or not, since the rectangle, scale and target size can change without
  // a rebuild.
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SurfaceBlitParams), &params);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  const Clock::time_point start = Clock::now();
  glUseProgram(composite_program_.get());
  glBindVertexArray(empty_vertex_array_.get());
  glBindBufferBase(GL_UNIFORM_BUFFER, kParamsBinding, entry.uniforms.get());
  glActiveTexture(GL_TEXTURE0 + kTextureUnit);
  glBindTexture(GL_TEXTURE_2D, c.texture);
  glBindSampler(kTextureUnit, sampler_.get());
  // Each piece draws the whole quad again under its own scissor; a piece that maps to nothing
  // draws nothing.
  for (const Rect& piece : subtract_rects(request.rect, c.occluders)) {
    if (scissor_piece(target, piece)) glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glBindSampler(kTextureUnit, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Times only the draw encoding; uploads and buffer rebuilds above fall outside it.
  stats.gpu_surface_composite_encode_us += micros_since(start);
}

void GpuSurfaceRenderer::custom_shader_path(const GpuSurfaceTarget& target, const GpuSurfaceRequest& request,
                                            const content::CustomShaderSurface& surface,
                                            std::span<const Rect> occluders, GpuSurfaceStats& stats) {
  const std::uint64_t key = request.surface_key;
  // Without source text or a fragment entry point the surface is only counted, with its vertex and
  // byte sizes, and nothing is drawn.
  if (!surface.glsl_source || !surface.fragment_entry_point) {
    ++stats.gpu_surface_unsupported_custom_shader_surfaces;
    stats.gpu_surface_unsupported_custom_shader_vertices += surface.vertex_count;
    stats.gpu_surface_unsupported_custom_shader_source_bytes += surface.glsl_source ? surface.glsl_source->size() : 0;
    stats.gpu_surface_unsupported_custom_shader_uniform_bytes += surface.uniform_bytes ? surface.uniform_bytes->size() : 0;
    stats.gpu_surface_unsupported_custom_shader_storage_bytes += surface.storage_bytes ? surface.storage_bytes->size() : 0;
    return;
  }
  // Pipeline.
  const custom_shader::CustomShaderKey shader_key = custom_shader::build_custom_shader_key(key, surface, platform_);
  auto pipeline = custom_pipelines_.find(key);
  // Any change in the shader identity, the surface key or the platform rebuilds the program.
  if (pipeline == custom_pipelines_.end() || !(pipeline->second.key == shader_key)) {
    ++stats.gpu_surface_custom_shader_pipeline_rebuilds;
    // The old binding was made against the old program, so it is dropped first and rebuilt below.
    custom_bindings_.erase(key);
    if (auto made = custom_shader::create_custom_shader_pipeline(shader_key, stats)) {
      pipeline = custom_pipelines_.insert_or_assign(key, std::move(*made)).first;
    } else {
      // On failure no entry is left, so the next frame tries the build again.
      custom_pipelines_.erase(key);
      pipeline = custom_pipelines_.end();
    }
  }
  if (pipeline == custom_pipelines_.end()) {
    ++stats.gpu_surface_custom_shader_surfaces_failed;
    return;
  }
  // Binding.
  const custom_shader::BindingDescriptor descriptor = custom_shader::binding_descriptor(surface);
  auto binding = custom_bindings_.find(key);
  // Reused only when this frame's descriptor equals the one the binding was built for.
  if (binding != custom_bindings_.end() && binding->second.descriptor == descriptor) {
    ++stats.gpu_surface_custom_shader_binding_cache_hits;
  } else {
    ++stats.gpu_surface_custom_shader_binding_rebuilds;
    if (auto made = custom_shader::create_custom_shader_binding(key, surface, pipeline->second, stats)) {
      binding = custom_bindings_.insert_or_assign(key, std::move(*made)).first;
    } else {
      custom_bindings_.erase(key);
      binding = custom_bindings_.end();
    }
  }
  if (binding == custom_bindings_.end()) {
    ++stats.gpu_surface_custom_shader_surfaces_failed;
    return;
  }
  // Render.
  const SurfaceBlitParams block = surface_uniform_block(request.rect, target.scale, static_cast<float>(target.width),
                                                        static_cast<float>(target.height));
  custom_shader::write_and_bind(binding->second, block, surface);
  const Clock::time_point start = Clock::now();
  glUseProgram(pipeline->second.program.get());
  glBindVertexArray(empty_vertex_array_.get());
  for (const Rect& piece : subtract_rects(request.rect, occluders)) {
    // The vertex count comes from the surface, clamped to the largest GLsizei.
    if (scissor_piece(target, piece)) glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min<std::uint32_t>(surface.vertex_count, 0x7fffffffu)));
  }
  glUseProgram(0);
  stats.gpu_surface_composite_encode_us += micros_since(start);
  ++stats.gpu_surface_custom_shader_surfaces_rendered;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
