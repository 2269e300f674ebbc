// The signal surface on real GL, headless: the shader's own gain arithmetic
// read back from a float target against a reference written here, bodies
// drawn from given parameters, and the renderer's caches and level-size
// guard over consecutive frames.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "../scene/scene_fixture.h"
#include "headless_gl_suite.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_surface.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace scene_test {
namespace {

namespace renderer = corvane::gui_runtime::native_plume::renderer;
using Pairs = std::vector<std::pair<float, float>>;

// One read-back pixel held as ints, so differences such as a.r - b.r and sums such as centre.b +
// 40 are ordinary signed arithmetic rather than byte arithmetic.
struct Px {
  int r, g, b, a;
};

// Row-major RGBA8 pixels, 4 bytes each, with no row padding; the width and height given must match
// the byte count.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  Px at(std::uint32_t x, std::uint32_t y) const {
    // The offset is widened before multiplying; for example, width 200 and (3, 1) give (1 * 200 +
    // 3) * 4 = 812. Nothing checks bounds, so callers keep x below width and y below height.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
  }
};

// Each test gets a fresh GpuSurfaceRenderer, created while the suite's single headless context is
// current. Cache counters and upload totals therefore start from zero in every test.
class SignalGl : public HeadlessGlSuite {
 protected:
  void SetUp() override {
    // Runs first so that a missing or failed context stops SetUp before a renderer is created.
    ASSERT_NO_FATAL_FAILURE(make_context_current());
    auto surfaces = gs::GpuSurfaceRenderer::create();
    ASSERT_TRUE(surfaces.has_value()) << surfaces.error();
    // Replaces any earlier renderer. The level-size test calls SetUp again for this, which
    // destroys the previous instance.
    surfaces_ = std::move(*surfaces);
  }
  // The renderer is released while the context still exists, because the context is deleted only
  // in TearDownTestSuite.
  void TearDown() override { surfaces_.reset(); }

  // Both storage paths this context offers.
  std::vector<gs::custom_shader::ShaderPlatform> platforms() const {
    // The {false, false} platform (the texel-buffer path) is always first. The storage-block
    // platform is added only when the context reports storage_ssbo, so index 0 is always the texel
    // buffer.
    std::vector<gs::custom_shader::ShaderPlatform> out = {{false, false}};
    if (surfaces_->shader_platform().storage_ssbo) out.push_back(surfaces_->shader_platform());
    return out;
  }

  // One frame of the renderer on a black target.
  Image frame(const std::vector<paint::PaintPrimitive>& items, std::uint32_t width, std::uint32_t height,
              gs::GpuSurfaceStats* stats = nullptr, float scale = 1.0f) {
    // If the target cannot be made, the failure is recorded and the image comes back with its size
    // set but no bytes.
    Image image{width, height, {}};
    auto target = renderer::OffscreenFramebuffer::create(static_cast<int>(width), static_cast<int>(height));
    EXPECT_TRUE(target.has_value()) << target.error();
    if (!target) return image;
    // The target is bound and cleared to opaque black, so any pixel the renderer leaves alone
    // reads back as (0, 0, 0, 255). The occlusion test relies on that black.
    glBindFramebuffer(GL_FRAMEBUFFER, target->target().framebuffer);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The stats describe this one frame only; every call overwrites *stats.
    const gs::GpuSurfaceStats s =
        surfaces_->render_gpu_surfaces({target->target().framebuffer, width, height, scale}, items);
    if (stats) *stats = s;
    // Any GL error raised while rendering fails the test before the pixels are read.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image.bytes = target->read_pixels();
    return image;
  }

  std::unique_ptr<gs::GpuSurfaceRenderer> surfaces_;
};

using SignalShader = SignalGl;
using SignalSurfaceReadBack = SignalGl;

