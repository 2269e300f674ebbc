// GPU surfaces drawn by the real GL stage on a headless context: the paint
// plan's scene is rendered first, the surfaces are composited over it and the
// post-GPU overlay drawn last, then the frame is read back. Cache behaviour
// over consecutive frames is read from the frame's counters.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../scene/scene_fixture.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/stage.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/overlay.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "support/slog.h"

namespace scene_test {
namespace {

namespace renderer = corvane::gui_runtime::native_plume::renderer;
namespace ov = gr::post_gpu_overlay;
namespace cs = gs::custom_shader;

// Channels are ints rather than bytes so the differences in `near` can go negative without
// wrapping; alpha is not read back.
struct Pixel {
  int r, g, b;
};
// Used by the failure message of `near` and by gtest when it prints a Pixel.
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

::testing::AssertionResult near(Pixel got, Pixel want, int tolerance = 4) {
  // Each channel must lie within the tolerance, 4 by default, to allow for rounding in blending
  // and filtering. For example, (251, 0, 0) passes against red and (250, 0, 0) fails.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  // The message shows both colours so a failed pixel check can be read without a debugger.
  return ::testing::AssertionFailure() << "got " << got << ", expected " << want;
}

// These are expected read-back colours; the Rgba constants below are the colours painted, all
// fully opaque.
constexpr Pixel kWhitePx{255, 255, 255}, kRedPx{255, 0, 0}, kGreenPx{0, 255, 0}, kBluePx{0, 0, 255};
constexpr Rgba kBlueC{0, 0, 255, 255}, kGreenC{0, 255, 0, 255}, kGreyC{128, 128, 128, 255};

// One composed and read-back frame, together with the counters that the surface and overlay stages
// reported for it.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  gs::GpuSurfaceStats stats;
  ov::OverlayDrawReport overlay;
  // Pixels are RGBA, four bytes each, in rows. For example, (3, 2) in a 100-wide frame starts at
  // byte (2 * 100 + 3) * 4 = 812. The tests treat row 0 as the top of the frame. Callers must keep
  // x and y inside the frame.
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

// Builds one surface request. The key stays the same across frames so that the caches can find the
// surface again, and a changed revision stands for new content.
std::shared_ptr<paint::GpuSurfaceRequest> surface(PlanRect rect, std::uint64_t key, gs::GpuSurfaceContent content,
                                                  std::uint64_t revision = 1) {
  auto r = std::make_shared<paint::GpuSurfaceRequest>();
  r->rect = rect;
  r->surface_key = key;
  r->content_revision = revision;
  r->content = std::move(content);
  return r;
}

gs::content::Texture solid_texture(Rgba c, std::uint64_t w = 4, std::uint64_t h = 4) {
  // The source rectangle covers the whole image in texels, so the image is stretched over the
  // surface's rect.
  return {image_pixels(w, h, c), {0, 0, static_cast<float>(w), static_cast<float>(h)}};
}

// One headless context is shared by the whole suite, while the three renderers are created fresh
// for every test so that no cache state leaks from one test to the next.
class GpuSurfaceGl : public ::testing::Test {
 protected:
  // The context is created once. A failure is stored rather than asserted here, so that each
  // test's SetUp reports it instead of the suite crashing.
  static void SetUpTestSuite() {
    auto made = renderer::HeadlessGlContext::create();
    if (!made) {
      context_error_ = new std::string(made.error());
      return;
    }
    // Ownership is taken out of the returned handle; TearDownTestSuite deletes the context.
    context_ = made->release();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }

  void SetUp() override {
    // Without a context, no later GL call can work, so the test stops here.
    ASSERT_NE(context_, nullptr) << "no headless OpenGL context: " << (context_error_ ? *context_error_ : "");
    // The context must be current before any renderer creates GL objects.
    ASSERT_TRUE(context_->make_current());
    auto gl = renderer::GlRenderer::create();
    ASSERT_TRUE(gl.has_value()) << gl.error();
    scene_renderer_ = std::move(*gl);
    auto surfaces = gs::GpuSurfaceRenderer::create();
    ASSERT_TRUE(surfaces.has_value()) << surfaces.error();
    surfaces_ = std::move(*surfaces);
    auto overlay = ov::PostGpuOverlayRenderer::create();
    ASSERT_TRUE(overlay.has_value()) << overlay.error();
    overlay_ = std::move(*overlay);
  }
  void TearDown() override {
    // The renderers are released before the suite's context is deleted, so their GL objects are
    // freed while it still exists.
    overlay_.reset();
    surfaces_.reset();
    scene_renderer_.reset();
  }

