// A steady frame of the GPU-surface stage on a headless context (llvmpipe
// here) at 1280 x 720: the scene copied into the target, a 1280 x 300
// `Texture` surface cut into four pieces by an opaque fill, with eight lanes,
// a 64 x 64 custom shader surface, and the post-GPU overlay redrawing 50
// translucent rectangles and a 40-character text in the pieces.
// BM_BareSurfaceFrame issues the same GL draws directly (one program and one
// texture each, the same scissors, the vertices made once, no caches).
// Goal: the staged frame at most 1.25 x the bare one, with no upload, rebuild
// or vertex-buffer growth in steady frames.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/stage.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/overlay.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace gs = generic_runtime::gpu_surface;
namespace ov = generic_runtime::post_gpu_overlay;
namespace paint = corvane::gui::paint;
namespace item = corvane::gui::paint::item;
using corvane::gui::layout_core::Rect;
using corvane::gui::theme::Rgba;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The custom shader surface's GLSL, with both stages in one text chosen by the CORVANE_VERTEX and
// CORVANE_FRAGMENT defines. The vertex stage maps a pixel in dest to clip space with y flipped: x
// = 100 on a 1280 px target gives 100 / 1280 * 2 - 1 = -0.84375. BM_BareSurfaceFrame prepends its
// own preambles to this same text.
const char* kShaderSource = R"(
layout(std140) uniform corvane_surface { vec4 dest; vec4 source; vec2 target_size; };
#ifdef CORVANE_VERTEX
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void vs_main() {
  vec2 p = dest.xy + corners[gl_VertexID % 6] * dest.zw;
  gl_Position = vec4(p.x / target_size.x * 2.0 - 1.0, 1.0 - p.y / target_size.y * 2.0, 0.0, 1.0);
}
#endif
#ifdef CORVANE_FRAGMENT
layout(std140) uniform corvane_app { vec4 tint; };
out vec4 frag_color;
void fs_main() { frag_color = tint; }
#endif
)";

// Keeps a plain copy of the texture bytes beside the plan, so the bare benchmark can upload the
// same pixels with glTexImage2D.
struct FramePlan {
  paint::PaintPlan plan;
  std::vector<std::uint8_t> texture_bytes;
};

// The item order is relied on elsewhere: item 0 is the texture surface, item 1 the custom shader,
// item 2 the opaque fill, then the 50 translucent fills and the text. BM_BareSurfaceFrame reads
// items[0] and items[1] and takes subspans from 1 and 2.
FramePlan build_plan() {
  FramePlan f;
  // 1280 x 300 RGBA8 pixels, 1,536,000 bytes; each byte is its index times 7, truncated to 8 bits,
  // so neighbouring texels differ and the texture is not one flat colour.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t{1280} * 300 * 4);
  for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 7);
  f.texture_bytes = *bytes;
  auto texture = std::make_shared<paint::GpuSurfaceRequest>();
  texture->content = gs::content::Texture{{bytes, 1280, 300}, {0, 0, 1280, 300}};
  // Seven lines at ratios 0.1 to 0.7, plus the hover line at 0.55 below, give the eight lanes that
  // fill the 8-entry arrays of kBareFragment.
  for (int i = 0; i < 7; ++i)
    texture->overlays.emplace_back(gs::overlay::Line{0.1f * static_cast<float>(i + 1), Rgba{255, 0, 0, 255}, 1.0f});
  texture->overlays.emplace_back(gs::overlay::HoverLine{0.55f, Rgba{255, 255, 255, 200}, 1.5f});
  texture->hover_cursor = gs::HoverCursor{Rgba{255, 255, 255, 200}, 1.5f};
  texture->surface_key = 1;
  texture->content_revision = 1;
  // Rects are corner pairs: 0,100 to 1280,400 is 1280 x 300, the same size as the texture. So
  // source pixels map one to one.
  texture->rect = {0, 100, 1280, 400};

  auto shader = std::make_shared<gs::content::CustomShaderSurface>();
  shader->shader_key = "bench.tint";
  shader->vertex_entry_point = "vs_main";
  shader->fragment_entry_point = "fs_main";
  // Four floats are 16 bytes, one std140 vec4. That matches the corvane_app block and the 16 bytes
  // the bare benchmark uploads to app_ubo.
  const float tint[4] = {0.2f, 0.6f, 0.9f, 1.0f};
  shader->uniform_bytes = std::make_shared<const std::vector<std::uint8_t>>(
      reinterpret_cast<const std::uint8_t*>(tint), reinterpret_cast<const std::uint8_t*>(tint) + sizeof tint);
  // Empty, because the shader declares no storage block.
  shader->storage_bytes = std::make_shared<const std::vector<std::uint8_t>>();
  shader->glsl_source = std::make_shared<const std::string>(kShaderSource);
  // Six vertices, two triangles, indexing the six entries of the corners table through gl_VertexID
  // % 6.
  shader->vertex_count = 6;
  auto custom = std::make_shared<paint::GpuSurfaceRequest>();
  custom->content = gs::content::CustomShader{shader};
  custom->surface_key = 2;
  custom->rect = {100, 500, 164, 564};

  f.plan.items.emplace_back(item::GpuSurface{texture});
  f.plan.items.emplace_back(item::GpuSurface{custom});
  // An opaque 80 x 100 hole at 600..680 by 200..300. It lies wholly inside the texture surface's
  // 0..1280 by 100..400, so it occludes part of it instead of clipping an edge.
  f.plan.items.emplace_back(item::FillRect{{600, 200, 680, 300}, 1, Rgba{30, 30, 30, 255}});
  // Fills start at x = 20 and step by 25 with a width of 20, so the last spans 1245..1265. They
  // run from y 120 to 380, inside the surface, with alpha 100 of 255.
  for (int i = 0; i < 50; ++i) {
    const float x = 20.0f + static_cast<float>(i) * 25.0f;
    f.plan.items.emplace_back(item::FillRect{{x, 120, x + 20, 380}, 1, Rgba{0, 0, 0, 100}});
  }
  item::Text text;
  text.text = std::make_shared<const std::string>("kick 01 - snare 02 - hat 03 - clap 04 ..");
  text.rect = {20, 110, 1260, 140};
  text.font_size = 14;
  text.color = Rgba{230, 230, 230, 255};
  f.plan.items.emplace_back(text);
  return f;
}