// The preview gain as the shader must compute it.
double curve(double t, double c) {
  // Here c = 0 is linear and c = 1 is smootherstep (6x^5 - 15x^4 + 10x^3, written in Horner form);
  // values in between blend the two. For example, t = 0.25 and c = 1 give 0.1035; c = 0.5 gives
  // 0.125 * 0.5 + 0.1035 * 0.5 ≈ 0.177. At t = 0.5 every c gives 0.5.
  const double x = std::clamp(t, 0.0, 1.0);
  if (c <= 0.0) return x;
  const double s = x * x * x * (x * (6 * x - 15) + 10);
  return x * (1 - c) + s * c;
}
// A missing preview or an empty selection gives gain 1. The ends are sorted first, so a reversed
// selection behaves like the forward one. Inside the selection, both fades may multiply at once,
// and only that inside value is scaled by the gain clamped to 0..4. The mutes and the region
// outside are not scaled.
double reference_gain(const std::optional<gs::GainPreview>& preview, double p) {
  if (!preview) return 1.0;
  const gs::GainPreview& g = *preview;
  const double s = std::min(g.selection_start, g.selection_end), e = std::max(g.selection_start, g.selection_end);
  const double w = e - s;
  if (w <= 0) return 1.0;
  const double in_curve = std::clamp<double>(g.fade_in_curve, 0, 1), out_curve = std::clamp<double>(g.fade_out_curve, 0, 1);
  // The lead-in mute covers [s - w*m, s] and falls from 1 to 0. For the case over 0.4-0.6 with m
  // 0.5, that is [0.3, 0.4]; p = 0.35 gives t = 0.5, so the gain is 1 - 0.5 = 0.5. This check
  // comes before the selection test, so with a mute p = s gives 0.
  if (const double m = std::max<double>(g.fade_in_mute, 0); m > 0 && s - w * m <= p && p <= s)
    return 1.0 - curve((p - (s - w * m)) / std::max(w * m, 1e-6), in_curve);
  // The tail mute covers [e, e + w*m] and rises from 0 at e back to 1.
  if (const double m = std::max<double>(g.fade_out_mute, 0); m > 0 && e <= p && p <= e + w * m)
    return curve((p - e) / std::max(w * m, 1e-6), out_curve);
  // Points outside the selection and outside any mute keep the signal unchanged.
  if (p < s || p > e) return 1.0;
  double gain = 1.0;
  // A fade-in of fraction 0.5 over 0.2-0.8 spans 0.3 of p. For example, p = 0.35 gives t = 0.5.
  if (const double i = w * std::clamp<double>(g.fade_in_length, 0, 1); i > 0 && p - s < i) gain *= curve((p - s) / i, in_curve);
  if (const double o = w * std::clamp<double>(g.fade_out_length, 0, 1); o > 0 && e - p < o) gain *= curve((e - p) / o, out_curve);
  return gain * std::clamp<double>(g.gain, 0, 4);
}

// The empty four-lane summary is static so that the summary pointer packed into the params stays
// valid across calls. The target is 64 by 1, matching the 64 gain samples read back, and only the
// preview varies.
gs::SignalSurfaceParams params_with(const std::optional<gs::GainPreview>& preview) {
  static const auto summary = std::make_shared<gs::GpuSignalSummary>(gs::build_signal_summary_levels({}, 0, 4));
  return gs::pack_signal_uniforms({preview, summary.get(), 1, 4, 0, 1}, summary->levels[0], 0, 64, 1);
}