  // One composed frame: the scene on white, the surfaces, the overlay.
  Frame draw(const paint::PaintPlan& plan, int width = 100, int height = 100,
             const std::vector<paint::PaintPrimitive>& transient = {}, float scale = 1.0f) {
    Frame frame;
    // The fixture's Window turns the paint plan into the scene that the GL renderer draws.
    Window window;
    window.render(plan, static_cast<float>(width), static_cast<float>(height));
    auto target = renderer::OffscreenFramebuffer::create(width, height);
    EXPECT_TRUE(target.has_value()) << target.error();
    // If no target can be made, an empty frame is returned with width 0 and no pixels; pixel
    // checks must not be run on it.
    if (!target) return frame;
    // The scene is drawn first, cleared to white, and the scale maps logical units to physical
    // pixels.
    auto report = scene_renderer_->render(window.scene, target->target(),
                                          {scn::Color{1, 1, 1, 1}, scn::Affine::scale(scale)});
    EXPECT_TRUE(report.has_value()) << report.error();
    const auto fb = target->target().framebuffer;
    // The surfaces are composited into the same framebuffer after the scene, so they cover it
    // wherever they are visible.
    frame.stats = surfaces_->render_gpu_surfaces(
        {fb, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scale}, plan.items);
    gs::GpuSurfaceFrame prepared;
    // The frame is prepared again here only to get the overlay start and the visible pieces that
    // the overlay stage needs.
    gs::prepare_gpu_surface_frame(plan.items, prepared);
    std::span<const paint::PaintPrimitive> clipped;
    // The overlay redraws the plan items from overlay_start on; when there is no start, the span
    // stays empty.
    if (prepared.overlay_start) clipped = std::span(plan.items).subspan(*prepared.overlay_start);
    // The overlay is given its size in logical units. For example, 100 physical pixels at scale 2
    // give 50.
    frame.overlay = overlay_->draw({fb, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                    {static_cast<float>(width) / scale, static_cast<float>(height) / scale}},
                                   clipped, prepared.visible_pieces, transient);
    // One check after all three stages catches a GL error from any of them.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    frame.width = width;
    frame.height = height;
    frame.pixels = target->read_pixels();
    return frame;
  }

  static inline renderer::HeadlessGlContext* context_ = nullptr;
  static inline std::string* context_error_ = nullptr;
  std::unique_ptr<renderer::GlRenderer> scene_renderer_;
  std::unique_ptr<gs::GpuSurfaceRenderer> surfaces_;
  std::unique_ptr<ov::PostGpuOverlayRenderer> overlay_;
};

using SurfaceCompositingReadBack = GpuSurfaceGl;
using CustomShaderSurface = GpuSurfaceGl;
using PostGpuOverlayReadBack = GpuSurfaceGl;

// Checks the orientation: each quadrant of the image must show up in the same quadrant of the
// frame, with nothing flipped.
TEST_F(SurfaceCompositingReadBack, FourColourImageTheRightWayUp) {
  // 8 x 8 texels in quadrants: red, green over blue, yellow. The source is
  // the middle 4 x 4, so each quarter of the surface shows 2 x 2 texels of
  // one colour.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  // Rows are written from the top, four bytes per texel.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool right = x >= 4, bottom = y >= 4;
      const Rgba c = !bottom ? (right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255})
                             : (right ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 255, 255});
      bytes->insert(bytes->end(), {c.r, c.g, c.b, c.a});
    }
  paint::PaintPlan plan;
  // The source rectangle (2, 2) to (6, 6) takes the middle 4 x 4 texels and stretches them over 40
  // px, so each texel covers about 10 px. The colour edges then fall at 40, and the samples at 25
  // and 55 lie well inside each quadrant.
  plan.items = {item::GpuSurface{surface({20, 20, 60, 60}, 1, gs::content::Texture{{bytes, 8, 8}, {2, 2, 6, 6}})}};
  const Frame f = draw(plan);
  EXPECT_TRUE(near(f.at(25, 25), kRedPx));
  EXPECT_TRUE(near(f.at(55, 25), kGreenPx));
  EXPECT_TRUE(near(f.at(25, 55), kBluePx));
  EXPECT_TRUE(near(f.at(55, 55), Pixel{255, 255, 0}));
  EXPECT_TRUE(near(f.at(10, 10), kWhitePx));  // the scene around it
  // x 61 is just past the surface's right edge at 60.
  EXPECT_TRUE(near(f.at(61, 40), kWhitePx));
  // On the first frame the texture has to be uploaded and the composite binding built, once each.
  EXPECT_EQ(f.stats.gpu_surface_atlas_texture_uploads, 1u);
  EXPECT_EQ(f.stats.gpu_surface_composite_binding_rebuilds, 1u);
}