// Members are destroyed in reverse order, so both framebuffers are released while the context
// still exists.
struct Targets {
  std::unique_ptr<renderer::HeadlessGlContext> context;
  std::optional<renderer::OffscreenFramebuffer> scene;
  std::optional<renderer::OffscreenFramebuffer> frame;
};

// On failure it records the reason with SkipWithError and returns false, and the caller must
// return at once. The scene is cleared here only and never drawn to again, so every frame blits
// the same gray image.
bool make_targets(Targets& t, benchmark::State& state) {
  auto context = renderer::HeadlessGlContext::create();
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return false;
  }
  t.context = std::move(*context);
  auto scene = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
  auto frame = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
  if (!scene || !frame) {
    state.SkipWithError("framebuffer creation failed");
    return false;
  }
  t.scene.emplace(std::move(*scene));
  t.frame.emplace(std::move(*frame));
  glBindFramebuffer(GL_FRAMEBUFFER, t.scene->target().framebuffer);
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

// Resets the frame to the scene before each frame, so translucent overlay draws never pile up
// across iterations. Scissor testing is turned off because glBlitFramebuffer honours it and a
// piece scissor left from the previous frame would clip the copy.
void blit_scene(const Targets& t) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.scene->target().framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.frame->target().framebuffer);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void BM_SurfaceFrame(benchmark::State& state) {
  Targets t;
  if (!make_targets(t, state)) return;
  auto surfaces = gs::GpuSurfaceRenderer::create();
  auto overlay = ov::PostGpuOverlayRenderer::create();
  if (!surfaces || !overlay) {
    state.SkipWithError("stage creation failed");
    return;
  }
  const FramePlan f = build_plan();
  const gs::GpuSurfaceTarget target{t.frame->target().framebuffer, kWidth, kHeight, 1.0f};
  const ov::OverlayTarget overlay_target{t.frame->target().framebuffer, kWidth, kHeight, {kWidth, kHeight}};
  gs::GpuSurfaceFrame prepared;
  // Prepared once outside the timed loop; its overlay_start and visible_pieces are reused by every
  // frame. overlay_start is dereferenced without a check, so this plan must yield one.
  gs::prepare_gpu_surface_frame(f.plan.items, prepared);
  // The items the post-GPU overlay redraws, starting at the index the preparation chose.
  const auto clipped = std::span(f.plan.items).subspan(*prepared.overlay_start);
  const auto frame = [&] {
    blit_scene(t);
    const gs::GpuSurfaceStats stats = (*surfaces)->render_gpu_surfaces(target, f.plan.items);
    const ov::OverlayDrawReport drawn = (*overlay)->draw(overlay_target, clipped, prepared.visible_pieces, {});
    // Waits for the GPU work to finish, so the measured time covers rendering and not just command
    // submission.
    glFinish();
    return std::pair{stats, drawn};
  };
  // These warm-up frames don't count toward steady_work.
  for (int i = 0; i < 3; ++i) frame();  // first uploads and llvmpipe's shader variants
  // Sums every upload, binding or pipeline rebuild and buffer growth seen in timed frames. Any
  // nonzero total marks the run as an error below, after the counters are recorded.
  std::uint64_t steady_work = 0;
  for (auto _ : state) {
    const auto [stats, drawn] = frame();
    steady_work += stats.gpu_surface_atlas_texture_uploads + stats.gpu_surface_composite_binding_rebuilds +
                   stats.gpu_surface_custom_shader_pipeline_rebuilds + stats.gpu_surface_custom_shader_binding_rebuilds +
                   (drawn.buffer_grown ? 1 : 0);
  }
  state.counters["steady_uploads_rebuilds_growth"] = static_cast<double>(steady_work);
  state.counters["pieces"] = static_cast<double>(prepared.visible_pieces.size());
  if (steady_work != 0) state.SkipWithError("a steady frame uploaded, rebuilt or grew a buffer");
  state.SetLabel(t.context->renderer_name());
}