// The shader's preview gain on each storage path must agree with reference_gain to 1e-5 at 64
// sample centres.
TEST_F(SignalShader, PreviewGainMatchesTheReference) {
  // selection start, end, gain, fade-in length, curve, mute, fade-out length, curve, mute
  struct Case {
    const char* name;
    std::optional<gs::GainPreview> preview;
  };
  // Each case name gives its intent. The empty-selection case has a gain of 3 and both mutes set,
  // yet it must still read 1 everywhere.
  const std::vector<Case> cases = {
      {"no preview", std::nullopt},
      {"a lead-in mute of 0.5 over 0.4-0.6", gs::GainPreview{0.4f, 0.6f, 1, 0, 0, 0.5f, 0, 0, 0}},
      {"a tail mute, reversed selection, smooth curve", gs::GainPreview{0.6f, 0.4f, 1, 0, 0, 0, 0, 1, 0.5f}},
      {"linear fade in, smootherstep fade out", gs::GainPreview{0.2f, 0.8f, 1, 0.5f, 0, 0, 0.5f, 1, 0}},
      {"half-curved fades, both mutes", gs::GainPreview{0.3f, 0.7f, 1, 0.3f, 0.5f, 0.4f, 0.2f, 0.5f, 0.3f}},
      {"gain 2 doubles", gs::GainPreview{0.25f, 0.75f, 2, 0, 0, 0, 0, 0, 0}},
      {"gain 5 clamps to 4", gs::GainPreview{0.25f, 0.75f, 5, 0, 0, 0, 0, 0, 0}},
      {"an empty selection", gs::GainPreview{0.5f, 0.5f, 3, 0, 0, 1, 0, 0, 1}},
  };
  // The reference itself at the points the behaviour is stated for.
  EXPECT_DOUBLE_EQ(reference_gain(cases[1].preview, 0.2), 1.0);
  // These checks use tolerances rather than exact equality because 0.4f and 0.6f are not exactly
  // 0.4 and 0.6.
  EXPECT_NEAR(reference_gain(cases[1].preview, 0.3), 1.0, 1e-6);
  EXPECT_NEAR(reference_gain(cases[1].preview, 0.35), 0.5, 1e-6);
  EXPECT_NEAR(reference_gain(cases[1].preview, 0.4), 0.0, 1e-6);
  for (const auto platform : platforms()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (platform.storage_ssbo ? " (storage block)" : " (texel buffer)"));
      const auto got = gs::read_preview_gain_for_test(params_with(c.preview), platform, 64);
      ASSERT_TRUE(got.has_value()) << got.error();
      ASSERT_EQ(got->size(), 64u);
      for (int i = 0; i < 64; ++i) {
        // This is the centre of sample i. For example, i = 10 gives 0.164, before the 0.3 start of
        // the lead-in mute, and i = 32 gives 0.508, inside 0.25-0.75.
        const double p = (i + 0.5) / 64.0;
        EXPECT_NEAR((*got)[i], reference_gain(c.preview, p), 1e-5) << "at " << p;
      }
    }
  }
  // Spot values of the shader: gain 1 before the lead-in, 2 and 4 inside the selection.
  const auto lead_in = *gs::read_preview_gain_for_test(params_with(cases[1].preview), platforms()[0], 64);
  // These spot checks use platforms()[0], the texel-buffer path, which every context has. The
  // unchecked dereference relies on the loop above having already asserted success.
  EXPECT_FLOAT_EQ(lead_in[10], 1.0f);
  const auto doubled = *gs::read_preview_gain_for_test(params_with(cases[5].preview), platforms()[0], 64);
  EXPECT_FLOAT_EQ(doubled[32], 2.0f);
  const auto clamped = *gs::read_preview_gain_for_test(params_with(cases[6].preview), platforms()[0], 64);
  EXPECT_FLOAT_EQ(clamped[32], 4.0f);
}

// A level of `buckets` time buckets whose every band k has peak `peaks[k]`.
Pairs level_of(std::size_t buckets, const std::vector<float>& peaks) {
  Pairs out;
  for (std::size_t b = 0; b < buckets; ++b)
    for (const float p : peaks) out.push_back({-p, p});
  return out;
}