// An opaque fill over a surface is cut out of it, so the scene's own drawing shows through.
// Translucent fills after the surface are drawn a second time by the overlay, on top of the
// surface.
TEST_F(SurfaceCompositingReadBack, OpaqueFillsCutTranslucentOnesAreRedrawn) {
  paint::PaintPlan plan;
  plan.items = {
      item::GpuSurface{surface({0, 0, 100, 100}, 1, solid_texture(kRed))},
      item::FillRect{{40, 40, 60, 60}, 1, kBlueC},                      // opaque: the scene shows
      item::FillRect{{10, 10, 30, 30}, 1, Rgba{0, 255, 0, 239}},         // redrawn by the overlay
      item::FillRect{{70, 10, 90, 30}, 1, Rgba{0, 0, 255, 200}},         // redrawn by the overlay
      item::FillPolygon{points({{70, 70}, {90, 70}, {90, 90}}), 1, kBlueC},  // cuts nothing
  };
  const Frame f = draw(plan);
  EXPECT_TRUE(near(f.at(50, 50), kBluePx));
  EXPECT_TRUE(near(f.at(35, 50), kRedPx));  // left piece
  EXPECT_TRUE(near(f.at(5, 5), kRedPx));
  // Integer source-over with rounding. over(255, 0, 239) = (0 + 255 * 16 + 127) / 255 = 16, and
  // over(0, 255, 239) = 61072 / 255 = 239, so the first check expects (16, 239, 0).
  const auto over = [](int under, int top, int alpha) { return (top * alpha + under * (255 - alpha) + 127) / 255; };
  EXPECT_TRUE(near(f.at(20, 20), Pixel{over(255, 0, 239), over(0, 255, 239), 0}, 6));
  // Here over(255, 0, 200) = 14152 / 255 = 55 and over(0, 255, 200) = 200.
  EXPECT_TRUE(near(f.at(80, 20), Pixel{over(255, 0, 200), 0, over(0, 255, 200)}, 6));
  EXPECT_TRUE(near(f.at(88, 75), kRedPx));  // under the polygon: the surface covers it
  // Two translucent rectangles, each inside one piece: two quads. The opaque
  // fill is not drawn again by the overlay.
  EXPECT_TRUE(f.overlay.pass_encoded);
  // The two translucent rectangles give two quads of six vertices each.
  EXPECT_EQ(f.overlay.vertices, 12u);
}