// The same draws by hand.
const char* kBareVertex = R"(#version 330 core
uniform vec4 dest;
uniform vec2 target_size;
uniform vec4 source;
uniform vec2 texture_size;
out vec2 uv;
out float across;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void main() {
  vec2 c = corners[gl_VertexID % 6];
  vec2 p = dest.xy + c * dest.zw;
  gl_Position = vec4(p.x / target_size.x * 2.0 - 1.0, 1.0 - p.y / target_size.y * 2.0, 0.0, 1.0);
  uv = (source.xy + c * source.zw) / texture_size;
  across = c.x;
}
)";
const char* kBareFragment = R"(#version 330 core
uniform sampler2D image;
uniform float ratios[8];
uniform float widths[8];
uniform vec4 colors[8];
uniform float surface_width;
in vec2 uv;
in float across;
out vec4 frag_color;
void main() {
  vec4 color = texture(image, uv);
  for (int i = 0; i < 8; ++i) {
    if (ratios[i] >= 0.0 && widths[i] < 0.0) {
      if (across >= min(ratios[i], -widths[i]) && across <= max(ratios[i], -widths[i]))
        color = mix(color, vec4(colors[i].rgb, 1.0), colors[i].a);
    } else if (ratios[i] >= 0.0 && abs(across - ratios[i]) <= max(widths[i] / surface_width, 0.0005)) {
      color = colors[i];
    }
  }
  frag_color = color;
}
)";