// Draws one body from a single level of 1-frame buckets covering the whole summary. The frame
// count is pairs / lanes, rounded down; for example, 200 pairs over 4 lanes give 50 frames. The
// cursor colour is forced to magenta so it cannot be mistaken for the body. On failure a zeroed
// buffer of w*h*4 bytes is returned, so at() stays in range.
Image body(const Pairs& pairs, std::uint64_t lanes, std::uint32_t w, std::uint32_t h,
           gs::custom_shader::ShaderPlatform platform, float cursor_ratio = -1.0f) {
  gs::SignalSummaryLevel level{1, std::make_shared<const Pairs>(pairs)};
  const std::uint64_t frames = pairs.size() / lanes;
  gs::GpuSignalSummary summary{{level}, frames, lanes};
  gs::SignalSurfaceParams p = gs::pack_signal_uniforms(
      {std::nullopt, &summary, frames, lanes, 0.0f, static_cast<float>(frames)}, level, 0, w, h);
  p.cursor_ratio = cursor_ratio;
  p.cursor_width = 1.0f;
  const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
  std::copy(magenta, magenta + 4, p.cursor_color);
  auto pixels = gs::draw_signal_body_for_test(p, pairs, platform, w, h);
  EXPECT_TRUE(pixels.has_value()) << pixels.error();
  return {w, h, pixels ? *pixels : std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
}

// Needs exact full channels, so blended or anti-aliased cursor pixels do not count.
bool is_magenta(Px p) { return p.r == 255 && p.g == 0 && p.b == 255 && p.a == 255; }

TEST_F(SignalShader, RenderedBodies) {
  for (const auto platform : platforms()) {
    SCOPED_TRACE(platform.storage_ssbo ? "storage block" : "texel buffer");
    {
      SCOPED_TRACE("a silent summary is background only, and cursor -1 draws no line");
      // Four silent lanes of 50 buckets are drawn on 200 by 40 pixels, with the default cursor of
      // -1.
      const Image silent = body(level_of(50, {0, 0, 0, 0}), 4, 200, 40, platform);
      // (0.0018, 0.0018, 0.0018) up to 4.5 % of the way to (0.010, 0.010, 0.009).
      const double low = 0.0018 * 255, high = (0.0018 + 0.045 * (0.010 - 0.0018)) * 255;
      // The bounds work out to low = 0.459 and high = 0.553 in 0-255 units. After floor and ceil,
      // every colour channel must be 0 or 1, and alpha must be fully opaque.
      for (std::uint32_t y = 0; y < silent.height; ++y)
        for (std::uint32_t x = 0; x < silent.width; ++x) {
          const Px p = silent.at(x, y);
          for (const int c : {p.r, p.g, p.b}) {
            ASSERT_GE(c, std::floor(low)) << x << ", " << y;
            ASSERT_LE(c, std::ceil(high)) << x << ", " << y;
          }
          ASSERT_EQ(p.a, 255);
        }
    }
    {
      SCOPED_TRACE("the rectangle's top row lands in row 0 of the target");
      const Pairs pairs = level_of(50, {0, 0, 0, 0});
      gs::SignalSummaryLevel level{1, std::make_shared<const Pairs>(pairs)};
      gs::GpuSignalSummary summary{{level}, 50, 4};
      gs::SignalSurfaceParams p = gs::pack_signal_uniforms({std::nullopt, &summary, 50, 4, 0, 50}, level, 0, 20, 40);
      // The dest values are x, y, width, height, going by the packed byte layout checked in the
      // tables test. Here y = 0 and height = 10 confine the body to rows 0-9.
      p.dest[1] = 0.0f;
      p.dest[3] = 10.0f;  // the top quarter of the 40-row target
      const auto pixels = gs::draw_signal_body_for_test(p, pairs, platform, 20, 40);
      ASSERT_TRUE(pixels.has_value()) << pixels.error();
      const Image top{20, 40, *pixels};
      EXPECT_EQ(top.at(5, 0).a, 255);
      EXPECT_EQ(top.at(5, 9).a, 255);
      EXPECT_EQ(top.at(5, 10).a, 0);  // cleared to transparent, not drawn
      EXPECT_EQ(top.at(5, 39).a, 0);
    }
    {
      SCOPED_TRACE("the cursor at 0.5, width 1, on 200 px: the two middle columns");
      // A cursor ratio of 0.5 on 200 columns sits on the 99/100 boundary, so exactly those two
      // columns must be magenta. The checks at rows 0 and 39 show the line runs the full height.
      const Image cursor = body(level_of(50, {0, 0, 0, 0}), 4, 200, 40, platform, 0.5f);
      for (std::uint32_t x = 0; x < 200; ++x)
        EXPECT_EQ(is_magenta(cursor.at(x, 20)), x == 99 || x == 100) << "column " << x;
      EXPECT_TRUE(is_magenta(cursor.at(99, 0)));
      EXPECT_TRUE(is_magenta(cursor.at(100, 39)));
    }
    {
      SCOPED_TRACE("two lanes: low and mid hues, no white core");
      // Two lanes with peaks 0.8 and 0.5 are drawn on 200 by 100 pixels. Row 50 is the centre line
      // and row 30 lies further out.
      const Image two = body(level_of(50, {0.8f, 0.5f}), 2, 200, 100, platform);
      const Px centre = two.at(100, 50), outer = two.at(100, 30);
      EXPECT_GT(centre.r, centre.b + 40) << "mid (orange) at the centre line";
      EXPECT_GT(outer.b, outer.r + 40) << "low (blue) further out";
      // This is the highest minimum channel in column 100; below 120 means no pixel there comes
      // near white.
      int brightest = 0;
      for (std::uint32_t y = 0; y < 100; ++y)
        brightest = std::max(brightest, std::min({two.at(100, y).r, two.at(100, y).g, two.at(100, y).b}));
      EXPECT_LT(brightest, 120) << "no white in any row";
      for (std::uint32_t y = 0; y < 100; ++y) ASSERT_FALSE(is_magenta(two.at(100, y)));
    }
    {
      SCOPED_TRACE("a full-scale low band with a full-scale raw lane ends near 0.9 of the half height");
      // Lanes 0 and 3 are at full scale and the two middle lanes are silent. The centre row is 100
      // of 200.
      const Image full = body(level_of(50, {1, 0, 0, 1}), 4, 200, 200, platform);
      // Row 60 lies 0.4 of the half height above the centre. Its blue level becomes the reference,
      // and half of it is the edge threshold.
      const int inner = full.at(100, 60).b;  // y = 0.4
      ASSERT_GT(inner, 60);
      std::uint32_t top = 100;
      while (top > 0 && full.at(100, top - 1).b > inner / 2) --top;
      // For example, the scan stopping at top = 10 gives (100 - 10) / 100 = 0.9.
      const double extent = (100.0 - top) / 100.0;
      EXPECT_NEAR(extent, 0.9, 0.04);
      // Mirrored about the centre line.
      std::uint32_t bottom = 100;
      while (bottom < 199 && full.at(100, bottom + 1).b > inner / 2) ++bottom;
      // The bottom edge is measured the same way below the centre and must also reach about 0.9.
      EXPECT_NEAR((bottom + 1 - 100.0) / 100.0, 0.9, 0.04);
    }
  }
}

// A 4-lane summary of a tone whose bands follow slow envelopes.
std::shared_ptr<const gs::GpuSignalSummary> tone_summary(std::uint64_t frames, float scale = 1.0f) {
  // Samples are interleaved by frame (f * 4 + lane). The envelope runs from 0.3 at the ends to 0.9
  // at the middle. Lanes 0-2 are fixed fractions of it and lane 3 oscillates. The scale argument
  // gives different data with the same shape.
  std::vector<float> samples(frames * 4);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / static_cast<double>(frames);
    const float env = static_cast<float>(0.3 + 0.6 * std::sin(std::numbers::pi * t));
    samples[f * 4 + 0] = scale * env * 0.8f;
    samples[f * 4 + 1] = scale * env * 0.4f;
    samples[f * 4 + 2] = scale * env * 0.2f;
    samples[f * 4 + 3] = scale * env * static_cast<float>(std::sin(0.05 * static_cast<double>(f)));
  }
  return std::make_shared<const gs::GpuSignalSummary>(gs::build_signal_summary_levels(samples, frames, 4));
}