// Lane overlays are drawn across the width of the surface. Surfaces that cross the frame edges are
// drawn only up to those edges.
TEST_F(SurfaceCompositingReadBack, LanesAndASurfacePartlyOutside) {
  auto request = surface({0, 0, 100, 40}, 1, solid_texture(kGreyC));
  // These are a red line at half the width, a green range from 0.2 to 0.4 of the width, and a
  // half-transparent blue line at 0.8.
  request->overlays = {gs::overlay::Line{0.5f, kRed, 1.0f}, gs::overlay::Range{0.2f, 0.4f, kGreenC},
                       gs::overlay::Line{0.8f, Rgba{0, 0, 255, 128}, 1.0f}};
  paint::PaintPlan plan;
  plan.items = {item::GpuSurface{request},
                item::GpuSurface{surface({60, 60, 160, 90}, 2, solid_texture(kBlueC))},
                item::GpuSurface{surface({-10, 45, 40, 55}, 3, solid_texture(kRed))},
                item::FillRect{{20, 45, 30, 55}, 1, kGreenC}};
  const Frame f = draw(plan);
  EXPECT_TRUE(near(f.at(50, 20), kRedPx));
  EXPECT_TRUE(near(f.at(49, 20), kRedPx));
  EXPECT_TRUE(near(f.at(45, 20), Pixel{128, 128, 128}));
  // x 30 lies inside the range, from 20 to 40 px; the range is opaque, so it shows as pure green.
  EXPECT_TRUE(near(f.at(30, 20), kGreenPx));
  EXPECT_TRUE(near(f.at(10, 20), Pixel{128, 128, 128}));
  // The translucent line is its colour over the frame behind the surface
  // (the white scene), not over the surface.
  EXPECT_TRUE(near(f.at(80, 20), Pixel{127, 127, 255}, 5));
  // The second surface reaches past the right edge: drawn up to it.
  EXPECT_TRUE(near(f.at(99, 75), kBluePx));
  // x 59 is one pixel left of the second surface, which starts at 60.
  EXPECT_TRUE(near(f.at(59, 75), kWhitePx));
  // The third reaches past the left edge; its left piece ends where the
  // opaque fill above it starts.
  EXPECT_TRUE(near(f.at(5, 50), kRedPx));
  // The opaque green fill from 20 to 30 cuts the third surface, so the scene's fill shows there.
  EXPECT_TRUE(near(f.at(25, 50), kGreenPx));
  EXPECT_TRUE(near(f.at(35, 50), kRedPx));
}

// At scale 2, logical coordinates double. The surface from 10 to 40 covers physical pixels 20 to
// 80.
TEST_F(SurfaceCompositingReadBack, AtScaleTwoEverythingLandsInPhysicalPixels) {
  paint::PaintPlan plan;
  plan.items = {item::GpuSurface{surface({10, 10, 40, 40}, 1, solid_texture(kRed))},
                item::FillRect{{20, 20, 30, 30}, 1, kBlueC},
                item::FillRect{{12, 12, 18, 18}, 1, Rgba{0, 255, 0, 200}}};
  const Frame f = draw(plan, 100, 100, {}, 2.0f);
  EXPECT_TRUE(near(f.at(22, 70), kRedPx));   // logical (11, 35)
  // Physical 50 is logical 25, inside the opaque fill from 20 to 30.
  EXPECT_TRUE(near(f.at(50, 50), kBluePx));  // the opaque fill, cut out
  EXPECT_TRUE(near(f.at(82, 50), kWhitePx));  // past the surface's right edge (80)
  // Physical 30 is logical 15, inside the translucent fill from 12 to 18. over(255, 0, 200) = 55
  // in red, and green is about 200.
  EXPECT_TRUE(near(f.at(30, 30), Pixel{55, 200, 0}, 8));  // the translucent fill redrawn over it
}

