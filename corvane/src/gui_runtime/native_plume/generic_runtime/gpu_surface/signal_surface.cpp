/*
 * Draws signal surfaces, from raw samples or from prebuilt min/max summaries, by rendering a body
 * texture with the signal program and passing it to the renderer's compositor.
 * render_signal_surface validates the content, gets a summary, and picks one summary level with
 * prepare_signal_uniforms. Three renderer caches keyed by surface key are kept along the way:
 * built summaries, uploaded level bindings and rendered bodies. Each cache is refreshed only when
 * its inputs, the content revision or the program generation change. Test helpers draw the same
 * program into a throwaway target and read its pixels back.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_surface.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_shader.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

using runtime::controller::rect_is_drawable;
using Clock = std::chrono::steady_clock;
using Pair = std::pair<float, float>;
// The pair vector is uploaded through its data pointer as a flat f32 array, so pairs must have no
// padding.
static_assert(sizeof(Pair) == 8, "the pairs are uploaded as two consecutive f32");

namespace {

std::uint64_t micros_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// A float to u32, below 0 (and NaN) 0, above the range the largest value.
std::uint32_t saturate_u32(double v) {
  // Written as a negated comparison so that NaN, which compares false, also gives 0.
  if (!(v > 0.0)) return 0;
  // 4294967295 is exact in double, so every value at or above it clamps to the largest u32.
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

float as_f32(std::uint64_t v) { return static_cast<float>(v); }

// Empties GL's error queue so that a later glGetError reports only calls made after this point.
void clear_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Creates the storage of one level: a storage buffer, or a texture buffer
// over RG32F texels. False when GL reports an error.
bool upload_level(const SignalSummaryLevel& level, bool ssbo, SignalBindingEntry& entry) {
  clear_gl_errors();
  // Eight bytes per pair. The buckets must be non-null: levels that passed validation or were
  // built below always have them.
  const auto bytes = static_cast<GLsizeiptr>(level.pair_count() * sizeof(Pair));
  const GLenum target = ssbo ? GL_SHADER_STORAGE_BUFFER : GL_TEXTURE_BUFFER;
  entry.storage = make_buffer();
  glBindBuffer(target, entry.storage.get());
  glBufferData(target, bytes, level.buckets->data(), GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  if (!ssbo) {
    // GLSL 3.3 cannot index a raw buffer, so a buffer texture exposes it as RG32F texels, one per
    // (min, max) pair.
    entry.storage_texels = make_texture();
    glBindTexture(GL_TEXTURE_BUFFER, entry.storage_texels.get());
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RG32F, entry.storage.get());
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }
  entry.uniforms = make_buffer();
  glBindBuffer(GL_UNIFORM_BUFFER, entry.uniforms.get());
  // The uniform buffer is only sized here; write_params fills it before each draw.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(SignalSurfaceParams), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // On failure the entry may hold some objects already; the callers discard it.
  return glGetError() == GL_NO_ERROR;
}

void write_params(GLuint buffer, const SignalSurfaceParams& params) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SignalSurfaceParams), &params);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Uses the binding points set in build_signal_program. On the texel path the level goes on texture
// unit kSignalStorageBinding, and unit 0 is made active again afterwards so that later texture
// binds do not land on the storage unit.
void bind_storage(const SignalBindingEntry& entry, bool ssbo) {
  glBindBufferBase(GL_UNIFORM_BUFFER, kSignalParamsBinding, entry.uniforms.get());
  if (ssbo) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kSignalStorageBinding, entry.storage.get());
  } else {
    glActiveTexture(GL_TEXTURE0 + kSignalStorageBinding);
    glBindTexture(GL_TEXTURE_BUFFER, entry.storage_texels.get());
    glActiveTexture(GL_TEXTURE0);
  }
}

// Undoes bind_storage so that later passes do not see the level still bound.
void unbind_storage(bool ssbo) {
  if (ssbo) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kSignalStorageBinding, 0);
  } else {
    glActiveTexture(GL_TEXTURE0 + kSignalStorageBinding);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
  }
}

// A W x H texture of `format` attached to `framebuffer`; nothing when GL
// reports an error or the framebuffer is incomplete.
std::optional<GlTexture> attach_target(GLuint framebuffer, GLint internal_format, GLenum format, GLenum type,
                                       std::uint32_t width, std::uint32_t height) {
  clear_gl_errors();
  GlTexture texture = make_texture();
  glBindTexture(GL_TEXTURE_2D, texture.get());
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
               format, type, nullptr);
  // A single level with linear filters makes the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Leaves this framebuffer bound with the texture attached, ready for the caller's draw.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (glGetError() != GL_NO_ERROR || !complete) return std::nullopt;
  return texture;
}

// The body pass into the bound framebuffer: cleared to transparent black,
// standard alpha blending, six vertices. The caller binds program, vertex
// array and storage.
void encode_body_pass(std::uint32_t width, std::uint32_t height) {
  // Every test that could clip or discard fragments is turned off, in case another pass left it
  // on, and sRGB conversion is off so colours are written unchanged.
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  enable_standard_blending();
  // Six vertices make two triangles. Both callers bind vertex arrays that set up no attributes in
  // this file.
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace

// Returns nothing for invalid content and for textures or shaders. Raw frames are limited to the
// frames the buffer really holds, e.g. 10 samples in 4 lanes with frames = 5 give 2. The last
// field is the sample count for raw input and the widest level's pair count for summaries.
// Validation has already made lanes nonzero and the summary non-null.
std::optional<SignalSource> describe_signal_source(const GpuSurfaceContent& content) {
  if (!validate_gpu_surface(content)) return std::nullopt;
  if (const auto* raw = std::get_if<content::RawSignal>(&content)) {
    return SignalSource{std::min(raw->sample_count() / raw->lanes, raw->frames), raw->lanes, raw->range_start,
                        raw->range_end, raw->sample_count()};
  }
  if (const auto* s = std::get_if<content::SignalSummary>(&content)) {
    std::uint64_t widest = 0;
    for (const SignalSummaryLevel& level : s->summary->levels) widest = std::max(widest, level.pair_count());
    return SignalSource{s->frames, s->lanes, s->range_start, s->range_end, widest};
  }
  return std::nullopt;
}

// Level 0 holds one pair per sample. Each further level halves the bucket count until a bucket
// would span more than all frames. For 5 frames in one lane, the levels hold 5, 3 and 2 pairs,
// with bucket sizes 1, 2 and 4; bucket size 8 exceeds 5, so building stops there.
GpuSignalSummary build_signal_summary_levels(std::span<const float> samples, std::uint64_t frames,
                                             std::uint64_t lanes) {
  GpuSignalSummary out;
  // Zero lanes are treated as one lane.
  const std::uint64_t l = std::max<std::uint64_t>(lanes, 1);
  const std::uint64_t f = std::min<std::uint64_t>(samples.size() / l, frames);
  out.frames = f;
  out.lanes = l;
  if (f == 0) {
    // Without whole frames, one level of zero pairs, one per lane, is stored so that the level
    // shape checks still hold.
    out.levels.push_back({1, std::make_shared<const std::vector<Pair>>(l, Pair{0.0f, 0.0f})});
    return out;
  }
  auto level0 = std::make_shared<std::vector<Pair>>();
  level0->reserve(f * l);
  for (std::uint64_t i = 0; i < f * l; ++i) {
    const float v = samples[i];
    // Non-finite samples become (0, 0) so that NaN or infinity cannot spread through the min/max
    // folds above.
    level0->push_back(std::isfinite(v) ? Pair{v, v} : Pair{0.0f, 0.0f});
  }
  out.levels.push_back({1, std::move(level0)});
  for (std::uint64_t bucket = 2; bucket <= f; bucket *= 2) {
    const std::vector<Pair>& below = *out.levels.back().buckets;
    const std::uint64_t below_buckets = below.size() / l;
    // Odd counts round up; a last bucket without a partner copies its single pair unchanged.
    const std::uint64_t buckets = (below_buckets + 1) / 2;
    auto level = std::make_shared<std::vector<Pair>>();
    level->reserve(buckets * l);
    for (std::uint64_t u = 0; u < buckets; ++u) {
      for (std::uint64_t lane = 0; lane < l; ++lane) {
        const Pair first = below[2 * u * l + lane];
        if (2 * u + 1 >= below_buckets) {
          level->push_back(first);
          continue;
        }
        const Pair second = below[(2 * u + 1) * l + lane];
        level->push_back({std::min(first.first, second.first), std::max(first.second, second.second)});
      }
    }
    out.levels.push_back({bucket, std::move(level)});
    // Stops before the next doubling could overflow.
    if (bucket > std::numeric_limits<std::uint64_t>::max() / 2) break;
  }
  return out;
}

SignalSurfaceParams pack_signal_uniforms(const SignalInput& signal, const SignalSummaryLevel& level,
                                         std::size_t level_index, std::uint32_t width, std::uint32_t height) {
  SignalSurfaceParams p;
  const float w = as_f32(width);
  const float h = as_f32(height);
  // Only the size of dest is set; its origin keeps the default of SignalSurfaceParams.
  p.dest[2] = w;
  p.dest[3] = h;
  p.frame_range[0] = signal.range_start;
  p.frame_range[1] = signal.range_end;
  p.frame_range[2] = as_f32(signal.frames);
  p.frame_range[3] = as_f32(signal.lanes);
  p.summary_meta[0] = as_f32(level.bucket_frames);
  // Time buckets per lane in this level, e.g. 12 pairs over 3 lanes give 4.
  p.summary_meta[1] = as_f32(signal.lanes == 0 ? 0 : level.pair_count() / signal.lanes);
  p.summary_meta[2] = as_f32(level_index);
  if (signal.gain_preview) {
    const GainPreview& g = *signal.gain_preview;
    // 1 tells the shader that a preview is present. Without one, the preview fields keep their
    // defaults.
    p.gain_preview_a[0] = 1.0f;
    p.gain_preview_a[1] = g.selection_start;
    p.gain_preview_a[2] = g.selection_end;
    p.gain_preview_a[3] = g.gain;
    p.gain_preview_b[0] = g.fade_in_length;
    p.gain_preview_b[1] = g.fade_in_curve;
    p.gain_preview_b[2] = g.fade_out_length;
    p.gain_preview_b[3] = g.fade_out_curve;
    p.gain_preview_c[0] = g.fade_in_mute;
    p.gain_preview_c[1] = g.fade_out_mute;
  }
  p.target_size[0] = w;
  p.target_size[1] = h;
  return p;
}

// Floats are compared by bit pattern, so a NaN equals itself and -0 differs from +0. Any
// difference forces the body to be drawn again.
bool same_body_inputs(const SignalBodyInputs& a, const SignalBodyInputs& b) {
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  const GainPreview& g = a.gain_preview;
  const GainPreview& h = b.gain_preview;
  return a.has_gain_preview == b.has_gain_preview && bits(g.selection_start) == bits(h.selection_start) &&
         bits(g.selection_end) == bits(h.selection_end) && bits(g.gain) == bits(h.gain) &&
         bits(g.fade_in_length) == bits(h.fade_in_length) && bits(g.fade_in_curve) == bits(h.fade_in_curve) &&
         bits(g.fade_in_mute) == bits(h.fade_in_mute) && bits(g.fade_out_length) == bits(h.fade_out_length) &&
         bits(g.fade_out_curve) == bits(h.fade_out_curve) && bits(g.fade_out_mute) == bits(h.fade_out_mute) &&
         a.content_revision == b.content_revision && a.frames == b.frames && a.lanes == b.lanes &&
         a.pair_count == b.pair_count && a.level_index == b.level_index && a.width == b.width &&
         a.height == b.height && bits(a.range_start) == bits(b.range_start) &&
         bits(a.range_end) == bits(b.range_end);
}

std::optional<PreparedSignal> prepare_signal_uniforms(float scale, const GpuSurfaceRequest& request,
                                                      const SignalInput& signal, std::uint64_t max_level_pairs) {
  // Returns nothing when there is no summary, no level, no lane, an undrawable rectangle, no level
  // within the storage limit, or a target of zero size.
  if (signal.summary == nullptr || signal.summary->levels.empty() || signal.lanes == 0) return std::nullopt;
  const Rect& r = request.rect;
  if (!rect_is_drawable(r)) return std::nullopt;
  const std::vector<SignalSummaryLevel>& levels = signal.summary->levels;

  // The level nearest to the frames one pixel column shows; a tie keeps the
  // finer one.
  std::size_t chosen = 0;
  if (levels.size() > 1) {
    // Example: scale 2 and a width of 300 give 600 pixel columns. A range of 0 to 48000 then gives
    // 80 frames per column. With bucket sizes 1, 2, 4, and so on, 64 is 16 away and 128 is 48
    // away, so 64 is chosen. The strict < keeps the finer level on ties.
    const float pixels = scale * (r.x1 - r.x0);
    const float per_pixel =
        std::max(std::max(signal.range_end - signal.range_start, 1.0f) / std::max(pixels, 1.0f), 1.0f);
    float best = std::abs(as_f32(levels[0].bucket_frames) - per_pixel);
    for (std::size_t i = 1; i < levels.size(); ++i) {
      const float d = std::abs(as_f32(levels[i].bucket_frames) - per_pixel);
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
  }
  // Over the storage limit: the finest coarser level that fits.
  bool fallback = false;
  // Higher indices are coarser and hold fewer pairs, so stepping up is the way to get under the
  // limit. The fallback flag only feeds the stats.
  while (chosen < levels.size() && levels[chosen].pair_count() > max_level_pairs) {
    ++chosen;
    fallback = true;
  }
  if (chosen == levels.size()) return std::nullopt;

  // Physical size rounded up, e.g. 300.2 logical units at scale 2 give 601 pixels. NaN or negative
  // sizes saturate to 0 and are rejected below.
  const std::uint32_t width = saturate_u32(std::ceil(static_cast<double>(scale) * (r.x1 - r.x0)));
  const std::uint32_t height = saturate_u32(std::ceil(static_cast<double>(scale) * (r.y1 - r.y0)));
  if (width == 0 || height == 0) return std::nullopt;

  PreparedSignal out;
  out.level_index = chosen;
  // Points into signal.summary's levels, so it is valid only while that summary lives.
  out.level = &levels[chosen];
  out.width = width;
  out.height = height;
  out.level_size_fallback = fallback;
  out.inputs.has_gain_preview = signal.gain_preview.has_value();
  if (signal.gain_preview) out.inputs.gain_preview = *signal.gain_preview;
  out.inputs.content_revision = request.content_revision;
  out.inputs.frames = signal.frames;
  out.inputs.lanes = signal.lanes;
  out.inputs.pair_count = out.level->pair_count();
  out.inputs.level_index = chosen;
  out.inputs.width = width;
  out.inputs.height = height;
  out.inputs.range_start = signal.range_start;
  out.inputs.range_end = signal.range_end;
  out.params = pack_signal_uniforms(signal, *out.level, chosen, width, height);
  return out;
}

std::uint64_t signal_storage_pair_limit(const custom_shader::ShaderPlatform& platform,
                                        std::int64_t max_storage_block_bytes, std::int64_t max_texture_buffer_texels) {
  // The block limit is in bytes, at 8 per pair, e.g. 128 MiB holds 16777216 pairs. The texel path
  // allows one texel per pair. Negative limits become 0, so no level fits.
  if (platform.storage_ssbo && platform.glsl_430)
    return static_cast<std::uint64_t>(std::max<std::int64_t>(max_storage_block_bytes, 0)) / sizeof(Pair);
  return static_cast<std::uint64_t>(std::max<std::int64_t>(max_texture_buffer_texels, 0));
}

void render_signal_surface(GpuSurfaceRenderer& r, const GpuSurfaceTarget& target, const GpuSurfaceRequest& request,
                           std::span<const Rect> occluders, GpuSurfaceStats& stats) {
  const std::optional<SignalSource> source = describe_signal_source(request.content);
  if (!source) return;
  const std::uint64_t key = request.surface_key;

  // The summary: carried by the content, or built once per revision of a raw signal.
  SignalInput signal;
  signal.frames = source->frames;
  signal.lanes = source->lanes;
  signal.range_start = source->range_start;
  signal.range_end = source->range_end;
  // A summary content lends its own summary. A raw signal's cached summary is reused only when the
  // revision and the frame, lane and sample counts all match; otherwise it is rebuilt and replaces
  // the entry under the surface key.
  if (const auto* s = std::get_if<content::SignalSummary>(&request.content)) {
    signal.summary = s->summary.get();
    signal.gain_preview = s->gain_preview;
  } else {
    const auto& raw = std::get<content::RawSignal>(request.content);
    auto found = r.signal_summaries_.find(key);
    if (found != r.signal_summaries_.end() && found->second.content_revision == request.content_revision &&
        found->second.frames == raw.frames && found->second.lanes == raw.lanes &&
        found->second.sample_count == raw.sample_count()) {
      ++stats.gpu_signal_summary_cache_hits;
    } else {
      auto built = std::make_shared<const GpuSignalSummary>(
          build_signal_summary_levels(std::span<const float>(*raw.samples), source->frames, raw.lanes));
      found = r.signal_summaries_
                  .insert_or_assign(key, SignalSummaryEntry{std::move(built), request.content_revision, raw.frames,
                                                            raw.lanes, raw.sample_count()})
                  .first;
      ++stats.gpu_signal_summary_builds;
    }
    // The cache entry owns this summary, so the pointer stays valid for the rest of the call.
    signal.summary = found->second.summary.get();
  }

  const std::optional<PreparedSignal> prepared =
      prepare_signal_uniforms(target.scale, request, signal, r.signal_level_pair_limit());
  if (!prepared) return;
  // A negative maximum clamps to 0, which rejects every target.
  const auto texture_limit = static_cast<std::uint32_t>(std::max(r.max_texture_size_, 0));
  if (prepared->width > texture_limit || prepared->height > texture_limit) return;

  // The program, made once per context and storage path; a new one makes
  // every binding and body stale.
  SignalPipelineSlot& pipeline = r.signal_pipeline_;
  // If the build fails, the slot keeps its old state and the condition still holds, so the next
  // call tries again. A successful build also gets a new framebuffer and a generation bump, which
  // makes every binding and body tagged with the old generation stale.
  if (!pipeline.program || !(pipeline.platform == r.platform_)) {
    BuiltProgram built = build_signal_program(r.platform_);
    if (!built.program) return;
    pipeline.program = std::move(built.program);
    pipeline.platform = r.platform_;
    pipeline.framebuffer = make_framebuffer();
    ++pipeline.generation;
  }
  // The storage path follows the platform the current program was built for, so it matches the
  // program's preamble.
  const bool ssbo = pipeline.platform.storage_ssbo && pipeline.platform.glsl_430;

  // Bindings: the level uploaded once per revision, level and program.
  const std::uint64_t value_count = 2 * prepared->level->pair_count();
  auto binding = r.signal_bindings_.find(key);
  if (binding == r.signal_bindings_.end() || binding->second.content_revision != request.content_revision ||
      binding->second.level_index != prepared->level_index || binding->second.value_count != value_count ||
      binding->second.generation != pipeline.generation) {
    SignalBindingEntry entry;
    if (!upload_level(*prepared->level, ssbo, entry)) {
      // A failed upload also drops the old binding, so it cannot be reused with the new inputs.
      r.signal_bindings_.erase(key);
      return;
    }
    ++r.signal_level_uploads_;
    entry.content_revision = request.content_revision;
    entry.level_index = prepared->level_index;
    entry.value_count = value_count;
    entry.generation = pipeline.generation;
    binding = r.signal_bindings_.insert_or_assign(key, std::move(entry)).first;
  }
  // The uniforms are rewritten on every call, even when the binding and body are cached, so the
  // buffer always holds this request's values.
  write_params(binding->second.uniforms.get(), prepared->params);
  if (prepared->level_size_fallback) ++stats.gpu_signal_level_size_fallbacks;

  // The body, drawn again only when one of its inputs changed.
  auto body = r.signal_bodies_.find(key);
  if (body != r.signal_bodies_.end() && body->second.generation == pipeline.generation &&
      same_body_inputs(body->second.inputs, prepared->inputs)) {
    ++stats.gpu_signal_body_cache_hits;
  } else {
    const Clock::time_point start = Clock::now();
    // Each redraw gets a fresh texture; the cache entry's old texture is replaced only when the
    // draw succeeds.
    std::optional<GlTexture> texture = attach_target(pipeline.framebuffer.get(), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                                     prepared->width, prepared->height);
    bool drawn = false;
    if (texture) {
      glUseProgram(pipeline.program.get());
      glBindVertexArray(r.empty_vertex_array_.get());
      bind_storage(binding->second, ssbo);
      encode_body_pass(prepared->width, prepared->height);
      unbind_storage(ssbo);
      // Detaches the body texture from the shared framebuffer before the compositor samples it.
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      // This covers every call since attach_target emptied the error queue.
      drawn = glGetError() == GL_NO_ERROR;
    }
    // Runs in both outcomes because the body pass left its own framebuffer, viewport and blending
    // state in place.
    begin_gpu_surface_pass(target);
    glBindVertexArray(r.empty_vertex_array_.get());
    // The timing includes failed attempts.
    stats.gpu_signal_body_encode_us += micros_since(start);
    if (!drawn) {
      // A failed draw drops the cached body, and nothing is composited this time.
      r.signal_bodies_.erase(key);
      return;
    }
    body = r.signal_bodies_
               .insert_or_assign(key, SignalBodyEntry{std::move(*texture), pipeline.generation, prepared->inputs})
               .first;
    ++stats.gpu_signal_body_renders;
  }

  SurfaceCompositeRequest composite;
  composite.texture = body->second.texture.get();
  composite.texture_width = prepared->width;
  composite.texture_height = prepared->height;
  composite.request = &request;
  composite.occluders = occluders;
  // The source rectangle covers the whole body texture, in texels.
  composite.source = {0.0f, 0.0f, as_f32(prepared->width), as_f32(prepared->height)};
  r.composite_gpu_surface(target, composite, stats);
}

namespace {

// One draw of `entry`'s program over `pairs` into a fresh W x H target of
// the given format, read back rows top first.
template <class T>
std::expected<std::vector<T>, std::string> draw_for_test(const SignalSurfaceParams& params,
                                                         std::span<const Pair> pairs,
                                                         custom_shader::ShaderPlatform platform,
                                                         SignalFragmentEntry which, GLint internal_format,
                                                         GLenum format, GLenum type, std::uint32_t width,
                                                         std::uint32_t height, std::size_t channels) {
  // Each call builds its own program, storage and target, so the test reads no renderer cache.
  BuiltProgram built = build_signal_program(platform, which);
  if (!built.program) return std::unexpected(built.error);
  const bool ssbo = platform.storage_ssbo && platform.glsl_430;
  // An empty input is replaced by one zero pair so that the storage buffer is never zero-sized.
  const std::vector<Pair> stored = pairs.empty() ? std::vector<Pair>{{0.0f, 0.0f}}
                                                 : std::vector<Pair>(pairs.begin(), pairs.end());
  auto values = std::make_shared<const std::vector<Pair>>(stored);
  SignalBindingEntry entry;
  if (!upload_level({1, values}, ssbo, entry)) return std::unexpected("the summary storage could not be created");
  write_params(entry.uniforms.get(), params);
  GlFramebuffer framebuffer = make_framebuffer();
  std::optional<GlTexture> texture = attach_target(framebuffer.get(), internal_format, format, type, width, height);
  if (!texture) return std::unexpected("the test target could not be created");
  GlVertexArray vertex_array = make_vertex_array();
  glUseProgram(built.program.get());
  glBindVertexArray(vertex_array.get());
  bind_storage(entry, ssbo);
  encode_body_pass(width, height);
  unbind_storage(ssbo);
  std::vector<T> out(static_cast<std::size_t>(width) * height * channels);
  // Rows are packed without padding so that the readback fits out, which is sized width x height x
  // channels.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, type, out.data());
  // Releases the program, vertex array and framebuffer, and turns blending off after the pass
  // enabled it.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_BLEND);
  // Reports any GL error raised since attach_target emptied the queue, including from the draw and
  // the readback.
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) return std::unexpected("GL error " + std::to_string(e));
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> draw_signal_body_for_test(
    const SignalSurfaceParams& params, std::span<const std::pair<float, float>> pairs,
    custom_shader::ShaderPlatform platform, std::uint32_t width, std::uint32_t height) {
  // Four bytes per pixel, RGBA8.
  return draw_for_test<std::uint8_t>(params, pairs, platform, SignalFragmentEntry::Body, GL_RGBA8, GL_RGBA,
                                     GL_UNSIGNED_BYTE, width, height, 4);
}

std::expected<std::vector<float>, std::string> read_preview_gain_for_test(const SignalSurfaceParams& params,
                                                                          custom_shader::ShaderPlatform platform,
                                                                          std::uint32_t width) {
  SignalSurfaceParams probe = params;
  // A one-pixel-high target as wide as requested, with dest covering all of it, so each column
  // probes the gain at its own position.
  probe.dest[0] = probe.dest[1] = 0.0f;
  probe.dest[2] = probe.target_size[0] = static_cast<float>(width);
  probe.dest[3] = probe.target_size[1] = 1.0f;
  // Blending is on in the pass; the probe writes alpha 1, so its red is exact.
  return draw_for_test<float>(probe, {}, platform, SignalFragmentEntry::GainProbe, GL_R32F, GL_RED, GL_FLOAT, width,
                              1, 1);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