std::shared_ptr<paint::GpuSurfaceRequest> signal_request(PlanRect rect, std::uint64_t key,
                                                         std::shared_ptr<const gs::GpuSignalSummary> summary,
                                                         float range_end, std::uint64_t revision = 1) {
  auto r = std::make_shared<paint::GpuSurfaceRequest>();
  r->rect = rect;
  r->surface_key = key;
  r->content_revision = revision;
  // The frame count is read before the summary pointer is moved into the content; reading it
  // through summary afterwards would use a moved-from pointer.
  const std::uint64_t frames = summary->frames;
  r->content = gs::content::SignalSummary{std::nullopt, std::move(summary), frames, 4, 0.0f, range_end};
  return r;
}

// Each request becomes one GpuSurface item, in the order given.
std::vector<paint::PaintPrimitive> items_of(std::initializer_list<std::shared_ptr<paint::GpuSurfaceRequest>> rs) {
  std::vector<paint::PaintPrimitive> out;
  for (const auto& r : rs) out.push_back(item::GpuSurface{r});
  return out;
}

// Looks for any pixel in columns [x0, x1) whose blue exceeds 60, well above the background checked
// in the silent-body test.
bool shows_signal(const Image& image, std::uint32_t x0, std::uint32_t x1) {
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      if (image.at(x, y).b > 60) return true;
  return false;
}

// Throws std::bad_variant_access if the request holds any other content kind.
gs::content::SignalSummary& summary_of(paint::GpuSurfaceRequest& r) {
  return std::get<gs::content::SignalSummary>(r.content);
}