// The stats of successive draws show which caches hit and which were rebuilt. The order of the
// steps matters, because each frame starts from the cache state that the frame before left.
TEST_F(SurfaceCompositingReadBack, CachesOverConsecutiveFrames) {
  const auto frame_with = [&](std::vector<paint::PaintPrimitive> items) {
    paint::PaintPlan plan;
    plan.items = std::move(items);
    // Only the counters are needed from these frames.
    return draw(plan, 32, 32).stats;
  };
  const PlanRect rect{0, 0, 32, 32};
  gs::GpuSurfaceStats s = frame_with({item::GpuSurface{surface(rect, 1, solid_texture(kRed), 1)}});
  EXPECT_EQ(s.gpu_surface_atlas_texture_uploads, 1u);
  EXPECT_EQ(s.gpu_surface_composite_binding_rebuilds, 1u);
  // The same key and revision again reuse both the texture and the binding.
  s = frame_with({item::GpuSurface{surface(rect, 1, solid_texture(kRed), 1)}});
  EXPECT_EQ(s.gpu_surface_atlas_texture_uploads, 0u);
  EXPECT_EQ(s.gpu_surface_atlas_texture_cache_hits, 1u);
  EXPECT_EQ(s.gpu_surface_composite_binding_cache_hits, 1u);
  EXPECT_EQ(s.gpu_surface_composite_binding_rebuilds, 0u);
  // A new revision uploads a new texture, and the binding follows it.
  s = frame_with({item::GpuSurface{surface(rect, 1, solid_texture(kBlueC), 2)}});
  EXPECT_EQ(s.gpu_surface_atlas_texture_uploads, 1u);
  EXPECT_EQ(s.gpu_surface_composite_binding_rebuilds, 1u);
  // An image too large to upload keeps the older texture on screen.
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // The image is one texel wider than GL_MAX_TEXTURE_SIZE, so it cannot be uploaded.
  auto huge = solid_texture(kGreenC, static_cast<std::uint64_t>(max_size) + 1, 1);
  paint::PaintPlan plan;
  plan.items = {item::GpuSurface{surface(rect, 1, huge, 3)}};
  // Revision 3 fails to upload, and the binding for revision 2 is used again; its blue stays on
  // screen.
  const Frame kept = draw(plan, 32, 32);
  EXPECT_EQ(kept.stats.gpu_surface_atlas_texture_uploads, 0u);
  EXPECT_EQ(kept.stats.gpu_surface_composite_binding_cache_hits, 1u);
  EXPECT_TRUE(near(kept.at(16, 16), kBluePx));
  // Key 1 absent for one frame: pruned, key 2 kept.
  frame_with({item::GpuSurface{surface(rect, 2, solid_texture(kRed))}});
  EXPECT_EQ(surfaces_->cache_sizes().surface_textures, 1u);
  // Key 1 comes back with revision 2, which it had before, and is uploaded again; this shows that
  // its texture was dropped.
  s = frame_with({item::GpuSurface{surface(rect, 1, solid_texture(kBlueC), 2)}});
  EXPECT_EQ(s.gpu_surface_atlas_texture_uploads, 1u);
  // A frame without surfaces empties all seven caches.
  frame_with({item::FillRect{rect, 1, kRed}});
  // A default-constructed SurfaceCacheSizes is compared, so every count must be zero.
  EXPECT_EQ(surfaces_->cache_sizes(), gs::SurfaceCacheSizes{});
}

// The vertex stage of the test shaders: the surface's quad from the vertex index.
const std::string kQuadVertexStage = R"(
layout(std140) uniform corvane_surface { vec4 dest; vec4 source; vec2 target_size; };
#ifdef CORVANE_VERTEX
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void vs_main() {
  vec2 p = dest.xy + corners[gl_VertexID % 6] * dest.zw;
  gl_Position = vec4(p.x / target_size.x * 2.0 - 1.0, 1.0 - p.y / target_size.y * 2.0, 0.0, 1.0);
}
#endif
)";

// A custom shader surface: one full-surface quad in the colour the
// application's uniform block gives (or green when it has none).
std::string quad_shader(bool app_uniforms, int app_vec4s = 1) {
  // The common vertex stage is followed by a fragment stage that is compiled only under
  // CORVANE_FRAGMENT.
  std::string s = kQuadVertexStage + R"(
#ifdef CORVANE_FRAGMENT
out vec4 frag_color;
)";
  if (app_uniforms) {
    // The block holds app_vec4s vec4 values and the colour is read from the last one. With 2
    // values the shader reads app_color[1], so it needs 32 bytes of uniform data.
    s += "layout(std140) uniform corvane_app { vec4 app_color[" + std::to_string(app_vec4s) + "]; };\n";
    s += "void fs_main() { frag_color = app_color[" + std::to_string(app_vec4s - 1) + "]; }\n";
  } else {
    s += "void fs_main() { frag_color = vec4(0.0, 1.0, 0.0, 1.0); }\n";
  }
  // This closes the CORVANE_FRAGMENT block opened above.
  return s + "#endif\n";
}