// Rebuilds the same output by hand, doing once and up front everything that isn't per-frame GL
// work.
void BM_BareSurfaceFrame(benchmark::State& state) {
  Targets t;
  if (!make_targets(t, state)) return;
  const FramePlan f = build_plan();
  // std::get throws if build_plan's item order changes and these slots stop holding GpuSurface
  // items.
  const auto& texture_request = *std::get<item::GpuSurface>(f.plan.items[0]).request;
  const auto& custom_request = *std::get<item::GpuSurface>(f.plan.items[1]).request;

  gs::BuiltProgram composite = gs::build_program(kBareVertex, kBareFragment);
  const auto& shader = *std::get<gs::content::CustomShader>(custom_request.content).surface;
  // #version must be the first line, so each preamble supplies it and then renames the stage entry
  // point to main.
  const std::string preamble_v = "#version 330 core\n#define CORVANE_VERTEX 1\n#define vs_main main\n";
  const std::string preamble_f = "#version 330 core\n#define CORVANE_FRAGMENT 1\n#define fs_main main\n";
  gs::BuiltProgram custom = gs::build_program(preamble_v + *shader.glsl_source, preamble_f + *shader.glsl_source);
  auto overlay = ov::PostGpuOverlayRenderer::create();
  if (!composite.program || !custom.program || !overlay) {
    state.SkipWithError("bare programs failed");
    return;
  }
  // The texture, the custom shader's two buffers and the overlay's vertices, made once.
  gs::GlTexture texture = gs::make_texture();
  glBindTexture(GL_TEXTURE_2D, texture.get());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 300, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.texture_bytes.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLuint cp = custom.program.get();
  // Block bindings 0 and 1 must match the glBindBufferBase slots used in the frame.
  glUniformBlockBinding(cp, glGetUniformBlockIndex(cp, "corvane_surface"), 0);
  glUniformBlockBinding(cp, glGetUniformBlockIndex(cp, "corvane_app"), 1);
  const gs::SurfaceBlitParams block = gs::surface_uniform_block(custom_request.rect, 1.0f, kWidth, kHeight);
  gs::GlBuffer surface_ubo = gs::make_buffer(), app_ubo = gs::make_buffer();
  glBindBuffer(GL_UNIFORM_BUFFER, surface_ubo.get());
  glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, app_ubo.get());
  // 16 bytes, the four tint floats.
  glBufferData(GL_UNIFORM_BUFFER, 16, shader.uniform_bytes->data(), GL_DYNAMIC_DRAW);

  const gs::SurfaceBlitParams params =
      gs::build_surface_blit_params(texture_request, {0, 0, 1280, 300}, 1.0f, kWidth, kHeight);
  // Occluders come from the items after the texture surface: the custom shader surface and the
  // fills.
  const auto occluders = gs::collect_surface_occluders(texture_request.rect, std::span(f.plan.items).subspan(1));
  const auto pieces = gs::subtract_rects(texture_request.rect, occluders);
  std::vector<gs::GlScissor> scissors;
  for (const Rect& p : pieces)
    if (auto s = gs::piece_scissor(p, 1.0f, kWidth, kHeight)) scissors.push_back(*s);
  // Dereferenced unchecked: the custom rect is expected to give a scissor.
  const auto custom_scissor = *gs::piece_scissor(custom_request.rect, 1.0f, kWidth, kHeight);
  std::vector<ov::OverlayVertex> vertices;
  // Built once from the fills and text, clipped to the pieces. The same array is re-sent each
  // frame with glBufferSubData, so the buffer sized at exactly this length never grows.
  ov::build_overlay_vertices(vertices, {kWidth, kHeight}, std::span(f.plan.items).subspan(2), pieces, {});
  gs::GlVertexArray empty = gs::make_vertex_array();
  gs::GlVertexArray overlay_vao = gs::make_vertex_array();
  gs::GlBuffer vbo = gs::make_buffer();
  glBindVertexArray(overlay_vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ov::OverlayVertex)), nullptr,
               GL_DYNAMIC_DRAW);
  // Position is two floats at offset 0, and colour is four floats at offset 8, just after the
  // position's two 4-byte floats.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ov::OverlayVertex), nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ov::OverlayVertex), reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  // The overlay vertices are already in clip space, so the vertex shader passes them through.
  gs::BuiltProgram overlay_program = gs::build_program(R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
out vec4 c;
void main() { gl_Position = vec4(position, 0.0, 1.0); c = color; })",
                                                       R"(#version 330 core
in vec4 c;
out vec4 frag_color;
void main() { frag_color = c; })");

  const GLuint p = composite.program.get();
  const auto frame = [&] {
    blit_scene(t);
    glBindFramebuffer(GL_FRAMEBUFFER, t.frame->target().framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    // Blending stays on for all three kinds of draw and is turned off after the overlay.
    gs::enable_standard_blending();
    glUseProgram(p);
    glBindVertexArray(empty.get());
    glUniform4fv(glGetUniformLocation(p, "dest"), 1, params.dest);
    glUniform4fv(glGetUniformLocation(p, "source"), 1, params.source);
    glUniform2fv(glGetUniformLocation(p, "target_size"), 1, params.target_size);
    // Lets the vertex shader turn source pixels into UVs: (source.xy + c * source.zw) / 1280 x
    // 300.
    glUniform2f(glGetUniformLocation(p, "texture_size"), 1280.0f, 300.0f);
    glUniform1fv(glGetUniformLocation(p, "ratios"), 8, params.overlay_ratios);
    glUniform1fv(glGetUniformLocation(p, "widths"), 8, params.overlay_widths);
    glUniform4fv(glGetUniformLocation(p, "colors"), 8, params.overlay_colors);
    // dest.zw is the surface size in pixels, so dest[2] is its width, 1280 here. The line test
    // divides lane widths by it.
    glUniform1f(glGetUniformLocation(p, "surface_width"), params.dest[2]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.get());
    glEnable(GL_SCISSOR_TEST);
    // Each draw covers the whole surface quad, and the scissor keeps only the current piece's
    // pixels.
    for (const auto& s : scissors) {
      glScissor(s.x, s.y, s.width, s.height);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glUseProgram(cp);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, surface_ubo.get());
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, app_ubo.get());
    glScissor(custom_scissor.x, custom_scissor.y, custom_scissor.width, custom_scissor.height);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(overlay_program.program.get());
    glBindVertexArray(overlay_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(ov::OverlayVertex)),
                    vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    glDisable(GL_BLEND);
    glFinish();
  };
  // Warm-up frames, as in BM_SurfaceFrame.
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  state.counters["overlay_vertices"] = static_cast<double>(vertices.size());
  state.SetLabel(t.context->renderer_name());
}

BENCHMARK(BM_SurfaceFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSurfaceFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs both registered benchmarks.
BENCHMARK_MAIN();