TEST_F(SignalSurfaceReadBack, CachesOverConsecutiveFrames) {
  const auto summary = tone_summary(4000);
  auto request = signal_request({0, 0, 200, 60}, 7, summary, 4000.0f);
  gs::GpuSurfaceStats s;
  // The first frame renders the body once and uploads one level. The content is already a summary,
  // so nothing is built.
  const Image first = frame(items_of({request}), 200, 60, &s);
  EXPECT_EQ(s.gpu_signal_body_renders, 1u);
  EXPECT_EQ(s.gpu_signal_body_cache_hits, 0u);
  EXPECT_EQ(s.gpu_signal_summary_builds, 0u);  // a summary content is never built here
  EXPECT_EQ(surfaces_->signal_level_uploads(), 1u);
  EXPECT_TRUE(shows_signal(first, 0, 200));
  EXPECT_EQ((surfaces_->cache_sizes()), (gs::SurfaceCacheSizes{0, 1, 0, 0, 0, 1, 1}));

  // body_renders is per frame, while uploads is the renderer's running total. Every frame is
  // expected either to render the body or to hit its cache, never both.
  struct Step {
    const char* name;
    std::function<void(paint::GpuSurfaceRequest&)> change;
    std::uint64_t body_renders;
    std::uint64_t uploads;  // level uploads after the step
  };
  // Overlay and hover changes keep the cached body. Preview, range and size changes redraw it but
  // keep the uploaded level. At 3990 frames over 200 px (about 20 frames a pixel) the level stays.
  // At 400 (2 frames a pixel) a finer level is uploaded, and a new revision uploads again.
  const std::vector<Step> steps = {
      {"overlays and a hover line only",
       [](auto& r) {
         r.overlays = {gs::overlay::Line{0.25f, kRed, 1.0f}, gs::overlay::HoverLine{0.6f, Rgba{0, 255, 0, 255}, 1.0f}};
       },
       0, 1},
      {"the hover line moved", [](auto& r) { r.overlays.back() = gs::overlay::HoverLine{0.7f, Rgba{0, 255, 0, 255}, 1.0f}; }, 0, 1},
      {"a new gain preview", [](auto& r) { summary_of(r).gain_preview = gs::GainPreview{0.2f, 0.4f, 0.5f, 0, 0, 0, 0, 0, 0}; }, 1, 1},
      {"a visible range a little shorter", [](auto& r) { summary_of(r).range_end = 3990.0f; }, 1, 1},
      {"a new size", [](auto& r) { r.rect = {0, 0, 200, 50}; }, 1, 1},
      {"nothing", [](auto&) {}, 0, 1},
      {"a zoom to another level", [](auto& r) { summary_of(r).range_end = 400.0f; }, 1, 2},
      {"a new revision", [](auto& r) { r.content_revision = 2; }, 1, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Each step works on a copy, so the renderer gets a new request object every frame while the
    // old one stays unchanged.
    auto next = std::make_shared<paint::GpuSurfaceRequest>(*request);
    step.change(*next);
    request = next;
    frame(items_of({request}), 200, 60, &s);
    EXPECT_EQ(s.gpu_signal_body_renders, step.body_renders);
    EXPECT_EQ(s.gpu_signal_body_cache_hits, 1 - step.body_renders);
    EXPECT_EQ(surfaces_->signal_level_uploads(), step.uploads);
  }

  // New data under an unchanged revision: the old body and bindings stay.
  const Image before = frame(items_of({request}), 200, 60, &s);
  auto same_revision = std::make_shared<paint::GpuSurfaceRequest>(*request);
  summary_of(*same_revision).summary = tone_summary(4000, 0.1f);
  const Image kept = frame(items_of({same_revision}), 200, 60, &s);
  EXPECT_EQ(s.gpu_signal_body_cache_hits, 1u);
  EXPECT_EQ(surfaces_->signal_level_uploads(), 3u);
  EXPECT_EQ(kept.bytes, before.bytes);
  // ...until the revision says the data changed.
  same_revision->content_revision = 3;
  const Image quiet = frame(items_of({same_revision}), 200, 60, &s);
  EXPECT_EQ(s.gpu_signal_body_renders, 1u);
  EXPECT_EQ(surfaces_->signal_level_uploads(), 4u);
  EXPECT_NE(quiet.bytes, before.bytes);

  // A frame without the key drops its entries; it comes back drawn anew.
  frame({}, 200, 60, &s);
  EXPECT_EQ(surfaces_->cache_sizes(), gs::SurfaceCacheSizes{});
  frame(items_of({same_revision}), 200, 60, &s);
  EXPECT_EQ(s.gpu_signal_body_renders, 1u);
  EXPECT_EQ(surfaces_->signal_level_uploads(), 5u);
}

TEST_F(SignalSurfaceReadBack, RawSignalSummaryBuiltOncePerRevision) {
  // Stereo-like data: 3000 frames of 2 lanes, interleaved, with amplitude 0.7.
  auto samples = std::make_shared<std::vector<float>>(3000 * 2);
  for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = 0.7f * static_cast<float>(std::sin(0.01 * i));
  auto request = std::make_shared<paint::GpuSurfaceRequest>();
  request->rect = {0, 0, 100, 40};
  request->surface_key = 11;
  request->content_revision = 1;
  request->content = gs::content::RawSignal{samples, 3000, 2, 0.0f, 3000.0f};
  // For each of three frames, the expected {summary builds, summary cache hits}: the raw signal is
  // summarised on the first frame only.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{1, 0}, {0, 1}, {0, 1}};
  gs::GpuSurfaceStats s;
  for (const auto& [builds, hits] : expected) {
    const Image image = frame(items_of({request}), 100, 40, &s);
    EXPECT_EQ(s.gpu_signal_summary_builds, builds);
    EXPECT_EQ(s.gpu_signal_summary_cache_hits, hits);
    EXPECT_TRUE(shows_signal(image, 0, 100));
  }
  EXPECT_EQ(surfaces_->cache_sizes().signal_summaries, 1u);
  auto next = std::make_shared<paint::GpuSurfaceRequest>(*request);
  // A new revision of the same raw data must rebuild the summary and redraw the body.
  next->content_revision = 2;
  frame(items_of({next}), 100, 40, &s);
  EXPECT_EQ(s.gpu_signal_summary_builds, 1u);
  EXPECT_EQ(s.gpu_signal_body_renders, 1u);
}

TEST_F(SignalSurfaceReadBack, LevelSizeGuardOnBothStoragePaths) {
  // The storage-block pass is skipped on contexts without storage_ssbo. The texel-buffer pass
  // always runs.
  for (const bool texel_buffer : {false, true}) {
    if (!texel_buffer && !surfaces_->shader_platform().storage_ssbo) continue;
    SCOPED_TRACE(texel_buffer ? "texel buffer" : "storage block");
    // A fresh renderer per pass keeps the upload count at one per path.
    SetUp();  // a fresh renderer per path
    if (texel_buffer) surfaces_->force_texel_buffer_storage();
    // A 64 KiB limit cannot hold level 0. In the tables test, the same 10,000 frames shown at 1
    // frame a pixel need 320,000 bytes, so a coarser level is drawn instead.
    surfaces_->limit_signal_storage_bytes(64 * 1024);
    const auto summary = tone_summary(10000);
    const auto request = signal_request({0, 0, 2000, 40}, 3, summary, 2000.0f);
    for (int i = 0; i < 2; ++i) {
      gs::GpuSurfaceStats s;
      const Image image = frame(items_of({request}), 2000, 40, &s);
      EXPECT_EQ(s.gpu_signal_level_size_fallbacks, 1u);
      EXPECT_EQ(s.gpu_signal_body_renders + s.gpu_signal_body_cache_hits, 1u);
      EXPECT_TRUE(shows_signal(image, 0, 2000));
    }
    // The fallback level is uploaded once and reused by the second frame.
    EXPECT_EQ(surfaces_->signal_level_uploads(), 1u);
    // A limit no level fits draws nothing.
    surfaces_->limit_signal_storage_bytes(16);
    gs::GpuSurfaceStats s;
    const Image none = frame(items_of({request}), 2000, 40, &s);
    EXPECT_EQ(s.gpu_signal_body_renders + s.gpu_signal_body_cache_hits, 0u);
    EXPECT_FALSE(shows_signal(none, 0, 2000));
  }
}

TEST_F(SignalSurfaceReadBack, ABodyWiderThanTheTextureLimitIsSkippedAndANewProgramRebinds) {
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  const auto summary = tone_summary(4000);
  // One pixel wider than GL_MAX_TEXTURE_SIZE, so no body texture can hold it. Nothing is rendered,
  // bound, cached or uploaded.
  const auto wide = signal_request({0, 0, static_cast<float>(max_side) + 1, 40}, 4, summary, 4000.0f);
  gs::GpuSurfaceStats s;
  frame(items_of({wide}), 100, 40, &s);
  EXPECT_EQ(s.gpu_signal_body_renders, 0u);
  EXPECT_EQ(surfaces_->cache_sizes().signal_bindings, 0u);
  EXPECT_EQ(surfaces_->cache_sizes().signal_bodies, 0u);
  EXPECT_EQ(surfaces_->signal_level_uploads(), 0u);

  // Another program (here: the storage path changed) makes the bindings and
  // bodies of the older one stale.
  if (!surfaces_->shader_platform().storage_ssbo) GTEST_SKIP() << "one storage path only";
  const auto request = signal_request({0, 0, 100, 40}, 4, summary, 4000.0f);
  const Image block = frame(items_of({request}), 100, 40, &s);
  EXPECT_EQ(surfaces_->signal_pipeline_generation(), 1u);
  // Switching storage paths raises the pipeline generation, which forces a fresh level upload and
  // a redraw under the same key.
  surfaces_->force_texel_buffer_storage();
  const Image texels = frame(items_of({request}), 100, 40, &s);
  EXPECT_EQ(surfaces_->signal_pipeline_generation(), 2u);
  EXPECT_EQ(surfaces_->signal_level_uploads(), 2u);
  EXPECT_EQ(s.gpu_signal_body_renders, 1u);
  // Both paths draw the same body, apart from the edge softness: its
  // derivative term differs between the two compiled versions.
  ASSERT_EQ(texels.bytes.size(), block.bytes.size());
  // At most 1% of the bytes may differ by more than 2, which allows for the edge softness.
  std::size_t apart = 0;
  for (std::size_t i = 0; i < block.bytes.size(); ++i)
    if (std::abs(int(texels.bytes[i]) - int(block.bytes[i])) > 2) ++apart;
  EXPECT_LT(apart, block.bytes.size() / 100);
  for (std::uint32_t x = 0; x < 100; ++x) {
    // Row 20 is the centre line of the 40-row body, where no edge softness applies, so every pixel
    // there must match within 2.
    const Px a = texels.at(x, 20), b = block.at(x, 20);  // the centre line: no edge
    EXPECT_TRUE(std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2) << x;
  }
  EXPECT_TRUE(shows_signal(texels, 0, 100));
}

TEST_F(SignalSurfaceReadBack, BodyUnderTheOverlaysAndCutByOcclusion) {
  const auto summary = tone_summary(4000);
  // The rectangle spans x 10-210 and y 10-70 in a 220 by 80 target. The line at 0.5 falls at x 110
  // and the hover at 0.25 at x 60.
  auto request = signal_request({10, 10, 210, 70}, 5, summary, 4000.0f);
  request->overlays = {gs::overlay::Line{0.5f, Rgba{255, 0, 0, 255}, 1.0f},
                       gs::overlay::HoverLine{0.25f, Rgba{0, 255, 0, 255}, 1.0f}};
  std::vector<paint::PaintPrimitive> items = items_of({request});
  // The fill acts only as an occluder. Columns 150-210 stay black rather than blue, since only GPU
  // surfaces are drawn here.
  items.push_back(item::FillRect{{150, 10, 210, 70}, 1, Rgba{0, 0, 255, 255}});  // opaque: cuts the surface
  gs::GpuSurfaceStats s;
  const Image image = frame(items, 220, 80, &s, 1.0f);
  // Only the part left of x 100 is searched, clear of the occluded columns.
  EXPECT_TRUE(shows_signal(image, 10, 100));
  const Px line = image.at(110, 40), hover = image.at(60, 40);
  EXPECT_TRUE(line.r > 200 && line.g < 30 && line.b < 30) << line.r << " " << line.g << " " << line.b;
  EXPECT_TRUE(hover.g > 200 && hover.r < 30 && hover.b < 30);
  // Outside the rectangle and under the opaque fill the target's black stays
  // (the scene would show there).
  EXPECT_EQ(image.at(5, 40).b, 0);
  EXPECT_EQ(image.at(180, 40).b, 0);
  // The body fills the rectangle: signal on the centre line, background at
  // its top and bottom rows.
  EXPECT_GT(image.at(70, 40).b, 60);
  // Rows 10 and 69 are the rectangle's first and last rows, where the body is at background level.
  EXPECT_LT(image.at(70, 10).b, 10);
  EXPECT_LT(image.at(70, 69).b, 10);
}

}  // namespace
}  // namespace scene_test