// Green when the storage holds the words 0xff0000ff and 0x00000907, else red.
const std::string kStorageShader = kQuadVertexStage + R"(
#ifdef CORVANE_FRAGMENT
#ifdef CORVANE_STORAGE_SSBO
layout(std430) readonly buffer corvane_storage { uint words[]; };
uint word(int i) { return words[i]; }
#else
uniform usamplerBuffer corvane_storage;
uint word(int i) { return texelFetch(corvane_storage, i).r; }
#endif
out vec4 frag_color;
void fs_main() {
  bool ok = word(0) == 0xff0000ffu && word(1) == 0x00000907u;
  frag_color = ok ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
}
#endif
)";

// The shared const vector is the form the surface's byte fields hold.
std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(std::vector<std::uint8_t> b) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
}

// Each vec4 is (r, g, b, 1) as raw float bytes in host order, 16 bytes each, which is the std140
// stride of a vec4 array. For example, vec4s = 2 gives 32 bytes.
std::vector<std::uint8_t> rgba_floats(float r, float g, float b, std::size_t vec4s = 1) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < vec4s; ++i)
    for (float v : {r, g, b, 1.0f}) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
      out.insert(out.end(), p, p + 4);
    }
  return out;
}

// The defaults give a shader with both entry points and six vertices, one quad. Passing nullopt as
// the source leaves glsl_source unset.
gs::content::CustomShader custom(std::optional<std::string> source, std::vector<std::uint8_t> uniforms = {},
                                 std::vector<std::uint8_t> storage = {}, std::string vertex = "vs_main",
                                 std::optional<std::string> fragment = "fs_main", std::uint32_t vertices = 6) {
  auto s = std::make_shared<gs::content::CustomShaderSurface>();
  // Every test surface uses the same shader key, so only the source and the bytes tell them apart.
  s->shader_key = "test.quad";
  s->vertex_entry_point = std::move(vertex);
  s->fragment_entry_point = std::move(fragment);
  s->uniform_bytes = bytes_of(std::move(uniforms));
  s->storage_bytes = bytes_of(std::move(storage));
  if (source) s->glsl_source = std::make_shared<const std::string>(*source);
  s->vertex_count = vertices;
  return {s};
}


// Uniform bytes of an unchanged length are written into the existing binding. A change of length
// rebuilds only the binding, and a change of source rebuilds the pipeline as well.
TEST_F(CustomShaderSurface, UniformChangesRebuildOnlyWhatChanged) {
  const auto frame = [&](gs::content::CustomShader c) {
    paint::PaintPlan plan;
    plan.items = {item::GpuSurface{surface({10, 10, 42, 42}, 5, std::move(c))}};
    return draw(plan, 64, 64);
  };
  const std::string source = quad_shader(true);
  // The first frame has to build both the pipeline and the binding.
  Frame f = frame(custom(source, rgba_floats(1, 0, 0)));
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, 1u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_rebuilds, 1u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_rendered, 1u);
  EXPECT_TRUE(near(f.at(20, 20), kRedPx));
  EXPECT_TRUE(near(f.at(5, 5), kWhitePx));
  // Same length, new data: nothing rebuilt, the new colour shows.
  f = frame(custom(source, rgba_floats(0, 0, 1)));
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, 0u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_rebuilds, 0u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_cache_hits, 1u);
  EXPECT_TRUE(near(f.at(20, 20), kBluePx));
  // A length change rebuilds the binding only.
  f = frame(custom(source, rgba_floats(0, 1, 0, 2)));
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, 0u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_rebuilds, 1u);
  EXPECT_TRUE(near(f.at(20, 20), kGreenPx));
  // Empty to non-empty uniforms (a shader that reads none): both rebuilt.
  const std::string plain = quad_shader(false);
  // A new source requires a new pipeline.
  f = frame(custom(plain));
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, 1u);
  // The uniforms go from 0 to 16 bytes for a shader that reads none. The pipeline is still
  // rebuilt, and the colour stays the shader's fixed green.
  f = frame(custom(plain, rgba_floats(1, 0, 0)));
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, 1u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_rebuilds, 1u);
  EXPECT_TRUE(near(f.at(20, 20), kGreenPx));
  // Only the latest pipeline and binding stay cached.
  EXPECT_EQ(surfaces_->cache_sizes().custom_pipelines, 1u);
  EXPECT_EQ(surfaces_->cache_sizes().custom_bindings, 1u);
}

// A failing surface is not cached as failed: each frame tries again, counts the failure and logs
// it once more.
TEST_F(CustomShaderSurface, FailuresCountAndLogEveryFrame) {
  struct Case {
    const char* name;
    gs::content::CustomShader content;
    std::uint64_t module_failures, pipeline_failures, binding_failures;
    const char* message;  // the warning, or null
  };
  // Each case fails at a different step, and only that step's failure counter becomes 1.
  const std::vector<Case> cases = {
      {"a source that does not compile", custom(std::string("this is not GLSL")), 1, 0, 0,
       "corvane custom shader GLSL module validation failed"},
      {"a missing entry point", custom(quad_shader(false), {}, {}, "no_such_entry"), 0, 1, 0,
       "corvane custom shader render pipeline validation failed"},
      {"a binding the surface supplies no bytes for", custom(quad_shader(true)), 0, 1, 0,
       "corvane custom shader render pipeline validation failed"},
      {"an app block larger than the bytes", custom(quad_shader(true, 2), rgba_floats(1, 0, 0)), 0, 0, 1,
       "corvane custom shader bind group validation failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard collects log events for the lifetime of this case only.
    slog::CaptureGuard capture;
    for (int frame = 0; frame < 2; ++frame) {
      paint::PaintPlan plan;
      plan.items = {item::GpuSurface{surface({0, 0, 16, 16}, 7, c.content)}};
      const Frame f = draw(plan, 16, 16);
      // In the binding case the pipeline was built on frame 0 and is reused on frame 1. In the
      // other cases the pipeline is attempted every frame.
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_rebuilds, c.binding_failures ? (frame == 0 ? 1u : 0u) : 1u);
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_shader_module_failures, c.module_failures);
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_pipeline_failures, c.pipeline_failures);
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_binding_failures, c.binding_failures);
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_failed, 1u);
      EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_rendered, 0u);
      EXPECT_TRUE(near(f.at(8, 8), kWhitePx));  // the scene shows; no fallback
    }
    // The warning is logged once for each of the two frames.
    EXPECT_EQ(capture.count(c.message), 2u);
    const auto events = capture.events();
    ASSERT_FALSE(events.empty());
    // The failure's error is carried as the last field of the log event.
    EXPECT_EQ(events.front().fields.back().name, "error");
  }
}

TEST_F(CustomShaderSurface, SkippedUnsupportedAndCovered) {
  // No fragment entry point with a source: invalid, skipped without counters.
  paint::PaintPlan plan;
  // Having a source but no fragment entry point makes the surface invalid; nothing is counted, so
  // the stats compare equal to a default.
  plan.items = {item::GpuSurface{surface({0, 0, 16, 16}, 1, custom(quad_shader(false), {}, {}, "vs_main", std::nullopt))}};
  Frame f = draw(plan, 16, 16);
  EXPECT_EQ(f.stats, gs::GpuSurfaceStats{});
  // No source: the five unsupported counters.
  plan.items = {item::GpuSurface{surface({0, 0, 16, 16}, 1, custom(std::nullopt, {1, 2, 3}, {4, 5}, "vs_main", "fs_main", 9))}};
  f = draw(plan, 16, 16);
  EXPECT_EQ(f.stats.gpu_surface_unsupported_custom_shader_surfaces, 1u);
  EXPECT_EQ(f.stats.gpu_surface_unsupported_custom_shader_vertices, 9u);
  EXPECT_EQ(f.stats.gpu_surface_unsupported_custom_shader_source_bytes, 0u);
  EXPECT_EQ(f.stats.gpu_surface_unsupported_custom_shader_uniform_bytes, 3u);
  EXPECT_EQ(f.stats.gpu_surface_unsupported_custom_shader_storage_bytes, 2u);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_rendered, 0u);
  // Fully covered by an opaque fill: nothing drawn, counted as rendered, caches kept.
  plan.items = {item::GpuSurface{surface({0, 0, 16, 16}, 1, custom(quad_shader(false)))},
                item::FillRect{{-1, -1, 17, 17}, 1, kBlueC}};
  f = draw(plan, 16, 16);
  EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_rendered, 1u);
  EXPECT_TRUE(near(f.at(8, 8), kBluePx));
  // The covered surface still holds its pipeline and binding in the caches.
  EXPECT_EQ(surfaces_->cache_sizes().custom_pipelines, 1u);
  EXPECT_EQ(surfaces_->cache_sizes().custom_bindings, 1u);
}

// Both storage paths must present the six bytes as two whole words, with the missing bytes read as
// zero.
TEST_F(CustomShaderSurface, StorageIsPaddedWithZeros) {
  for (const bool texel_buffer : {false, true}) {
    SCOPED_TRACE(texel_buffer ? "texel buffer" : "storage block");
    // Forcing is not undone, so it happens only on the second pass, after the storage-block pass
    // has run.
    if (texel_buffer) surfaces_->force_texel_buffer_storage();
    // The storage-block path is skipped when the platform reports no SSBO support.
    if (!texel_buffer && !surfaces_->shader_platform().storage_ssbo) continue;  // a GL 3.3 context
    paint::PaintPlan plan;
    // Six bytes: the second word is 07 09 and two padding zeros.
    plan.items = {item::GpuSurface{surface({0, 0, 16, 16}, 3, custom(kStorageShader, {}, {255, 0, 0, 255, 7, 9}))}};
    const Frame f = draw(plan, 16, 16);
    EXPECT_EQ(f.stats.gpu_surface_custom_shader_surfaces_rendered, 1u);
    // Green means the shader read both expected words.
    EXPECT_TRUE(near(f.at(8, 8), kGreenPx));
  }
}

// The transient list alone drives the overlay here, since the empty plan has no surfaces and so no
// clipped items.
TEST_F(PostGpuOverlayReadBack, BufferGrowsInPowersOfTwoAndOnlyWhenNeeded) {
  const auto quads = [](int n) {
    std::vector<paint::PaintPrimitive> out;
    for (int i = 0; i < n; ++i)
      out.push_back(item::FillRect{{static_cast<float>(i), 0, static_cast<float>(i) + 1, 10}, 1, Rgba{0, 0, 0, 100}});
    return out;
  };
  paint::PaintPlan plan;
  Frame f = draw(plan, 32, 32, quads(10));  // 60 vertices
  EXPECT_EQ(f.overlay.vertices, 60u);
  // 60 vertices need 2048 bytes, the same value overlay_buffer_bytes(60) gives in the tables test.
  EXPECT_EQ(overlay_->buffer_bytes(), 2048u);
  EXPECT_TRUE(f.overlay.buffer_grown);
  // 36 vertices fit in the existing 2048 bytes, so the buffer does not grow.
  f = draw(plan, 32, 32, quads(6));  // 36 vertices
  EXPECT_EQ(f.overlay.vertices, 36u);
  EXPECT_EQ(overlay_->buffer_bytes(), 2048u);
  EXPECT_FALSE(f.overlay.buffer_grown);
  // No transient item and no clipped one: no pass.
  f = draw(plan, 32, 32);
  EXPECT_FALSE(f.overlay.pass_encoded);
  // The transient drag preview's fill shows over the scene.
  f = draw(plan, 32, 32, {item::FillRect{{0, 0, 16, 16}, 1, kBlueC}});
  EXPECT_TRUE(near(f.at(8, 8), kBluePx));
  EXPECT_TRUE(near(f.at(24, 24), kWhitePx));
}

}  // namespace
}  // namespace scene_test
